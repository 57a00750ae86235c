#include "app/WindowSettings.h"

namespace velmar {

// The registry, where Windows programs keep their settings for each user.
std::unique_ptr<QSettings> OpenUserSettings() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmar"),
                                     QStringLiteral("Velmar"));
}

}  // namespace velmar
