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

// True when the handle is a console now taking UTF-8 and the control codes. A console that cannot take
// the control codes gets one line per stage, as a file does.
bool PrepareConsole(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetConsoleMode(handle, &mode) == 0) return false;
  SetConsoleOutputCP(CP_UTF8);
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace

TerminalOutputs PrepareTerminalOutput() {
  // Lines end in LF, as on Linux, whether they go to a console, a file or a pipe: what a script reads
  // is the same on both systems. The texts are UTF-8 (the programs run with UTF-8 as their code page).
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);

  TerminalOutputs terminals;
  terminals.output = PrepareConsole(STD_OUTPUT_HANDLE);
  terminals.error = PrepareConsole(STD_ERROR_HANDLE);
  return terminals;
}

int TerminalColumns(OutputStream stream) {
  const HANDLE handle = GetStdHandle(stream == OutputStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetConsoleScreenBufferInfo(handle, &info) == 0) return 0;
  // The window's visible columns, not the buffer's (which may be far wider and scroll sideways).
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 0;
}

void StopOnInterrupt(std::atomic<bool>& stop, std::atomic<int>* count) {
  interruptCount = count;
  stopFlag = &stop;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace torvane::platform
