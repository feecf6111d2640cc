// The simulated camera's devices, topology and extension-unit requests, driven through the layer.
#include <gtest/gtest.h>

#include "simcam/SimCamera.h"
#include "SimHost.h"

namespace torvane::simcam::test {
namespace {

using platform::Guid;
using platform::HResult;

// The default camera enumerates as one device whose bound handle has four nodes. Only node 2 is
// device-specific, which is the node that extension-unit requests below must target.
TEST(SimDevices, DefaultCameraHasFourNodesWithTheUnitAtNodeTwo) {
  SimCamera sim;
  std::size_t count = 0;
  ASSERT_EQ(sim.EnumerateDevices(count), platform::kS_OK);
  ASSERT_EQ(count, 1u);
  std::string name, path;
  EXPECT_EQ(sim.ReadFriendlyName(0, name), platform::kS_OK);
  EXPECT_EQ(sim.ReadDevicePath(0, path), platform::kS_OK);
  EXPECT_FALSE(name.empty());
  EXPECT_FALSE(path.empty());

  std::unique_ptr<platform::BoundDevice> device;
  ASSERT_EQ(sim.BindDevice(0, device), platform::kS_OK);
  std::uint32_t nodes = 0;
  ASSERT_EQ(device->NodeCount(nodes), platform::kS_OK);
  ASSERT_EQ(nodes, 4u);
  for (std::uint32_t n = 0; n < nodes; ++n) {
    Guid type;
    ASSERT_EQ(device->NodeType(n, type), platform::kS_OK);
    // Comparing two booleans checks both directions at once: node 2 must be device-specific, and
    // every other node must not be.
    EXPECT_EQ(type == platform::KSNODETYPE_DEV_SPECIFIC, n == 2) << "node " << n;
  }
  Guid type;
  // With four nodes, index 4 is one past the last, so it must return a negative HResult.
  EXPECT_LT(device->NodeType(4, type), 0);
  // Only index 0 was enumerated, so binding index 1 must fail.
  EXPECT_LT(sim.BindDevice(1, device), 0);
}

// Each case builds its own configuration. An empty list gives S_FALSE and a count of 0. A
// configured enumeration failure gives E_FAIL and leaves the count at 0, even though a device is
// listed. A video device followed by the camera gives a count of 2.
TEST(SimDevices, ListFollowsTheConfiguration) {
  struct Case {
    const char* what;
    std::vector<DeviceConfig> devices;
    bool enumerationFails;
    HResult enumeration;
    std::size_t count;
  };
  DeviceConfig video;
  video.kind = DeviceConfig::Kind::Video;
  const Case cases[] = {
      {"no device", {}, false, platform::kS_FALSE, 0},
      {"enumeration fails", {DeviceConfig{}}, true, platform::kE_FAIL, 0},
      {"a video device, then the camera", {video, DeviceConfig{}}, false, platform::kS_OK, 2},
  };
  for (const Case& c : cases) {
    SimConfig config;
    config.devices = c.devices;
    config.enumerationFails = c.enumerationFails;
    SimCamera sim(config);
    std::size_t count = 0;
    EXPECT_EQ(sim.EnumerateDevices(count), c.enumeration) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
  }
}

TEST(SimDevices, OrdinaryVideoDeviceHasNoUnit) {
  SimConfig config;
  // The default configuration's first device is turned into a plain video device, and a default
  // camera is appended at index 1.
  config.devices.front().kind = DeviceConfig::Kind::Video;
  config.devices.push_back(DeviceConfig{});
  SimCamera sim(config);
  SimHost first(sim, 0);
  std::uint32_t nodes = 0;
  ASSERT_EQ(first.Device().NodeCount(nodes), platform::kS_OK);
  for (std::uint32_t n = 0; n < nodes; ++n) {
    Guid type;
    ASSERT_EQ(first.Device().NodeType(n, type), platform::kS_OK);
    EXPECT_NE(type, platform::KSNODETYPE_DEV_SPECIFIC);
  }
  Bytes probe;
  // Request targets node 2 by default, so the support probe fails on a device with no
  // device-specific node but succeeds on the camera at index 1.
  EXPECT_LT(first.Request(0, kSetSupport, probe), 0);
  SimHost second(sim, 1);
  EXPECT_EQ(second.Request(0, kSetSupport, probe), platform::kS_OK);
  EXPECT_EQ(second.ReadReg(reg::kChipId), 0x32);
}

// Every failing case differs from a passing one in a single field. A probe needs selector 0, node
// 2, the extension-unit set and no data. Selector 1 needs exactly 4 bytes and one direction flag
// with the topology flag. Selectors 2–5 have their own lengths, and 5 accepts only gets.
TEST(SimRequests, OnlyWellFormedRequestsToTheUnitSucceed) {
  struct Case {
    const char* what = nullptr;
    Guid set;
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::uint32_t node = 0;
    std::size_t length = 0;
    bool ok = false;
  };
  const Guid other = Guid::FromString("{00000000-0000-0000-0000-000000000001}");
  const Case cases[] = {
      {"support probe", kExtensionUnitSet, 0, kSetSupport, 2, 0, true},
      {"probe carrying data", kExtensionUnitSet, 0, kSetSupport, 2, 4, false},
      {"probe on another node", kExtensionUnitSet, 0, kSetSupport, 1, 0, false},
      {"probe on another set", other, 0, kSetSupport, 2, 0, false},
      {"probe on a selector", kExtensionUnitSet, 1, kSetSupport, 2, 0, false},
      {"set of property id 0", kExtensionUnitSet, 0, kSet, 2, 4, false},
      {"register set", kExtensionUnitSet, 1, kSet, 2, 4, true},
      {"register get", kExtensionUnitSet, 1, kGet, 2, 4, true},
      {"register, 3 bytes", kExtensionUnitSet, 1, kSet, 2, 3, false},
      {"register, 5 bytes", kExtensionUnitSet, 1, kSet, 2, 5, false},
      {"register without the topology flag", kExtensionUnitSet, 1, platform::KSPROPERTY_TYPE_SET, 2, 4, false},
      {"register, set and get at once", kExtensionUnitSet, 1, kSet | kGet, 2, 4, false},
      {"register on node 3", kExtensionUnitSet, 1, kSet, 3, 4, false},
      {"register on another set", other, 1, kSet, 2, 4, false},
      {"target, 8 bytes", kExtensionUnitSet, 2, kSet, 2, 8, true},
      {"target, 4 bytes", kExtensionUnitSet, 2, kSet, 2, 4, false},
      {"window, 11 bytes", kExtensionUnitSet, 3, kSet, 2, 11, true},
      {"window, 12 bytes", kExtensionUnitSet, 3, kGet, 2, 12, true},
      {"window, 10 bytes", kExtensionUnitSet, 3, kSet, 2, 10, false},
      {"window, 13 bytes", kExtensionUnitSet, 3, kSet, 2, 13, false},
      {"block read, 12 bytes", kExtensionUnitSet, 4, kSet, 2, 12, true},
      {"block read, 11 bytes", kExtensionUnitSet, 4, kSet, 2, 11, false},
      {"device info get", kExtensionUnitSet, 5, kGet, 2, 12, true},
      {"device info set", kExtensionUnitSet, 5, kSet, 2, 12, false},
      {"selector 6", kExtensionUnitSet, 6, kGet, 2, 12, false},
  };
  SimCamera sim;
  SimHost host(sim);
  for (const Case& c : cases) {
    platform::KsNodeProperty p;
    p.set = c.set;
    p.id = c.id;
    p.flags = c.flags;
    p.nodeId = c.node;
    // The payload is zero-filled to the case's length, so the probes send an empty buffer.
    Bytes payload(c.length, 0);
    const HResult r = host.Device().KsProperty(p, payload);
    if (c.ok)
      EXPECT_EQ(r, platform::kS_OK) << c.what;
    else
      EXPECT_LT(r, 0) << c.what;
  }
  // Every request is in the log with its result, in order.
  ASSERT_EQ(sim.Requests().size(), std::size(cases));
  // Refused requests are logged too, with their failing result. Numbers start at 1, so the first
  // case's record carries number 1.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const RequestRecord& r = sim.Requests()[i];
    EXPECT_EQ(r.number, i + 1);
    EXPECT_EQ(r.id, cases[i].id);
    EXPECT_EQ(r.flags, cases[i].flags);
    EXPECT_EQ(r.node, cases[i].node);
    EXPECT_EQ(r.result == platform::kS_OK, cases[i].ok) << cases[i].what;
  }
}

// WriteReg makes one request. ReadReg makes two: a set that names the register, then a 4-byte get.
// That gives three records in the log.
TEST(SimRequests, RegisterWriteReadsBackAndTheLogHoldsTheExactPayloads) {
  SimCamera sim;
  SimHost host(sim);
  host.WriteReg(0x1234, 0xA5);
  EXPECT_EQ(host.ReadReg(0x1234), 0xA5);
  EXPECT_EQ(sim.Camera().PeekRegister(0x1234), 0xA5);

  ASSERT_EQ(sim.Requests().size(), 3u);
  const RequestRecord& write = sim.Requests()[0];
  EXPECT_EQ(write.set, kExtensionUnitSet);
  EXPECT_EQ(write.flags, kSet);
  EXPECT_EQ(write.id, 1u);
  EXPECT_EQ(write.node, 2u);
  // The address goes little-endian (0x1234 becomes 0x34, 0x12), then the value, then the marker
  // 0x00 for a write.
  EXPECT_EQ(write.sent, (Bytes{0x34, 0x12, 0xA5, 0x00}));
  // A read request carries value 0x00 and marker 0xFF; the get then answers with the address, the
  // value in byte 2 and the 0xFF marker.
  EXPECT_EQ(sim.Requests()[1].sent, (Bytes{0x34, 0x12, 0x00, 0xFF}));
  EXPECT_EQ(sim.Requests()[2].flags, kGet);
  EXPECT_EQ(sim.Requests()[2].sent, (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(sim.Requests()[2].answered, (Bytes{0x34, 0x12, 0xA5, 0xFF}));

  using K = RegisterAccess::Kind;
  // The register-access log holds one entry per actual register operation, a write and a read, not
  // one per request.
  EXPECT_EQ(sim.RegisterAccesses(), (std::vector<RegisterAccess>{{K::Write, 0x1234, 0xA5}, {K::Read, 0x1234, 0xA5}}));
  sim.ClearLogs();
  EXPECT_TRUE(sim.Requests().empty());
  // ClearLogs empties the request log, but RequestCount keeps the running total of 3.
  EXPECT_EQ(sim.RequestCount(), 3u);
}

TEST(SimRequests, RegistersHoldTheirResetValues) {
  SimConfig config;
  // chipId and register3C5 override their reset values. The flash opcode registers keep theirs,
  // and an address with no reset value, such as 0x4000, reads 0.
  config.controller.chipId = 0x75;
  config.controller.register3C5 = 3;
  SimCamera sim(config);
  SimHost host(sim);
  EXPECT_EQ(host.ReadReg(reg::kChipId), 0x75);
  EXPECT_EQ(host.ReadReg(reg::kRegister3C5), 3);
  EXPECT_EQ(host.ReadReg(reg::kSfWriteEnableOpcode), 0x06);
  EXPECT_EQ(host.ReadReg(reg::kSfProgramOpcode), 0x02);
  EXPECT_EQ(host.ReadReg(0x4000), 0);
  EXPECT_EQ(host.ReadReg(reg::kSfPortStatus), 1);  // no transfer pending
}

TEST(SimRequests, UnknownDirectionMarkerIsRefused) {
  SimCamera sim;
  SimHost host(sim);
  // The marker 0x55 is neither the write marker 0x00 nor the read marker 0xFF, so the set fails
  // and the register keeps 0.
  EXPECT_LT(host.Set(1, {0x34, 0x12, 0x55, 0x01}), 0);
  EXPECT_EQ(sim.Camera().PeekRegister(0x1234), 0);
}

TEST(SimRequests, DeviceInfoTargetAndBlockRead) {
  SimConfig config;
  config.controller.deviceInfoWord = 0xBEEF;
  config.controller.deviceInfoMode = 2;
  SimCamera sim(config);
  SimHost host(sim);
  Bytes answer;
  // The 12-byte device-info answer holds the word little-endian (0xBEEF becomes 0xEF, 0xBE), then
  // the mode byte 2, then zeros.
  ASSERT_EQ(host.Get(5, 12, answer), platform::kS_OK);
  EXPECT_EQ(answer, (Bytes{0xEF, 0xBE, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Target access is stored and echoed.
  ASSERT_EQ(host.Set(2, {0x50, 0x21, 0x10, 0x20, 0x30, 0, 0, 0xFF}), platform::kS_OK);
  // A get on selector 2 returns the 8 bytes last set, unchanged.
  ASSERT_EQ(host.Get(2, 8, answer), platform::kS_OK);
  EXPECT_EQ(answer, (Bytes{0x50, 0x21, 0x10, 0x20, 0x30, 0, 0, 0xFF}));

  // Block read: the count asked for (at most 8) and the fixed pattern at that address.
  ASSERT_EQ(host.Set(4, {0xF8, 0x9F, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0}), platform::kS_OK);
  // The answer echoes the address (0xF8, 0x9F) and the count 8, then eight pattern bytes, then a
  // zero in the twelfth byte.
  ASSERT_EQ(host.Get(4, 12, answer), platform::kS_OK);
  Bytes expected{0xF8, 0x9F, 0x08};
  // The loop runs from 0x9FF8 to 0x9FFF, which is eight addresses, matching the requested count.
  for (std::uint16_t a = 0x9FF8; a < 0xA000; ++a) expected.push_back(BlockReadPattern(a));
  expected.push_back(0);
  EXPECT_EQ(answer, expected);
  Bytes other;
  ASSERT_EQ(host.Set(4, {0xF9, 0x9F, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0}), platform::kS_OK);
  ASSERT_EQ(host.Get(4, 12, other), platform::kS_OK);
  // The left side is the eight data bytes read from 0x9FF9 to 0xA000. The right side is the first
  // read's bytes for 0x9FF9 to 0x9FFF, followed by its trailing zero.
  EXPECT_NE(Bytes(other.begin() + 3, other.end() - 1), Bytes(expected.begin() + 4, expected.end()));
}

TEST(SimRequests, BlockReadIsRefusedWhenConfigured) {
  SimConfig config;
  // With block reads disabled, both the set and the get on selector 4 are refused.
  config.controller.blockRead = false;
  SimCamera sim(config);
  SimHost host(sim);
  EXPECT_LT(host.Set(4, {0xF8, 0x9F, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0);
  Bytes answer;
  EXPECT_LT(host.Get(4, 12, answer), 0);
}

TEST(SimRequests, ChipIdFallbackAnswersOnTheConfiguredSetOnly) {
  struct Case {
    ChipIdFallback fallback;
    bool firstAnswers;
    bool secondAnswers;
  };
  const Case cases[] = {
      {ChipIdFallback::Refused, false, false},
      {ChipIdFallback::First, true, false},
      {ChipIdFallback::Second, false, true},
  };
  // The 40-byte block carries a direction in byte 20 and a little-endian register address in bytes
  // 24–25. The chip id comes back in byte 28.
  auto block = [](std::uint32_t direction, std::uint32_t reg) {
    Bytes b(40, 0);
    b[20] = static_cast<std::uint8_t>(direction);
    b[24] = static_cast<std::uint8_t>(reg);
    b[25] = static_cast<std::uint8_t>(reg >> 8);
    return b;
  };
  for (const Case& c : cases) {
    SimConfig config;
    config.controller.chipIdFallback = c.fallback;
    config.controller.chipId = 0x16;
    SimCamera sim(config);
    SimHost host(sim);
    platform::PropertySetInterface* ps = host.Device().QueryPropertySet();
    ASSERT_NE(ps, nullptr);
    for (const auto& [set, answers] : {std::pair{kChipIdPropertySetFirst, c.firstAnswers},
                                       std::pair{kChipIdPropertySetSecond, c.secondAnswers}}) {
      const Bytes setBlock = block(2, 0x101F);
      // Only the property set chosen by the fallback answers; the other set, or both sets under
      // Refused, fails and leaves byte 28 at zero.
      EXPECT_EQ(ps->Set(set, 0, setBlock, setBlock) == platform::kS_OK, answers);
      Bytes getBlock = block(1, 0);
      const Bytes instance = getBlock;
      EXPECT_EQ(ps->Get(set, 0, instance, getBlock) == platform::kS_OK, answers);
      EXPECT_EQ(getBlock[28], answers ? 0x16 : 0x00);
    }
    // Each case makes four requests, a set and a get on each property set, and all four are logged
    // whether or not they were answered.
    EXPECT_EQ(sim.Requests().size(), 4u);
    EXPECT_EQ(sim.Requests()[0].kind, RequestKind::PropertySetSet);
  }
  SimConfig absent;
  absent.controller.chipIdFallback = ChipIdFallback::Absent;
  SimCamera sim(absent);
  SimHost host(sim);
  // With the fallback Absent, the bound device offers no property-set interface at all.
  EXPECT_EQ(host.Device().QueryPropertySet(), nullptr);
}

TEST(SimRequests, LatencyRunsOnTheVirtualClock) {
  SimConfig config;
  config.timing.requestLatencyMs = 7;
  SimCamera sim(config);
  SimHost host(sim);
  host.WriteReg(0x2000, 1);
  host.ReadReg(0x2000);
  // At 7 ms per request, the one write request and the two read requests advance the virtual clock
  // by 3 × 7 = 21 ms.
  EXPECT_EQ(sim.Clock().NowMs(), 21u);
  // The third request is stamped at 14 ms, the clock after the first two requests' latency.
  EXPECT_EQ(sim.Requests()[2].timeMs, 14u);
}

}  // namespace
}  // namespace torvane::simcam::test
