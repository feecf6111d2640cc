// Running a built program as a bench script would, on Linux and on Windows alike: in a folder of its
// own, with standard input empty and its two outputs captured.
#pragma once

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

// Runs `program` with `args` in `directory`. `environment` sets variables for the program on top of
// the caller's (an empty value sets the variable empty). With `interruptAfterMs` at 0 or more, the
// program is interrupted as a user's Ctrl-C would (SIGINT; on Windows the Ctrl-C event of a console
// the program is given for that) once that many milliseconds have passed, if it is still running.
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& directory,
                      const std::vector<std::pair<std::string, std::string>>& environment = {},
                      int interruptAfterMs = -1);

// A number that differs between processes running at the same time, for names of scratch folders.
unsigned long ProcessNumber();

}  // namespace torvane::testsupport
