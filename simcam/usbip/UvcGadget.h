// The simulated camera as a USB device: the descriptors of a video-class 1.0 camera and the answers to
// the control requests that the kernel's USB core and UVC driver send to its endpoint 0.
//
// The VideoControl interface holds a camera terminal (id 1), a processing unit (id 2), the vendor
// extension unit (id 3, the controller's five selectors, those the camera has announced in
// bmControls) and an output terminal (id 4): four topology nodes with the extension unit at node 2,
// as the simulator's default camera has them. One VideoStreaming interface has one MJPEG format with
// one frame and one bulk endpoint; nothing is ever streamed.
//
// SET_CUR and GET_CUR on the extension unit become property requests to the simulator (set or get,
// the selector as property id, the control's whole length as payload), so the simulator's request log
// holds exactly what the driver carried. GET_LEN and GET_INFO are answered here from the control
// table. A request the simulator refuses is a STALL, after which the request error code control
// answers the configured code; one that finds the simulated camera unplugged asks the link to drop
// the connection without an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/CameraPlatform.h"
#include "platform/Clock.h"
#include "simcam/SimCamera.h"

namespace torvane::simcam::usbip {

struct SetupPacket {
  std::uint8_t bmRequestType = 0;
  std::uint8_t bRequest = 0;
  std::uint16_t wValue = 0;
  std::uint16_t wIndex = 0;
  std::uint16_t wLength = 0;

  static SetupPacket FromBytes(std::span<const std::uint8_t, 8> bytes);  // little-endian fields
  bool In() const { return (bmRequestType & 0x80) != 0; }
};

struct ControlOutcome {
  enum class Kind {
    Answer,  // data holds the answer of an IN request (at most wLength bytes); OUT requests: none
    Stall,   // the request is refused (the USB/IP status is -EPIPE)
    Unplug,  // the camera is gone: the connection ends without an answer
  };
  Kind kind = Kind::Answer;
  std::vector<std::uint8_t> data;
};

struct GadgetOptions {
  std::uint16_t vendorId = 0x1209;   // a test identity, not a product's
  std::uint16_t productId = 0x0001;
  std::string serialNumber = "0001";
  // What the request error code control answers after a refused extension-unit request (the video
  // class's codes: 1 not ready, 2 wrong state, 3 power, 4 out of range, 5 invalid unit, 6 invalid
  // control, 7 invalid request, 8 invalid value); nullopt: that control stalls too.
  std::optional<std::uint8_t> errorCode = 7;
  // The GET_CUR that is this unit transfer (counted from 1) is answered with half its bytes; 0: never.
  std::uint64_t shortAnswerAt = 0;
};

// Entity ids and interface numbers of the descriptors.
constexpr std::uint8_t kCameraTerminalId = 1;
constexpr std::uint8_t kProcessingUnitId = 2;
constexpr std::uint8_t kExtensionUnitId = 3;
constexpr std::uint8_t kOutputTerminalId = 4;
constexpr std::uint8_t kControlInterface = 0;
constexpr std::uint8_t kStreamingInterface = 1;

// Video-class request codes.
constexpr std::uint8_t kSetCur = 0x01;
constexpr std::uint8_t kGetCur = 0x81;
constexpr std::uint8_t kGetMin = 0x82;
constexpr std::uint8_t kGetMax = 0x83;
constexpr std::uint8_t kGetRes = 0x84;
constexpr std::uint8_t kGetLen = 0x85;
constexpr std::uint8_t kGetInfo = 0x86;
constexpr std::uint8_t kGetDef = 0x87;

// Length of each extension-unit control: what GET_LEN answers and the driver then insists on.
std::uint16_t ControlLength(std::uint8_t selector);

class UvcGadget {
 public:
  // `device` is the simulator's enumeration index of a camera. `realTime`, when given, is the clock
  // the driver's host lives on: before each unit request the simulator's virtual clock is brought up
  // to it, so that the flash's busy times pass while the tool really sleeps. `log`, when given,
  // receives one line per control request.
  UvcGadget(SimCamera& sim, std::size_t device, GadgetOptions options, platform::Clock* realTime,
            std::ostream* log);

  std::vector<std::uint8_t> DeviceDescriptor() const;
  std::vector<std::uint8_t> ConfigurationDescriptor() const;

  ControlOutcome Control(const SetupPacket& setup, std::span<const std::uint8_t> out);

  // A SET_CUR or GET_CUR of the extension unit: what the simulator numbers as its requests.
  static bool IsUnitTransfer(const SetupPacket& setup);
  std::uint64_t UnitTransfers() const { return unitTransfers_; }
  std::uint64_t ControlRequests() const { return controlRequests_; }
  // Real milliseconds from the first unit transfer to the last (0 without a real-time clock).
  std::uint64_t UnitSpanMs() const { return lastUnitMs_ - firstUnitMs_; }

 private:
  ControlOutcome Standard(const SetupPacket& setup);
  ControlOutcome ControlInterface(const SetupPacket& setup, std::span<const std::uint8_t> out);
  ControlOutcome StreamingInterface(const SetupPacket& setup, std::span<const std::uint8_t> out);
  ControlOutcome ExtensionUnit(const SetupPacket& setup, std::span<const std::uint8_t> out);
  ControlOutcome Refuse(std::uint8_t code);
  std::vector<std::uint8_t> StringDescriptor(std::uint8_t index) const;
  void Log(const SetupPacket& setup, std::span<const std::uint8_t> out, const ControlOutcome& outcome);

  SimCamera& sim_;
  std::size_t device_;
  GadgetOptions options_;
  platform::Clock* realTime_;
  std::uint64_t realStartMs_ = 0;
  std::ostream* log_;
  std::unique_ptr<platform::BoundDevice> bound_;
  std::uint32_t unitNode_ = 0;
  std::uint8_t bmControls_ = 0;
  std::uint8_t errorCode_ = 0;          // the request error code control's value
  std::vector<std::uint8_t> probe_;     // VS_PROBE_CONTROL
  std::vector<std::uint8_t> commit_;    // VS_COMMIT_CONTROL
  std::uint8_t configuration_ = 0;
  std::uint64_t unitTransfers_ = 0;
  std::uint64_t controlRequests_ = 0;
  std::uint64_t firstUnitMs_ = 0;
  std::uint64_t lastUnitMs_ = 0;
};

}  // namespace torvane::simcam::usbip
