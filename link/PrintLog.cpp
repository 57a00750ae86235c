#include "link/PrintLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "job/JobFigures.h"

namespace velmar {

QString PrintLog::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velmar/print.log");
}

std::optional<LogWriteFailure> PrintLog::append(const QString& text) const {
  if (path_.isEmpty()) return std::nullopt;
  // Opened for every line: a night's print writes a few hundred lines, and
  // each one is on the disk before the next byte goes to the machine.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  const QString line =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + text +
      QLatin1Char('\n');
  return AppendToLogFile(path_, line.toUtf8());
}

QString ClockText(qint64 milliseconds) {
  return QString::fromStdString(FormatDuration(static_cast<std::uint64_t>(std::max<qint64>(0, milliseconds) / 1000)));
}

}  // namespace velmar
