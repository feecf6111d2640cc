// What the command line shows of operations running on cameras: plain lines when the output is not a
// terminal, rows redrawn in place when it is.
#include <sstream>

#include <gtest/gtest.h>

#include "cli/ProgressBoard.h"

namespace {

using torvane::cli::ProgressBoard;

TEST(ProgressBoard, PlainOutputHasOneLinePerStepPerCameraAndNoControlCodes) {
  std::ostringstream out, err;
  ProgressBoard board(out, err, false);
  const std::size_t a = board.AddRow("1-2.1");
  const std::size_t b = board.AddRow("1-2.2");
  board.Update(a, "erase", 0, 0);
  board.Update(b, "erase", 0, 0);
  for (int p = 0; p <= 100; p += 10) board.Update(a, "programming", p, static_cast<std::uint64_t>(p) * 100);
  board.Say(b, "Check Data Failed!\nDuring programming at flash address 0x01000: ...\n", true);
  board.Say("2 cameras: 1 passed, 1 failed", false);
  EXPECT_EQ(out.str(), "1-2.1: erase\n1-2.2: erase\n1-2.1: programming\n2 cameras: 1 passed, 1 failed\n");
  EXPECT_EQ(err.str(), "1-2.2: Check Data Failed!\n1-2.2: During programming at flash address 0x01000: ...\n");
}

TEST(ProgressBoard, OneCameraHasNoKeyBeforeItsLines) {
  std::ostringstream out, err;
  ProgressBoard board(out, err, false);
  const std::size_t row = board.AddRow("");
  board.Update(row, "blank check", 5, 10);
  board.Say(row, "Burning...", false);
  EXPECT_EQ(out.str(), "blank check\nBurning...\n");
}

TEST(ProgressBoard, TerminalRowsAreRedrawnInPlaceBelowTheTexts) {
  EXPECT_EQ(ProgressBoard::RowText("1-2.3", "programming", 45, 12345),
            "1-2.3  [#########...........]  45%  programming        12.3 s");
  EXPECT_EQ(ProgressBoard::RowText("", "erase", 150, 0), "[####################] 100%  erase              0.0 s");

  std::ostringstream out, err;
  ProgressBoard board(out, out, true);  // both streams on the one terminal
  const std::size_t a = board.AddRow("1-2.1");
  const std::size_t b = board.AddRow("1-2.2");
  board.Update(a, "erase", 0, 0);  // only rows with progress are drawn
  EXPECT_EQ(out.str(), ProgressBoard::RowText("1-2.1", "erase", 0, 0) + "\x1b[K\n");
  out.str("");
  board.Update(b, "erase", 0, 0);
  EXPECT_EQ(out.str(), "\x1b[1F\x1b[J" + ProgressBoard::RowText("1-2.1", "erase", 0, 0) + "\x1b[K\n" +
                           ProgressBoard::RowText("1-2.2", "erase", 0, 0) + "\x1b[K\n");
  out.str("");
  board.Update(b, "erase", 0, 0);  // nothing changed: nothing drawn
  EXPECT_EQ(out.str(), "");
  board.Say(a, "a message", true);  // above the rows, which are drawn again beneath it
  EXPECT_EQ(out.str(), "\x1b[2F\x1b[J1-2.1: a message\n" + ProgressBoard::RowText("1-2.1", "erase", 0, 0) +
                           "\x1b[K\n" + ProgressBoard::RowText("1-2.2", "erase", 0, 0) + "\x1b[K\n");
  out.str("");
  board.RemoveRow(a);
  EXPECT_EQ(out.str(), "\x1b[2F\x1b[J" + ProgressBoard::RowText("1-2.2", "erase", 0, 0) + "\x1b[K\n");
  out.str("");
  board.Finish();  // the rows stay; what follows goes below them
  board.Say("done", false);
  EXPECT_EQ(out.str(), "done\n");
}

}  // namespace
