// Standard output and interrupts as the command line uses them, on each system.
#pragma once

#include <atomic>

namespace torvane::platform {

// Which of the program's two text outputs.
enum class OutputStream { Standard, Error };

// Which of them are terminals that take the control codes that redraw the progress line in place.
struct TerminalOutputs {
  bool output = false;  // standard output
  bool error = false;   // standard error (the progress goes there when standard output carries --json or an image)
};

// Prepares standard output and standard error for the command line's text: UTF-8, and on a terminal the
// control codes that redraw the progress line in place (a Windows console is switched to both).
TerminalOutputs PrepareTerminalOutput();

// The width in columns of the terminal `stream` writes to; 0 when it is not a terminal or does not say.
// Asked again before every redraw, so that a resized window is drawn to its new width: on Linux the
// terminal's window size (TIOCGWINSZ), on Windows the visible width of the console's screen buffer.
int TerminalColumns(OutputStream stream);

// From now on an interrupt (Ctrl-C) or a request to terminate sets `stop` instead of ending the
// process, and adds one to `count` when given (the production loop takes no new camera after the first
// and stops the running burns at the second): SIGINT and SIGTERM on Linux (installed without SA_RESTART,
// so a blocking request returns to be stopped); on Windows the console's Ctrl-C, Ctrl-Break, close,
// log-off and shut-down events. Both must outlive the process's last use of them; one pair per process
// (a later call replaces it).
void StopOnInterrupt(std::atomic<bool>& stop, std::atomic<int>* count = nullptr);

}  // namespace torvane::platform
