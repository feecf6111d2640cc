// The request trace and the request watch: what they write and keep, and that they change nothing of
// what passes through them.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/RequestTrace.h"
#include "platform/RequestWatch.h"

namespace torvane::platform {
namespace {

// The property-set GUID carried by every request in these tests. The same text is expected in the
// pset-set trace line below.
const Guid kUnit = Guid::FromString("{28F03370-6311-4A2E-BA2C-6890EB334016}");

// One device whose requests answer from a script: each request takes the next result, spends `tookMs`
// on the clock, and a get is answered with `answer`.
class ScriptedDevice final : public BoundDevice, public PropertySetInterface {
 public:
  // Results are taken from the front of the script by every request kind (KsProperty, Set and
  // Get). Once the script runs out, requests succeed with kS_OK.
  ScriptedDevice(VirtualClock& clock, std::vector<HResult> results) : clock_(clock), results_(std::move(results)) {}
  HResult NodeCount(std::uint32_t& count) override { return count = 4, kS_OK; }
  HResult NodeType(std::uint32_t, Guid& type) override { return type = KSNODETYPE_DEV_SPECIFIC, kS_OK; }
  // The clock advances before the request is answered, so the trace's took= equals tookMs and each
  // later at= steps by it. With tookMs 3, three requests are logged at 0, 3 and 6. Only a
  // successful get fills the buffer, with 0xA0, 0xA1 and so on.
  HResult KsProperty(const KsNodeProperty& p, std::span<std::uint8_t> data) override {
    clock_.Advance(tookMs);
    const HResult r = Next();
    if (r == kS_OK && (p.flags & KSPROPERTY_TYPE_GET) != 0)
      for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
    return r;
  }
  PropertySetInterface* QueryPropertySet() override { return withPropertySet ? this : nullptr; }
  HResult Set(const Guid&, std::uint32_t, std::span<const std::uint8_t>, std::span<const std::uint8_t>) override {
    return Next();
  }
  HResult Get(const Guid&, std::uint32_t, std::span<const std::uint8_t>, std::span<std::uint8_t> data) override {
    // The first byte is written whatever the scripted result is. The test only checks it after a
    // success.
    data[0] = 0x32;
    return Next();
  }
  // Why and error are reported only while the latest request failed.
  std::string FailureText() const override { return failed_ ? why : std::string(); }
  int FailureErrno() const override { return failed_ ? error : 0; }

  std::uint64_t tookMs = 0;
  bool withPropertySet = true;
  std::string why;
  int error = 0;

 private:
  // failed_ is updated on every request, so a later success clears the failure report again.
  HResult Next() {
    const HResult r = results_.empty() ? kS_OK : results_.front();
    if (!results_.empty()) results_.erase(results_.begin());
    failed_ = r != kS_OK;
    return r;
  }
  VirtualClock& clock_;
  std::vector<HResult> results_;
  bool failed_ = false;
};

// Holds a single device. BindDevice moves it out, so a second bind finds nothing and fails with
// kE_FAIL.
class OnePlatform final : public CameraPlatform {
 public:
  explicit OnePlatform(std::unique_ptr<ScriptedDevice> device) : device_(std::move(device)) {}
  HResult EnumerateDevices(std::size_t& count) override { return count = 1, kS_OK; }
  HResult ReadFriendlyName(std::size_t, std::string& name) override { return name = "Camera", kS_OK; }
  HResult ReadDevicePath(std::size_t, std::string& path) override { return path = "/dev/video4", kS_OK; }
  HResult BindDevice(std::size_t, std::unique_ptr<BoundDevice>& device) override {
    if (!device_) return kE_FAIL;
    device = std::move(device_);
    return kS_OK;
  }

 private:
  std::unique_ptr<ScriptedDevice> device_;
};

KsNodeProperty Request(std::uint32_t selector, std::uint32_t direction) {
  // Every request targets node 2 with the topology flag set, which is why each device line in the
  // trace reads node=2.
  return {kUnit, selector, direction | KSPROPERTY_TYPE_TOPOLOGY, 2, 0};
}

// Splits the trace into lines at '\n', without the line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RequestTrace, WritesEachRequestAsOneLineAndPassesEverythingThrough) {
  VirtualClock clock;
  clock.Advance(1000);  // times count from the start of the trace
  // Enumerate and bind are platform calls and take nothing from this script. The set and the get
  // take the two kS_OK results, and the third request takes kE_FAIL.
  auto scripted = std::make_unique<ScriptedDevice>(clock, std::vector<HResult>{kS_OK, kS_OK, kE_FAIL});
  ScriptedDevice& device = *scripted;
  device.tookMs = 3;
  device.why = "/dev/video4: SET_CUR of selector 3 on unit 3: the camera refused the request";
  device.error = EPIPE;
  OnePlatform inner(std::move(scripted));
  std::ostringstream out;
  // The trace wraps the platform, and the device returned by BindDevice is traced as well. Every
  // line goes to `out`.
  RequestTrace trace(inner, clock, out);

  std::size_t count = 0;
  ASSERT_EQ(trace.EnumerateDevices(count), kS_OK);
  std::unique_ptr<BoundDevice> bound;
  ASSERT_EQ(trace.BindDevice(0, bound), kS_OK);
  std::vector<std::uint8_t> set{0x1F, 0x10, 0x00, 0xFF};
  EXPECT_EQ(bound->KsProperty(Request(1, KSPROPERTY_TYPE_SET), set), kS_OK);
  std::vector<std::uint8_t> get(4, 0);
  EXPECT_EQ(bound->KsProperty(Request(1, KSPROPERTY_TYPE_GET), get), kS_OK);
  EXPECT_EQ(get, (std::vector<std::uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));  // the answer reaches the caller
  std::vector<std::uint8_t> write(11, 0x08);
  EXPECT_EQ(bound->KsProperty(Request(3, KSPROPERTY_TYPE_SET), write), kE_FAIL);  // the result too
  EXPECT_EQ(bound->FailureErrno(), EPIPE);

  const auto lines = Lines(out.str());
  // Six lines: the header, then one line each for enumerate, bind and the three requests.
  ASSERT_EQ(lines.size(), 6u) << out.str();
  // Only the start of the header is checked.
  EXPECT_EQ(lines[0].rfind("# torvane request trace", 0), 0u);
  EXPECT_EQ(lines[1], "at=0 took=0 enumerate count=1 result=0x00000000");
  EXPECT_EQ(lines[2], "at=0 took=0 bind index=0 device=/dev/video4 result=0x00000000");
  // sent= is the payload as hex bytes in order. A set has no answer, shown as "-".
  EXPECT_EQ(lines[3], "at=0 took=3 device=/dev/video4 node=2 set sel=1 sent=1f1000ff answered=- result=0x00000000");
  EXPECT_EQ(lines[4], "at=3 took=3 device=/dev/video4 node=2 get sel=1 sent=00000000 answered=a0a1a2a3 "
                      "result=0x00000000");
  // A failed request adds the errno name and the device's FailureText after the result code.
  EXPECT_EQ(lines[5], "at=6 took=3 device=/dev/video4 node=2 set sel=3 sent=0808080808080808080808 answered=- "
                      "result=0x80004005 errno=EPIPE why=" + device.why);
}

TEST(RequestTrace, TracesThePropertySetInterfaceAndOffersNoneWhereTheDeviceHasNone) {
  VirtualClock clock;
  for (const bool offered : {true, false}) {
    auto scripted = std::make_unique<ScriptedDevice>(clock, std::vector<HResult>{kS_OK, kS_OK});
    scripted->withPropertySet = offered;
    OnePlatform inner(std::move(scripted));
    std::ostringstream out;
    RequestTrace trace(inner, clock, out);
    std::size_t count = 0;
    trace.EnumerateDevices(count);
    std::unique_ptr<BoundDevice> bound;
    ASSERT_EQ(trace.BindDevice(0, bound), kS_OK);
    PropertySetInterface* set = bound->QueryPropertySet();
    ASSERT_EQ(set != nullptr, offered);
    // In the run without a property-set interface, the test only checks that none is offered.
    if (!offered) continue;
    std::vector<std::uint8_t> block(40, 0);
    EXPECT_EQ(set->Set(kUnit, 0, block, block), kS_OK);
    EXPECT_EQ(set->Get(kUnit, 0, block, block), kS_OK);
    EXPECT_EQ(block[0], 0x32);
    const auto lines = Lines(out.str());
    // The header, enumerate and bind lines, then one line each for pset-set and pset-get.
    ASSERT_EQ(lines.size(), 5u) << out.str();
    EXPECT_NE(lines[3].find("pset-set set={28F03370-6311-4A2E-BA2C-6890EB334016} sel=0"), std::string::npos);
    EXPECT_NE(lines[4].find("pset-get"), std::string::npos);
    EXPECT_NE(lines[4].find("answered=32"), std::string::npos);
  }
}

TEST(RequestWatch, KeepsTheLastFailureInThePlatformsWordsOrTheRequest) {
  VirtualClock clock;
  struct Case {
    const char* name;
    std::string why;
    std::vector<HResult> results;
    RequestFailure expected;
    std::uint64_t failures;
  };
  // In the second case the platform's own text is kept. In the third, FailureText is empty, so the
  // watch builds the text from the request, and the get's failure replaces the set's.
  const Case cases[] = {
      {"all succeed", "", {kS_OK, kS_OK}, {}, 0},
      {"the platform says why", "/dev/video4: gone", {kE_FAIL, kS_OK}, {kE_FAIL, 32, "/dev/video4: gone"}, 1},
      {"the later failure wins", "", {kE_FAIL, kE_DEVICE_NOT_CONNECTED},
       {kE_DEVICE_NOT_CONNECTED, 32, "get of selector 3 on node 2 of /dev/video4"}, 2},
  };
  for (const Case& c : cases) {
    auto scripted = std::make_unique<ScriptedDevice>(clock, c.results);
    scripted->why = c.why;
    // The same errno is given in every case, so each expected failure carries it.
    scripted->error = 32;
    OnePlatform inner(std::move(scripted));
    RequestWatch watch(inner);
    std::size_t count = 0;
    watch.EnumerateDevices(count);
    std::unique_ptr<BoundDevice> bound;
    ASSERT_EQ(watch.BindDevice(0, bound), kS_OK);
    std::vector<std::uint8_t> payload(12, 0);
    bound->KsProperty(Request(3, KSPROPERTY_TYPE_SET), payload);
    bound->KsProperty(Request(3, KSPROPERTY_TYPE_GET), payload);
    // Both requests count as requests whether or not they fail.
    EXPECT_EQ(watch.Requests(), 2u) << c.name;
    EXPECT_EQ(watch.Failures(), c.failures) << c.name;
    EXPECT_EQ(watch.LastFailure().code, c.expected.code) << c.name;
    EXPECT_EQ(watch.LastFailure().error, c.expected.error) << c.name;
    EXPECT_EQ(watch.LastFailure().text, c.expected.text) << c.name;
  }
}

// Once the stop flag is set nothing reaches the camera: every request, on a node or through the
// property-set interface, fails unsent with kE_ABORT, counted as tried and failed.
TEST(RequestWatch, AStopFailsEveryLaterRequestUnsent) {
  VirtualClock clock;
  // The second request to reach the device fails: it is still the next one after the stop is lifted.
  auto scripted = std::make_unique<ScriptedDevice>(clock, std::vector<HResult>{kS_OK, kE_FAIL});
  OnePlatform inner(std::move(scripted));
  RequestWatch watch(inner);
  std::atomic<bool> stop{false};
  // The watch reads the flag at each request; lowering it again lets requests through.
  watch.SetStopFlag(&stop);
  std::size_t count = 0;
  watch.EnumerateDevices(count);
  std::unique_ptr<BoundDevice> bound;
  ASSERT_EQ(watch.BindDevice(0, bound), kS_OK);
  std::vector<std::uint8_t> get(4, 0);
  // This takes the first scripted result, kS_OK.
  ASSERT_EQ(bound->KsProperty(Request(1, KSPROPERTY_TYPE_GET), get), kS_OK);

  stop = true;
  // The buffer is filled with 0x55 so that any write by the stopped request would show.
  std::fill(get.begin(), get.end(), std::uint8_t{0x55});
  EXPECT_EQ(bound->KsProperty(Request(1, KSPROPERTY_TYPE_GET), get), kE_ABORT);
  EXPECT_EQ(get, std::vector<std::uint8_t>(4, 0x55)) << "nothing answered";
  std::vector<std::uint8_t> block(40, 0);
  // The property-set path is stopped as well, and nothing reaches the scripted device.
  EXPECT_EQ(bound->QueryPropertySet()->Set(kUnit, 0, block, block), kE_ABORT);
  EXPECT_EQ(bound->FailureText(), "interrupted: the request was not sent");
  EXPECT_EQ(bound->FailureErrno(), 0);
  // Three requests: one before the stop and two stopped. Only the two stopped ones failed.
  EXPECT_EQ(watch.Requests(), 3u);
  EXPECT_EQ(watch.Failures(), 2u);
  EXPECT_EQ(watch.LastFailure().code, kE_ABORT);
  EXPECT_EQ(KindOf(watch.LastFailure().code), FailureKind::Interrupted);

  stop = false;  // the scripted failure is still there: no request was sent meanwhile
  // The scripted kE_FAIL is still at the front of the script, and the watch classes it as Refused.
  EXPECT_EQ(bound->KsProperty(Request(1, KSPROPERTY_TYPE_GET), get), kE_FAIL);
  EXPECT_EQ(KindOf(watch.LastFailure().code), FailureKind::Refused);
}

}  // namespace
}  // namespace torvane::platform
