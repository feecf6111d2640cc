// torvane-gui: the dialog program.
#include <QApplication>
#include <QLocale>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/CameraSession.h"
#include "app/Torvane_testApp.h"
#include "frontend/BuildInfo.h"
#include "frontend/Cameras.h"
#include "gui/Options.h"
#include "gui/QtDialogHost.h"
#include "resources/Language.h"

namespace {

// The first of the user's interface languages decides.
torvane::resources::Language InterfaceLanguage() {
  const QStringList languages = QLocale::system().uiLanguages();
  const QString first = languages.isEmpty() ? QLocale::system().name() : languages.front();
  return torvane::resources::LanguageFromLocale(first.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  // Said without a window (and without a display to open one on).
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--version") {
      std::fputs(torvane::frontend::VersionText("torvane-gui").c_str(), stdout);
      return 0;
    }
  }
  QApplication application(argc, argv);  // takes Qt's own options; the program's name is the caption

  std::vector<std::string> arguments;
  const QStringList all = QApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
  const torvane::gui::OptionsResult parsed = torvane::gui::ParseOptions(arguments);
  if (!parsed.options) {
    std::fprintf(stderr, "torvane-gui: %s\n%s\n", parsed.error.c_str(), torvane::gui::kUsage);
    return 2;
  }
  // The cameras the options name (the system's on its clock, or the simulated ones on the simulator's
  // virtual clock), seen through --device/--port: both discoveries see only the camera named.
  std::string error;
  const auto cameras =
      torvane::frontend::Cameras::Open(*parsed.options, torvane::frontend::Pace::OneAtATime, error);
  if (!cameras) {
    std::fprintf(stderr, "torvane-gui: %s\n", error.c_str());
    return 2;
  }
  torvane::gui::QtDialogHost host(InterfaceLanguage());
  int status = 0;
  {
    torvane::app::CameraSession session(cameras->Platform(), cameras->Clock(), std::cout);
    torvane::app::CTorvane_testApp app(host, session.Camera(), session.Operations());
    app.InitInstance();
    if (app.DialogResult() == -1) {
      // Ended at start-up for want of a camera: say why when the system told us (no access to the video
      // devices, typically).
      status = 1;
      if (const std::string problem = cameras->PlatformProblem(); !problem.empty())
        std::fprintf(stderr, "torvane-gui:%s\n", problem.c_str());
    }
  }
  // The simulated flash keeps what the session wrote in it.
  std::vector<std::string> problems;
  if (!cameras->Finish(problems)) status = 1;
  for (const std::string& problem : problems) std::fprintf(stderr, "torvane-gui: %s\n", problem.c_str());
  return status;
}
