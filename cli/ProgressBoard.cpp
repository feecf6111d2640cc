/*
 * Keeps one progress row per camera and draws them below the texts, serialising every change on
 * one mutex. On a terminal, each change (Update, RemoveRow, Say) erases the drawn rows, writes any
 * text, then draws the active rows again, with drawn_ counting the lines on screen; elsewhere only
 * a new step prints a timed line. RowText and Duration build a row's text without touching the
 * board's state. Finish, also run by the destructor, leaves the last rows where they are and stops
 * all redrawing.
 */
#include "cli/ProgressBoard.h"

#include <algorithm>
#include <ctime>

#include "cli/Terminal.h"

namespace torvane::cli {

namespace {

constexpr std::size_t kBarWidth = 20;
constexpr std::size_t kNarrowestBar = 10;
// Step names are padded to this width so that the columns after them line up from row to row.
constexpr std::size_t kStepWidth = 17;  // "full verification"
constexpr int kDefaultColumns = 80;

// Uses the reentrant local-time forms, since several cameras' threads may print a step at once;
// the 16-byte buffer holds "HH:MM:SS" and its terminator.
std::string LocalTimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// Pads by display width, so a wide character counts as two columns; text already as wide as
// `columns` or wider comes back unchanged, never cut.
std::string Padded(std::string_view text, std::size_t columns) {
  const std::size_t width = DisplayWidth(text);
  return std::string(text) + std::string(width < columns ? columns - width : 0, ' ');
}

}  // namespace

ProgressBoard::ProgressBoard(std::ostream& out, std::ostream& err, BoardDisplay display)
    : out_(out), err_(err), display_(std::move(display)) {}

ProgressBoard::~ProgressBoard() { Finish(); }

// Rounds down to whole seconds, and the hours appear only from one hour on: 999 gives "0:00",
// 754000 gives "12:34", and 3725000 (3725 s) gives "1:02:05".
std::string ProgressBoard::Duration(std::uint64_t ms) {
  const std::uint64_t seconds = ms / 1000;
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

std::string ProgressBoard::RowText(std::string_view key, const RowState& state, std::size_t columns,
                                   std::string_view leftWord) {
  const int shown = std::clamp(state.percent, 0, 100);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", shown);
  const std::string head = key.empty() ? std::string() : std::string(key) + "  ";
  const std::string elapsed = "  " + Duration(state.elapsedMs);
  const std::string left =
      state.remainingMs ? "  " + Duration(*state.remainingMs) + " " + std::string(leftWord) : std::string();
  const auto bar = [&](std::size_t width) {
    // At 45% and a width of 20, 45*20/100 = 9 '#' and 11 '.'.
    const std::size_t filled = static_cast<std::size_t>(shown) * width / 100;
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]  ";
  };
  const std::string step = "  " + Padded(state.step, kStepWidth);
  // The whole row, with the bar as wide as fits, down to its narrowest.
  const std::string rest = percent + step + elapsed + left;
  const std::size_t restWidth = DisplayWidth(head) + DisplayWidth(rest);
  for (std::size_t width = kBarWidth; width >= kNarrowestBar; --width) {
    // The bar takes its width plus 4 columns: the two brackets and the two spaces after them.
    if (restWidth + width + 4 <= columns) return head + bar(width) + rest;
  }
  // Without the bar, then without the estimate, then without the elapsed time; then cut.
  for (const std::string& text : {head + rest, head + percent + step + elapsed, head + percent + step}) {
    if (DisplayWidth(text) <= columns) return text;
  }
  // The last resort drops the padding after the step name and cuts whole characters at the width.
  return FitToWidth(head + percent + "  " + state.step, columns);
}

std::size_t ProgressBoard::Columns() const {
  const int columns = display_.columns ? display_.columns() : 0;
  return static_cast<std::size_t>(columns > 0 ? columns : kDefaultColumns);
}

// Rows are only ever marked inactive and never erased from the vector, so the index returned here
// stays valid for the board's life.
std::size_t ProgressBoard::AddRow(std::string key) {
  const std::lock_guard lock(mutex_);
  Row row;
  row.key = std::move(key);
  rows_.push_back(std::move(row));
  return rows_.size() - 1;
}

void ProgressBoard::Update(std::size_t row, const RowState& state) {
  const std::lock_guard lock(mutex_);
  Row& r = rows_.at(row);
  const bool newStep = !r.shown || r.state.step != state.step;
  // Identical updates within the same whole second are skipped: 12300 ms and 12900 ms both count
  // as 12, so with the same step and percentage nothing is drawn.
  if (!newStep && r.state.percent == state.percent && r.state.elapsedMs / 1000 == state.elapsedMs / 1000) return;
  r.state = state;
  r.shown = true;
  if (display_.isTerminal) {
    // A removed row, or any row after Finish, keeps its state but is never drawn again.
    if (!r.active) return;
    EraseRows();
    DrawRows();
  } else if (newStep) {
    const std::string time = display_.timeOfDay ? display_.timeOfDay() : LocalTimeOfDay();
    Write(out_, time + "  " + (r.key.empty() ? std::string() : r.key + ": ") + r.state.step + "\n");
  }
}

void ProgressBoard::RemoveRow(std::size_t row) {
  const std::lock_guard lock(mutex_);
  // Erasing has to happen while the row still counts as active, so that all the lines drawn so far
  // are cleared before the shorter set is drawn.
  if (!rows_.at(row).active) return;
  if (display_.isTerminal) EraseRows();
  rows_[row].active = false;
  if (display_.isTerminal) DrawRows();
}

void ProgressBoard::Say(std::size_t row, const std::string& text, bool message) {
  std::string key;
  {
    const std::lock_guard lock(mutex_);
    key = rows_.at(row).key;
  }
  if (key.empty()) {
    Say(text, message);
    return;
  }
  // Trailing newlines are dropped so that no empty keyed line is printed: with key "1-2", "a\nb\n"
  // becomes "1-2: a\n1-2: b\n".
  std::string body = text;
  while (body.ends_with('\n')) body.pop_back();
  std::string lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = body.find('\n', start);
    lines += key + ": " + body.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::lock_guard lock(mutex_);
  if (display_.isTerminal) EraseRows();
  Write(message ? err_ : out_, lines);
  if (display_.isTerminal) DrawRows();
}

void ProgressBoard::Say(const std::string& text, bool message) {
  const std::lock_guard lock(mutex_);
  if (display_.isTerminal) EraseRows();
  Write(message ? err_ : out_, text.ends_with('\n') ? text : text + "\n");
  if (display_.isTerminal) DrawRows();
}

void ProgressBoard::Finish() {
  const std::lock_guard lock(mutex_);
  // What is drawn stays; the next text goes below it, and the rows are not drawn again.
  if (drawn_ > 0) Write(out_, "\n");
  drawn_ = 0;
  for (Row& r : rows_) r.active = false;
}

// Callers hold the mutex, so a line is never interleaved with another thread's.
void ProgressBoard::Write(std::ostream& stream, const std::string& text) {
  // The other stream may share the terminal: what was written to it goes first.
  (&stream == &out_ ? err_ : out_).flush();
  stream << text;
  stream.flush();
}

void ProgressBoard::EraseRows() {
  if (drawn_ == 0) return;
  // To the start of the first row's line, and everything from there down cleared.
  out_ << '\r';
  // The cursor sits on the last row, so it moves up drawn_ - 1 lines: with 3 rows drawn, up 2; the
  // last code then clears everything to the end of the screen.
  if (drawn_ > 1) out_ << "\x1b[" << drawn_ - 1 << 'A';
  out_ << "\x1b[J";
  drawn_ = 0;
}

void ProgressBoard::DrawRows() {
  // One column is kept free: a line that fills the last column leaves some terminals' cursor on the
  // next line.
  const std::size_t columns = Columns() > 1 ? Columns() - 1 : 1;
  std::string text;
  for (const Row& r : rows_) {
    if (!r.active || !r.shown) continue;
    // Rows are joined with no newline after the last, so the cursor stays on that row; callers
    // have erased first, so drawn_ starts this pass at 0.
    text += (drawn_ > 0 ? "\n" : "") + RowText(r.key, r.state, columns, display_.left);
    ++drawn_;
  }
  if (!text.empty()) Write(out_, text);
}

}  // namespace torvane::cli
