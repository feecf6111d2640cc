// The simulated camera as a USB device: its descriptors read by the tool's own parser, its answers to
// the driver's control requests, and the USB/IP framing of one connection with its faults.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/UvcDescriptors.h"
#include "simcam/SimCamera.h"
#include "simcam/usbip/UsbipLink.h"
#include "simcam/usbip/UvcGadget.h"

namespace torvane::simcam::usbip {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the SetupPacket field by field in the order bmRequestType, bRequest, wValue, wIndex,
// wLength, the same order Submit later reads back when it serializes the setup.
SetupPacket MakeSetup(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                  std::uint16_t length) {
  return {type, request, value, index, length};
}
// Extension-unit requests as the driver sends them: wValue selector << 8, wIndex unit << 8 | interface 0.
SetupPacket UnitIn(std::uint8_t request, std::uint8_t selector, std::uint16_t length) {
  // 0xA1 is a device-to-host, class-specific request to an interface. For example, selector 3 puts
  // 0x0300 in wValue, and the unit id lands in wIndex's high byte.
  return MakeSetup(0xA1, request, static_cast<std::uint16_t>(selector << 8), kExtensionUnitId << 8, length);
}
SetupPacket UnitOut(std::uint8_t selector, std::uint16_t length) {
  // 0x21 is the host-to-device counterpart, always SET_CUR. Its payload is passed separately as
  // the second argument of Control.
  return MakeSetup(0x21, kSetCur, static_cast<std::uint16_t>(selector << 8), kExtensionUnitId << 8, length);
}
// GET_CUR of the VideoControl interface's request error code control: selector 2 in wValue's high
// byte, entity 0 in wIndex, and one byte long.
SetupPacket ErrorCodeRequest() { return MakeSetup(0xA1, kGetCur, 0x0200, 0x0000, 1); }

TEST(UvcGadget, DescriptorsShowTheToolTheUnitWhereTheSimulatorHasIt) {
  // Both controller variants are checked, because whether selector 4 appears depends on blockRead.
  for (const bool blockRead : {true, false}) {
    SimConfig config;
    config.controller.blockRead = blockRead;
    SimCamera sim(config);
    UvcGadget gadget(sim, 0, {}, nullptr, nullptr);
    Bytes blob = gadget.DeviceDescriptor();
    const Bytes configuration = gadget.ConfigurationDescriptor();
    // wTotalLength is little-endian at bytes 2 and 3 and must equal the length of the whole
    // configuration blob, or the parser would cut it short or read beyond it.
    EXPECT_EQ(configuration[2] | configuration[3] << 8, static_cast<int>(configuration.size()));  // wTotalLength
    // The tool's parser takes one blob: the device descriptor followed by the configuration
    // descriptor.
    blob.insert(blob.end(), configuration.begin(), configuration.end());

    const platform::uvc::DescriptorParse parse = platform::uvc::ParseUsbDescriptors(blob);
    ASSERT_TRUE(parse.Ok()) << parse.error;
    const platform::uvc::VideoControlInterface* vc = platform::uvc::FindVideoControl(parse, 1, kControlInterface);
    ASSERT_NE(vc, nullptr);
    // The descriptor nodes must match the simulator's count, so that extensionUnitNode indexes the
    // same node on both sides.
    ASSERT_EQ(vc->nodes.size(), sim.Config().devices[0].nodeCount);
    const std::uint32_t node = sim.Config().devices[0].extensionUnitNode;
    ASSERT_TRUE(vc->nodes[node].extensionUnit.has_value());
    const platform::uvc::ExtensionUnit& xu = vc->extensionUnits[*vc->nodes[node].extensionUnit];
    EXPECT_EQ(xu.bUnitID, kExtensionUnitId);
    EXPECT_EQ(xu.guidExtensionCode, kExtensionUnitSet);
    // With blockRead off, selector 4 is absent from the unit's bitmap.
    EXPECT_EQ(xu.Selectors(), blockRead ? Bytes({1, 2, 3, 4, 5}) : Bytes({1, 2, 3, 5}));
  }
}

TEST(UvcGadget, UnitTransfersAreTheSimulatorsRequestsAtTheControlsLength) {
  SimCamera sim;
  UvcGadget gadget(sim, 0, {}, nullptr, nullptr);
  struct Info {
    std::uint8_t selector;
    Bytes length;
    Bytes info;
  };
  // Per selector: the GET_LEN answer as two little-endian bytes, and the GET_INFO byte. In UVC, 3
  // means GET and SET are supported, 1 means GET only.
  for (const Info& i : {Info{1, {4, 0}, {3}}, Info{2, {8, 0}, {3}}, Info{3, {12, 0}, {3}}, Info{4, {12, 0}, {3}},
                        Info{5, {12, 0}, {1}}}) {
    EXPECT_EQ(gadget.Control(UnitIn(kGetLen, i.selector, 2), {}).data, i.length) << int(i.selector);
    EXPECT_EQ(gadget.Control(UnitIn(kGetInfo, i.selector, 1), {}).data, i.info) << int(i.selector);
  }
  EXPECT_TRUE(sim.Requests().empty());  // GET_LEN and GET_INFO are the device's own answers

  const Bytes readChipId{0x1F, 0x10, 0x00, 0xFF};
  // SET_CUR reaches the simulator as its request 0 and is answered with no stall.
  EXPECT_EQ(gadget.Control(UnitOut(1, 4), readChipId).kind, ControlOutcome::Kind::Answer);
  const ControlOutcome answer = gadget.Control(UnitIn(kGetCur, 1, 4), {});
  // The GET_CUR echoes the bytes just set, with the third byte filled in by the simulator.
  EXPECT_EQ(answer.data, (Bytes{0x1F, 0x10, 0x32, 0xFF}));
  ASSERT_EQ(sim.Requests().size(), 2u);
  EXPECT_EQ(FormatRequest(sim.Requests()[0]), "0 set sel=1 node=2 sent=1f1000ff answered=1f1000ff result=0x00000000");
  EXPECT_EQ(sim.Requests()[1].answered, answer.data);
  // Only the SET_CUR and the GET_CUR count; the ten GET_LEN and GET_INFO requests above are not
  // unit transfers here.
  EXPECT_EQ(gadget.UnitTransfers(), 2u);

  // A length other than the control's is refused before the simulator sees it.
  EXPECT_EQ(gadget.Control(UnitIn(kGetCur, 3, 11), {}).kind, ControlOutcome::Kind::Stall);
  // The stall leaves code 7 for the error-code request to report.
  EXPECT_EQ(gadget.Control(ErrorCodeRequest(), {}).data, Bytes{7});
  EXPECT_EQ(sim.Requests().size(), 2u);
}

TEST(UvcGadget, RefusedRequestsStallWithTheConfiguredErrorCode) {
  struct Case {
    std::optional<std::uint8_t> code;
    ControlOutcome::Kind errorCodeRead;
    Bytes answered;
  };
  // With an error code configured, the error-code read answers it. Without one, that read itself
  // stalls and returns no data.
  for (const Case& c : {Case{4, ControlOutcome::Kind::Answer, {4}}, Case{std::nullopt, ControlOutcome::Kind::Stall, {}}}) {
    SimConfig config;
    // The simulator refuses its first request, so only the first SET_CUR fails.
    config.faults.failRequest = 1;
    SimCamera sim(config);
    GadgetOptions options;
    options.errorCode = c.code;
    UvcGadget gadget(sim, 0, options, nullptr, nullptr);
    EXPECT_EQ(gadget.Control(UnitOut(1, 4), Bytes{0x1F, 0x10, 0x00, 0xFF}).kind, ControlOutcome::Kind::Stall);
    const ControlOutcome read = gadget.Control(ErrorCodeRequest(), {});
    EXPECT_EQ(read.kind, c.errorCodeRead);
    EXPECT_EQ(read.data, c.answered);
    // The next request succeeds and clears the code.
    EXPECT_EQ(gadget.Control(UnitOut(1, 4), Bytes{0x1F, 0x10, 0x00, 0xFF}).kind, ControlOutcome::Kind::Answer);
    EXPECT_EQ(gadget.Control(ErrorCodeRequest(), {}).data, Bytes{0});
  }

  SimConfig unplugging;
  // The SET_CUR is request 1, so the following GET_CUR is the one that unplugs.
  unplugging.faults.unplugAtRequest = 2;
  SimCamera sim(unplugging);
  UvcGadget gadget(sim, 0, {}, nullptr, nullptr);
  EXPECT_EQ(gadget.Control(UnitOut(1, 4), Bytes{0x1F, 0x10, 0x00, 0xFF}).kind, ControlOutcome::Kind::Answer);
  EXPECT_EQ(gadget.Control(UnitIn(kGetCur, 1, 4), {}).kind, ControlOutcome::Kind::Unplug);
}

// ---- the connection ----

void Word(Bytes& b, std::uint32_t v) {
  // USB/IP header words go out big-endian: for example, 0x00010002 becomes 00 01 00 02.
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}
std::uint32_t WordAt(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  // Reads back a big-endian word, the inverse of Word. The caller must leave four bytes after
  // `at`.
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | b[at + i];
  return v;
}

// Ten header words (40 bytes) are followed by the 8-byte setup and then any OUT payload, which
// comes after the header.
Bytes Submit(std::uint32_t seqnum, const SetupPacket& s, const Bytes& out = {}) {
  Bytes m;
  Word(m, kCmdSubmit);
  Word(m, seqnum);
  Word(m, 0x00010002);  // devid
  Word(m, s.In() ? kDirIn : kDirOut);
  Word(m, 0);  // ep
  Word(m, 0);  // transfer_flags
  Word(m, s.wLength);
  Word(m, 0);  // start_frame
  Word(m, 0);  // number_of_packets
  Word(m, 0);  // interval
  // The setup packet keeps USB's little-endian field order, unlike the big-endian header words
  // around it.
  const Bytes setup{s.bmRequestType, s.bRequest, static_cast<std::uint8_t>(s.wValue), static_cast<std::uint8_t>(s.wValue >> 8),
                    static_cast<std::uint8_t>(s.wIndex), static_cast<std::uint8_t>(s.wIndex >> 8),
                    static_cast<std::uint8_t>(s.wLength), static_cast<std::uint8_t>(s.wLength >> 8)};
  m.insert(m.end(), setup.begin(), setup.end());
  m.insert(m.end(), out.begin(), out.end());
  return m;
}

Bytes Unlink(std::uint32_t seqnum, std::uint32_t target) {
  Bytes m;
  Word(m, kCmdUnlink);
  Word(m, seqnum);
  Word(m, 0x00010002);
  Word(m, 0);
  Word(m, 0);
  // The sixth word names the seqnum of the submit to cancel. The rest is zero-padded to a full
  // header.
  Word(m, target);
  m.resize(kHeaderBytes, 0);
  return m;
}

class Connection : public ::testing::Test {
 protected:
  // The socket is non-blocking, so Replies returns at once with nothing when the link has written
  // nothing, instead of hanging the test.
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds_), 0); }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // Everything the link has written so far.
  Bytes Replies() {
    Bytes all(std::size_t{64} * 1024);
    const ssize_t n = ::recv(fds_[1], all.data(), all.size(), 0);
    // recv returns -1 when no data is pending; that is clamped to an empty result.
    all.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return all;
  }
  // fds_[0] is handed to the link; fds_[1] is the driver's end that Replies reads.
  int fds_[2] = {-1, -1};
};

TEST_F(Connection, SubmitsAreAnsweredWithTheirSequenceNumberStatusAndData) {
  SimCamera sim;
  UvcGadget gadget(sim, 0, {}, nullptr, nullptr);
  platform::VirtualClock clock;
  UsbipLink link(fds_[0], gadget, clock, {}, nullptr);

  // A message may arrive in pieces: the device descriptor request split inside its header.
  const Bytes descriptor = Submit(7, MakeSetup(0x80, 0x06, 0x0100, 0, 64));
  // Twenty bytes stop inside the header, so the link must buffer them and answer nothing yet.
  ASSERT_TRUE(link.Receive(descriptor.data(), 20));
  EXPECT_TRUE(Replies().empty());
  ASSERT_TRUE(link.Receive(descriptor.data() + 20, descriptor.size() - 20));
  Bytes r = Replies();
  // Although 64 bytes were asked for, the 18-byte device descriptor is all that comes back, and
  // actual_length reports 18.
  ASSERT_EQ(r.size(), kHeaderBytes + 18);
  EXPECT_EQ(WordAt(r, 0), kRetSubmit);
  EXPECT_EQ(WordAt(r, 4), 7u);
  EXPECT_EQ(WordAt(r, 20), 0u);   // status
  EXPECT_EQ(WordAt(r, 24), 18u);  // actual_length
  EXPECT_EQ(Bytes(r.begin() + kHeaderBytes, r.end()), gadget.DeviceDescriptor());

  // An OUT transfer and a refused one, in one read: the OUT reply carries its length and no data.
  Bytes both = Submit(8, UnitOut(1, 4), {0x1F, 0x10, 0x00, 0xFF});
  const Bytes refused = Submit(9, UnitIn(kGetCur, 3, 11));
  both.insert(both.end(), refused.begin(), refused.end());
  ASSERT_TRUE(link.Receive(both.data(), both.size()));
  r = Replies();
  // Neither reply carries data: the OUT reply reports its 4 bytes only in actual_length, and the
  // stall reports -EPIPE as its status.
  ASSERT_EQ(r.size(), 2 * kHeaderBytes);
  EXPECT_EQ(WordAt(r, 4), 8u);
  EXPECT_EQ(WordAt(r, 24), 4u);
  EXPECT_EQ(WordAt(r, kHeaderBytes + 4), 9u);
  EXPECT_EQ(static_cast<std::int32_t>(WordAt(r, kHeaderBytes + 20)), -EPIPE);
}

TEST_F(Connection, ASilentRequestThatTheDriverUnlinksIsNeverCarriedOut) {
  SimCamera sim;
  UvcGadget gadget(sim, 0, {}, nullptr, nullptr);
  platform::VirtualClock clock;
  // From the trace below, these options make unit request 2 go unanswered for 6000 ms: after 5000
  // ms, 1000 remain.
  UsbipLink link(fds_[0], gadget, clock, {2, 6000}, nullptr);

  const Bytes set = Submit(1, UnitOut(1, 4), {0x1F, 0x10, 0x00, 0xFF});
  ASSERT_TRUE(link.Receive(set.data(), set.size()));
  Replies();
  const Bytes get = Submit(2, UnitIn(kGetCur, 1, 4));  // unit request 2: the silence starts
  ASSERT_TRUE(link.Receive(get.data(), get.size()));
  clock.Advance(5000);
  // AnswerDue succeeds even though nothing is due yet; the pending request stays unanswered.
  ASSERT_TRUE(link.AnswerDue());
  EXPECT_TRUE(Replies().empty());
  EXPECT_EQ(link.MsUntilDue(), 1000);

  const Bytes unlink = Unlink(3, 2);  // the driver's timeout
  ASSERT_TRUE(link.Receive(unlink.data(), unlink.size()));
  Bytes r = Replies();
  ASSERT_EQ(r.size(), kHeaderBytes);
  EXPECT_EQ(WordAt(r, 0), kRetUnlink);
  EXPECT_EQ(WordAt(r, 4), 3u);
  // RET_UNLINK carries the unlink's own seqnum, and -ECONNRESET shows the target was cancelled
  // before completion.
  EXPECT_EQ(static_cast<std::int32_t>(WordAt(r, 20)), -ECONNRESET);

  // A request during the silence waits for its end and is then answered.
  const Bytes next = Submit(4, UnitIn(kGetCur, 1, 4));
  ASSERT_TRUE(link.Receive(next.data(), next.size()));
  EXPECT_TRUE(Replies().empty());
  // This reaches 6000 ms, so the silence ends and the queued get is answered.
  clock.Advance(1000);
  ASSERT_TRUE(link.AnswerDue());
  r = Replies();
  ASSERT_EQ(r.size(), kHeaderBytes + 4);
  EXPECT_EQ(WordAt(r, 4), 4u);
  EXPECT_EQ(sim.Requests().size(), 2u);  // the set and the last get; the unlinked get never arrived

  // Unlinking what was already answered is told so.
  const Bytes late = Unlink(5, 4);
  ASSERT_TRUE(link.Receive(late.data(), late.size()));
  r = Replies();
  ASSERT_EQ(r.size(), kHeaderBytes);
  // Status 0 says the target had already completed.
  EXPECT_EQ(WordAt(r, 20), 0u);
}

TEST_F(Connection, UnplugAndBrokenMessagesEndTheConnection) {
  SimConfig config;
  // The very first request unplugs the device, so the SET_CUR never gets a reply.
  config.faults.unplugAtRequest = 1;
  SimCamera sim(config);
  UvcGadget gadget(sim, 0, {}, nullptr, nullptr);
  platform::VirtualClock clock;
  {
    UsbipLink link(fds_[0], gadget, clock, {}, nullptr);
    const Bytes set = Submit(1, UnitOut(1, 4), {0x1F, 0x10, 0x00, 0xFF});
    EXPECT_FALSE(link.Receive(set.data(), set.size()));
    EXPECT_TRUE(link.Unplugged());
    EXPECT_TRUE(Replies().empty());  // the transfer in flight is never answered
  }
  // A fresh link on the same socket checks that framing errors are handled separately from
  // unplugging.
  UsbipLink link(fds_[0], gadget, clock, {}, nullptr);
  Bytes unknown(kHeaderBytes, 0);
  // The big-endian command word reads 9, which is neither a submit nor an unlink.
  unknown[3] = 9;
  EXPECT_FALSE(link.Receive(unknown.data(), unknown.size()));
  // A broken message fails Receive without counting as an unplug; the cause is reported through
  // Error.
  EXPECT_FALSE(link.Unplugged());
  EXPECT_EQ(link.Error(), "unknown USB/IP command 9");
}

}  // namespace
}  // namespace torvane::simcam::usbip
