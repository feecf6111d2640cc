// Several simulated cameras at once: each with its own part, faults, count, logs and clock; requests
// from several threads; cameras that arrive and leave, and the monitor that tells of it; USB locations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "RunProgram.h"
#include "platform/DeviceFilter.h"
#include "simcam/SimCamera.h"
#include "SimHost.h"

namespace torvane::simcam::test {
namespace {

using platform::DeviceChange;
using platform::DeviceMonitor;
using WaitResult = platform::DeviceMonitor::WaitResult;

DeviceConfig CameraOn(const std::string& path, const std::string& port, const std::string& part) {
  DeviceConfig d;
  d.devicePath = path;
  d.usbPort = port;
  d.flash = FlashConfig{};
  d.flash->part = part;
  d.flash->status = 0x00;  // unprotected, so that the program below can erase and write
  return d;
}

// What a tool does to a camera, in short: identify, erase and wait, write two groups, read them back.
// The waits sleep on the camera's own clock.
void RunProgram(SimCamera& sim, std::size_t device) {
  SimHost host(sim, device);
  host.Open();
  host.Command({opcode::kReadJedecId}, 3);
  host.Command({opcode::kWriteEnable});
  host.Command({opcode::kChipEraseC7});
  for (int i = 0; i < 100 && (host.ReadStatus() & kStatusBusy) != 0; ++i) sim.Clock(device).SleepMs(250);
  host.Close();
  EXPECT_EQ(host.WindowWrite(0x0100, 0x08, {1, 2, 3, 4, 5, 6, 7, 8}), platform::kS_OK);
  EXPECT_EQ(host.WindowWrite(0x0108, 0x08, {9, 10, 11, 12, 13, 14, 15, 16}), platform::kS_OK);
  host.WindowRead(0x0100, 0x88);
  host.Fetch();
}

// A request as a camera saw it, without the simulator-wide number (which depends on the others).
struct Seen {
  std::uint64_t deviceNumber;
  std::uint32_t id, flags;
  Bytes sent, answered;
  platform::HResult result;
  std::uint64_t timeMs;
  friend bool operator==(const Seen&, const Seen&) = default;
};
std::vector<Seen> SeenBy(const std::vector<RequestRecord>& log) {
  std::vector<Seen> seen;
  seen.reserve(log.size());
  for (const RequestRecord& r : log) seen.push_back({r.deviceNumber, r.id, r.flags, r.sent, r.answered, r.result, r.timeMs});
  return seen;
}

TEST(SimCameras, ParallelCamerasBehaveEachAsItWouldAlone) {
  // Four cameras with different parts, one with a fault of its own, worked on by four threads at once,
  // with a real millisecond per request so that their requests interleave. Each camera's log must be
  // exactly that of the same camera worked on alone.
  const char* parts[] = {"c22011", "ef3011", "c84011", "8c2014"};
  SimConfig bench;
  bench.devices.clear();
  bench.timing = {1, true, true};  // 1 ms per request, slept for real; a clock per camera
  for (std::size_t i = 0; i < 4; ++i)
    bench.devices.push_back(CameraOn("/dev/video" + std::to_string(2 * i), "1-" + std::to_string(i + 1), parts[i]));
  bench.devices[2].faults = FaultConfig{};
  bench.devices[2].faults->bitFlipEvery = 1;  // every read answer of this camera alone has a bit flipped
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("torvane-cameras-log-" + std::to_string(testsupport::ProcessNumber()));
  std::filesystem::create_directories(dir);
  bench.requestLog = (dir / "requests.log").string();  // one file that the four threads write into
  SimCamera sim(bench);
  ASSERT_EQ(sim.LastError(), "");
  std::size_t count = 0;
  ASSERT_EQ(sim.EnumerateDevices(count), platform::kS_OK);
  ASSERT_EQ(count, 4u);

  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < 4; ++i) workers.emplace_back([&sim, i] { RunProgram(sim, i); });
  for (auto& w : workers) w.join();

  std::uint64_t total = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    SimConfig alone;
    alone.devices = {bench.devices[i]};
    alone.timing = {1, false, false};
    SimCamera lone(alone);
    RunProgram(lone, 0);
    EXPECT_EQ(SeenBy(sim.Requests(i)), SeenBy(lone.Requests())) << parts[i];
    EXPECT_EQ(sim.Camera(i).Flash().Contents(), lone.Flash().Contents()) << parts[i];
    EXPECT_EQ(sim.Clock(i).NowMs(), lone.Clock().NowMs()) << parts[i];
    total += sim.RequestCount(i);
  }
  EXPECT_NE(sim.Requests(2).back().answered, sim.Requests(1).back().answered);  // the flipped read
  EXPECT_EQ(sim.Camera(0).Flash().Contents()[0x108], 9);
  EXPECT_EQ(sim.Clock().NowMs(), 0u);  // the simulator's own clock was never slept on

  // The merged log holds every request once, in the order they were numbered.
  const auto& merged = sim.Requests();
  ASSERT_EQ(merged.size(), total);
  ASSERT_EQ(sim.RequestCount(), total);
  for (std::size_t n = 0; n < merged.size(); ++n) ASSERT_EQ(merged[n].number, n + 1);

  // The request log holds every request as one whole line; each camera's lines in its own order.
  std::string error;
  ASSERT_TRUE(sim.CloseRequestLog(error)) << error;
  std::vector<std::vector<std::string>> logged(4);
  std::ifstream log(bench.requestLog);
  std::size_t lines = 0;
  for (std::string line; std::getline(log, line); ++lines) {
    const std::size_t device = static_cast<std::size_t>(line[0] - '0');
    ASSERT_LT(device, 4u) << line;
    logged[device].push_back(line);
  }
  log.close();  // an open file keeps its folder on Windows
  EXPECT_EQ(lines, total);
  for (std::size_t i = 0; i < 4; ++i) {
    std::vector<std::string> expected;
    for (const RequestRecord& r : sim.Requests(i)) expected.push_back(FormatRequest(r));
    EXPECT_EQ(logged[i], expected) << parts[i];
  }
  std::filesystem::remove_all(dir);
}

TEST(SimCameras, OneClockForAllUnlessAskedOtherwise) {
  SimConfig config;
  config.devices = {CameraOn("/dev/video0", "1-1", "c22011"), CameraOn("/dev/video2", "1-2", "c22011")};
  config.timing.requestLatencyMs = 3;
  SimCamera sim(config);
  EXPECT_EQ(&sim.Clock(0), &sim.Clock());
  EXPECT_EQ(&sim.Clock(1), &sim.Clock());
  SimHost(sim, 1).ReadReg(reg::kChipId);
  EXPECT_EQ(sim.Clock().NowMs(), 6u);
  EXPECT_EQ(sim.ClockFor("/dev/video2"), &sim.Clock());
  EXPECT_EQ(sim.ClockFor("/dev/video9"), nullptr);

  config.timing.clockPerCamera = true;
  SimCamera apart(config);
  SimHost(apart, 1).ReadReg(reg::kChipId);
  EXPECT_EQ(apart.Clock(1).NowMs(), 6u);
  EXPECT_EQ(apart.Clock(0).NowMs(), 0u);
  EXPECT_EQ(apart.Clock().NowMs(), 0u);
  EXPECT_EQ(apart.ClockFor("/dev/video2"), &apart.Clock(1));
}

TEST(SimCameras, RequestFaultsCountEachDevicesOwnRequests) {
  // A video device takes requests first; the camera's fault still counts only the camera's.
  SimConfig config;
  DeviceConfig video;
  video.kind = DeviceConfig::Kind::Video;
  config.devices = {video, CameraOn("/dev/video2", "1-2", "c22011")};
  config.faults.failRequest = 2;  // the simulator's key: every device's own second request
  SimCamera sim(config);
  SimHost webcam(sim, 0);
  Bytes answer;
  webcam.Get(1, 4, answer);
  webcam.Get(1, 4, answer);
  SimHost camera(sim, 1);
  EXPECT_EQ(camera.Set(1, {0x1F, 0x10, 0x00, 0xFF}), platform::kS_OK);
  EXPECT_EQ(camera.Get(1, 4, answer), platform::kE_FAIL);
  EXPECT_EQ(camera.Get(1, 4, answer), platform::kS_OK);
  EXPECT_EQ(sim.Requests(0)[1].result, platform::kE_FAIL);
  EXPECT_EQ(sim.Requests()[3].number, 4u);
  EXPECT_EQ(sim.Requests()[3].deviceNumber, 2u);
  EXPECT_EQ(sim.Requests()[3].device, 1u);
  EXPECT_EQ(sim.RequestCount(1), 3u);
}

TEST(SimCameras, EachCameraKeepsItsOwnFlashFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("torvane-simcams-" + std::to_string(testsupport::ProcessNumber()));
  std::filesystem::create_directories(dir);
  SimConfig config;
  config.devices = {CameraOn("/dev/video0", "1-1", "c22011"), CameraOn("/dev/video2", "1-2", "ef3010")};
  config.devices[0].flash->file = (dir / "a.bin").string();
  config.devices[1].flash->file = (dir / "b.bin").string();
  {
    SimCamera sim(config);
    ASSERT_EQ(sim.LastError(), "");
    sim.Camera(0).Flash().Contents()[5] = 0xA5;
    sim.Camera(1).Flash().Contents()[5] = 0x5A;
    std::string error;
    ASSERT_TRUE(sim.SaveFlash(error)) << error;
  }
  SimCamera again(config);
  EXPECT_EQ(again.Camera(0).Flash().Contents()[5], 0xA5);
  EXPECT_EQ(again.Camera(1).Flash().Contents()[5], 0x5A);
  EXPECT_EQ(std::filesystem::file_size(dir / "b.bin"), 64u * 1024);

  // Two cameras on one file would lose one flash at the save.
  config.devices[1].flash->file = config.devices[0].flash->file;
  EXPECT_NE(SimCamera(config).LastError().find("devices 1 and 2 both keep their flash in"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// ---- hot-plug ----

std::vector<std::string> Listed(SimCamera& sim) {
  std::size_t count = 0;
  sim.EnumerateDevices(count);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    std::string path;
    sim.ReadDevicePath(i, path);
    paths.push_back(path);
  }
  return paths;
}

using Paths = std::vector<std::string>;

TEST(SimHotPlug, CamerasArriveAndLeaveAfterRequestsOfAnyDevice) {
  SimConfig config;
  config.devices = {CameraOn("/dev/video0", "1-1", "c22011"), CameraOn("/dev/video2", "1-2", "c22011")};
  config.devices[0].hotPlug.leaveAfterRequests = 6;
  config.devices[1].hotPlug.arriveAfterRequests = 3;
  SimCamera sim(config);
  EXPECT_EQ(Listed(sim), Paths{"/dev/video0"});
  EXPECT_FALSE(sim.Present(1));

  SimHost first(sim, 0);
  for (int i = 0; i < 3; ++i) first.ReadReg(reg::kChipId);  // 6 requests
  EXPECT_EQ(Listed(sim), Paths{"/dev/video2"});
  // The first camera's bound device stays, but finds nobody there.
  Bytes answer;
  EXPECT_EQ(first.Get(1, 4, answer), platform::kE_DEVICE_NOT_CONNECTED);
  std::uint32_t nodes = 0;
  EXPECT_EQ(first.Device().NodeCount(nodes), platform::kE_DEVICE_NOT_CONNECTED);
  // The one that arrived is now enumeration index 0, and answers.
  SimHost second(sim, 0);
  EXPECT_EQ(second.ReadReg(reg::kChipId), 0x32);
  EXPECT_EQ(sim.Requests(1).front().device, 1u);  // logged by the simulator's device number
}

TEST(SimHotPlug, CamerasArriveAndLeaveOnTheSimulatorsClock) {
  SimConfig config;
  config.timing.clockPerCamera = true;
  config.devices = {CameraOn("/dev/video0", "1-1", "c22011"), CameraOn("/dev/video2", "1-2", "c22011")};
  config.devices[0].hotPlug.leaveAtMs = 500;
  config.devices[1].hotPlug.arriveAtMs = 200;
  SimCamera sim(config);
  sim.Clock(0).Advance(10000);  // a camera's own clock moves nothing on the list
  EXPECT_EQ(Listed(sim), Paths{"/dev/video0"});
  sim.Clock().Advance(200);
  EXPECT_EQ(Listed(sim), (Paths{"/dev/video0", "/dev/video2"}));
  sim.Clock().Advance(300);
  EXPECT_EQ(Listed(sim), Paths{"/dev/video2"});
}

TEST(SimHotPlug, MonitorTellsArrivalsAndDeparturesInTheirOrder) {
  // Two units swapped on one port at 1000 ms (the old one leaves, the new one arrives), a third
  // camera at 3000 ms.
  SimConfig config;
  config.devices = {CameraOn("/dev/video0", "1-1", "c22011"), CameraOn("/dev/video2", "1-1", "c22011"),
                    CameraOn("/dev/video4", "1-3", "c22011")};
  config.devices[0].hotPlug.leaveAtMs = 1000;
  config.devices[1].hotPlug.arriveAtMs = 1000;
  config.devices[2].hotPlug.arriveAtMs = 3000;
  SimCamera sim(config);
  const auto monitor = sim.Monitor();
  DeviceChange change;

  EXPECT_EQ(monitor->Wait(400, change), WaitResult::TimedOut);
  EXPECT_EQ(sim.Clock().NowMs(), 400u);  // the timeout was spent on the simulator's clock

  struct Expected {
    DeviceChange::Kind kind;
    const char* path;
    const char* port;
    std::uint64_t atMs;
  };
  const Expected expected[] = {{DeviceChange::Kind::Removed, "/dev/video0", "1-1", 1000},
                               {DeviceChange::Kind::Arrived, "/dev/video2", "1-1", 1000},
                               {DeviceChange::Kind::Arrived, "/dev/video4", "1-3", 3000}};
  for (const Expected& e : expected) {
    ASSERT_EQ(monitor->Wait(5000, change), WaitResult::Changed);
    EXPECT_EQ(change.kind, e.kind);
    EXPECT_EQ(change.devicePath, e.path);
    EXPECT_EQ(change.port, e.port);
    EXPECT_EQ(sim.Clock().NowMs(), e.atMs);
  }
  EXPECT_EQ(monitor->Wait(1000, change), WaitResult::TimedOut);
  EXPECT_EQ(sim.Clock().NowMs(), 4000u);

  // A wake-up before the wait ends the next wait at once.
  monitor->Wake();
  EXPECT_EQ(monitor->Wait(1000, change), WaitResult::Woken);
  EXPECT_EQ(sim.Clock().NowMs(), 4000u);
}

TEST(SimHotPlug, MonitorWaitsForTheRequestsOfOtherThreads) {
  SimConfig config;
  config.devices = {CameraOn("/dev/video0", "1-1", "c22011"), CameraOn("/dev/video2", "1-2", "c22011")};
  config.devices[1].hotPlug.arriveAfterRequests = 40;
  config.timing = {1, true, true};  // the worker takes real time: the monitor must wait for it
  SimCamera sim(config);
  const auto monitor = sim.Monitor();
  std::thread worker([&sim] {
    SimHost host(sim, 0);
    for (int i = 0; i < 25; ++i) host.ReadReg(reg::kChipId);
  });
  DeviceChange change;
  WaitResult result = WaitResult::TimedOut;
  // Each wait spends its virtual timeout once no request has brought the change within a short real
  // while; the worker needs about 40 ms of real time to get there.
  for (int i = 0; i < 1000 && result == WaitResult::TimedOut; ++i) result = monitor->Wait(100, change);
  worker.join();
  ASSERT_EQ(result, WaitResult::Changed);
  EXPECT_EQ(change.devicePath, "/dev/video2");
  EXPECT_GE(sim.RequestCount(), 40u);

  // Wake() from another thread ends a wait that is blocked on requests still to come.
  SimConfig pending = config;
  pending.devices[1].hotPlug.arriveAfterRequests = 1000000;
  SimCamera idle(pending);
  const auto waiting = idle.Monitor();
  std::thread waker([&waiting] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    waiting->Wake();
  });
  result = WaitResult::TimedOut;
  for (int i = 0; i < 1000 && result == WaitResult::TimedOut; ++i) result = waiting->Wait(100, change);
  waker.join();
  EXPECT_EQ(result, WaitResult::Woken);
}

// An operator pulling a camera out and plugging it in again, by hand: told as two events however quickly
// it happens; the camera is gone for its requests meanwhile, and back with its flash.
TEST(SimHotPlug, PluggedInAndOutByHand) {
  SimConfig config;
  config.devices = {CameraOn("/dev/video0", "1-1", "c22011"), CameraOn("/dev/video2", "1-2", "c22011")};
  config.devices[1].hotPlug.arriveAtMs = 1000000;  // a hand plugs it in before its time
  SimCamera sim(config);
  sim.Camera(0).Flash().Contents()[0] = 0x5A;
  const auto monitor = sim.Monitor();
  SimHost host(sim, 0);
  const Bytes chipIdRead = {0x1F, 0x10, 0x00, 0xFF};
  EXPECT_EQ(host.Set(1, chipIdRead), platform::kS_OK);

  sim.SetPlugged(0, false);
  EXPECT_EQ(host.Set(1, chipIdRead), platform::kE_DEVICE_NOT_CONNECTED);
  sim.SetPlugged(0, true);
  sim.SetPlugged(1, true);
  sim.SetPlugged(1, true);  // already in: nothing to tell
  DeviceChange change;
  const std::pair<DeviceChange::Kind, const char*> expected[] = {{DeviceChange::Kind::Removed, "/dev/video0"},
                                                                 {DeviceChange::Kind::Arrived, "/dev/video0"},
                                                                 {DeviceChange::Kind::Arrived, "/dev/video2"}};
  for (const auto& [kind, path] : expected) {
    ASSERT_EQ(monitor->Wait(0, change), WaitResult::Changed);
    EXPECT_EQ(change.kind, kind);
    EXPECT_EQ(change.devicePath, path);
  }
  EXPECT_EQ(monitor->Wait(0, change), WaitResult::TimedOut);
  EXPECT_EQ(host.Set(1, chipIdRead), platform::kS_OK);
  EXPECT_EQ(sim.Camera(0).Flash().Contents()[0], 0x5A);
  std::size_t count = 0;
  EXPECT_EQ(sim.EnumerateDevices(count), platform::kS_OK);
  EXPECT_EQ(count, 2u);
}

// ---- USB location ----

TEST(SimUsbLocation, EachDeviceHasItsPortAndIdsAndThePortSelectsIt) {
  SimConfig config;
  DeviceConfig webcam;
  webcam.kind = DeviceConfig::Kind::Video;
  webcam.devicePath = "/dev/video0";
  webcam.usbPort = "";  // built in, not on USB
  config.devices = {webcam, CameraOn("/dev/video2", "1-2.3", "c22011"), CameraOn("/dev/video4", "1-2.4", "c22011")};
  config.devices[2].usbVendorId = 0xABCD;
  config.devices[2].usbProductId = 0x0102;
  SimCamera sim(config);
  std::size_t count = 0;
  ASSERT_EQ(sim.EnumerateDevices(count), platform::kS_OK);
  platform::UsbLocation location;
  EXPECT_LT(sim.ReadUsbLocation(0, location), 0);
  ASSERT_EQ(sim.ReadUsbLocation(2, location), platform::kS_OK);
  EXPECT_EQ(location.port, "1-2.4");
  EXPECT_EQ(location.vendorId, 0xABCD);
  EXPECT_EQ(location.productId, 0x0102);
  ASSERT_EQ(sim.ReadUsbLocation(1, location), platform::kS_OK);
  EXPECT_EQ(location.vendorId, kDefaultUsbVendorId);
  EXPECT_LT(sim.ReadUsbLocation(3, location), 0);

  struct Case {
    platform::DeviceSelection selection;
    Paths shown;
  };
  const Case cases[] = {
      {{"", "1-2.4"}, {"/dev/video4"}},
      {{"", "1-2"}, {}},  // the hub's port is not the camera's
      {{"/dev/video2", "1-2.3"}, {"/dev/video2"}},
      {{"/dev/video2", "1-2.4"}, {}},
      {{"/dev/video0", ""}, {"/dev/video0"}},
  };
  for (const Case& c : cases) {
    platform::DeviceFilter filter(sim, c.selection);
    std::size_t shown = 0;
    const platform::HResult r = filter.EnumerateDevices(shown);
    EXPECT_EQ(r, c.shown.empty() ? platform::kS_FALSE : platform::kS_OK) << c.selection.Describe();
    Paths paths;
    for (std::size_t i = 0; i < shown; ++i) {
      std::string path;
      filter.ReadDevicePath(i, path);
      paths.push_back(path);
      if (c.selection.port.empty()) continue;
      ASSERT_EQ(filter.ReadUsbLocation(i, location), platform::kS_OK);
      EXPECT_EQ(location.port, c.selection.port);
    }
    EXPECT_EQ(paths, c.shown) << c.selection.Describe();
  }
}

}  // namespace
}  // namespace torvane::simcam::test
