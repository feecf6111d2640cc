// What the command line shows while operations run on one camera or several at once: a progress row
// per camera (its port, the operation's overall percentage, the step, the time since it began and an
// estimate of the time left), and the cameras' texts.
//
// On a terminal the rows stay at the bottom and are redrawn in place whenever what one shows changes;
// a text goes above them. No row is ever wider than the terminal (its width is asked again before every
// redraw): what does not fit is left out, the bar first. The cursor stays on the last row, so that one
// camera's progress is one line, however often it is drawn. Otherwise no control codes are written:
// each camera's step prints one line when it begins, after the time of day ("12:03:04  1-2.3:
// programming"), and texts are lines of their own. A camera's texts begin with its key ("1-2.3: Check
// Data Failed!"), unless it is the one camera of a command.
//
// Any number of threads may report at once (each camera's from its own); every line is written whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::cli {

// How far a camera's operation got, as its row shows it.
struct RowState {
  std::string step;                          // the step's name
  int percent = 0;                           // of the whole operation, 0 to 100
  std::uint64_t elapsedMs = 0;               // since the operation began
  std::optional<std::uint64_t> remainingMs;  // the estimate, once there is one
};

struct BoardDisplay {
  bool isTerminal = false;
  // The terminal's width in columns, asked before every redraw; null, or 0 from it: 80.
  std::function<int()> columns;
  // The time of day before each plain line ("12:03:04"); null: the system's local time.
  std::function<std::string()> timeOfDay;
  // The word after the estimate of the time left, in the command's language.
  std::string left = "left";
};

class ProgressBoard {
 public:
  // Rows and ordinary texts go to `out`, messages to `err` (both may be the same stream).
  ProgressBoard(std::ostream& out, std::ostream& err, BoardDisplay display);
  ~ProgressBoard();
  ProgressBoard(const ProgressBoard&) = delete;
  ProgressBoard& operator=(const ProgressBoard&) = delete;

  // A row for a camera, named by `key` (its port); an empty key for the one camera of a command.
  std::size_t AddRow(std::string key);
  // The row's state; drawn when the step, the percentage or the whole seconds change.
  void Update(std::size_t row, const RowState& state);
  // The row's camera is done: its row goes (its last texts stay).
  void RemoveRow(std::size_t row);

  // A text of a camera (`row`) or of the command (no row), on `out` or, for a message, on `err`. A text
  // of several lines has the key before each.
  void Say(std::size_t row, const std::string& text, bool message);
  void Say(const std::string& text, bool message);

  // The rows' last state stays on screen; later texts go below it.
  void Finish();

  // "1-2.3  [#########...........]  45%  programming        0:12  0:15 left": a row as drawn on a
  // terminal, in at most `columns` columns. What does not fit is left out in this order: the bar (shrunk
  // first), the estimate, the elapsed time; then the step's name is cut.
  static std::string RowText(std::string_view key, const RowState& state, std::size_t columns,
                             std::string_view left = "left");

  // "0:07", "12:34", "1:02:03".
  static std::string Duration(std::uint64_t ms);

 private:
  struct Row {
    std::string key;
    RowState state;
    bool shown = false;  // has had a state
    bool active = true;
  };

  void Write(std::ostream& stream, const std::string& text);  // mutex held
  void EraseRows();   // mutex held: the cursor back where the rows began, and they cleared
  void DrawRows();    // mutex held
  std::size_t Columns() const;

  std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  BoardDisplay display_;
  std::vector<Row> rows_;
  std::size_t drawn_ = 0;  // row lines on the terminal below the texts; the cursor is on the last
};

}  // namespace torvane::cli
