#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "link/LogFile.h"

namespace velmar {

// The print log: a plain-text file that every print appends to, one line per
// event with the local date and time in front, so that an operator who comes
// back in the morning can see what happened overnight. Writing it never
// disturbs a print: a log that cannot be written is skipped, and the caller
// learns why (to say so once).
class PrintLog {
 public:
  // print.log in the "velmar" folder of the user's generic data location
  // (QStandardPaths::GenericDataLocation, ~/.local/share/velmar/print.log on
  // Linux), the same file for the window and velmar-cli. Tests redirect it
  // with QStandardPaths::setTestModeEnabled, XDG_DATA_HOME or
  // PrintRun::setLogPath().
  static QString defaultPath();

  explicit PrintLog(QString path) : path_(std::move(path)) {}
  const QString& path() const { return path_; }

  // Appends "yyyy-MM-dd HH:mm:ss  text" and a line end, on the disk at once.
  // Only a regular file is written (see AppendToLogFile).
  std::optional<LogWriteFailure> append(const QString& text) const;

 private:
  QString path_;
};

// "H:MM:SS" for a duration in milliseconds.
QString ClockText(qint64 milliseconds);

}  // namespace velmar
