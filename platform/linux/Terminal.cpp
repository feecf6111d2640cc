#include "platform/Terminal.h"

#include <unistd.h>

namespace torvane::platform {

// A terminal on Linux takes UTF-8 and the control codes as it is.
bool PrepareTerminalOutput() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace torvane::platform
