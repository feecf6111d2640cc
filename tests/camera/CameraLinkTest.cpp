// Discovery of the camera (both bindings) and the dialog-level requests, against configured device
// lists of the simulated camera.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "camera/Backend.h"
#include "camera/CameraLink.h"
#include "tests/camera/WireLog.h"
#include "tests/camera/WrappedPlatform.h"

namespace torvane::camera::test {
namespace {

using simcam::DeviceConfig;
using simcam::SimConfig;

// Checks how CameraLink and Backend find the camera among the simulated camera's configured
// devices, and how CameraLink sends its dialog-level requests, by comparing return codes, console
// text and the logged wire requests with expected lists. Each Discovery builds one simulated
// camera and hands it to both a link and a back end, so a test can run either one alone or make
// the back end follow the link. FakeTopology drives FindXuNode over node lists given as data.
// DevicePathTest checks how CopyDevicePath and OpenDevice bound a path. The fixture's flash
// markers and fault settings check the bank bit, the request bytes and what a refused request
// leaves behind.
constexpr std::uint8_t kChipId = 0x32;  // the simulated controller's default

// A video-kind device that, in the tests below, refuses the chip-id reads at nodes 1 and 2 and so
// never qualifies.
DeviceConfig PlainVideo(std::string path) {
  DeviceConfig d;
  d.kind = DeviceConfig::Kind::Video;
  d.friendlyName = "Plain Webcam";
  d.devicePath = std::move(path);
  return d;
}

// Only the path differs from a default DeviceConfig, so the device keeps the defaults that the
// healthy-camera test shows qualifying.
DeviceConfig Camera(std::string path) {
  DeviceConfig d;
  d.devicePath = std::move(path);
  return d;
}

// Members are built in declaration order: sim, then console, then the link that takes both, then
// the back end that takes the sim and its clock; reordering them would hand the link an unbuilt
// sim or stream.
struct Discovery {
  explicit Discovery(const SimConfig& config) : sim(config), link(sim, console), backend(sim, sim.Clock()) {}
  simcam::SimCamera sim;
  std::ostringstream console;
  CameraLink link;
  Backend backend;
};

// ---- Discovery ----------------------------------------------------------------------------------

struct NoCameraCase {
  std::string name;
  SimConfig config;
  // Exact text FindCamera is expected to print; empty means it prints nothing.
  std::string consoleText;
  // The code Backend::OpenDevice is expected to return for this configuration.
  int openResult;
};

// Lets gtest show the case's name instead of its bytes in failure messages.
void PrintTo(const NoCameraCase& c, std::ostream* os) { *os << c.name; }

// Replaces the default device list; an empty vector gives a sim with no devices at all, while a
// default SimConfig has a device at index 0.
SimConfig WithDevices(std::vector<DeviceConfig> devices) {
  SimConfig c;
  c.devices = std::move(devices);
  return c;
}

// A default device and a webcam that both refuse binding: nothing is left to qualify, the console
// stays silent and the open reports kOpenUnknownBackend.
NoCameraCase Unbindable() {
  DeviceConfig d;
  d.bindable = false;
  DeviceConfig video = PlainVideo("/dev/video1");
  video.bindable = false;
  return {"NothingBinds", WithDevices({d, video}), "", kOpenUnknownBackend};
}
// The device binds but its friendly name cannot be read; the expected outcome is the same as when
// nothing binds.
NoCameraCase NoFriendlyName() {
  DeviceConfig d;
  d.friendlyNameReadable = false;
  return {"NoFriendlyName", WithDevices({d}), "", kOpenUnknownBackend};
}
// Same open code as an empty list, kOpenNoDevice, but FindCamera prints a different message.
NoCameraCase EnumerationFails() {
  SimConfig c;
  c.enumerationFails = true;
  return {"EnumerationFails", c, "No devices found in the device list.", kOpenNoDevice};
}

class NoCameraTest : public ::testing::TestWithParam<NoCameraCase> {};

// For every case FindCamera returns 1 and clears the filter, OpenDevice leaves slot 0 closed, and
// the sim receives no request at all, not even a probe.
TEST_P(NoCameraTest, FindCameraFailsAndOpenDeviceSaysWhy) {
  Discovery d(GetParam().config);
  EXPECT_EQ(d.link.FindCamera(), 1);
  EXPECT_EQ(d.console.str(), GetParam().consoleText);
  EXPECT_EQ(d.link.Binding().filter, nullptr);
  EXPECT_EQ(d.backend.OpenDevice(), GetParam().openResult);
  EXPECT_FALSE(d.backend.SlotOpen(0));
  EXPECT_TRUE(d.sim.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Devices, NoCameraTest,
                         ::testing::Values(NoCameraCase{"NoDeviceAtAll", WithDevices({}),
                                                        "There are no VideoInputDevice devices available",
                                                        kOpenNoDevice},
                                           EnumerationFails(), Unbindable(), NoFriendlyName()),
                         CaseName{});

// The default camera qualifies in three requests: a probe at kDefaultNode, a register-access set
// whose first two bytes carry register 0x101F low byte first, and the get that answers it.
TEST(DiscoveryTest, HealthyCameraQualifiesByItsChipId) {
  Discovery d(SimConfig{});
  EXPECT_EQ(d.link.FindCamera(), 0);
  EXPECT_EQ(d.link.Binding().nodeId, kDefaultNode);
  EXPECT_EQ(KsRequests(d.sim), (std::vector<Wire>{Probe(kDefaultNode),
                                                  SetReq(XuSelector::RegisterAccess, {0x1F, 0x10, 0x00, 0xFF}),
                                                  RegisterGet()}));
  EXPECT_EQ(d.console.str(), "");
}

// Both chip-id reads are refused, so no get follows either one; FindCamera returns 1 and the back
// end, tried afterwards, repeats exactly the same two reads.
TEST(DiscoveryTest, DeviceWithoutTheUnitIsTriedAtNodes1And2ThenReleased) {
  Discovery d(WithDevices({PlainVideo("/dev/video0")}));
  EXPECT_EQ(d.link.FindCamera(), 1);
  EXPECT_EQ(d.link.Binding().filter, nullptr);
  EXPECT_EQ(KsRequests(d.sim), (std::vector<Wire>{RegisterReadSet(0x101F, 1), RegisterReadSet(0x101F, 2)}));

  // Nor does the back end take it: by the same rule it does not qualify, and it is sent nothing more.
  d.sim.ClearLogs();
  EXPECT_EQ(d.backend.OpenDevice(), kOpenUnknownBackend);
  EXPECT_EQ(d.backend.Binding().filter, nullptr);
  EXPECT_EQ(KsRequests(d.sim), (std::vector<Wire>{RegisterReadSet(0x101F, 1), RegisterReadSet(0x101F, 2)}));
}

struct FallbackNodeCase {
  std::string name;
  // Node at which the sim places the extension unit; the fallback must reach it by trying node 1,
  // then node 2.
  std::uint32_t unitNode;
  std::vector<Wire> wire;
};

void PrintTo(const FallbackNodeCase& c, std::ostream* os) { *os << c.name; }

class UnreadableTopologyTest : public ::testing::TestWithParam<FallbackNodeCase> {};

// Without a topology the node search finds nothing: the chip id is read at node 1, then at node 2.
TEST_P(UnreadableTopologyTest, FallsBackToNodeIds1And2) {
  SimConfig config;
  // With the topology unreadable no probe is sent, so the expected wire holds only chip-id reads.
  config.devices[0].topologyReadable = false;
  config.devices[0].extensionUnitNode = GetParam().unitNode;
  Discovery d(config);
  EXPECT_EQ(d.link.FindCamera(), 0);
  EXPECT_EQ(d.link.Binding().nodeId, GetParam().unitNode);
  EXPECT_EQ(KsRequests(d.sim), GetParam().wire);

  // The back end on its own qualifies by the same rule, so it finds the same node.
  EXPECT_EQ(d.backend.OpenDevice(), kOpenOk);
  EXPECT_EQ(d.backend.Binding().nodeId, GetParam().unitNode);
  // Following the link, it binds the same camera and falls back to node 1, as it always has.
  d.backend.FollowLink(&d.link);
  // The return code is not checked here; only the node recorded in the back end's binding is.
  d.backend.OpenDevice();
  EXPECT_EQ(d.backend.Binding().nodeId, 1u);
}

// UnitAtNode1 is answered at once, so a set and a get at node 1; UnitAtNode2 is refused at node 1,
// then read and answered at node 2, yet the followed back end still reports node 1.
INSTANTIATE_TEST_SUITE_P(
    Nodes, UnreadableTopologyTest,
    ::testing::Values(FallbackNodeCase{"UnitAtNode1", 1, {RegisterReadSet(0x101F, 1), RegisterGet(1)}},
                      FallbackNodeCase{"UnitAtNode2", 2,
                                       {RegisterReadSet(0x101F, 1), RegisterReadSet(0x101F, 2), RegisterGet(2)}}),
    CaseName{});

TEST(DiscoveryTest, TwoDevicesWithTheFirstLackingTheUnitBothBindTheCamera) {
  Discovery d(WithDevices({PlainVideo("/dev/video0"), Camera("/dev/video1")}));
  EXPECT_EQ(d.link.FindCamera(), 0);
  // The last argument is the device index: the webcam at 0 gets its two refused reads, then the
  // camera at 1 gets the probe, the chip-id set and the get.
  EXPECT_EQ(KsRequests(d.sim), (std::vector<Wire>{RegisterReadSet(0x101F, 1, 0), RegisterReadSet(0x101F, 2, 0),
                                                  Probe(kDefaultNode, 1), RegisterReadSet(0x101F, kDefaultNode, 1),
                                                  RegisterGet(kDefaultNode, 1)}));

  // The back end follows the link to the camera it qualified (same device path): the webcam that comes
  // first is not even bound, and every request goes to the camera.
  d.backend.FollowLink(&d.link);
  // Clearing here limits the device check to requests from the open and the register read.
  d.sim.ClearLogs();
  EXPECT_EQ(d.backend.OpenDevice(), kOpenOk);
  EXPECT_EQ(d.backend.GetDevicePath(), "/dev/video1");
  std::uint8_t value = 0;
  EXPECT_TRUE(d.backend.ReadRegister(0x101F, value));
  for (const Wire& w : KsRequests(d.sim)) EXPECT_EQ(w.device, 1u);

  // On its own the back end picks the first device that qualifies: the camera again, after two refused
  // chip-id reads on the webcam and nothing else.
  Backend alone(d.sim, d.sim.Clock());
  d.sim.ClearLogs();
  EXPECT_EQ(alone.OpenDevice(), kOpenOk);
  EXPECT_EQ(alone.GetDevicePath(), "/dev/video1");
  const auto wire = KsRequests(d.sim);
  // A fatal assertion, so the indexing of wire[0] and wire[1] below never runs on a shorter list.
  ASSERT_GE(wire.size(), 2u);
  EXPECT_EQ(wire[0], RegisterReadSet(0x101F, 1, 0));
  EXPECT_EQ(wire[1], RegisterReadSet(0x101F, 2, 0));
  for (std::size_t i = 2; i < wire.size(); ++i) EXPECT_EQ(wire[i].device, 1u);
}

// A readable filter with an unreadable path: the bind reports the read's own negative code, attach
// gives -2, and the open fails with the filter still held, slot 0 closed and an empty path.
TEST(DiscoveryTest, UnreadableDevicePathFailsTheOpenWithAFilterBound) {
  SimConfig config;
  config.devices[0].devicePathReadable = false;
  Discovery d(config);
  EXPECT_LT(d.backend.BindBackendCamera(), 0);  // the failed read's code, never 1 or 2
  EXPECT_EQ(d.backend.AttachBackendCamera(), -2);
  d.sim.ClearLogs();
  EXPECT_EQ(d.backend.OpenDevice(), kOpenInitFailed);
  EXPECT_NE(d.backend.Binding().filter, nullptr);
  EXPECT_FALSE(d.backend.SlotOpen(0));
  EXPECT_EQ(d.backend.GetDevicePath(), "");
  EXPECT_EQ(KsRequests(d.sim), Qualification());  // only the qualification
}

// The table traces the codes: a bound camera gives bind 0 and attach 1; no device or a failed
// listing gives bind 1 and attach 0; a device that will not bind gives bind 2 and attach -1. A
// fresh Discovery per case keeps state from carrying over.
TEST(DiscoveryTest, BindAndAttachCodes) {
  struct Case {
    const char* name = nullptr;
    SimConfig config;
    int bind = 0;
    int attach = 0;
  };
  SimConfig unbindable;
  unbindable.devices[0].bindable = false;
  SimConfig failing;
  failing.enumerationFails = true;
  for (const Case& c : {Case{"bound", SimConfig{}, 0, 1}, Case{"no device", WithDevices({}), 1, 0},
                        Case{"enumeration fails", failing, 1, 0}, Case{"no filter", unbindable, 2, -1}}) {
    Discovery d(c.config);
    EXPECT_EQ(d.backend.BindBackendCamera(), c.bind) << c.name;
    EXPECT_EQ(d.backend.AttachBackendCamera(), c.attach) << c.name;
  }
}

// The test expects the second successful find to release the first device, leaving one live; a
// find with the devices gone to return 1 and leave none; and ReleaseCamera after a new find to
// drop the count back to 0.
TEST(DiscoveryTest, EachDiscoveryReplacesTheBoundDevice) {
  simcam::SimCamera sim;
  WrappedPlatform platform(sim);
  std::ostringstream console;
  CameraLink link(platform, console);
  EXPECT_EQ(link.FindCamera(), 0);
  EXPECT_EQ(link.FindCamera(), 0);
  EXPECT_EQ(platform.liveDevices, 1);
  platform.devicesGone = true;
  EXPECT_EQ(link.FindCamera(), 1);
  EXPECT_EQ(platform.liveDevices, 0);
  EXPECT_EQ(link.Binding().filter, nullptr);
  platform.devicesGone = false;
  EXPECT_EQ(link.FindCamera(), 0);
  link.ReleaseCamera();
  EXPECT_EQ(platform.liveDevices, 0);
}

// ---- The node search ----------------------------------------------------------------------------

// A topology as data: the node search is a walk over it, the simulated camera has one unit only.
class FakeTopology final : public platform::BoundDevice {
 public:
  // By default a node's type reads fine and the probe is refused, so {kOtherType} or {Xu()} alone
  // gives a node that never takes the probe.
  struct Node {
    platform::Guid type;
    platform::HResult typeResult = platform::kS_OK;
    platform::HResult probeResult = platform::kE_PROP_ID_UNSUPPORTED;
  };
  FakeTopology(platform::HResult countResult, std::vector<Node> nodes)
      : countResult_(countResult), nodes_(std::move(nodes)) {}

  // The real size is reported even when countResult_ is a failure, so a search that ignored the
  // result would still walk the nodes; the TopologyRefused case expects no probes.
  platform::HResult NodeCount(std::uint32_t& count) override {
    count = static_cast<std::uint32_t>(nodes_.size());
    return countResult_;
  }
  // at() throws std::out_of_range for an id past the list, so a search reading beyond the count
  // fails the test.
  platform::HResult NodeType(std::uint32_t node, platform::Guid& type) override {
    type = nodes_.at(node).type;
    return nodes_.at(node).typeResult;
  }
  // Every probe and its buffer length are recorded so the test can check the fields of each probe
  // and that it carries no data.
  platform::HResult KsProperty(const platform::KsNodeProperty& p, std::span<std::uint8_t> data) override {
    probes.push_back(p);
    probeDataLengths.push_back(data.size());
    return nodes_.at(p.nodeId).probeResult;
  }
  // No property-set interface is offered; the node search only needs the three calls above.
  platform::PropertySetInterface* QueryPropertySet() override { return nullptr; }

  std::vector<platform::KsNodeProperty> probes;
  std::vector<std::size_t> probeDataLengths;

 private:
  platform::HResult countResult_;
  std::vector<Node> nodes_;
};

// Any node type other than KSNODETYPE_DEV_SPECIFIC; the search must skip such nodes without
// probing them.
const platform::Guid kOtherType = platform::Guid::FromString("{DFF229E1-F70F-11D0-B917-00A0C9223196}");

struct NodeSearchCase {
  std::string name;
  platform::HResult countResult;
  std::vector<FakeTopology::Node> nodes;
  bool found;
  std::uint32_t node;                 // the id found (or the untouched 77)
  std::vector<std::uint32_t> probed;  // nodes that received the probe
};

void PrintTo(const NodeSearchCase& c, std::ostream* os) { *os << c.name; }

class NodeSearchTest : public ::testing::TestWithParam<NodeSearchCase> {};

// The node starts at 77 so a failed search is seen to leave it untouched; each probe must name
// kXuPropertySet with id 0, flags 0x10000100 and reserved 0, and must pass an empty buffer.
TEST_P(NodeSearchTest, LowestVendorNodeThatTakesTheProbeWins) {
  const NodeSearchCase& c = GetParam();
  FakeTopology topology(c.countResult, c.nodes);
  std::uint32_t node = 77;
  EXPECT_EQ(FindXuNode(topology, node), c.found);
  EXPECT_EQ(node, c.node);
  std::vector<std::uint32_t> probed;
  for (const auto& p : topology.probes) {
    probed.push_back(p.nodeId);
    EXPECT_EQ(p.set, kXuPropertySet);
    EXPECT_EQ(p.id, 0u);
    EXPECT_EQ(p.flags, 0x10000100u);
    EXPECT_EQ(p.reserved, 0u);
  }
  EXPECT_EQ(probed, c.probed);
  for (const std::size_t length : topology.probeDataLengths) EXPECT_EQ(length, 0u);
}

// Short name for the vendor-specific node type the search looks for.
const platform::Guid& Xu() { return platform::KSNODETYPE_DEV_SPECIFIC; }

// In the first case node 0 has another type and is not probed, node 1 refuses and node 2 accepts;
// the search stops there, so node 3 is never probed. An unreadable type skips the node even though
// its probe would succeed, and a refused count sends no probe at all.
INSTANTIATE_TEST_SUITE_P(
    Topologies, NodeSearchTest,
    ::testing::Values(
        NodeSearchCase{"SeveralQualifyingLowestWins",
                       platform::kS_OK,
                       {{kOtherType}, {Xu(), platform::kS_OK, platform::kE_PROP_ID_UNSUPPORTED},
                        {Xu(), platform::kS_OK, platform::kS_OK}, {Xu(), platform::kS_OK, platform::kS_OK}},
                       true,
                       2,
                       {1, 2}},
        // Any non-negative answer to the probe counts.
        NodeSearchCase{"PositiveProbeAnswer", platform::kS_OK, {{Xu(), platform::kS_OK, platform::kS_FALSE}}, true, 0, {0}},
        NodeSearchCase{"UnreadableTypeIsSkipped",
                       platform::kS_OK,
                       {{Xu(), platform::kE_FAIL, platform::kS_OK}, {Xu(), platform::kS_OK, platform::kS_OK}},
                       true,
                       1,
                       {1}},
        NodeSearchCase{"NoVendorNode", platform::kS_OK, {{kOtherType}, {kOtherType}}, false, 77, {}},
        NodeSearchCase{"NoNodeTakesTheProbe", platform::kS_OK, {{Xu()}, {Xu()}}, false, 77, {0, 1}},
        NodeSearchCase{"TopologyRefused", platform::kE_NOTIMPL, {{Xu(), platform::kS_OK, platform::kS_OK}}, false,
                       77, {}},
        NodeSearchCase{"NoNodes", platform::kS_OK, {}, false, 77, {}}),
    CaseName{});

// ---- Device path --------------------------------------------------------------------------------

struct PathCase {
  std::string name;
  std::string path;
  // The buffer holds 256 bytes, so at most 255 of the path can be kept before the terminator.
  std::size_t kept;  // bytes kept
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class DevicePathTest : public ::testing::TestWithParam<PathCase> {};

// The buffer is first filled with 'x' so any byte left unwritten shows; the terminator must sit
// right after the kept bytes, and the last byte must be 0 in every case.
TEST_P(DevicePathTest, KeptWholeOrCutBeforeTheCharacterThatDoesNotFit) {
  std::array<char, 256> text{};
  text.fill('x');
  CopyDevicePath(GetParam().path, text);
  EXPECT_EQ(std::string(text.data()), GetParam().path.substr(0, GetParam().kept));
  EXPECT_EQ(text[GetParam().kept], '\0');
  EXPECT_EQ(text.back(), '\0');
}

// Each multi-byte case is set so the character ends at byte 255 or 256: 253+2 and 251+4 reach
// exactly 255 and fit, dropping the trailing letter, while 254+2, 253+3 and 252+4 each need 256
// and are cut before the character starts.
INSTANTIATE_TEST_SUITE_P(
    Paths, DevicePathTest,
    ::testing::Values(PathCase{"Short", "/dev/video0", 11}, PathCase{"Exactly255", std::string(255, 'a'), 255},
                      PathCase{"Ascii300", std::string(300, 'a'), 255},
                      PathCase{"TwoByteCharFits", std::string(253, 'a') + "\xC3\xA9" + "b", 255},
                      PathCase{"TwoByteCharCut", std::string(254, 'a') + "\xC3\xA9", 254},
                      PathCase{"ThreeByteCharCut", std::string(253, 'a') + "\xE2\x82\xAC", 253},
                      PathCase{"FourByteCharCut", std::string(252, 'a') + "\xF0\x9F\x93\xB7", 252},
                      PathCase{"FourByteCharFits", std::string(251, 'a') + "\xF0\x9F\x93\xB7" + "z", 255},
                      // Not UTF-8: a run of continuation bytes is cut at the bound.
                      PathCase{"NotUtf8", std::string(300, '\x80'), 255}),
    CaseName{});

TEST(DevicePathTest, OpenKeepsThePlatformsPathBounded) {
  SimConfig config;
  // The 19-byte prefix and 234 letters put the three-byte euro sign at offsets 253 to 255, one
  // byte past the 255 that fit.
  const std::string longPath = "/dev/v4l/by-id/usb-" + std::string(234, 'c') + "\xE2\x82\xAC-video-index0";
  config.devices[0].devicePath = longPath;
  Discovery d(config);
  ASSERT_EQ(d.backend.OpenDevice(), kOpenOk);
  EXPECT_EQ(d.backend.GetDevicePath(), longPath.substr(0, 253));  // the euro sign at 253-255 does not fit
}

// ---- Dialog-level requests ----------------------------------------------------------------------

class DialogRequestTest : public ::testing::Test {
 protected:
  // Flash is filled with 0xFF, then the first and last bytes of the 8-byte block at 0x1234 are
  // marked, and the same offsets plus 0x10000 are marked for the high bank; ReadFlash8(0x12, 0x34)
  // should return 0x11…0x18 or 0x91…0x98.
  DialogRequestTest() : d_(SimConfig{}) {
    auto& flash = d_.sim.Flash().Contents();
    for (std::size_t i = 0; i < flash.size(); ++i) flash[i] = 0xFF;
    flash[0x1234] = 0x11;
    flash[0x123B] = 0x18;
    flash[0x11234] = 0x91;
    flash[0x1123B] = 0x98;
  }
  // A fatal ASSERT inside a helper returns only from Find, not from the calling test; clearing the
  // logs afterwards leaves each test only its own requests.
  void Find() {
    ArmControllerProgramming(d_.sim);
    ASSERT_EQ(d_.link.FindCamera(), 0);
    d_.sim.ClearLogs();
  }
  // Expected log entry for a dialog request at kDefaultNode, with the given flags and an 11-byte
  // payload.
  static Wire Dialog(std::uint32_t flags, simcam::Bytes bytes) {
    return Wire{3, flags, std::move(bytes), kDefaultNode, 0, true};
  }
  Discovery d_;
};

// Only two requests go out, the register set and its get, with no probe before them.
TEST_F(DialogRequestTest, ChipIdIsTheThirdByteOfTheRegisterAnswer) {
  Find();
  std::uint8_t chipId = 0;
  EXPECT_TRUE(d_.link.GetChipIDValue(chipId));
  EXPECT_EQ(chipId, kChipId);
  EXPECT_EQ(d_.link.ChipId, 0);  // the callers store it
  EXPECT_EQ(KsRequests(d_.sim),
            (std::vector<Wire>{SetReq(XuSelector::RegisterAccess, {0x1F, 0x10, 0x00, 0xFF}), RegisterGet()}));
}

// The set carries the address low byte first, then 0x88 for the low bank or 0x98 for the high
// bank, then eight zeros; an 11-byte get follows. Only the 0x10 bit of the third byte differs
// between banks.
TEST_F(DialogRequestTest, ReadFlash8TakesItsBankFromHighBankFlag) {
  Find();
  std::array<std::uint8_t, 8> out{};
  EXPECT_TRUE(d_.link.ReadFlash8(0x12, 0x34, out));
  EXPECT_EQ(out, (std::array<std::uint8_t, 8>{0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x18}));
  d_.link.HighBankFlag = 1;
  EXPECT_TRUE(d_.link.ReadFlash8(0x12, 0x34, out));
  EXPECT_EQ(out, (std::array<std::uint8_t, 8>{0x91, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x98}));
  EXPECT_EQ(KsRequests(d_.sim),
            (std::vector<Wire>{Dialog(kXuSetFlags, {0x34, 0x12, 0x88, 0, 0, 0, 0, 0, 0, 0, 0}),
                               Dialog(kXuGetFlags, simcam::Bytes(11, 0)),
                               Dialog(kXuSetFlags, {0x34, 0x12, 0x98, 0, 0, 0, 0, 0, 0, 0, 0}),
                               Dialog(kXuGetFlags, simcam::Bytes(11, 0))}));
}

// Each write is a single set with no get: address low byte first, then 0x08 or 0x18, then the
// eight data bytes, which land at 0xFFF8 and, with the bank bit, at 0x1FFF8.
TEST_F(DialogRequestTest, WriteFlash8IsOneSet) {
  Find();
  const std::array<std::uint8_t, 8> data{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_TRUE(d_.link.WriteFlash8(0xFF, 0xF8, data));
  d_.link.HighBankFlag = 1;
  EXPECT_TRUE(d_.link.WriteFlash8(0xFF, 0xF8, data));
  EXPECT_EQ(KsRequests(d_.sim),
            (std::vector<Wire>{Dialog(kXuSetFlags, {0xF8, 0xFF, 0x08, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}),
                               Dialog(kXuSetFlags, {0xF8, 0xFF, 0x18, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF})}));
  const auto& flash = d_.sim.Flash().Contents();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 0xFFF8));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 0x1FFF8));
}

TEST_F(DialogRequestTest, FailedRequestsSendNoGetAndLeaveTheOutput) {
  Find();
  std::array<std::uint8_t, 8> out{};
  out.fill(0x77);
  for (const std::uint64_t failing : {1u, 2u}) {  // the set, then the get
    d_.sim.ClearLogs();
    // Adding n to the current count fails the nth request from here: 1 refuses the set, so one
    // request is logged, and 2 refuses the get, so two are; either way out keeps its 0x77 bytes.
    d_.sim.Faults().failRequest = d_.sim.RequestCount() + failing;
    EXPECT_FALSE(d_.link.ReadFlash8(0x12, 0x34, out));
    EXPECT_EQ(KsRequests(d_.sim).size(), failing);
    EXPECT_EQ(out, (std::array<std::uint8_t, 8>{0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}));
  }
  d_.sim.Faults().failRequest = d_.sim.RequestCount() + 1;
  EXPECT_FALSE(d_.link.WriteFlash8(0x12, 0x34, out));

  // A refused get after an accepted set fails at once: the fallback is not tried.
  d_.sim.ClearLogs();
  d_.sim.Faults().failRequest = d_.sim.RequestCount() + 2;
  std::uint8_t chipId = 0x77;
  EXPECT_FALSE(d_.link.GetChipIDValue(chipId));
  EXPECT_EQ(chipId, 0x77);
  // Requests() counts every kind of request, so two here also shows that no property-set request
  // was sent.
  EXPECT_EQ(d_.sim.Requests().size(), 2u);
}

// Every call returns false before Find and after ReleaseCamera. Find clears the log, so the final
// check covers only the release and the refused chip-id read.
TEST_F(DialogRequestTest, NothingIsSentWithoutABoundCamera) {
  std::uint8_t chipId = 0;
  std::array<std::uint8_t, 8> out{};
  EXPECT_FALSE(d_.link.GetChipIDValue(chipId));
  EXPECT_FALSE(d_.link.ReadFlash8(0, 0, out));
  EXPECT_FALSE(d_.link.WriteFlash8(0, 0, out));
  Find();
  d_.link.ReleaseCamera();
  EXPECT_FALSE(d_.link.GetChipIDValue(chipId));
  EXPECT_TRUE(d_.sim.Requests().empty());
}

// ---- Chip-id fallback through the vendor property sets ------------------------------------------

simcam::Bytes FallbackBlock(std::uint8_t direction, bool withRegister) {
  // A 40-byte block of 4-byte words: the direction goes in word 5, at byte 20, and register
  // 0x101F, when sent, goes in word 6, low byte first.
  simcam::Bytes b(40, 0);
  b[20] = direction;  // word 5
  if (withRegister) {
    b[24] = 0x1F;  // word 6: 0x101F
    b[25] = 0x10;
  }
  return b;
}

// What the test keeps of each property-set request; the defaulted equality compares all three
// fields.
struct PropertySetCall {
  simcam::RequestKind kind;
  platform::Guid set;
  simcam::Bytes sent;
  friend bool operator==(const PropertySetCall&, const PropertySetCall&) = default;
};

// The set form: direction 2, with the register.
PropertySetCall SetOn(const platform::Guid& set) {
  return {simcam::RequestKind::PropertySetSet, set, FallbackBlock(2, true)};
}
// The get form: direction 1, with no register.
PropertySetCall GetOn(const platform::Guid& set) {
  return {simcam::RequestKind::PropertySetGet, set, FallbackBlock(1, false)};
}

struct FallbackCase {
  std::string name;
  // Chooses which vendor set the sim's controller answers through, if any.
  simcam::ChipIdFallback fallback;
  bool succeeds;
  std::vector<PropertySetCall> calls;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class ChipIdFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(ChipIdFallbackTest, TriesTheFirstVendorSetThenTheSecond) {
  const FallbackCase& c = GetParam();
  SimConfig config;
  config.controller.chipIdFallback = c.fallback;
  config.faults.failSelector = 1;  // the unit refuses the register read request
  Discovery d(config);

  EXPECT_EQ(d.link.FindCamera(), c.succeeds ? 0 : 1);
  if (c.succeeds) {
    // From here the log holds only this GetChipIDValue call, so on success the expected calls are
    // those of the chip-id request alone.
    d.sim.ClearLogs();
    std::uint8_t chipId = 0;
    EXPECT_TRUE(d.link.GetChipIDValue(chipId));
    EXPECT_EQ(chipId, kChipId);
  }

  std::vector<PropertySetCall> calls;
  // Keeps only the property-set traffic; the refused requests to the unit are checked in the loop
  // below.
  for (const auto& r : d.sim.Requests())
    if (r.kind != simcam::RequestKind::KsProperty) calls.push_back({r.kind, r.set, r.sent});
  // A discovery that fails makes both attempts.
  std::vector<PropertySetCall> expected = c.calls;
  if (!c.succeeds) expected.insert(expected.end(), c.calls.begin(), c.calls.end());
  EXPECT_EQ(calls, expected);
  // Only the register set went to the unit: no get follows the refused set.
  for (const auto& w : KsRequests(d.sim)) EXPECT_NE(w.flags, kXuGetFlags);
}

// Short names for the two vendor property sets, in the order they are tried.
const platform::Guid& First() { return simcam::kChipIdPropertySetFirst; }
const platform::Guid& Second() { return simcam::kChipIdPropertySetSecond; }

// SecondAnswers shows both sets are sent before either get is tried, and NoPropertySetInterface
// that without the interface nothing is sent through the property sets.
INSTANTIATE_TEST_SUITE_P(
    PropertySets, ChipIdFallbackTest,
    ::testing::Values(FallbackCase{"FirstAnswers", simcam::ChipIdFallback::First, true, {SetOn(First()), GetOn(First())}},
                      FallbackCase{"SecondAnswers",
                                   simcam::ChipIdFallback::Second,
                                   true,
                                   {SetOn(First()), SetOn(Second()), GetOn(First()), GetOn(Second())}},
                      FallbackCase{"NeitherAnswers", simcam::ChipIdFallback::Refused, false,
                                   {SetOn(First()), SetOn(Second())}},
                      FallbackCase{"NoPropertySetInterface", simcam::ChipIdFallback::Absent, false, {}}),
    CaseName{});

}  // namespace
}  // namespace torvane::camera::test
