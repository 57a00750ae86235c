/*
 * Appends a log line on POSIX: opens without blocking, refuses anything but a regular file, then
 * writes until every byte is out.
 */
#include "link/LogFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmar {

std::optional<LogWriteFailure> AppendToLogFile(const QString& path, const QByteArray& bytes) {
  const QByteArray name = QFile::encodeName(path);
  // O_NONBLOCK keeps a FIFO or device from holding the caller in open(); 0644 applies only when
  // the file is created.
  const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    // A FIFO without a reader refuses a non-blocking open with ENXIO.
    if (errno == ENXIO || errno == EISDIR) return LogWriteFailure{true, errno};
    return LogWriteFailure{false, errno};
  }
  struct stat info {};
  // A FIFO with a reader or a device opens fine, so the type is checked before writing and such a
  // target is reported as notRegular.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    ::close(fd);
    return LogWriteFailure{true, error};
  }
  qsizetype done = 0;
  while (done < bytes.size()) {
    // A short write leaves the rest for the next pass from `done`; EINTR retries the same slice.
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return LogWriteFailure{false, error};
    }
    done += n;
  }
  if (::close(fd) != 0) return LogWriteFailure{false, errno};
  return std::nullopt;
}

}  // namespace velmar
