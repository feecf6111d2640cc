// The erase against the simulated camera: the flash it leaves, the sampled check's reads, its progress and
// its failures.
#include <algorithm>
#include <functional>
#include <ostream>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "operations/Operations.h"
#include "tests/operations/Bench.h"

namespace torvane::operations::testing {
namespace {

using Event = ControlEvent;

// A result of 1 is success; beyond blank flash, the test checks the dialog's window reads, the
// boxes shown and the step bar's positions.
TEST(Erase, LeavesTheFlashBlankAfterReadingOneGroupInFour) {
  Bench bench;
  // Zeros everywhere first, so any byte the erase leaves untouched fails the all-0xFF check below.
  std::fill(bench.Flash().begin(), bench.Flash().end(), std::uint8_t{0x00});
  bench.FindCamera();

  EXPECT_EQ(EraseAndCheck(bench.context, bench.controls).result, 1);
  EXPECT_TRUE(std::all_of(bench.Flash().begin(), bench.Flash().end(), [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(bench.context.link.HighBankFlag, 0u);

  std::vector<std::uint32_t> reads;
  // Every window request in the dialog must be a read, since the erase writes nothing through the
  // window; the third byte carries the bank, 0x88 below 0x10000 and 0x98 from there on.
  for (const auto& r : bench.DialogWindowSets()) {
    ASSERT_TRUE(IsWindowRead(r));
    EXPECT_EQ(r.sent[2], WindowAddress(r) < 0x10000 ? 0x88 : 0x98);
    reads.push_back(WindowAddress(r));
  }
  // One read every 32 bytes, that is one 8-byte group in four: 131072 / 32 = 4096 reads, the last
  // at 4095 × 32 = 131040.
  ASSERT_EQ(reads.size(), 4096u);
  for (std::size_t i = 0; i < reads.size(); ++i) ASSERT_EQ(reads[i], 32 * i);
  EXPECT_EQ(reads.back(), 131040u);

  EXPECT_EQ(bench.controls.EventsWithoutPositionsOf(kBarStep),
            (std::vector<Event>{Event::SetText(kStatusLine, "Erasing..."), Event::Range(kBarStep, 0, 6552)}));
  // The step bar starts at 1, then takes the sampled address over 10 for each read, e.g. 320 gives
  // 32 and 131040 gives 13104.
  std::vector<int> positions{1};
  for (int a = 0; a < 131064; a += 32) positions.push_back(a / 10);
  EXPECT_EQ(bench.controls.PositionsOf(kBarStep), positions);
}

// After a successful erase none of the status bits 0x9C, which together disable status writes and
// protect every block, may be set.
TEST(Erase, WriteProtectionStaysOffForTheNextBurn) {
  Bench bench;
  bench.FindCamera();
  ASSERT_EQ(EraseAndCheck(bench.context, bench.controls).result, 1);
  // The status register was cleared and nothing set it again.
  EXPECT_EQ(bench.sim.Flash().Status() & 0x9C, 0);
}

// One configured fault or stray group, with the boxes and the result the erase must end with.
struct EraseCase {
  const char* name;
  std::function<void(simcam::SimConfig&)> configure;
  // A sampled group the erase does not clear; only its bytes 0 and 5 are set here.
  std::optional<std::pair<std::uint8_t, std::uint8_t>> strayBytes;
  std::vector<std::string> messages;
  // 1 for success, 0 for failure, as EraseAndCheck reports it.
  int result;
};

std::vector<EraseCase> EraseCases() {
  const auto ignoresErase = [](simcam::SimConfig& config) { config.faults.flashIgnoresErase = true; };
  // The last three cases show that the check fails a sampled group only when both its byte 0 and
  // byte 5 differ from 0xFF; either one alone passes with no box.
  return {
      {"DeviceInformationRefused", [](auto& config) { config.faults.failSelector = simcam::kSelectorDeviceInfo; },
       std::nullopt, {"Disable Flash Write Protect Failed!"}, 0},
      {"EveryReadFails", [](auto& config) { config.faults.failSelector = simcam::kSelectorWindow; }, std::nullopt,
       {"Check Flash Erase Failed!"}, 0},
      {"FirstByteOnly", ignoresErase, std::pair<std::uint8_t, std::uint8_t>{0x00, 0xFF}, {}, 1},
      {"SixthByteOnly", ignoresErase, std::pair<std::uint8_t, std::uint8_t>{0xFF, 0x00}, {}, 1},
      {"FirstAndSixthBytes", ignoresErase, std::pair<std::uint8_t, std::uint8_t>{0x00, 0x00},
       {"Check Flash Erase Failed!"}, 0},
  };
}

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const EraseCase& c, std::ostream* out) { *out << c.name; }

class EraseFailure : public ::testing::TestWithParam<EraseCase> {};

TEST_P(EraseFailure, ShowsItsMessageAndResult) {
  const EraseCase& c = GetParam();
  simcam::SimConfig config;
  c.configure(config);
  Bench bench(config);
  if (c.strayBytes) {
    // In the upper bank, to show that the check reads there too.
    bench.Flash()[0x1F000] = c.strayBytes->first;
    // 0x1F000 = 3968 × 32, so this group is one of the sampled ones.
    bench.Flash()[0x1F005] = c.strayBytes->second;
  }
  bench.FindCamera();
  EXPECT_EQ(EraseAndCheck(bench.context, bench.controls).result, c.result);
  EXPECT_EQ(bench.controls.Messages(), c.messages);
  EXPECT_EQ(bench.context.link.HighBankFlag, 0u);
}

// Each case's name becomes its test name, so names must stay unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EraseFailure, ::testing::ValuesIn(EraseCases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace torvane::operations::testing
