// Every request of a burn, an erase and an export failing once, and the camera unplugged at every request:
// never a success with a flash or file other than it should be, never a crash or a hang, and a failure
// that leaves the flash as it was says so (the erase had not started). Then bytes spoiled in the flash
// right after programming: the full verification catches every one.
//
// Which indices: a clean run first records the request count at every stage-level event (a label shown,
// a range set, the stage bar moving). Every index up to the end of write-protection-off (the irregular
// part: opening, chip id, identification, the status write) is tried, every index within 3 of each stage
// event, every index of the last 48 requests (switching protection on), and one index in 331 over the long
// uniform runs between (the busy polls of the erase, 11 requests a poll; the group-by-group programming and
// reading, one or two a group), whose requests repeat one short pattern: 331 is prime and leaves 1 over
// 11, so the samples fall on every place of the pattern. The stride keeps the matrix to seconds, also
// under the sanitizers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "operations/Operations.h"
#include "simcam/FlashCatalogue.h"
#include "rom/SampleImage.h"
#include "tests/operations/Bench.h"

namespace torvane::operations::testing {
namespace {

namespace fs = std::filesystem;
using Event = ControlEvent;

constexpr std::uint32_t kLastGroup = 0x1FFF8;
constexpr std::uint64_t kStride = 331;

std::vector<std::uint8_t> Sample(std::uint32_t seed) {
  rom::SampleImageParams params;
  params.seed = seed;
  params.pinConfig = 0x00;
  return rom::BuildSampleImage(params).bytes;
}

// The request counts (from the operation's start) at its stage-level events, and its total.
struct Profile {
  std::set<std::uint64_t> marks;
  std::uint64_t total = 0;
};

template <typename Run>
Profile ProfileOf(Run run) {
  Bench bench;
  bench.Flash() = Sample(99);
  bench.FindCamera();
  const std::uint64_t base = bench.sim.RequestCount();
  Profile profile;
  bench.controls.onEvent = [&](const Event& event) {
    if (event.kind == Event::Kind::Position && event.id == kBarStep) return;
    profile.marks.insert(bench.sim.RequestCount() - base);
  };
  run(bench);
  profile.total = bench.sim.RequestCount() - base;
  return profile;
}

std::vector<std::uint64_t> Indices(const Profile& p, std::uint64_t irregularEnd) {
  std::set<std::uint64_t> chosen;
  for (std::uint64_t i = 1; i <= irregularEnd; ++i) chosen.insert(i);
  for (std::uint64_t m : p.marks)
    for (std::uint64_t i = m > 3 ? m - 3 : 1; i <= m + 3; ++i) chosen.insert(i);
  for (std::uint64_t i = 1; i <= p.total; i += kStride) chosen.insert(i);
  for (std::uint64_t i = p.total > 48 ? p.total - 48 : 1; i <= p.total + 1; ++i) chosen.insert(i);
  return {chosen.begin(), chosen.end()};
}

enum class Mode { FailOnce, Unplug };

void Arm(Bench& bench, Mode mode, std::uint64_t at) {
  if (mode == Mode::FailOnce) {
    bench.sim.Faults().failRequest = at;
  } else {
    bench.sim.Faults().unplugAtRequest = at;
  }
}

// Where write protection off ends: the stage bar's step position 2, just before the erase.
std::uint64_t ProtectionOffEnd(Bench& bench, const std::function<void(Bench&)>& run) {
  bench.Flash() = Sample(99);
  bench.FindCamera();
  const std::uint64_t base = bench.sim.RequestCount();
  std::uint64_t end = 0;
  bench.controls.onEvent = [&](const Event& event) {
    if (end == 0 && event == Event::Position(kBarStep, 2)) end = bench.sim.RequestCount() - base;
  };
  run(bench);
  return end;
}

void CheckFailure(const std::optional<OperationFailure>& failure, Mode mode, const std::string& where) {
  ASSERT_TRUE(failure) << where;
  if (mode == Mode::Unplug) {
    EXPECT_EQ(failure->cause, Cause::Disconnected) << where << DescribeFailure(*failure);
  }
}

TEST(FaultMatrix, BurnNeverReportsAWrongFlashAsBurnt) {
  const auto older = Sample(99);
  const auto image = Sample(0);
  const rom::ImageBytes bytes(image.data(), rom::kRomSize);
  const auto burn = [&](Bench& bench) { return BurnImage(bench.context, bench.controls, bytes, {.fullVerify = true}); };
  Bench probe;
  const std::uint64_t irregular = ProtectionOffEnd(probe, [&](Bench& b) { burn(b); });
  ASSERT_GT(irregular, 0u);
  const Profile profile = ProfileOf([&](Bench& b) { ASSERT_EQ(burn(b).result, 1); });
  const auto indices = Indices(profile, irregular);
  for (Mode mode : {Mode::FailOnce, Mode::Unplug}) {
    for (std::uint64_t i : indices) {
      const std::string where = (mode == Mode::Unplug ? "unplugged at " : "failing ") + std::to_string(i);
      Bench bench;
      bench.Flash() = older;
      bench.FindCamera();
      Arm(bench, mode, bench.sim.RequestCount() + i);
      const BurnReport report = burn(bench);
      EXPECT_EQ(bench.context.link.HighBankFlag, 0u) << where;
      if (report.result == 1) {
        ASSERT_TRUE(std::equal(image.begin(), image.begin() + kLastGroup, bench.Flash().begin())) << where;
        continue;
      }
      CheckFailure(report.failure, mode, where);
      if (!report.failure->partlyWritten) {
        ASSERT_EQ(bench.Flash(), older) << where;
      }
    }
  }
}

TEST(FaultMatrix, EraseNeverReportsAFlashThatIsNotBlank) {
  const auto older = Sample(99);
  const auto erase = [](Bench& bench) { return EraseAndCheck(bench.context, bench.controls); };
  Bench probe;
  probe.Flash() = older;
  probe.FindCamera();
  const std::uint64_t base = probe.sim.RequestCount();
  std::uint64_t irregular = 0;
  // The erase has no stage bar; its protection-off ends where the erase command's first request goes.
  std::uint64_t sfTypeWrite = 0;
  erase(probe);
  for (const auto& r : probe.sim.Requests()) {
    if (sfTypeWrite == 0 && r.id == 1 && r.sent.size() == 4 && r.sent[0] == 0xF0 && r.sent[1] == 0x05) {
      sfTypeWrite = r.number;
    }
  }
  ASSERT_NE(sfTypeWrite, 0u);
  irregular = sfTypeWrite - base + 3;
  const Profile profile = ProfileOf([&](Bench& b) { ASSERT_EQ(erase(b).result, 1); });
  for (Mode mode : {Mode::FailOnce, Mode::Unplug}) {
    for (std::uint64_t i : Indices(profile, irregular)) {
      const std::string where = (mode == Mode::Unplug ? "unplugged at " : "failing ") + std::to_string(i);
      Bench bench;
      bench.Flash() = older;
      bench.FindCamera();
      Arm(bench, mode, bench.sim.RequestCount() + i);
      const EraseReport report = erase(bench);
      if (report.result == 1) {
        ASSERT_TRUE(std::all_of(bench.Flash().begin(), bench.Flash().end(), [](std::uint8_t b) { return b == 0xFF; }))
            << where;
        continue;
      }
      CheckFailure(report.failure, mode, where);
      if (!report.failure->partlyWritten) {
        ASSERT_EQ(bench.Flash(), older) << where;
      }
    }
  }
}

TEST(FaultMatrix, ExportNeverLeavesAFileThatDiffersFromTheFlash) {
  const fs::path directory = fs::path(::testing::TempDir()) / "torvane-fault-matrix-export";
  fs::remove_all(directory);
  fs::create_directories(directory);
  const fs::path file = directory / "flash.bin";
  const auto contents = Sample(7);
  const auto exportRom = [&](Bench& bench) { return ExportRomTo(bench.context, bench.controls, file); };
  const Profile profile = ProfileOf([&](Bench& b) {
    b.Flash() = contents;
    ASSERT_EQ(exportRom(b).result, 1);
  });
  std::vector<std::uint8_t> expected = contents;
  std::fill(expected.begin() + kLastGroup, expected.end(), std::uint8_t{0xFF});
  for (Mode mode : {Mode::FailOnce, Mode::Unplug}) {
    for (std::uint64_t i : Indices(profile, 40)) {
      const std::string where = (mode == Mode::Unplug ? "unplugged at " : "failing ") + std::to_string(i);
      fs::remove(file);
      Bench bench;
      bench.Flash() = contents;
      bench.FindCamera();
      Arm(bench, mode, bench.sim.RequestCount() + i);
      const ExportReport report = exportRom(bench);
      if (report.result == 1) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(written, expected) << where;
      } else {
        CheckFailure(report.failure, mode, where);
        ASSERT_FALSE(fs::exists(file)) << where;
      }
      // Nothing else is ever left in the folder: no temporary file.
      ASSERT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), report.result) << where;
    }
  }
  fs::remove_all(directory);
}

TEST(FaultMatrix, FullVerificationCatchesEveryByteSpoiledAfterProgramming) {
  const auto image = Sample(0);
  const rom::ImageBytes bytes(image.data(), rom::kRomSize);
  // The first and last bytes of each bank and of each verification piece, and a stride through the rest.
  std::set<std::uint32_t> addresses{0, 7, 8, 0x1FFF, 0x2000, 0xFFFF, 0x10000, 0x10007, 0x1FFF0, 0x1FFF7};
  for (std::uint32_t a = 0x123; a < kLastGroup; a += 0x1A2B) addresses.insert(a);
  for (std::uint32_t address : addresses) {
    Bench bench;
    bench.FindCamera();
    bench.controls.onEvent = [&](const Event& event) {
      if (event == Event::Position(kBarTotal, 6)) bench.Flash()[address] ^= 0x10;
    };
    const BurnReport report = BurnImage(bench.context, bench.controls, bytes, {.fullVerify = true});
    ASSERT_EQ(report.result, 0) << std::hex << address;
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->cause, Cause::FlashDiffers) << std::hex << address;
    EXPECT_EQ(report.failedAddress, address) << std::hex << address;
  }
}

}  // namespace
}  // namespace torvane::operations::testing

namespace torvane::operations::testing {
namespace {

// Every part the simulated camera carries either takes the image and verifies it in full, or is refused
// before the erase with the flash as it was, for a reason of its own.
TEST(CatalogueParts, EachBurnsOrIsRefusedBeforeTheErase) {
  struct Expected {
    const char* part = nullptr;
    std::optional<Cause> refusal;  // nothing: burns
  };
  const Expected table[] = {
      {"c22011", {}}, {"202011", {}}, {"ef3011", {}}, {"ef3010", Cause::FlashTooSmall}, {"373011", {}},
      {"c84011", {}}, {"1f6601", {}}, {"7f9d7c", {}}, {"1f60", {}}, {"bf49", {}},
      {"bf48", Cause::FlashTooSmall}, {"page-d7", Cause::UnsupportedFlash}, {"8c2014", {}},
      {"none", Cause::NoFlash},
  };
  ASSERT_EQ(std::size(table), simcam::FlashCatalogue().size());
  const auto image = Sample(0);
  const auto older = Sample(99);
  for (const Expected& e : table) {
    SCOPED_TRACE(e.part);
    simcam::SimConfig config;
    config.flash.part = e.part;
    Bench bench(config);
    std::copy_n(older.begin(), bench.Flash().size(), bench.Flash().begin());
    const std::vector<std::uint8_t> before = bench.Flash();
    bench.FindCamera();
    const BurnReport report = BurnImage(bench.context, bench.controls, rom::ImageBytes(image.data(), rom::kRomSize),
                                        {.fullVerify = true});
    if (!e.refusal) {
      EXPECT_EQ(report.result, 1) << (report.failure ? DescribeFailure(*report.failure) : "");
      EXPECT_TRUE(std::equal(image.begin(), image.begin() + kLastGroup, bench.Flash().begin()));
      continue;
    }
    EXPECT_EQ(report.result, 0);
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->stage, Stage::Identification);
    EXPECT_EQ(report.failure->cause, *e.refusal) << DescribeFailure(*report.failure);
    EXPECT_FALSE(report.failure->partlyWritten);
    EXPECT_EQ(bench.Flash(), before);
  }
}

// An interrupt stops the burn at its next request: it fails as after any failed request, names the
// interrupt, says the flash is partly written, and leaves the bank flags as any failure does.
TEST(Interrupt, StopsTheBurnAtTheNextRequest) {
  std::atomic<bool> stop{false};
  Bench bench;
  bench.context.requests.SetStopFlag(&stop);
  bench.FindCamera();
  bench.controls.onEvent = [&](const Event& event) {
    if (event == Event::Position(kBarStep, 4000 / 5)) stop = true;  // programming, at the group 4000
  };
  const auto image = Sample(0);
  const BurnReport report = BurnImage(bench.context, bench.controls, rom::ImageBytes(image.data(), rom::kRomSize));
  EXPECT_EQ(report.result, 0);
  ASSERT_TRUE(report.failure);
  EXPECT_EQ(report.failure->cause, Cause::Interrupted);
  EXPECT_EQ(report.failure->stage, Stage::Programming);
  EXPECT_TRUE(report.failure->partlyWritten);
  EXPECT_EQ(bench.context.link.HighBankFlag, 0u);
  EXPECT_EQ(bench.controls.Messages(), std::vector<std::string>{"Check Data Failed!"});
  EXPECT_NE(bench.controls.Details().at(0).find("interrupted"), std::string::npos);
  // Nothing was sent after the stop.
  const std::uint64_t sent = bench.sim.RequestCount();
  EXPECT_EQ(BurnImage(bench.context, bench.controls, rom::ImageBytes(image.data(), rom::kRomSize)).result, 0);
  EXPECT_EQ(bench.sim.RequestCount(), sent);
}

// Bytes that read differently now and then: the export reads every group until two reads agree, and the
// file holds the flash.
TEST(ExportReads, GlitchingReadsStillGiveTheFlash) {
  const fs::path file = fs::path(::testing::TempDir()) / "torvane-glitch-export.bin";
  fs::remove(file);
  simcam::SimConfig config;
  config.faults.bitFlipEvery = 300;
  config.faults.bitFlipSeed = 3;
  Bench bench(config);
  bench.Flash() = Sample(7);
  bench.FindCamera();
  ASSERT_EQ(ExportRomTo(bench.context, bench.controls, file).result, 1);
  std::vector<std::uint8_t> written;
  {
    std::ifstream in(file, std::ios::binary);  // closed before the file is removed (Windows refuses that)
    written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::uint8_t> expected = bench.Flash();
  std::fill(expected.begin() + kLastGroup, expected.end(), std::uint8_t{0xFF});
  EXPECT_EQ(written, expected);
  fs::remove(file);
}

}  // namespace
}  // namespace torvane::operations::testing
