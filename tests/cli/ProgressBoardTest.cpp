// What the command line shows of operations running on cameras: plain lines when the output is not a
// terminal, rows redrawn in place when it is, never wider than the terminal.
#include <sstream>

#include <gtest/gtest.h>

#include "cli/ProgressBoard.h"
#include "cli/Terminal.h"

namespace {

using torvane::cli::BoardDisplay;
using torvane::cli::DisplayWidth;
using torvane::cli::ProgressBoard;
using torvane::cli::RowState;

BoardDisplay Plain() {
  BoardDisplay display;
  display.timeOfDay = [] { return std::string("12:03:04"); };
  return display;
}

TEST(ProgressBoard, PlainOutputHasOneTimedLinePerStepPerCameraAndNoControlCodes) {
  std::ostringstream out, err;
  ProgressBoard board(out, err, Plain());
  const std::size_t a = board.AddRow("1-2.1");
  const std::size_t b = board.AddRow("1-2.2");
  board.Update(a, {"erase", 0, 0, {}});
  board.Update(b, {"erase", 0, 0, {}});
  for (int p = 0; p <= 100; p += 10)
    board.Update(a, {"programming", p, static_cast<std::uint64_t>(p) * 100, std::uint64_t{5000}});
  board.Say(b, "Check Data Failed!\nDuring programming at flash address 0x01000: ...\n", true);
  board.Say("2 cameras: 1 passed, 1 failed", false);
  EXPECT_EQ(out.str(), "12:03:04  1-2.1: erase\n12:03:04  1-2.2: erase\n12:03:04  1-2.1: programming\n"
                       "2 cameras: 1 passed, 1 failed\n");
  EXPECT_EQ(err.str(), "1-2.2: Check Data Failed!\n1-2.2: During programming at flash address 0x01000: ...\n");

  std::ostringstream one;
  ProgressBoard single(one, one, Plain());
  const std::size_t row = single.AddRow("");
  single.Update(row, {"blank check", 5, 10, {}});
  single.Say(row, "Burning...", false);
  EXPECT_EQ(one.str(), "12:03:04  blank check\nBurning...\n");
}

TEST(ProgressBoard, ARowLeavesOutWhatDoesNotFitTheTerminal) {
  const RowState state{"programming", 45, 12345, std::uint64_t{75000}};
  struct Case {
    std::size_t columns;
    std::string row;
  };
  const std::vector<Case> cases = {
      {79, "1-2.3  [#########...........]   45%  programming        0:12  1:15 left"},
      {66, "1-2.3  [######.........]   45%  programming        0:12  1:15 left"},       // the bar shrunk
      {50, "1-2.3   45%  programming        0:12  1:15 left"},                    // no bar
      {40, "1-2.3   45%  programming        0:12"},                               // no estimate
      {34, "1-2.3   45%  programming      "},                                     // no elapsed time
      {16, "1-2.3   45%  pro"},                                                   // the step cut
  };
  for (const Case& c : cases) {
    const std::string row = ProgressBoard::RowText("1-2.3", state, c.columns);
    EXPECT_EQ(row, c.row) << c.columns;
    EXPECT_LE(DisplayWidth(row), c.columns) << c.columns;
  }
  // Wide characters count two columns, and none is cut in half.
  const std::string chinese = ProgressBoard::RowText("", {"编程写入数据", 7, 0, {}}, 12);
  EXPECT_EQ(chinese, "  7%  编程写");
  EXPECT_EQ(ProgressBoard::RowText("", {"erase", 150, 3600000, {}}, 79),
            "[####################]  100%  erase              1:00:00");
}

TEST(ProgressBoard, TerminalRowsAreRedrawnInPlaceToTheWidthOfTheMoment) {
  std::ostringstream out;
  int columns = 80;
  BoardDisplay display;
  display.isTerminal = true;
  display.columns = [&columns] { return columns; };
  ProgressBoard board(out, out, display);  // both streams on the one terminal
  const std::size_t a = board.AddRow("1-2.1");
  const std::size_t b = board.AddRow("1-2.2");
  const RowState erase{"erase", 0, 0, {}};
  const auto row = [](const char* key, const RowState& s, std::size_t width) { return ProgressBoard::RowText(key, s, width); };
  board.Update(a, erase);  // only rows with progress are drawn; the cursor stays on the last
  EXPECT_EQ(out.str(), row("1-2.1", erase, 79));
  out.str("");
  board.Update(b, erase);
  EXPECT_EQ(out.str(), "\r\x1b[J" + row("1-2.1", erase, 79) + "\n" + row("1-2.2", erase, 79));
  out.str("");
  board.Update(b, erase);  // nothing changed: nothing drawn
  EXPECT_EQ(out.str(), "");
  columns = 30;  // the window narrowed: the next redraw fits it
  const RowState later{"erase", 3, 1000, {}};
  board.Update(a, later);
  EXPECT_EQ(out.str(), "\r\x1b[1A\x1b[J" + row("1-2.1", later, 29) + "\n" + row("1-2.2", erase, 29));
  out.str("");
  board.Say(a, "a message", true);  // above the rows, which are drawn again beneath it
  EXPECT_EQ(out.str(), "\r\x1b[1A\x1b[J1-2.1: a message\n" + row("1-2.1", later, 29) + "\n" + row("1-2.2", erase, 29));
  out.str("");
  board.RemoveRow(a);
  EXPECT_EQ(out.str(), "\r\x1b[1A\x1b[J" + row("1-2.2", erase, 29));
  out.str("");
  board.Finish();  // the rows stay; what follows goes below them
  board.Say("done", false);
  EXPECT_EQ(out.str(), "\ndone\n");
}

}  // namespace
