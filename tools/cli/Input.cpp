#include "cli/Input.h"
#include "cli/OffscreenFonts.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "fileio/FileError.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

bool gAcceptDamaged = false;

namespace {

// Rendering an SVG can need fonts, and Qt keeps fonts with its GUI
// application object: one is made (on the offscreen platform, no display
// needed) the first time an SVG is read.
void prepareForSvg(const QString& name) {
  if (QCoreApplication::instance() != nullptr) return;
  const QFileInfo info(name);
  if (!info.isFile()) return;
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray head = file.read(1024);
  if (PictureKindOf(head.constData(), static_cast<std::size_t>(head.size())) != PictureKind::svg) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ShowSystemFontsToOffscreen();
  static int argc = 1;
  static char name0[] = "velmar-cli";
  static char* argv[] = {name0, nullptr};
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

Picture LoadInput(const std::string& fileName) {
  const QString name = QFile::decodeName(fileName.c_str());
  prepareForSvg(name);
  PictureRead read = ReadPictureFile(name);
  if (!read.damage.empty()) {
    if (!gAcceptDamaged) {
      throw FileError("Cannot read picture \"" + fileName + "\". The picture is damaged: " +
                          DescribeDamage(read.damage.front()) + " (--accept-damaged loads it anyway)",
                      fileName);
    }
    for (const PictureDamage& d : read.damage) {
      std::fprintf(stderr, "warning: \"%s\" is damaged: %s\n", fileName.c_str(), DescribeDamage(d).c_str());
    }
  }
  return std::move(read.picture);
}

}  // namespace velmar::cli
