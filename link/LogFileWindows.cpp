#include "link/LogFile.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace velmar {

std::optional<LogWriteFailure> AppendToLogFile(const QString& path, const QByteArray& bytes) {
  const std::wstring name = path.toStdWString();
  // Binary, so that the log's line ends are its own; a device or a pipe
  // named as the log is seen below before a byte goes to it.
  const int fd = ::_wopen(name.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    const int error = errno;
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return LogWriteFailure{true, EISDIR};
    }
    return LogWriteFailure{false, error};
  }
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    const int error = errno;
    ::_close(fd);
    return LogWriteFailure{true, error};
  }
  qsizetype done = 0;
  while (done < bytes.size()) {
    const int n = ::_write(fd, bytes.constData() + done, static_cast<unsigned>(bytes.size() - done));
    if (n < 0) {
      const int error = errno;
      ::_close(fd);
      return LogWriteFailure{false, error};
    }
    done += n;
  }
  if (::_close(fd) != 0) return LogWriteFailure{false, errno};
  return std::nullopt;
}

}  // namespace velmar
