/*
 * Opens the user's settings as an INI file, velmar/velmar.conf, under the platform's generic
 * config folder.
 */
#include <QStandardPaths>

#include "app/WindowSettings.h"

namespace velmar {

std::unique_ptr<QSettings> OpenUserSettings() {
  return std::make_unique<QSettings>(
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/velmar/velmar.conf"),
      QSettings::IniFormat);
}

}  // namespace velmar
