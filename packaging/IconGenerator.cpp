// torvane-icons DIR SIZE...: the dialog's icon (resources/Pictures.h), drawn from its vector data as
// the dialog draws it, into the layout of an icon theme: DIR/NxN/apps/torvane.png for each SIZE, and
// DIR/scalable/apps/torvane.svg written from the same shapes.
// Exit status: 0 written; 1 a file could not be written; 2 bad usage.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "gui/Pictures.h"
#include "packaging/PictureSvg.h"
#include "resources/Pictures.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: torvane-icons DIR SIZE...\n";
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");  // a build machine has no display
  QGuiApplication application(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const torvane::resources::Picture& icon = torvane::resources::AppIconPicture();
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 1024) {
      std::cerr << "torvane-icons: not a size: " << argv[i] << "\n";
      return 2;
    }
    const QString folder = dir + QStringLiteral("/%1x%1/apps").arg(size);
    const QString file = folder + QStringLiteral("/torvane.png");
    if (!QDir().mkpath(folder) || !torvane::gui::RenderPicture(icon, size, size).save(file, "PNG")) {
      std::cerr << "torvane-icons: cannot write " << file.toStdString() << "\n";
      return 1;
    }
  }
  const QString folder = dir + QStringLiteral("/scalable/apps");
  const std::string file = (folder + QStringLiteral("/torvane.svg")).toStdString();
  std::ofstream svg;
  if (QDir().mkpath(folder)) svg.open(file, std::ios::binary | std::ios::trunc);
  svg << torvane::packaging::PictureSvg(icon);
  if (!svg.flush()) {
    std::cerr << "torvane-icons: cannot write " << file << "\n";
    return 1;
  }
  return 0;
}
