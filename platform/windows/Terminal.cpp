#include "platform/Terminal.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace torvane::platform {
namespace {

std::atomic<bool>* stopFlag = nullptr;
std::atomic<int>* interruptCount = nullptr;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (stopFlag == nullptr) return FALSE;
  if (interruptCount != nullptr) interruptCount->fetch_add(1);
  stopFlag->store(true);
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;  // handled: the operation stops at its next request and the program exits with 130
    default:
      // Close, log-off, shut-down: the system ends the process as soon as this returns, so give the
      // operation the few seconds the system allows to unwind (remove its temporary file); the process
      // ending first ends this wait.
      Sleep(4000);
      return TRUE;
  }
}

}  // namespace

bool PrepareTerminalOutput() {
  // Lines end in LF, as on Linux, whether they go to a console, a file or a pipe: what a script reads
  // is the same on both systems. The texts are UTF-8 (the programs run with UTF-8 as their code page).
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);

  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == INVALID_HANDLE_VALUE || out == nullptr || GetConsoleMode(out, &mode) == 0) return false;
  SetConsoleOutputCP(CP_UTF8);
  // A console that cannot take the control codes gets one line per stage, as a file does.
  return SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void StopOnInterrupt(std::atomic<bool>& stop, std::atomic<int>* count) {
  interruptCount = count;
  stopFlag = &stop;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace torvane::platform
