#include "cli/Input.h"
#include "cli/OffscreenFonts.h"

#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "fileio/FileError.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

bool gAcceptDamaged = false;

namespace {

// The command line Qt's application objects are given: this program's name.
int gArgc = 1;
char gName[] = "velmar-cli";
char* gArgv[] = {gName, nullptr};

// Drawing an SVG can need fonts, and Qt keeps fonts with its GUI
// application object: one is made (on the offscreen platform, no display
// needed) when the first SVG is about to be drawn.
void prepareForSvg() {
  if (QCoreApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ShowSystemFontsToOffscreen();
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(gArgc, gArgv);
}

}  // namespace

Picture LoadInput(const std::string& fileName) {
  ReadOptions options;
  options.beforeDrawingSvg = prepareForSvg;
  // The name goes to the system as given: on Linux a name is bytes, and
  // one that is no UTF-8 must still open.
  PictureRead read = ReadPictureFile(fileName, options);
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
  for (const std::string& reference : read.leftOut) {
    std::fprintf(stderr, "warning: \"%s\" refers to \"%s\" outside itself; that part is left out\n",
                 fileName.c_str(), reference.c_str());
  }
  return std::move(read.picture);
}

void MakeApplicationIfNone(std::optional<QCoreApplication>& app) {
  if (QCoreApplication::instance() == nullptr) app.emplace(gArgc, gArgv);
}

}  // namespace velmar::cli
