// What the command line shows while operations run on one camera or several at once: a progress row
// per camera (its port, the step, the step's percentage, the time since it began), and the cameras'
// texts.
//
// On a terminal the rows stay at the bottom and are redrawn in place whenever what one shows changes;
// a text goes above them. Otherwise no control codes are written: each camera's step prints one line
// when it begins ("1-2.3: programming"), and texts are lines of their own. A camera's texts begin with
// its key ("1-2.3: Check Data Failed!"), unless it is the one camera of a command.
//
// Any number of threads may report at once (each camera's from its own); every line is written whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::cli {

class ProgressBoard {
 public:
  // Rows and ordinary texts go to `out`, messages to `err` (both may be the same stream).
  ProgressBoard(std::ostream& out, std::ostream& err, bool isTerminal);
  ~ProgressBoard();
  ProgressBoard(const ProgressBoard&) = delete;
  ProgressBoard& operator=(const ProgressBoard&) = delete;

  // A row for a camera, named by `key` (its port); an empty key for the one camera of a command.
  std::size_t AddRow(std::string key);
  // The row's step and how far it got; drawn when the step, the percentage or the whole seconds change.
  void Update(std::size_t row, std::string_view step, int percent, std::uint64_t elapsedMs);
  // The row's camera is done: its row goes (its last texts stay).
  void RemoveRow(std::size_t row);

  // A text of a camera (`row`) or of the command (no row), on `out` or, for a message, on `err`. A text
  // of several lines has the key before each.
  void Say(std::size_t row, const std::string& text, bool message);
  void Say(const std::string& text, bool message);

  // The rows' last state stays on screen; later texts go below it.
  void Finish();

  // "1-2.3  [#########...........]  45%  programming  12.3 s": a row as drawn on a terminal.
  static std::string RowText(std::string_view key, std::string_view step, int percent, std::uint64_t elapsedMs);

 private:
  struct Row {
    std::string key;
    std::string step;
    int percent = -1;
    std::uint64_t seconds = 0;
    std::uint64_t elapsedMs = 0;
    bool active = true;
  };

  void Write(std::ostream& stream, const std::string& text);  // mutex held
  void EraseRows();   // mutex held: the terminal's cursor back where the rows began, and they cleared
  void DrawRows();    // mutex held

  std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  bool isTerminal_;
  std::vector<Row> rows_;
  std::size_t drawn_ = 0;  // row lines on the terminal below the texts
};

}  // namespace torvane::cli
