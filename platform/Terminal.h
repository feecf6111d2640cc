// Standard output and interrupts as the command line uses them, on each system.
#pragma once

#include <atomic>

namespace torvane::platform {

// Prepares standard output for the command line's text: UTF-8, and on a terminal the control codes
// that redraw the progress bars in place (a Windows console is switched to both). True when standard
// output is a terminal that takes those codes.
bool PrepareTerminalOutput();

// From now on an interrupt (Ctrl-C) or a request to terminate sets `stop` instead of ending the
// process, and adds one to `count` when given (the production loop takes no new camera after the first
// and stops the running burns at the second): SIGINT and SIGTERM on Linux (installed without SA_RESTART,
// so a blocking request returns to be stopped); on Windows the console's Ctrl-C, Ctrl-Break, close,
// log-off and shut-down events. Both must outlive the process's last use of them; one pair per process
// (a later call replaces it).
void StopOnInterrupt(std::atomic<bool>& stop, std::atomic<int>* count = nullptr);

}  // namespace torvane::platform
