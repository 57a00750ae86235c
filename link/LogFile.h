#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmar {

// Why a line could not be appended to a log file.
struct LogWriteFailure {
  bool notRegular = false;  // the path names a FIFO, a directory, a device...
  int error = 0;            // otherwise the system's error number
};

// Appends `bytes` to the regular file at `path`, creating it. The file is
// opened without blocking and checked before a byte is written, so that a
// FIFO or a device named as the log can neither hold the caller nor take the
// line. Returns nothing on success.
std::optional<LogWriteFailure> AppendToLogFile(const QString& path, const QByteArray& bytes);

}  // namespace velmar
