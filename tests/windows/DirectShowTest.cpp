// The DirectShow side of the camera link against the simulated camera's COM filter, bound as the
// system device enumerator binds one (IPersistPropertyBag::Load with the device's registry values), but
// without the registry: what the tool sends through IKsTopologyInfo, IKsControl and IKsPropertySet, as
// the filter receives it, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "camera/CameraLink.h"
#include "camera/XuRequest.h"
#include "platform/windows/DirectShowCameras.h"
#include "simcam/windows/SimCamFilter.h"
#include "TestPropertyBag.h"

namespace torvane::windows::test {
namespace {

namespace fs = std::filesystem;
using platform::windows::ComPtr;
using platform::windows::DirectShowDevice;

// A configuration file, a request log and the environment that names both, for one test.
class SimulatedFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::windows::EnsureComOnThisThread();
    dir_ = fs::temp_directory_path() /
           ("torvane-dshow-" + std::to_string(GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetEnvironmentVariableW(simcam::windows::kLogVariable, (dir_ / "requests.log").wstring().c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(simcam::windows::kConfigVariable, nullptr);
    SetEnvironmentVariableW(simcam::windows::kLogVariable, nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The configuration in force for the filters bound from now on. The server keeps one model per
  // configuration file, so each configuration gets a file of its own.
  void Configure(const std::string& text) {
    const fs::path file = dir_ / ("sim" + std::to_string(++configurations_) + ".cfg");
    std::ofstream(file) << text;
    SetEnvironmentVariableW(simcam::windows::kConfigVariable, file.wstring().c_str());
  }

  // A filter of the simulated camera loaded with the registry values of device `index`.
  HRESULT Bind(DWORD index, const std::wstring& devicePath, ComPtr<IBaseFilter>& filter) {
    HRESULT created = simcam::windows::CreateSimulatedCameraFilter(IID_IBaseFilter, filter.OutVoid());
    if (FAILED(created)) return created;
    ComPtr<IPersistPropertyBag> persist;
    EXPECT_EQ(filter.As(IID_IPersistPropertyBag, persist), S_OK);
    TestPropertyBag bag;
    bag.SetNumber(L"SimulatedDevice", index);
    if (!devicePath.empty()) bag.SetText(L"DevicePath", devicePath);
    return persist->Load(&bag, nullptr);
  }

  std::vector<std::string> Log() const {
    std::ifstream in(dir_ / "requests.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
  int configurations_ = 0;
};

// One bound filter as the only device of a platform, for the camera link.
class OneFilter final : public platform::CameraPlatform {
 public:
  explicit OneFilter(ComPtr<IBaseFilter> filter) : filter_(std::move(filter)) {}
  platform::HResult EnumerateDevices(std::size_t& count) override {
    count = 1;
    return platform::kS_OK;
  }
  platform::HResult ReadFriendlyName(std::size_t, std::string& name) override {
    name = "simulated";
    return platform::kS_OK;
  }
  platform::HResult ReadDevicePath(std::size_t, std::string& path) override {
    path = "/dev/video0";
    return platform::kS_OK;
  }
  platform::HResult BindDevice(std::size_t, std::unique_ptr<platform::BoundDevice>& device) override {
    device = std::make_unique<DirectShowDevice>(filter_);
    return platform::kS_OK;
  }

 private:
  ComPtr<IBaseFilter> filter_;
};

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::ostringstream out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char b[4];
    std::snprintf(b, sizeof b, i == 0 ? "%02X" : " %02X", bytes[i]);
    out << b;
  }
  return out.str();
}

// The extension unit's property set as it goes on the wire, the first 16 bytes of every KSP_NODE.
constexpr const char* kUnitSet = "70 33 F0 28 11 63 2E 4A BA 2C 68 90 EB 33 40 16";

bool Logged(const std::vector<std::string>& log, const std::string& fragment) {
  for (const std::string& line : log) {
    if (line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

TEST_F(SimulatedFilter, DiscoveryAndFlashRequestsArriveAsTheirKspNodeBytes) {
  Configure("chip_id = 0x32\n");
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(Bind(0, L"/dev/video0", filter), S_OK);

  std::ostringstream console;
  OneFilter platform(filter);
  camera::CameraLink link(platform, console);
  ASSERT_EQ(link.FindCamera(), 0);
  EXPECT_EQ(link.Binding().nodeId, 2u);
  std::array<std::uint8_t, 8> read{};
  ASSERT_TRUE(link.ReadFlash8(0x12, 0x34, read));
  link.HighBankFlag = 1;
  ASSERT_TRUE(link.ReadFlash8(0x12, 0x34, read));
  link.HighBankFlag = 0;
  ASSERT_TRUE(link.WriteFlash8(0xFF, 0xF8, {1, 2, 3, 4, 5, 6, 7, 8}));

  const std::vector<std::string> log = Log();
  const std::string set = std::string(kUnitSet);
  // The support probe: property id 0, SETSUPPORT | TOPOLOGY, node 2, through an instance of node 2.
  EXPECT_TRUE(Logged(log, "via=node2 property=" + set + " 00 00 00 00 00 01 00 10 02 00 00 00 00 00 00 00 length=32 "
                          "data=0 sent=- answered=- result=0x00000000"))
      << log.front();
  // The chip id: set 1F 10 00 FF on the filter's own IKsControl, then a get whose answer carries it.
  EXPECT_TRUE(Logged(log, "via=filter property=" + set + " 01 00 00 00 02 00 00 10 02 00 00 00 00 00 00 00 length=32 "
                          "data=4 sent=1F 10 00 FF answered=1F 10 00 FF result=0x00000000"));
  EXPECT_TRUE(Logged(log, "via=filter property=" + set + " 01 00 00 00 01 00 00 10 02 00 00 00 00 00 00 00 length=32 "
                          "data=4 sent=00 00 00 00 answered=1F 10 32 FF result=0x00000000"));
  // ReadFlash8 at 0x1234: 11 bytes, control 0x88 in the low bank and 0x98 in the high one.
  EXPECT_TRUE(Logged(log, set + " 03 00 00 00 02 00 00 10 02 00 00 00 00 00 00 00 length=32 data=11 "
                                "sent=34 12 88 00 00 00 00 00 00 00 00 "));
  EXPECT_TRUE(Logged(log, set + " 03 00 00 00 02 00 00 10 02 00 00 00 00 00 00 00 length=32 data=11 "
                                "sent=34 12 98 00 00 00 00 00 00 00 00 "));
  // WriteFlash8 at 0xFFF8 in the low bank: F8 FF 08 and the eight bytes.
  EXPECT_TRUE(Logged(log, set + " 03 00 00 00 02 00 00 10 02 00 00 00 00 00 00 00 length=32 data=11 "
                                "sent=F8 FF 08 01 02 03 04 05 06 07 08 "));
}

// The chip id read through IKsPropertySet when the unit refuses register requests: the first vendor
// set is refused, the second answers; without the interface the camera does not qualify.
TEST_F(SimulatedFilter, ChipIdFallbackGoesThroughThePropertySetInterface) {
  Configure("chip_id = 0x32\nchip_id_fallback = second\nfault.fail_selector = 1\n");
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(Bind(0, L"/dev/video0", filter), S_OK);
  std::ostringstream console;
  OneFilter platform(filter);
  camera::CameraLink link(platform, console);
  ASSERT_EQ(link.FindCamera(), 0);
  std::uint8_t chipId = 0;
  ASSERT_TRUE(link.GetChipIDValue(chipId));
  EXPECT_EQ(chipId, 0x32);

  std::vector<std::uint8_t> setBlock(40, 0);
  setBlock[20] = 2;  // word 5: set
  setBlock[24] = 0x1F;
  setBlock[25] = 0x10;  // word 6: register 0x101F
  const std::vector<std::string> log = Log();
  EXPECT_TRUE(Logged(log, "propertyset-set device=0 set={F1CAFC1D-D7D6-400F-A7FD-96715E0BD958} id=0 instance=" +
                              Hex(setBlock)));
  EXPECT_TRUE(Logged(log, "propertyset-set device=0 set={E02A32D0-D2FC-4628-A1DD-DE079B11DFE1} id=0 instance=" +
                              Hex(setBlock)));
  std::vector<std::uint8_t> getBlock(40, 0);
  getBlock[20] = 1;  // word 5: get
  std::vector<std::uint8_t> answered = getBlock;
  answered[28] = 0x32;  // word 7: the register's value
  EXPECT_TRUE(Logged(log, "propertyset-get device=0 set={E02A32D0-D2FC-4628-A1DD-DE079B11DFE1} id=0 instance=" +
                              Hex(getBlock) + " sent=" + Hex(getBlock) + " answered=" + Hex(answered) +
                              " result=0x00000000"));

  Configure("chip_id_fallback = absent\nfault.fail_selector = 1\n");
  ComPtr<IBaseFilter> bare;
  ASSERT_EQ(Bind(0, L"/dev/video0", bare), S_OK);
  ComPtr<IKsPropertySet> none;
  EXPECT_EQ(bare.As(IID_IKsPropertySet, none), E_NOINTERFACE);
  OneFilter barePlatform(bare);
  camera::CameraLink bareLink(barePlatform, console);
  EXPECT_NE(bareLink.FindCamera(), 0);
}

// A registration the configuration no longer matches binds nothing, nor does a device that yields no
// filter; the binding's failure is what the enumerator's BindToObject passes on.
TEST_F(SimulatedFilter, LoadRefusesDevicesTheConfigurationDoesNotHave) {
  Configure("device = video\ndevice.path = /dev/video0\ndevice = camera\ndevice.path = /dev/video2\n"
            "device.bindable = no\n");
  struct Case {
    const char* what;
    DWORD index;
    std::wstring path;
    HRESULT expected;
  };
  const Case cases[] = {
      {"the first device, its path", 0, L"/dev/video0", S_OK},
      {"the first device, no path registered", 0, L"", S_OK},
      {"a path the configuration gives another device", 0, L"/dev/video2", E_FAIL},
      {"an index beyond the devices", 2, L"", E_FAIL},
      {"a device that yields no filter", 1, L"/dev/video2", E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(Bind(c.index, c.path, filter), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace torvane::windows::test
