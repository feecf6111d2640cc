// torvane-gui.exe: the dialog program on the Windows dialog manager.
//   torvane-gui.exe                       the system's cameras (DirectShow)
//   torvane-gui.exe --simulate[=CONFIG]   the simulated camera built in, on its virtual clock
//   torvane-gui.exe --sim-flash FILE      its flash kept in FILE between runs (implies --simulate)
//   torvane-gui.exe --version             version, build and platform, without a window
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/BuildInfo.h"
#include "gui/DialogProgram.h"
#include "gui/Options.h"
#include "platform/Terminal.h"
#include "platform/windows/WideText.h"
#include "resources/Language.h"
#include "windows/gui/Win32DialogHost.h"

namespace {

std::vector<std::string> Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(torvane::platform::windows::Utf16ToUtf8(words[i]));
  LocalFree(words);
  return arguments;
}

}  // namespace

int main() {
  // Discovery's two diagnostic texts go to standard output, with LF line ends as on Linux.
  torvane::platform::PrepareTerminalOutput();
  const std::vector<std::string> arguments = Arguments();
  // Said without a window.
  for (const std::string& argument : arguments) {
    if (argument == "--version") {
      std::fputs(torvane::frontend::VersionText("torvane-gui").c_str(), stdout);
      return 0;
    }
  }
  const INITCOMMONCONTROLSEX controls{8, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  const torvane::gui::OptionsResult parsed = torvane::gui::ParseOptions(arguments);
  if (!parsed.options) {
    std::fprintf(stderr, "torvane-gui: %s\n%s\n", parsed.error.c_str(), torvane::gui::kUsage);
    return 2;
  }
  torvane::windows::Win32DialogHost host(torvane::resources::UserInterfaceLanguage());
  return torvane::gui::RunDialogProgram(host, *parsed.options, std::cout, std::cerr);
}
