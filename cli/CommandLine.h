// The command line's whole run, with its streams and environment handed in, so that tests can run it
// in-process as well as through the built binary.
#pragma once

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "resources/Language.h"

namespace torvane::simcam {
class SimCamera;
}

namespace torvane::cli {

struct Environment {
  bool isTerminal = false;       // standard output is a terminal: draw progress rows in place
  bool errorIsTerminal = false;  // standard error is: the same when the texts go there (--json, --output -)
  // The width of the terminal standard output (false) or standard error (true) is on, in columns, asked
  // before every redraw; null or 0: 80.
  std::function<int(bool error)> terminalColumns;
  resources::Language language = resources::Language::English;
  // Set (by a signal handler) to stop the running operations at their next request; may be null.
  const std::atomic<bool>* stop = nullptr;
  // How many interrupts came (the same handler counts them). The production loop (burn --watch) takes
  // no new camera after the first and stops the running burns at the second; may be null.
  const std::atomic<int>* interrupts = nullptr;
  // A simulator to work on instead of the cameras the options name (a test's, which looks at it
  // afterwards; its flash files are not saved); null: as the options say.
  simcam::SimCamera* simulator = nullptr;
};

// `args` without the program name. Returns the exit status.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const Environment& environment);

}  // namespace torvane::cli
