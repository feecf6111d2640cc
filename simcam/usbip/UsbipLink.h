// One USB/IP connection between the kernel's virtual host controller (vhci-hcd) and one simulated
// camera: reads USBIP_CMD_SUBMIT and USBIP_CMD_UNLINK from the socket, has the gadget answer endpoint 0,
// and writes USBIP_RET_SUBMIT and USBIP_RET_UNLINK back. Headers are 48 bytes of big-endian words; a
// negative errno in a reply's status fails the transfer (-EPIPE is a STALL).
//
// Faults the link adds to the simulator's own: a silence (from unit request N on, nothing is answered
// for a while: the transfers wait, unanswered, and the driver's timeout unlinks them; one unlinked is
// never carried out nor answered), and the unplug the gadget asks for (the connection is dropped with
// the transfer in flight).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "simcam/usbip/UvcGadget.h"

namespace torvane::simcam::usbip {

constexpr std::size_t kHeaderBytes = 48;
constexpr std::uint32_t kCmdSubmit = 1;
constexpr std::uint32_t kCmdUnlink = 2;
constexpr std::uint32_t kRetSubmit = 3;
constexpr std::uint32_t kRetUnlink = 4;
constexpr std::uint32_t kDirOut = 0;
constexpr std::uint32_t kDirIn = 1;

struct LinkFaults {
  std::uint64_t silentAtUnitRequest = 0;  // 0: off; else the unit request (counted from 1) that starts it
  std::uint32_t silentMs = 0;
};

class UsbipLink {
 public:
  // `fd` is this side of the connection, owned by the caller. The clock times the silence.
  UsbipLink(int fd, UvcGadget& gadget, platform::Clock& clock, LinkFaults faults, std::ostream* log);

  // Takes bytes read from the socket and handles every complete message in them. False when the
  // connection must end: a malformed message (Error() says why) or an unplug.
  bool Receive(const std::uint8_t* bytes, std::size_t size);
  // Answers the waiting transfers whose silence is over. False when one of them unplugged the camera.
  bool AnswerDue();
  // Milliseconds until the next waiting transfer is due, or -1 when none waits.
  int MsUntilDue();

  bool Unplugged() const { return unplugged_; }
  const std::string& Error() const { return error_; }

 private:
  struct Submit {
    std::uint32_t seqnum = 0;
    std::uint32_t direction = 0;
    std::uint32_t ep = 0;
    std::uint32_t length = 0;
    std::uint8_t setup[8]{};
    std::vector<std::uint8_t> out;
    std::uint64_t dueMs = 0;
  };

  bool Handle(const std::uint8_t* header, std::size_t& consumed, std::size_t available);
  bool Carry(const Submit& submit);
  void ReplySubmit(std::uint32_t seqnum, std::int32_t status, std::uint32_t actualLength,
                   const std::vector<std::uint8_t>& in);
  void ReplyUnlink(std::uint32_t seqnum, std::int32_t status);
  bool Write(const std::vector<std::uint8_t>& bytes);
  bool Fail(std::string text);

  int fd_;
  UvcGadget& gadget_;
  platform::Clock& clock_;
  LinkFaults faults_;
  std::ostream* log_;
  std::vector<std::uint8_t> pending_;  // bytes of a message not yet complete
  std::deque<Submit> waiting_;         // transfers held by a silence, in arrival order
  std::uint64_t silentUntilMs_ = 0;
  std::uint64_t unitRequestsSeen_ = 0;
  bool unplugged_ = false;
  std::string error_;
};

}  // namespace torvane::simcam::usbip
