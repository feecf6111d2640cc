#include "cli/ProgressBoard.h"

#include <algorithm>
#include <cstdio>

namespace torvane::cli {

namespace {
constexpr int kBarWidth = 20;
constexpr int kStepWidth = 17;  // "full verification"
}  // namespace

ProgressBoard::ProgressBoard(std::ostream& out, std::ostream& err, bool isTerminal)
    : out_(out), err_(err), isTerminal_(isTerminal) {}

ProgressBoard::~ProgressBoard() { Finish(); }

std::string ProgressBoard::RowText(std::string_view key, std::string_view step, int percent, std::uint64_t elapsedMs) {
  const int shown = std::clamp(percent, 0, 100);
  const int filled = shown * kBarWidth / 100;
  std::string text;
  if (!key.empty()) text.append(key).append("  ");
  text += "[" + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]";
  char figures[64];
  std::snprintf(figures, sizeof figures, " %3d%%  %-*.*s  %llu.%llu s", shown, kStepWidth,
                static_cast<int>(std::min<std::size_t>(step.size(), 40)), std::string(step).c_str(),
                static_cast<unsigned long long>(elapsedMs / 1000), static_cast<unsigned long long>(elapsedMs / 100 % 10));
  return text + figures;
}

std::size_t ProgressBoard::AddRow(std::string key) {
  const std::lock_guard lock(mutex_);
  Row row;
  row.key = std::move(key);
  rows_.push_back(std::move(row));
  return rows_.size() - 1;
}

void ProgressBoard::Update(std::size_t row, std::string_view step, int percent, std::uint64_t elapsedMs) {
  const std::lock_guard lock(mutex_);
  Row& r = rows_.at(row);
  const bool newStep = r.step != step;
  const std::uint64_t seconds = elapsedMs / 1000;
  if (!newStep && r.percent == percent && r.seconds == seconds) return;
  r.step = std::string(step);
  r.percent = percent;
  r.seconds = seconds;
  r.elapsedMs = elapsedMs;
  if (isTerminal_) {
    if (!r.active) return;
    EraseRows();
    DrawRows();
  } else if (newStep) {
    Write(out_, (r.key.empty() ? std::string() : r.key + ": ") + r.step + "\n");
  }
}

void ProgressBoard::RemoveRow(std::size_t row) {
  const std::lock_guard lock(mutex_);
  if (!rows_.at(row).active) return;
  if (isTerminal_) EraseRows();
  rows_[row].active = false;
  if (isTerminal_) DrawRows();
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
  if (isTerminal_) EraseRows();
  Write(message ? err_ : out_, lines);
  if (isTerminal_) DrawRows();
}

void ProgressBoard::Say(const std::string& text, bool message) {
  const std::lock_guard lock(mutex_);
  if (isTerminal_) EraseRows();
  Write(message ? err_ : out_, text.ends_with('\n') ? text : text + "\n");
  if (isTerminal_) DrawRows();
}

void ProgressBoard::Finish() {
  const std::lock_guard lock(mutex_);
  drawn_ = 0;  // what is drawn stays; the next text goes below it, and the rows are not drawn again
  for (Row& r : rows_) r.active = false;
}

void ProgressBoard::Write(std::ostream& stream, const std::string& text) {
  // The other stream may share the terminal: what was written to it goes first.
  (&stream == &out_ ? err_ : out_).flush();
  stream << text;
  stream.flush();
}

void ProgressBoard::EraseRows() {
  if (drawn_ == 0) return;
  out_ << "\x1b[" << drawn_ << "F\x1b[J";  // to the first row's line, and everything below it cleared
  drawn_ = 0;
}

void ProgressBoard::DrawRows() {
  std::string text;
  for (const Row& r : rows_) {
    if (!r.active || r.percent < 0) continue;
    text += RowText(r.key, r.step, r.percent, r.elapsedMs) + "\x1b[K\n";
    ++drawn_;
  }
  if (!text.empty()) Write(out_, text);
}

}  // namespace torvane::cli
