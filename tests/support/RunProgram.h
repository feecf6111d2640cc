// Running a built program as a bench script would, on Linux and on Windows alike: in a folder of its
// own, with standard input empty and its two outputs captured.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace torvane::testsupport {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program could not run or did not exit normally
  std::string out;  // standard output, also left in `directory`/out.txt
  std::string err;  // standard error, also left in `directory`/err.txt
};

// When a running program is interrupted as a user's Ctrl-C would (SIGINT; on Windows the Ctrl-C event
// of a console the program is given for that). Neither set: it is left to end by itself.
struct Interrupt {
  int afterMs = -1;  // once that many milliseconds have passed, when 0 or more
  // Once every one of these texts has appeared in its standard output or standard error: what the
  // program has shown, not the time, decides. A program that never shows them is interrupted after a
  // minute all the same, so that a test of one that would run on does not hang.
  std::vector<std::string> onceShown;

  static Interrupt After(int ms) {
    Interrupt i;
    i.afterMs = ms;
    return i;
  }
  static Interrupt OnceShown(std::vector<std::string> texts) {
    Interrupt i;
    i.onceShown = std::move(texts);
    return i;
  }
  bool Wanted() const { return afterMs >= 0 || !onceShown.empty(); }
};

// Runs `program` with `args` in `directory`. `environment` sets variables for the program on top of
// the caller's (an empty value sets the variable empty); `interrupt` says when to interrupt it, if it
// is still running.
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& directory,
                      const std::vector<std::pair<std::string, std::string>>& environment = {},
                      const Interrupt& interrupt = {});

// True when the program started at `start` in `directory` (its outputs in out.txt and err.txt) is due
// to be interrupted.
bool InterruptDue(const Interrupt& interrupt, std::chrono::steady_clock::time_point start,
                  const std::filesystem::path& directory);

// A number that differs between processes running at the same time, for names of scratch folders.
unsigned long ProcessNumber();

}  // namespace torvane::testsupport
