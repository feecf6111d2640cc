// The simulated camera's configuration file and the persistence of its flash contents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "simcam/SimCamera.h"
#include "simcam/SimConfig.h"
#include "RunProgram.h"
#include "SimHost.h"

namespace torvane::simcam::test {
namespace {

namespace fs = std::filesystem;

// A directory of its own for each test, removed afterwards.
class TempDir {
 public:
  // Each test gets a path built from the process number and the test's own name, so parallel test
  // processes and sibling tests never share a folder. remove_all runs first to clear anything an
  // earlier run left behind, and then the folder is created empty.
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("torvane-simcam-" + std::to_string(testsupport::ProcessNumber()) + "-" + info->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  // Runs even when an ASSERT leaves the test body early, so the files a test wrote are removed on
  // failure too.
  ~TempDir() { fs::remove_all(path_); }
  // Only builds the path and creates nothing, so tests also use it to name files that must stay
  // absent.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps the bytes exactly as given, with no newline translation. The temporary
    // stream is flushed and closed at the end of the statement, so the file is complete before the
    // next line opens it.
    std::ofstream(File(name), std::ios::binary) << bytes;
  }

 private:
  fs::path path_;
};

// Sets a broad range of simulator-level keys plus two device sections, then checks that each value
// lands in its own field of SimConfig.
TEST(SimConfigFile, EveryKeyIsRead) {
  // The yes/no keys are given as yes, on, true and no here, and each is accepted. Each "device ="
  // line starts a new device, and the device.* lines that follow it describe that device.
  const char* text = R"(# a bench rehearsal
part = bf49
status = 0x8C
flash_file = /tmp/flash.bin
erase_ms = 0
status_write_ms = 25
request_log = /tmp/requests.log
chip_id = 0x75
reg_3c5 = 3
device_info_word = 0x1234
device_info_mode = 2
block_read = no
chip_id_fallback = second
wp_pin = 5
wp_pin_undriven = low
port_ready_after = 2
latency_ms = 4
latency = real
enumeration = fails
fault.fail_request = 10
fault.unplug_at = 20
fault.fail_selector = 4
fault.port_never_ready = yes
fault.flash_stays_busy = on
fault.flash_ignores_erase = true
fault.bit_flip_every = 1000
fault.bit_flip_seed = 99
fault.unreadable_device_path = yes
fault.no_extension_unit = yes

device = video
device.name = Integrated Webcam
device = camera
device.path = /dev/video4
device.name_readable = no
device.path_readable = no
device.bindable = no
device.topology_readable = no
device.nodes = 6
device.unit_node = 5
)";
  const ConfigParseResult r = ParseSimConfig(text);
  // ASSERT rather than EXPECT, because every check below dereferences r.config. The parser's error
  // is printed when parsing fails.
  ASSERT_TRUE(r.config) << r.error;
  const SimConfig& c = *r.config;
  EXPECT_EQ(c.flash.part, "bf49");
  EXPECT_EQ(c.flash.status, 0x8C);
  EXPECT_EQ(c.flash.file, "/tmp/flash.bin");
  // erase_ms = 0 is kept as an explicit zero, not treated as unset; BusyTimesReplaceThePartsOwn
  // shows the zero taking effect.
  EXPECT_EQ(c.flash.chipEraseMs, 0u);
  EXPECT_EQ(c.flash.statusWriteMs, 25u);
  EXPECT_EQ(c.requestLog, "/tmp/requests.log");
  EXPECT_EQ(c.controller.chipId, 0x75);
  EXPECT_EQ(c.controller.register3C5, 3);
  EXPECT_EQ(c.controller.deviceInfoWord, 0x1234);
  EXPECT_EQ(c.controller.deviceInfoMode, 2);
  EXPECT_FALSE(c.controller.blockRead);
  EXPECT_EQ(c.controller.chipIdFallback, ChipIdFallback::Second);
  EXPECT_EQ(c.controller.writeProtectPin, 5);
  EXPECT_TRUE(c.controller.undrivenPinLow);
  EXPECT_EQ(c.controller.portReadyAfterPolls, 2u);
  EXPECT_EQ(c.timing.requestLatencyMs, 4u);
  EXPECT_TRUE(c.timing.realLatency);
  EXPECT_TRUE(c.enumerationFails);
  EXPECT_EQ(c.faults.failRequest, 10u);
  EXPECT_EQ(c.faults.unplugAtRequest, 20u);
  EXPECT_EQ(c.faults.failSelector, 4u);
  EXPECT_TRUE(c.faults.portNeverReady);
  EXPECT_TRUE(c.faults.flashStaysBusy);
  EXPECT_TRUE(c.faults.flashIgnoresErase);
  EXPECT_EQ(c.faults.bitFlipEvery, 1000u);
  EXPECT_EQ(c.faults.bitFlipSeed, 99u);
  EXPECT_TRUE(c.faults.unreadableDevicePath);
  EXPECT_TRUE(c.faults.noExtensionUnit);
  // Devices keep their file order: device.name belongs to the video device, and the later device.*
  // keys belong to the camera.
  ASSERT_EQ(c.devices.size(), 2u);
  EXPECT_EQ(c.devices[0].kind, DeviceConfig::Kind::Video);
  EXPECT_EQ(c.devices[0].friendlyName, "Integrated Webcam");
  const DeviceConfig& cam = c.devices[1];
  EXPECT_EQ(cam.kind, DeviceConfig::Kind::Camera);
  EXPECT_EQ(cam.devicePath, "/dev/video4");
  EXPECT_FALSE(cam.friendlyNameReadable);
  EXPECT_FALSE(cam.devicePathReadable);
  EXPECT_FALSE(cam.bindable);
  EXPECT_FALSE(cam.topologyReadable);
  EXPECT_EQ(cam.nodeCount, 6u);
  EXPECT_EQ(cam.extensionUnitNode, 5u);
}

// An empty or comment-only text yields one camera. So does a device.* key given with no "device ="
// line before it. "devices = none" is the only way shown to get no devices at all.
TEST(SimConfigFile, DevicesDefaultToOneCamera) {
  struct Case {
    const char* text;
    std::vector<DeviceConfig::Kind> kinds;
  };
  using K = DeviceConfig::Kind;
  const Case cases[] = {
      {"", {K::Camera}},
      {"# nothing but a comment\n\n   \n", {K::Camera}},
      {"device.unit_node = 1\n", {K::Camera}},  // describes the default camera
      {"devices = none\n", {}},
      {"device = video\ndevice = camera\n", {K::Video, K::Camera}},
  };
  for (const Case& c : cases) {
    const ConfigParseResult r = ParseSimConfig(c.text);
    ASSERT_TRUE(r.config) << c.text << r.error;
    std::vector<K> kinds;
    for (const DeviceConfig& d : r.config->devices) kinds.push_back(d.kind);
    EXPECT_EQ(kinds, c.kinds) << c.text;
  }
  // Confirms that the stray device key really configured the implicit camera, not a discarded one.
  EXPECT_EQ(ParseSimConfig("device.unit_node = 1\n").config->devices[0].extensionUnitNode, 1u);
  const SimConfig plain = *ParseSimConfig("").config;
  // With no keys, part falls back to the catalogue default, and status stays an empty optional, so
  // the part's own power-up status applies.
  EXPECT_EQ(plain.flash.part, DefaultFlashPart().key);
  EXPECT_FALSE(plain.flash.status);
}

TEST(SimConfigFile, DeviceKeysLayTheirOwnSettingsOverTheSimulators) {
  // The simulator's keys may come after the devices' and still reach every device, under the devices'
  // own keys.
  const char* text = R"(clock_per_camera = yes
device = camera
device.part = ef3011
device.chip_id = 0x16
device.fault.unplug_at = 40
device.port = 3-1.4.2
device.usb_id = abcd:12
device.arrive_after = 100
device.leave_at_ms = 5000
device = camera
device.flash_file = second.bin
device.status = 0
device.arrive_at_ms = 2000
device.leave_after = 700
device = video
device.port = none
fault.fail_selector = 4
part = bf49
chip_id = 0x75
)";
  const ConfigParseResult r = ParseSimConfig(text);
  ASSERT_TRUE(r.config) << r.error;
  const SimConfig& c = *r.config;
  EXPECT_TRUE(c.timing.clockPerCamera);
  // Two cameras and one video device, in file order.
  ASSERT_EQ(c.devices.size(), 3u);
  const DeviceConfig& first = c.devices[0];
  ASSERT_TRUE(first.flash && first.controller && first.faults);
  EXPECT_EQ(first.flash->part, "ef3011");
  EXPECT_EQ(first.controller->chipId, 0x16);
  EXPECT_EQ(first.faults->unplugAtRequest, 40u);
  // The first device has a fault block of its own, yet fail_selector, given at simulator level
  // after all device lines, still fills the field the device left unset.
  EXPECT_EQ(first.faults->failSelector, 4u);  // the simulator's, under the device's own
  EXPECT_EQ(first.usbPort, "3-1.4.2");
  // usb_id is parsed as hexadecimal VID:PID, so "abcd:12" gives vendor 0xABCD and product 0x0012.
  EXPECT_EQ(first.usbVendorId, 0xABCD);
  EXPECT_EQ(first.usbProductId, 0x0012);
  EXPECT_EQ(first.hotPlug.arriveAfterRequests, 100u);
  EXPECT_EQ(first.hotPlug.leaveAtMs, 5000u);
  // Each device chooses one arrival rule and one leave rule; the other rule of each pair stays
  // unset.
  EXPECT_FALSE(first.hotPlug.arriveAtMs || first.hotPlug.leaveAfterRequests);

  const DeviceConfig& second = c.devices[1];
  ASSERT_TRUE(second.flash);
  EXPECT_EQ(second.flash->part, "bf49");
  EXPECT_EQ(second.flash->file, "second.bin");
  EXPECT_EQ(second.flash->status, 0);
  // The second device set only flash keys, so it has no controller or fault block, while its flash
  // block still inherits part bf49 from simulator level.
  EXPECT_FALSE(second.controller || second.faults);  // the simulator's chip id and faults
  EXPECT_EQ(second.usbPort, "1-2");                  // the default: bus 1, port after its place
  EXPECT_EQ(second.usbVendorId, kDefaultUsbVendorId);
  EXPECT_EQ(second.hotPlug.arriveAtMs, 2000u);
  EXPECT_EQ(second.hotPlug.leaveAfterRequests, 700u);
  // "device.port = none" leaves the port empty instead of taking the default.
  EXPECT_EQ(c.devices[2].usbPort, "");

  // The simulator built from it: each camera with its own part and chip id.
  SimCamera sim(c);
  ASSERT_EQ(sim.LastError(), "");
  EXPECT_EQ(sim.Camera(0).Flash().Part().key, "ef3011");
  EXPECT_EQ(sim.Camera(1).Flash().Part().key, "bf49");
  EXPECT_EQ(sim.Camera(0).PeekRegister(reg::kChipId), 0x16);
  EXPECT_EQ(sim.Camera(1).PeekRegister(reg::kChipId), 0x75);
  EXPECT_EQ(sim.Camera(1).Flash().Status(), 0);
}

// Every bad text must yield no config. Only the error's prefix is compared, so a message's tail,
// such as the list of catalogue parts, can grow without breaking a case.
TEST(SimConfigFile, BadInputGetsOneClearError) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Errors carry the 1-based line number where a line is at fault. A duplicate is reported on its
  // second occurrence. The unit_node check runs once the device is complete, so it names the
  // device instead of a line. The 65536-byte limit is checked before any line is read.
  const Case cases[] = {
      {"part = nope", "line 1: \"part\" must be a flash part of the catalogue: c22011, "},
      {"\nwp_pin = 9", "line 2: \"wp_pin\" must be a number from 0 to 7, not \"9\""},
      {"chip_id = 0x100", "line 1: \"chip_id\" must be a number from 0 to 255, not \"0x100\""},
      {"chip_id = -1", "line 1: \"chip_id\" must be a number from 0 to 255"},
      {"chip_id = 12abc", "line 1: \"chip_id\" must be a number"},
      {"fault.fail_selector = 6", "line 1: \"fault.fail_selector\" must be a number from 0 to 5"},
      {"block_read = maybe", "line 1: \"block_read\" must be yes or no, not \"maybe\""},
      {"latency = slow", "line 1: \"latency\" must be one of virtual, real, not \"slow\""},
      {"bogus = 1", "line 1: unknown key \"bogus\""},
      {"device.colour = red", "line 1: unknown key \"device.colour\""},
      {"device.fault.sneeze = yes", "line 1: unknown key \"device.fault.sneeze\""},
      {"device.latency_ms = 3", "line 1: unknown key \"device.latency_ms\""},  // the simulator's alone
      {"device = camera\ndevice.chip_id = 0x100", "line 2: \"device.chip_id\" must be a number from 0 to 255"},
      {"device.part = nope", "line 1: \"device.part\" must be a flash part of the catalogue"},
      {"device.usb_id = 1209", "line 1: \"device.usb_id\" must be VID:PID in hexadecimal"},
      {"device.usb_id = 12345:1", "line 1: \"device.usb_id\" must be VID:PID in hexadecimal"},
      {"device.port = 1-2.", "line 1: \"device.port\" must be a USB port path such as 1-2 or 1-2.3, or none"},
      {"device.port = 1.2-3", "line 1: \"device.port\" must be a USB port path"},
      {"device.port = usb1", "line 1: \"device.port\" must be a USB port path"},
      {"device.fault.unplug_at = 3\ndevice.fault.unplug_at = 4", "line 2: \"device.fault.unplug_at\" given twice"},
      {"just words", "line 1: expected \"key = value\", found \"just words\""},
      {"part =", "line 1: \"part\" has no value"},
      {"part = c22011\npart = bf49", "line 2: \"part\" given twice"},
      {"device = camera\ndevice.nodes = 3\ndevice.nodes = 4", "line 3: \"device.nodes\" given twice for the same device"},
      {"device = tablet", "line 1: \"device\" must be one of camera, video, not \"tablet\""},
      {"device.nodes = 2\ndevice.unit_node = 2", "device 1: \"device.unit_node\" 2 is not below \"device.nodes\" 2"},
      {"devices = none\ndevice = camera", "\"devices = none\" and a device are both given"},
      {"part = c22011\n" + std::string(2000, 'x'), "line 2: longer than 1024 characters"},
      {std::string(70000, '#'), "the configuration holds more than 65536 bytes"},
  };
  for (const Case& c : cases) {
    const ConfigParseResult r = ParseSimConfig(c.text);
    EXPECT_FALSE(r.config) << c.text.substr(0, 40);
    // substr clips the actual error to the expected prefix's length; a shorter actual error stays
    // whole and fails the comparison.
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
  }
  std::string many;
  for (int i = 0; i < 17; ++i) many += "device = camera\n";
  EXPECT_EQ(ParseSimConfig(many).error, "line 17: more than 16 devices");
}

// FromConfigFile returns nothing on failure and fills the out-parameter error. Parse errors are
// prefixed with the file's path and a colon, and an unopenable file gets a message of its own.
TEST(SimConfigFile, FileIsReadAndNamedInItsErrors) {
  TempDir dir;
  dir.Write("good.cfg", "part = 1f60\nchip_id = 0x16\n");
  dir.Write("bad.cfg", "part = 1f60\nchip_id = 0x1600\n");
  std::string error;
  auto sim = SimCamera::FromConfigFile(dir.File("good.cfg"), error);
  ASSERT_TRUE(sim) << error;
  EXPECT_EQ(sim->Flash().Part().key, "1f60");
  // The chip id is read back through the host's register interface, not from the config.
  SimHost host(*sim);
  EXPECT_EQ(host.ReadReg(reg::kChipId), 0x16);

  EXPECT_FALSE(SimCamera::FromConfigFile(dir.File("bad.cfg"), error));
  EXPECT_EQ(error, dir.File("bad.cfg") + ": line 2: \"chip_id\" must be a number from 0 to 255, not \"0x1600\"");
  EXPECT_FALSE(SimCamera::FromConfigFile(dir.File("missing.cfg"), error));
  EXPECT_EQ(error, "cannot open simulator configuration \"" + dir.File("missing.cfg") + "\"");
}

// Writes through the host, saves, then builds a second simulator from the same config to check the
// bytes came back from the file.
TEST(SimPersistence, FlashContentsSurviveASaveAndALoad) {
  TempDir dir;
  SimConfig config;
  config.flash.file = dir.File("flash.bin");
  config.flash.status = 0;
  {
    SimCamera sim(config);  // no file yet: a blank flash
    ASSERT_TRUE(sim.LastError().empty()) << sim.LastError();
    // With no file present, the flash starts as 128 KiB of 0xFF, the erased state.
    EXPECT_EQ(sim.Flash().Contents(), Bytes(std::size_t{128} * 1024, 0xFF));
    SimHost host(sim);
    ASSERT_EQ(host.WindowWrite(0x0000, 0x08, {'V', 'I', '9', 'R', 1, 2, 3, 4}), platform::kS_OK);
    // The second write covers the last eight bytes below offset 0x10000, so bytes on both sides of
    // the first 64 KiB boundary are saved and reloaded.
    ASSERT_EQ(host.WindowWrite(0xFFF8, 0x18, {5, 6, 7, 8, 9, 10, 11, 12}), platform::kS_OK);
    std::string error;
    ASSERT_TRUE(sim.SaveFlash(error)) << error;
  }
  // The saved file is exactly the part's size, and no file with a .tmp suffix is left after a
  // successful save.
  EXPECT_EQ(fs::file_size(config.flash.file), 128u * 1024u);
  EXPECT_FALSE(fs::exists(config.flash.file + ".tmp"));
  SimCamera again(config);
  ASSERT_TRUE(again.LastError().empty()) << again.LastError();
  SimHost host(again);
  EXPECT_EQ(host.WindowRead(0x0000, 0x88), (Bytes{'V', 'I', '9', 'R', 1, 2, 3, 4}));
  EXPECT_EQ(host.WindowRead(0xFFF8, 0x98), (Bytes{5, 6, 7, 8, 9, 10, 11, 12}));
  // A byte never written stays 0xFF after the reload.
  EXPECT_EQ(again.Flash().Contents()[0x8000], 0xFF);
}

TEST(SimPersistence, FileOfTheWrongSizeIsRefused) {
  TempDir dir;
  dir.Write("short.bin", std::string(1000, '\0'));
  dir.Write("full.bin", std::string(std::size_t{128} * 1024, '\0'));
  SimConfig config;
  config.flash.file = dir.File("short.bin");
  SimCamera sim(config);
  // A file whose size differs from the part's is refused. The simulator is still constructed, with
  // the reason in LastError.
  EXPECT_EQ(sim.LastError(),
            "flash file \"" + dir.File("short.bin") + "\" holds 1000 bytes; the part holds 131072");
  EXPECT_EQ(sim.Flash().Contents(), Bytes(std::size_t{128} * 1024, 0xFF));  // blank, not half-loaded

  config.flash.file = dir.File("full.bin");
  // The same 131072-byte file is refused here only because the part changed.
  config.flash.part = "ef3010";  // 64 KiB: a 128 KiB file does not fit
  SimCamera small(config);
  EXPECT_NE(small.LastError().find("holds 131072 bytes; the part holds 65536"), std::string::npos);
}

TEST(SimPersistence, SaveThatCannotBeWrittenLeavesNothingBehind) {
  TempDir dir;
  // A default-built simulator has no flash file configured, so the one-argument SaveFlash fails at
  // once.
  SimCamera sim;
  std::string error;
  EXPECT_FALSE(sim.SaveFlash(error));
  EXPECT_EQ(error, "no flash file is configured");
  const std::string target = dir.File("no-such-dir/flash.bin");
  // The explicit-path overload fails because the parent folder does not exist.
  EXPECT_FALSE(sim.SaveFlash(target, error));
  EXPECT_NE(error.find("cannot write flash file"), std::string::npos);
  // After a failed save, neither the target nor a .tmp file may exist.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(target + ".tmp"));
}

}  // namespace
}  // namespace torvane::simcam::test

namespace torvane::simcam::test {
namespace {

// erase_ms and status_write_ms replace the part's own busy times; the part is otherwise the same.
TEST(SimConfigFile, BusyTimesReplaceThePartsOwn) {
  // Each case records whether the busy bit is set straight after a chip erase and straight after a
  // status write, with no clock advance in between.
  struct Case {
    const char* text;
    bool busyAfterErase;
    bool busyAfterStatusWrite;
  };
  // An empty text keeps the part's own times, so both commands leave it busy. erase_ms = 0 makes
  // only the erase instant, and adding status_write_ms = 0 makes both instant.
  for (const Case& c : {Case{"", true, true}, Case{"erase_ms = 0\n", false, true},
                        Case{"erase_ms = 0\nstatus_write_ms = 0\n", false, false}}) {
    // "status = 0" starts the part with no protection bits, so the erase and the status write are
    // both accepted.
    const ConfigParseResult parsed = ParseSimConfig(std::string("status = 0\n") + c.text);
    ASSERT_TRUE(parsed.config) << parsed.error;
    SimCamera sim(*parsed.config);
    SimHost host(sim);
    host.Open();
    host.Command({opcode::kWriteEnable});
    host.Command({opcode::kChipErase60});
    EXPECT_EQ((host.ReadStatus() & 1) != 0, c.busyAfterErase) << c.text;
    // Sixty seconds of virtual time pass so a slow erase has finished before the status write is
    // sent.
    sim.Clock().Advance(60000);
    host.Command({opcode::kWriteEnable});
    host.Command({opcode::kWriteStatus, 0x00});
    EXPECT_EQ((host.ReadStatus() & 1) != 0, c.busyAfterStatusWrite) << c.text;
  }
}

// request_log holds every request as it arrives, in the form two logs of one command compare in.
TEST(SimRequestLog, HoldsEveryRequestOneLineEach) {
  // A hand-made folder rather than TempDir, because the test removes it midway to check the log
  // that cannot be created.
  const fs::path dir = fs::temp_directory_path() / ("torvane-reqlog-" + std::to_string(testsupport::ProcessNumber()));
  fs::create_directories(dir);
  SimConfig config;
  config.requestLog = (dir / "requests.log").string();
  SimCamera sim(config);
  ASSERT_EQ(sim.LastError(), "");
  SimHost host(sim);
  EXPECT_EQ(host.Set(1, {0x1F, 0x10, 0x00, 0xFF}), platform::kS_OK);
  Bytes answer;
  EXPECT_EQ(host.Get(1, 4, answer), platform::kS_OK);
  EXPECT_NE(host.Set(5, Bytes(12, 0)), platform::kS_OK);  // selector 5 takes no set
  std::string error;
  // Closing the log makes every line reach the file before it is read back.
  ASSERT_TRUE(sim.CloseRequestLog(error)) << error;

  std::ifstream in(config.requestLog);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();  // an open file keeps its folder on Windows
  ASSERT_EQ(lines.size(), sim.Requests().size());
  // The file and the in-memory request list must agree line for line, each line being
  // FormatRequest of the matching request.
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], FormatRequest(sim.Requests()[i]));
  EXPECT_EQ(lines[0], "0 set sel=1 node=2 sent=1f1000ff answered=1f1000ff result=0x00000000");
  EXPECT_EQ(lines[1], "0 get sel=1 node=2 sent=00000000 answered=1f1032ff result=0x00000000");
  // rfind with a start position of 0 checks only that the line begins with this text.
  EXPECT_EQ(lines[2].rfind("0 set sel=5 node=2 sent=000000000000000000000000", 0), 0u);
  // The refused set still gets its line, carrying a result other than success.
  EXPECT_NE(lines[2].find("result=0x8"), std::string::npos);
  fs::remove_all(dir);

  SimConfig nowhere;
  // The folder was just removed, so the log cannot be created. The failure appears in LastError;
  // the constructor does not throw.
  nowhere.requestLog = (dir / "absent" / "requests.log").string();
  EXPECT_NE(SimCamera(nowhere).LastError().find("cannot create the request log"), std::string::npos);
}

}  // namespace
}  // namespace torvane::simcam::test
