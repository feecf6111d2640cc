// torvane-gui.exe: the dialog program on the Windows dialog manager.
//   torvane-gui.exe                       the system's cameras (DirectShow)
//   torvane-gui.exe --simulate[=CONFIG]   the simulated camera built in, on its virtual clock
//   torvane-gui.exe --sim-flash FILE      its flash kept in FILE between runs (implies --simulate)
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/CameraSession.h"
#include "app/Torvane_testApp.h"
#include "gui/Options.h"
#include "platform/Clock.h"
#include "platform/SystemCameras.h"
#include "platform/Terminal.h"
#include "platform/windows/WideText.h"
#include "resources/Language.h"
#include "simcam/SimCamera.h"
#include "simcam/SimConfig.h"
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
  const INITCOMMONCONTROLSEX controls{8, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  const torvane::gui::OptionsResult parsed = torvane::gui::ParseOptions(Arguments());
  if (!parsed.options) {
    std::fprintf(stderr, "torvane-gui: %s\n%s\n", parsed.error.c_str(), torvane::gui::kUsage);
    return 2;
  }
  torvane::windows::Win32DialogHost host(torvane::resources::UserInterfaceLanguage());
  const torvane::gui::GuiOptions& options = *parsed.options;
  if (!options.simulate) {
    // The system's cameras, on the machine's clock.
    const std::unique_ptr<torvane::platform::SystemCameras> cameras = torvane::platform::MakeSystemCameras();
    torvane::platform::SystemClock clock;
    torvane::app::CameraSession session(*cameras, clock, std::cout);
    torvane::app::CTorvane_testApp app(host, session.Camera(), session.Operations());
    app.InitInstance();
    std::cout.flush();
    if (app.DialogResult() != -1) return 0;
    const std::string problem = cameras->LastError();
    if (!problem.empty()) std::fprintf(stderr, "torvane-gui: %s\n", problem.c_str());
    return 1;
  }

  torvane::simcam::SimConfig config;
  if (options.simulatorConfig) {
    const torvane::simcam::ConfigParseResult read = torvane::simcam::LoadSimConfigFile(*options.simulatorConfig);
    if (!read.config) {
      std::fprintf(stderr, "torvane-gui: %s\n", read.error.c_str());
      return 2;
    }
    config = *read.config;
  }
  if (options.simulatorFlash) config.flash.file = *options.simulatorFlash;
  torvane::simcam::SimCamera simulator(config);
  if (!simulator.LastError().empty()) {
    std::fprintf(stderr, "torvane-gui: %s\n", simulator.LastError().c_str());
    return 2;
  }
  torvane::app::CameraSession session(simulator, simulator.Clock(), std::cout);
  torvane::app::CTorvane_testApp app(host, session.Camera(), session.Operations());
  app.InitInstance();
  std::cout.flush();
  int status = app.DialogResult() == -1 ? 1 : 0;
  if (!config.flash.file.empty()) {
    std::string error;
    if (!simulator.SaveFlash(error)) {
      std::fprintf(stderr, "torvane-gui: %s\n", error.c_str());
      status = 1;
    }
  }
  return status;
}
