// What a bench meets, each through the command line on the simulated camera with a flash file that holds
// an older image: another video device first, parts too small or absent, a flash that stays busy or
// ignores the erase, a camera unplugged at each stage, a refused write, read glitches, a blank flash's
// version, and an interrupt.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "operations/CameraContext.h"
#include "operations/Operations.h"
#include "rom/SampleImage.h"
#include "simcam/SimCamera.h"
#include "tests/cli/CliHarness.h"
#include "tests/operations/RecordingControls.h"

namespace {

using namespace torvane_cli_test;
using namespace torvane;

constexpr std::size_t kLastGroup = 0x1FFF8;

std::vector<std::uint8_t> Sample(std::uint32_t seed) {
  rom::SampleImageParams params;
  params.seed = seed;
  params.pinConfig = 0x00;
  return rom::BuildSampleImage(params).bytes;
}

// Request numbers (as `fault.*` counts them) where a default burn of `image` on `config`'s camera passes
// its stages: the erase starts, the erase is done, the blank check passed, programming done, verified.
struct Marks {
  std::uint64_t eraseStart = 0, erased = 0, blank = 0, programmed = 0, verified = 0;
};

Marks StageMarks(const simcam::SimConfig& config, const std::vector<std::uint8_t>& older,
                 const std::vector<std::uint8_t>& image) {
  simcam::SimCamera sim(config);
  sim.Flash().Contents() = older;
  std::ostringstream console;
  operations::CameraContext context(sim, sim.Clock(), console);
  operations::testing::RecordingControls controls;
  Marks m;
  controls.onEvent = [&](const operations::testing::ControlEvent& e) {
    using Event = operations::testing::ControlEvent;
    if (e == Event::Position(operations::kBarStep, 2) && m.eraseStart == 0) m.eraseStart = sim.RequestCount() + 1;
    if (e == Event::Position(operations::kBarTotal, 1)) m.erased = sim.RequestCount();
    if (e == Event::Position(operations::kBarTotal, 3)) m.blank = sim.RequestCount();
    if (e == Event::Position(operations::kBarTotal, 6)) m.programmed = sim.RequestCount();
    if (e == Event::Position(operations::kBarTotal, 8)) m.verified = sim.RequestCount();
  };
  EXPECT_EQ(context.link.FindCamera(), 0);
  const auto report = operations::BurnImage(context, controls, rom::ImageBytes(image.data(), rom::kRomSize),
                                            {.fullVerify = true});
  EXPECT_EQ(report.result, 1);
  return m;
}

enum class FlashAfter { Unchanged, Image, Blank, Any };

struct Situation {
  std::string name;
  std::string config;                 // the simulated camera (flash_file is added)
  std::vector<std::string> command;   // after the global options; IMAGE stands for the image file
  std::size_t flashSize = 131072;
  int status;
  std::vector<std::string> said;      // each somewhere in standard error
  std::vector<std::string> notSaid;
  FlashAfter flash;
};

class BenchSituations : public CommandLine {
 protected:
  void Run(const Situation& s, const std::vector<std::uint8_t>& older, const std::vector<std::uint8_t>& image) {
    SCOPED_TRACE(s.name);
    const std::vector<std::uint8_t> before(older.begin(), older.begin() + static_cast<std::ptrdiff_t>(s.flashSize));
    WriteBytes(Path("flash.bin"), before);
    WriteBytes(Path("image.rom"), image);
    // The flash file is kept by --sim-flash, saved when the command ends, whatever its outcome.
    std::vector<std::string> args{Config("bench.conf", s.config), "--sim-flash", Path("flash.bin").string()};
    for (const std::string& word : s.command) args.push_back(word == "IMAGE" ? "image.rom" : word);
    const Outcome run = Torvane(args);
    EXPECT_EQ(run.status, s.status) << run.err;
    for (const std::string& text : s.said) EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    for (const std::string& text : s.notSaid) EXPECT_EQ(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    const std::vector<std::uint8_t> after = ReadBytes(Path("flash.bin"));
    switch (s.flash) {
      case FlashAfter::Unchanged: EXPECT_EQ(after, before); break;
      case FlashAfter::Image:
        ASSERT_EQ(after.size(), image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + kLastGroup, after.begin()));
        break;
      case FlashAfter::Blank:
        EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](std::uint8_t b) { return b == 0xFF; }));
        break;
      case FlashAfter::Any: break;
    }
  }
};

TEST_F(BenchSituations, EachEndsAsABenchNeedsIt) {
  const auto older = Sample(99);
  const auto image = Sample(0);
  const Marks m = StageMarks(simcam::SimConfig{}, older, image);
  ASSERT_LT(m.eraseStart, m.erased);
  ASSERT_LT(m.erased, m.blank);
  ASSERT_LT(m.blank, m.programmed);
  ASSERT_LT(m.programmed, m.verified);
  const auto at = [](std::uint64_t n) { return std::to_string(n) + "\n"; };
  const std::string disconnected = "stopped answering or was disconnected";
  const std::string partly = "The flash is partly written: burn it again.";
  const std::string unchanged = "The flash was not changed.";

  // The 10th programming request is the write of the 10th group of the image that is not blank.
  std::uint32_t tenth = 0;
  for (std::uint32_t a = 0, n = 0; a < kLastGroup; a += 8) {
    if (std::all_of(image.begin() + a, image.begin() + a + 8, [](std::uint8_t b) { return b == 0xFF; })) continue;
    if (++n == 10) {
      tenth = a;
      break;
    }
  }
  char tenthText[32];
  std::snprintf(tenthText, sizeof tenthText, "at flash address 0x%05X", tenth);

  const std::vector<Situation> situations = {
      {"a webcam without the unit first, then the camera",
       "device = video\ndevice.path = /dev/video0\ndevice = camera\ndevice.path = /dev/video1\n",
       {"burn", "IMAGE"}, 131072, 0, {}, {"Failed"}, FlashAfter::Image},
      {"a 64 KiB part", "part = ef3010\n", {"burn", "IMAGE"}, 65536, 1,
       {"The Flash size is less than 128K, please confirm!", "ef3010 (64 KiB)", unchanged}, {}, FlashAfter::Unchanged},
      {"no flash: burn", "part = none\n", {"burn", "IMAGE"}, 131072, 1, {"No serial flash answers!", unchanged}, {},
       FlashAfter::Unchanged},
      {"no flash: erase", "part = none\n", {"erase"}, 131072, 1, {"No serial flash answers!", unchanged}, {},
       FlashAfter::Unchanged},
      {"a flash that stays busy", "fault.flash_stays_busy = yes\n", {"erase"}, 131072, 1,
       {"did not report ready"}, {"Flash Erase Successes!"}, FlashAfter::Any},
      {"unplugged before the erase", "fault.unplug_at = " + at(m.eraseStart - 20), {"burn", "IMAGE"}, 131072, 1,
       {disconnected, unchanged}, {partly}, FlashAfter::Unchanged},
      {"unplugged during the erase", "fault.unplug_at = " + at((m.eraseStart + m.erased) / 2), {"burn", "IMAGE"},
       131072, 1, {"During the chip erase", disconnected, partly}, {}, FlashAfter::Any},
      {"unplugged during programming", "fault.unplug_at = " + at((m.blank + m.programmed) / 2), {"burn", "IMAGE"},
       131072, 1, {"During programming at flash address", disconnected, partly}, {}, FlashAfter::Any},
      {"unplugged during verification", "fault.unplug_at = " + at((m.programmed + m.verified) / 2),
       {"burn", "IMAGE"}, 131072, 1, {"During verification", disconnected, partly}, {}, FlashAfter::Any},
      {"a refused write", "fault.fail_request = " + at(m.blank + 10), {"burn", "IMAGE"}, 131072, 1,
       {"Check Data Failed!", std::string("During programming ") + tenthText, "the camera refused a request", partly},
       {}, FlashAfter::Any},
      {"read glitches, full verification", "fault.bit_flip_every = 4000\nfault.bit_flip_seed = 7\n",
       {"burn", "IMAGE"}, 131072, 0, {}, {"Failed"}, FlashAfter::Image},
      {"a blank flash's version", "", {"version"}, 131072, 1, {"The flash holds no firmware information!"}, {},
       FlashAfter::Unchanged},
  };
  for (const Situation& s : situations) Run(s, s.name == "a blank flash's version" ? std::vector<std::uint8_t>(131072, 0xFF) : older, image);
}

// An erase that does nothing, over an older image whose groups at the sampled addresses are blank: the
// dialog's sampled checks find nothing wrong, the command line's full verification does.
TEST_F(BenchSituations, AFlashThatIgnoresTheEraseFailsTheDefaultBurn) {
  auto older = Sample(99);
  for (std::size_t a = 0; a < older.size(); a += 1024) std::fill_n(older.begin() + static_cast<std::ptrdiff_t>(a), 8, 0xFF);
  const auto image = Sample(0);
  const std::string config = "fault.flash_ignores_erase = yes\n";
  Run({"default (full) verification", config, {"burn", "IMAGE"}, 131072, 1,
       {"Check Data Failed at 0x", "the flash differs: expected", "The flash is partly written"}, {},
       FlashAfter::Any},
      older, image);
  Run({"sampled verification", config, {"burn", "IMAGE", "--verify", "sampled"}, 131072, 0, {}, {"Failed"},
       FlashAfter::Any},
      older, image);
  // What the sampled burn called a success is not the image.
  const std::vector<std::uint8_t> after = ReadBytes(Path("flash.bin"));
  EXPECT_FALSE(std::equal(image.begin(), image.begin() + kLastGroup, after.begin()));
}

// Ctrl-C during an export: the operation stops at its next request, the temporary file is removed, the
// message says what happened, exit status 130. The camera is slowed down (1 ms per request, really
// slept) so that the signal, sent after half a second, arrives while the flash is being read.
TEST_F(BenchSituations, AnInterruptedExportLeavesNoFileAndExits130) {
  WriteBytes(Path("flash.bin"), Sample(99));
  const std::string config = Config("slow.conf", "latency_ms = 1\nlatency = real\n");
  const Outcome run = Torvane({config, "--sim-flash", "flash.bin", "export", "--output", "copy.bin"},
                              torvane::testsupport::Interrupt::After(500));
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Export Failed!"), std::string::npos) << run.out;
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"err.txt", "flash.bin", "out.txt", "slow.conf"}));
}

}  // namespace
