#include "platform/Terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace torvane::platform {
namespace {

// What a signal handler may touch: a lock-free atomic, reached through a pointer set before the
// handlers are installed.
std::atomic<bool>* stopFlag = nullptr;
std::atomic<int>* interruptCount = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int) {
  if (interruptCount != nullptr) interruptCount->fetch_add(1);
  if (stopFlag != nullptr) stopFlag->store(true);
}

}  // namespace

// A terminal on Linux takes UTF-8 and the control codes as it is.
TerminalOutputs PrepareTerminalOutput() {
  TerminalOutputs terminals;
  terminals.output = isatty(STDOUT_FILENO) == 1;
  terminals.error = isatty(STDERR_FILENO) == 1;
  return terminals;
}

int TerminalColumns(OutputStream stream) {
  winsize size{};
  if (ioctl(stream == OutputStream::Error ? STDERR_FILENO : STDOUT_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

void StopOnInterrupt(std::atomic<bool>& stop, std::atomic<int>* count) {
  interruptCount = count;
  stopFlag = &stop;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking request returns to be stopped
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace torvane::platform
