#include "platform/Terminal.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace torvane::platform {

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

}  // namespace torvane::platform
