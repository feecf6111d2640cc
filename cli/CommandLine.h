// The command line's whole run, with its streams and environment handed in, so that tests can run it
// in-process as well as through the built binary.
#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "resources/Language.h"

namespace torvane::cli {

struct Environment {
  bool isTerminal = false;  // standard output is a terminal: draw progress bars in place
  resources::Language language = resources::Language::English;
  // Set (by a signal handler) to stop the running operation at its next request; may be null.
  const std::atomic<bool>* stop = nullptr;
};

// `args` without the program name. Returns the exit status.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const Environment& environment);

}  // namespace torvane::cli
