// Standard output as the command line uses it, on each system.
#pragma once

namespace torvane::platform {

// Prepares standard output for the command line's text: UTF-8, and on a terminal the control codes
// that redraw the progress bars in place (a Windows console is switched to both). True when standard
// output is a terminal that takes those codes.
bool PrepareTerminalOutput();

}  // namespace torvane::platform
