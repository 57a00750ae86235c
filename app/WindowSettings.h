#pragma once

#include <QByteArray>
#include <QSettings>
#include <memory>
#include <QString>
#include <optional>

#include "job/GcodeJob.h"

namespace velmar {

// The ranges of the print sheet's boxes that are remembered, for the sheet
// and for reading them back.
inline constexpr int kMostAccelerationMmS2 = 100000;
inline constexpr int kMostPrintWaitSeconds = 86400;

// What the window remembers between runs. A value that is missing or does
// not make sense reads as its default, without a message.
struct WindowSettings {
  QString port;          // empty: none chosen yet (the first device there, else COM1)
  QString openFolder;    // where the last picture was opened from
  QString saveFolder;    // where the last picture was saved
  QString exportFolder;  // where the last plot file was written
  int pixelSize = 1;     // 1..100
  int passes = 1;        // 1..255
  QByteArray geometry;   // the window's size and position (QWidget::saveGeometry)
  QByteArray splitter;   // the split between picture and sheets (QSplitter::saveState)
  double stepMm = 0;     // mm per machine unit; 0: not set
  int limitY = 0;        // the machine's travel in machine units; 0: no limit
  int limitX = 0;
  QString language;      // "ru", "en"; empty: the system's
  std::optional<int> printWait;  // seconds after each answer (0: none); nothing: the rules of Start and Pause
  QString machine = QStringLiteral("dmpl");  // a key of the list of machines (link/Machines.h)
  GcodeSettings gcode;   // the G-code settings of the print sheet (mode, feed, powers, acceleration, overscan, one way)

  bool operator==(const WindowSettings&) const = default;
};

WindowSettings ReadWindowSettings(const QSettings& store);
void WriteWindowSettings(QSettings& store, const WindowSettings& settings);

// The user's own settings, where the system keeps them: on Linux the file
// velmar/velmar.conf in the config folder ($XDG_CONFIG_HOME, ~/.config), on
// Windows the registry key HKEY_CURRENT_USER\Software\Velmar\Velmar (Qt's
// settings there).
std::unique_ptr<QSettings> OpenUserSettings();

}  // namespace velmar
