// torvane-gui: the dialog program.
#include <QApplication>
#include <QLocale>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/BuildInfo.h"
#include "gui/DialogProgram.h"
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
  torvane::gui::QtDialogHost host(InterfaceLanguage());
  return torvane::gui::RunDialogProgram(host, *parsed.options, std::cout, std::cerr);
}
