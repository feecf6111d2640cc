// The bench mode on simulated cameras, run in-process through the command line (so that the thread
// sanitizer sees the workers): every camera at once (burn, erase, export, version --all), the production
// loop (burn --watch) with cameras plugged in and out by hand, the log and the JSON document parsed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/Sha256.h"
#include "cli/CommandLine.h"
#include "rom/RomFile.h"
#include "rom/RomImage.h"
#include "simcam/SimCamera.h"
#include "RunProgram.h"

namespace {

using namespace torvane;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The last 8-byte group of the 131072-byte (0x20000) flash starts here. Every comparison in this
// file stops at this offset, and ExpectBurnt requires the bytes from it to the end to stay 0xFF.
constexpr std::size_t kLastGroup = 0x1FFF8;

// One in-process run of the command line: its exit status and the text it wrote to standard output
// and standard error. Status stays -1 unless RunOn fills it in.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the command line in this process against `sim`, so the test can inspect that simulator's
// flashes and request logs afterwards. The Environment holds only pointers to the interrupt
// counter and stop flag. The watch tests therefore declare their atomics before starting the
// thread that calls this and keep them alive until after join.
Ran RunOn(simcam::SimCamera& sim, const std::vector<std::string>& args, const std::atomic<int>* interrupts = nullptr,
          const std::atomic<bool>* stop = nullptr) {
  std::ostringstream out, err;
  cli::Environment environment;
  environment.simulator = &sim;
  environment.interrupts = interrupts;
  environment.stop = stop;
  Ran run;
  run.status = cli::RunCommandLine(args, out, err, environment);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A camera of the bench: its part, chip id and USB port; the device paths are /dev/video0, 2, 4, ...
struct Unit {
  // The flash part name the simulated camera reports; each test picks it per camera.
  std::string part;
  // Written into the controller's chip id. The log record is expected to show it in hex, e.g. 0x16
  // as "0x16".
  std::uint8_t chipId = 0x32;
  // Passed to faults.unplugAtRequest. The cameras expected to pass leave it at 0; one test sets it
  // to 12000 to pull the camera out mid-programming.
  std::uint64_t unplugAt = 0;
};

// Builds a bench config with one device per unit, each on its own clock. Unit i gets path
// /dev/video(2i) and port 1-2.(i+1); for example, i = 2 gives /dev/video4 and port 1-2.3. The
// tests match log records and output lines against exactly these strings.
simcam::SimConfig Bench(const std::vector<Unit>& units) {
  simcam::SimConfig config;
  config.timing.clockPerCamera = true;
  // Drops the config's default devices so that the bench holds only the listed units.
  config.devices.clear();
  for (std::size_t i = 0; i < units.size(); ++i) {
    simcam::DeviceConfig d;
    d.devicePath = "/dev/video" + std::to_string(2 * i);
    d.usbPort = "1-2." + std::to_string(i + 1);
    // Each device starts from the config's default flash, controller and fault settings. The
    // unit's fields are then overwritten through `->`, which needs those defaults to be set.
    d.flash = config.flash;
    d.flash->part = units[i].part;
    d.controller = config.controller;
    d.controller->chipId = units[i].chipId;
    d.faults = config.faults;
    d.faults->unplugAtRequest = units[i].unplugAt;
    config.devices.push_back(d);
  }
  return config;
}

// The sample image as the burn writes it: its own identity applied, with a fresh CRC.
std::vector<std::uint8_t> BurntSample() {
  // Rebuilds what the burn actually writes, as opposed to the raw sample file: it reads the
  // identity back and applies the same shown texts to the image. The flashes are compared against
  // the result.
  rom::RomImage image;
  struct Quiet final : platform::MessageSink {
    void ShowMessage(const std::string&) override {}
  } quiet;
  // EXPECT rather than ASSERT: gtest's ASSERT macros return from the function, which a function
  // returning a value cannot do.
  EXPECT_EQ(rom::LoadImageFile(image, TORVANE_SAMPLE, quiet), rom::LoadStatus::Loaded);
  const rom::IdentityReadout readout = rom::ReadIdentity(image);
  EXPECT_TRUE(readout.identity);
  EXPECT_TRUE(rom::ApplyIdentityToImage(image, rom::ShownTexts(*readout.identity)).applied);
  return {image.Bytes().begin(), image.Bytes().end()};
}

// The flash holds the image, but for its last group, which the burn never programs.
void ExpectBurnt(simcam::SimCamera& sim, std::size_t device, const std::vector<std::uint8_t>& image) {
  // The size is asserted first so that `begin() + kLastGroup` below stays within both vectors.
  const std::vector<std::uint8_t>& flash = sim.Camera(device).Flash().Contents();
  ASSERT_EQ(flash.size(), image.size());
  EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + kLastGroup, image.begin())) << "camera " << device;
  EXPECT_TRUE(std::all_of(flash.begin() + kLastGroup, flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

// The log is JSON Lines, one record per line. Json::parse throws on a malformed or truncated line,
// and the exception fails the test.
std::vector<Json> LogRecords(const fs::path& file) {
  std::vector<Json> records;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line));  // throws on a bad line
  return records;
}

// Counts the lines written so far, including an unterminated last one. The watch test polls this
// while the loop is still appending to the file.
std::size_t LineCount(const fs::path& file) {
  std::ifstream in(file);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

class BenchMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test name make the directory unique across parallel test
    // processes and across tests. remove_all first clears anything left by an earlier run of the
    // same test.
    dir_ = fs::temp_directory_path() / ("torvane-bench-" + std::to_string(torvane::testsupport::ProcessNumber()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// Four cameras burnt with `--all`, checked from four sides: the flash contents, the trace, each
// camera's request log against a burn of that camera alone, and the JSON log and document.
TEST_F(BenchMode, BurnAllLeavesEveryCameraWithTheImageEachAsIfAlone) {
  // Four different flash parts; the second unit also has a different chip id (0x16), so a record
  // that mixed up cameras would fail the part or chip_id checks.
  const std::vector<Unit> units = {{"c22011"}, {"ef3011", 0x16}, {"bf49"}, {"202011"}};
  simcam::SimCamera sim(Bench(units));
  const std::vector<std::uint8_t> image = BurntSample();
  const Ran run = RunOn(sim, {"--simulate", "--trace", Path("trace.txt"), "burn", TORVANE_SAMPLE, "--all", "--log",
                              Path("log.jsonl"), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;

  for (std::size_t i = 0; i < units.size(); ++i) ExpectBurnt(sim, i, image);
  // One enumeration for the whole pass, each camera bound once; no worker enumerated or bound again.
  std::ifstream trace(Path("trace.txt"));
  // Each match adds a bool as 0 or 1. The trace is expected to show one enumeration and one bind
  // per camera.
  std::size_t enumerations = 0, binds = 0;
  for (std::string line; std::getline(trace, line);) {
    enumerations += line.find(" enumerate ") != std::string::npos;
    binds += line.find(" bind ") != std::string::npos;
  }
  EXPECT_EQ(enumerations, 1u);
  EXPECT_EQ(binds, units.size());

  // Each camera was sent exactly what a burn of that camera alone sends it.
  for (std::size_t i = 0; i < units.size(); ++i) {
    // A fresh single-camera bench for each unit. Comparing request by request needs the same
    // order, so the concurrent run must not reorder or interleave any one camera's requests.
    simcam::SimCamera alone(Bench({units[i]}));
    ASSERT_EQ(RunOn(alone, {"--simulate", "burn", TORVANE_SAMPLE}).status, 0);
    const auto& together = sim.Requests(i);
    const auto& single = alone.Requests(0);
    ASSERT_EQ(together.size(), single.size()) << units[i].part;
    for (std::size_t r = 0; r < single.size(); ++r) {
      ASSERT_EQ(together[r].sent, single[r].sent) << units[i].part << " request " << r;
      // Both the bytes sent and the answers must match, so a worker cannot have read another
      // camera's replies.
      ASSERT_EQ(together[r].answered, single[r].answered) << units[i].part << " request " << r;
    }
  }

  // The log: one well-formed record per camera.
  const std::vector<Json> records = LogRecords(Path("log.jsonl"));
  ASSERT_EQ(records.size(), units.size());
  const std::string sha256 = bench::ToHex(bench::Sha256Of(image));
  // Workers finish in any order, so records are keyed by device path instead of being taken by
  // position.
  std::map<std::string, Json> byPath;
  for (const Json& r : records) byPath[r["camera"]["path"]] = r;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Json& r = byPath.at("/dev/video" + std::to_string(2 * i));
    EXPECT_EQ(r["command"], "burn");
    EXPECT_EQ(r["result"], "pass");
    EXPECT_EQ(r["camera"]["port"], "1-2." + std::to_string(i + 1));
    EXPECT_EQ(r["camera"]["usb_id"], "1209:0001");
    EXPECT_EQ(r["flash"]["part"], units[i].part);
    EXPECT_EQ(r["flash"]["size"], 131072);
    EXPECT_EQ(r["chip_id"], units[i].chipId == 0x16 ? "0x16" : "0x32");
    EXPECT_EQ(r["image"]["sha256"], sha256);
    EXPECT_EQ(r["image"]["path"], TORVANE_SAMPLE);
    EXPECT_EQ(r["identity"]["name"], "Torvane Sample Camera");
    EXPECT_EQ(r["verify"], "full");
    // The record's request count must equal what the simulator saw for that camera, with no
    // requests counted from any other camera.
    EXPECT_EQ(r["requests"], sim.RequestCount(i)) << "every request the camera received, and no other";
    EXPECT_GT(r["duration_ms"].get<std::uint64_t>(), 0u);
    EXPECT_FALSE(r.contains("cause"));
  }

  // --json: standard output is the document alone; the human texts went to standard error.
  const Json doc = Json::parse(run.out);
  EXPECT_EQ(doc["command"], "burn");
  EXPECT_EQ(doc["result"], "pass");
  EXPECT_EQ(doc["passed"], 4);
  ASSERT_EQ(doc["cameras"].size(), 4u);
  for (const Json& camera : doc["cameras"]) EXPECT_EQ(camera["result"], "pass");
  // Under --json the per-camera PASS lines still appear, but on standard error, in the form "PASS
  // <port> /dev/video…".
  for (std::size_t i = 1; i <= 4; ++i)
    EXPECT_NE(run.err.find("PASS 1-2." + std::to_string(i) + " /dev/video"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("4 cameras: 4 passed, 0 failed"), std::string::npos) << run.err;
}

TEST_F(BenchMode, ACameraUnpluggedMidBurnFailsWithItsCauseWhileTheOthersPass) {
  // The third camera is pulled out at its 12000th request: programming.
  simcam::SimCamera sim(Bench({{"c22011"}, {"ef3011"}, {"c22011", 0x32, 12000}, {"c84011"}}));
  const std::vector<std::uint8_t> image = BurntSample();
  const Ran run = RunOn(sim, {"--simulate", "burn", TORVANE_SAMPLE, "--all", "--log", Path("log.jsonl")});
  // Exit status 1: at least one camera failed while the others were still worked on.
  EXPECT_EQ(run.status, 1) << run.out << run.err;

  // Indices of the cameras that should pass; camera i's port is 1-2.(i+1).
  for (std::size_t i : {0u, 1u, 3u}) {
    ExpectBurnt(sim, i, image);
    EXPECT_NE(run.out.find("PASS 1-2." + std::to_string(i + 1) + " "), std::string::npos) << run.out;
  }
  const std::size_t fail = run.out.find("FAIL 1-2.3 Check Data Failed! During programming at flash address 0x");
  ASSERT_NE(fail, std::string::npos) << run.out;
  // Cuts out the failure line alone, so that the cause and advice checks cannot match text from
  // another camera's line.
  const std::string line = run.out.substr(fail, run.out.find('\n', fail) - fail);
  EXPECT_NE(line.find("disconnected"), std::string::npos) << line;
  EXPECT_NE(line.find("The flash is partly written: burn it again."), std::string::npos) << line;
  EXPECT_NE(run.out.find("4 cameras: 3 passed, 1 failed\npartly written, burn them again: 1-2.3\n"), std::string::npos)
      << run.out;
  // Not a terminal: one line per step per camera, each with its port, and no control codes.
  EXPECT_NE(run.out.find("1-2.4: programming\n"), std::string::npos);
  // ESC (0x1b) would begin a terminal control sequence; output that is not a terminal must contain
  // none.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);

  const std::vector<Json> records = LogRecords(Path("log.jsonl"));
  ASSERT_EQ(records.size(), 4u);
  for (const Json& r : records) {
    if (r["camera"]["port"] != "1-2.3") {
      EXPECT_EQ(r["result"], "pass");
      continue;
    }
    EXPECT_EQ(r["result"], "fail");
    EXPECT_NE(r["cause"].get<std::string>().find("disconnected"), std::string::npos);
    EXPECT_TRUE(r["address"].is_string());
    // Unplugged at request 12000, this camera must log exactly that many requests.
    EXPECT_EQ(r["requests"], 12000) << "the request that found it gone is the last it was sent";
  }
}

TEST_F(BenchMode, OnlyQualifyingCamerasAreWorkedOnAndNoneIsExitThree) {
  // A webcam first: never sent a register write or a flash request, and no line of its own.
  simcam::SimConfig config = Bench({{"c22011"}, {"c22011"}});
  // A plain video device, inserted at the front so it becomes device 0. That is why
  // sim.Requests(0) below is the webcam's log.
  simcam::DeviceConfig webcam;
  webcam.kind = simcam::DeviceConfig::Kind::Video;
  webcam.friendlyName = "Integrated Webcam";
  webcam.devicePath = "/dev/video8";
  webcam.usbPort = "1-5";
  config.devices.insert(config.devices.begin(), webcam);
  simcam::SimCamera sim(config);
  const Ran run = RunOn(sim, {"--simulate", "erase", "--all"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("2 cameras: 2 passed, 0 failed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("1-5"), std::string::npos) << run.out;
  for (const auto& r : sim.Requests(0))
    EXPECT_FALSE((r.flags & platform::KSPROPERTY_TYPE_SET) != 0 && r.result == platform::kS_OK)
        << "the webcam took a set of selector " << r.id;

  simcam::SimConfig videoOnly;
  // A bench holding only the webcam: the burn finds no qualifying camera.
  videoOnly.devices = {webcam};
  simcam::SimCamera none(videoOnly);
  const Ran nothing = RunOn(none, {"--simulate", "burn", TORVANE_SAMPLE, "--all", "--json"});
  // Exit status 3 means no camera was found. The JSON document is still written, with an empty
  // camera list and result "fail".
  EXPECT_EQ(nothing.status, 3) << nothing.err;
  const Json doc = Json::parse(nothing.out);
  EXPECT_EQ(doc["result"], "fail");
  EXPECT_TRUE(doc["cameras"].empty());
  EXPECT_NE(nothing.err.find("No camera found."), std::string::npos);
}

TEST_F(BenchMode, ExportAndVersionOfEveryCameraNameEachByItsPort) {
  simcam::SimCamera sim(Bench({{"c22011"}, {"ef3011"}}));
  const std::vector<std::uint8_t> image = BurntSample();
  for (std::size_t i = 0; i < 2; ++i) sim.Camera(i).Flash().Contents() = image;
  // Flipping one byte makes the two flashes differ, so each exported file must match its own
  // camera, not merely the image.
  sim.Camera(1).Flash().Contents()[0x100] ^= 0x5A;  // the two flashes differ

  const Ran exported = RunOn(sim, {"--simulate", "export", "--all", "--output", dir_.string(), "--json"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const Json doc = Json::parse(exported.out);
  ASSERT_EQ(doc["cameras"].size(), 2u);
  std::set<std::string> files;
  for (const Json& camera : doc["cameras"]) {
    const std::string file = camera["file"];
    files.insert(file);
    const std::string port = camera["camera"]["port"];
    // Ports map back to devices as in Bench: 1-2.1 is device 0, 1-2.2 is device 1.
    const std::size_t device = port == "1-2.1" ? 0 : 1;
    EXPECT_EQ(fs::path(file).filename(),
              "TVSM-CAM000042-1-V010203_AB_01-20240601-port" + std::string(device == 0 ? "1-2_1" : "1-2_2") + ".src");
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::uint8_t> expected = sim.Camera(device).Flash().Contents();
    std::fill(expected.begin() + kLastGroup, expected.end(), 0xFF);  // the export never reads the last group
    EXPECT_EQ(bytes, expected) << file;
  }
  // Two distinct paths: neither camera's export overwrote the other's.
  EXPECT_EQ(files.size(), 2u);

  const Ran version = RunOn(sim, {"--simulate", "version", "--all"});
  ASSERT_EQ(version.status, 0) << version.err;
  EXPECT_NE(version.out.find("PASS 1-2.1 /dev/video0 TVSM1|CAM-000042|2024-06-01|010203AB01 ("), std::string::npos)
      << version.out;
  EXPECT_NE(version.out.find("PASS 1-2.2 /dev/video2 TVSM1|CAM-000042|2024-06-01|010203AB01 ("), std::string::npos);
}

TEST_F(BenchMode, DevicesDetailReadsPartAndVersionAndChangesNothing) {
  simcam::SimCamera sim(Bench({{"c22011"}, {"ef3011"}}));
  sim.Camera(0).Flash().Contents() = BurntSample();  // the second camera's flash is blank
  // Snapshots of camera 0's contents and status register. `devices --detail` only identifies
  // cameras, so both must be the same afterwards.
  const std::vector<std::uint8_t> before0 = sim.Camera(0).Flash().Contents();
  const std::uint8_t status0 = sim.Camera(0).Flash().Status();

  const Ran run = RunOn(sim, {"--simulate", "devices", "--detail", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json doc = Json::parse(run.out);
  ASSERT_EQ(doc["devices"].size(), 2u);
  const Json& first = doc["devices"][0];
  EXPECT_EQ(first["qualifies"], true);
  EXPECT_EQ(first["port"], "1-2.1");
  EXPECT_EQ(first["flash"]["part"], "c22011");
  EXPECT_EQ(first["flash"]["size"], 131072);
  EXPECT_EQ(first["version"], Json::parse(R"(["TVSM1","CAM-000042","2024-06-01","010203AB01"])"));
  const Json& second = doc["devices"][1];
  EXPECT_EQ(second["flash"]["part"], "ef3011");
  // The blank camera is still listed with its part, but its version is JSON null.
  EXPECT_TRUE(second["version"].is_null()) << "a blank flash holds no firmware information";
  EXPECT_NE(run.err.find("   flash: ef3011 (128 KiB)\n   firmware: The flash holds no firmware information!"),
            std::string::npos)
      << run.err;

  EXPECT_EQ(sim.Camera(0).Flash().Contents(), before0);
  EXPECT_EQ(sim.Camera(0).Flash().Status(), status0) << "identification alone: protection stays as it was";
}

// The production loop, with an operator plugging cameras in and out: each camera burnt once while it
// stays plugged, again after it was unplugged and plugged in again; the first interrupt ends the loop.
TEST_F(BenchMode, WatchBurnsEachCameraPluggedInOnceAndStopsCleanly) {
  simcam::SimCamera sim(Bench({{"c22011"}, {"ef3011"}, {"bf49"}}));
  // Only camera 0 is plugged in when the loop starts, so the first log record must be its burn.
  sim.SetPlugged(1, false);
  sim.SetPlugged(2, false);
  const std::vector<std::uint8_t> image = BurntSample();
  const fs::path log = Path("log.jsonl");
  // Raised from this thread. The first interrupt is expected to end the loop once no burn is
  // running.
  std::atomic<int> interrupts{0};
  Ran run;
  std::thread loop([&] {
    run = RunOn(sim, {"--simulate", "burn", TORVANE_SAMPLE, "--watch", "--verify", "sampled", "--log", log.string()},
                &interrupts);
  });
  // Polls the log's line count until it reaches n or 120 s pass, then returns the count. A stalled
  // loop therefore shows up as a wrong count rather than a hang.
  const auto waitForRecords = [&](std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (LineCount(log) < n && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return LineCount(log);
  };
  EXPECT_EQ(waitForRecords(1), 1u);  // the camera present at the start
  sim.SetPlugged(1, true);
  sim.SetPlugged(2, true);           // the third while the second may still be burning
  EXPECT_EQ(waitForRecords(3), 3u);
  // Unplugging and replugging the same port must count as a new camera and trigger a second burn.
  sim.SetPlugged(0, false);          // the first one out and in again
  sim.SetPlugged(0, true);
  EXPECT_EQ(waitForRecords(4), 4u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // time for a wrong second burn of anything plugged
  // No burn is running now, so this single interrupt ends the loop; the wait message must report 0
  // running burns.
  interrupts = 1;
  loop.join();

  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("No new cameras are taken; waiting for 0 running burn(s) to end"), std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("4 cameras: 4 passed, 0 failed"), std::string::npos) << run.out;
  const std::vector<Json> records = LogRecords(log);
  ASSERT_EQ(records.size(), 4u);
  std::map<std::string, int> burns;
  for (const Json& r : records) {
    EXPECT_EQ(r["result"], "pass");
    EXPECT_EQ(r["verify"], "sampled");
    ++burns[r["camera"]["port"]];
  }
  // Port 1-2.1 was burnt twice, once at the start and once after being replugged; the others once
  // each.
  EXPECT_EQ(burns, (std::map<std::string, int>{{"1-2.1", 2}, {"1-2.2", 1}, {"1-2.3", 1}}));
  // The replug of camera 0 happened last, so its burn is the last record.
  EXPECT_EQ(records.back()["camera"]["port"], "1-2.1");
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& flash = sim.Camera(i).Flash().Contents();
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + kLastGroup, image.begin())) << "camera " << i;
  }
}

TEST_F(BenchMode, WatchSecondInterruptStopsTheRunningBurnsAndNamesThePartlyWritten) {
  // Each request takes a real millisecond: the burns are still programming when the operator gives up.
  simcam::SimConfig config = Bench({{"c22011"}, {"ef3011"}});
  // Each request really sleeps 1 ms, which keeps both burns running long enough to be interrupted.
  config.timing.requestLatencyMs = 1;
  config.timing.realLatency = true;
  simcam::SimCamera sim(config);
  std::atomic<int> interrupts{0};
  Ran run;
  std::thread loop([&] {
    run = RunOn(sim, {"--simulate", "burn", TORVANE_SAMPLE, "--watch", "--log", Path("log.jsonl")}, &interrupts);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits for 4000 requests in total (two cameras times 2000), so that both burns are well
  // underway, or for 60 s.
  while (sim.RequestCount() < std::uint64_t{2} * 2000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  interrupts = 1;  // no new cameras; the two burns go on
  // Lets the first interrupt take effect, then samples the request count twice, 100 ms apart.
  // Growth in between shows the burns kept going.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::uint64_t going = sim.RequestCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(sim.RequestCount(), going) << "the first interrupt does not stop the running burns";
  // The second interrupt stops the running burns themselves.
  interrupts = 2;
  loop.join();

  // 130 is the interrupted exit status, the same one the interrupted export in the situations test
  // expects.
  EXPECT_EQ(run.status, 130) << run.out << run.err;
  EXPECT_NE(run.err.find("Stopping the running burns."), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("FAIL 1-2.1 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("FAIL 1-2.2 "), std::string::npos) << run.out;
  const std::size_t partly = run.out.find("partly written, burn them again: ");
  ASSERT_NE(partly, std::string::npos) << run.out;
  const std::string named = run.out.substr(partly, run.out.find('\n', partly) - partly);
  EXPECT_NE(named.find("1-2.1"), std::string::npos) << named;
  EXPECT_NE(named.find("1-2.2"), std::string::npos) << named;
  const std::vector<Json> records = LogRecords(Path("log.jsonl"));
  // Both burns were stopped, so both records must be failures whose cause mentions the interrupt.
  ASSERT_EQ(records.size(), 2u);
  for (const Json& r : records) {
    EXPECT_EQ(r["result"], "fail");
    EXPECT_NE(r["cause"].get<std::string>().find("interrupted"), std::string::npos) << r.dump();
  }
}

}  // namespace
