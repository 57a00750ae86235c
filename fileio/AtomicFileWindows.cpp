#include "fileio/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include "fileio/FileError.h"

namespace velmar {

namespace {

constexpr std::size_t kLargestWrite = std::size_t{1} << 30;

const char kCannotCreate[] = "Cannot create file";
const char kCannotWrite[] = "Cannot write file";

std::string temporaryName(const std::string& target, unsigned attempt) {
  static unsigned counter = 0;
  const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%lx.%llx.%x.part", static_cast<unsigned long>(::_getpid()),
                now & 0xFFFFFFFFFFull, ++counter + attempt);
  return target + suffix;
}

}  // namespace

void FileSink::writeOut(const char* data, std::size_t size) {
  while (size > 0) {
    const int n = ::_write(fd_, data, static_cast<unsigned>(std::min(size, kLargestWrite)));
    if (n < 0) ThrowSystemError(kCannotWrite, fileName_, errno);
    if (n == 0) ThrowSystemError(kCannotWrite, fileName_, EIO);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void FileSink::writeGather(const IoPiece* pieces, std::size_t count) {
  flush();
  for (std::size_t i = 0; i < count; ++i) {
    writeOut(static_cast<const char*>(pieces[i].data), pieces[i].size);
    total_ += pieces[i].size;
  }
}

void WriteFileAtomically(const std::string& fileName, const FileProducer& produce) {
  if (fileName.empty()) ThrowSystemError(kCannotCreate, fileName, ENOENT);
  struct _stat64 st {};
  const bool exists = ::_stat64(fileName.c_str(), &st) == 0;
  if (exists && (st.st_mode & _S_IFMT) == _S_IFDIR) ThrowSystemError(kCannotCreate, fileName, EISDIR);
  std::string named;
  int fd = -1;
  for (unsigned attempt = 0;; ++attempt) {
    named = temporaryName(fileName, attempt);
    fd = ::_open(named.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
    if (fd >= 0) break;
    if (errno != EEXIST || attempt > 100) ThrowSystemError(kCannotCreate, fileName, errno);
  }
  try {
    WriteToDescriptor(fd, fileName, produce);
  } catch (...) {
    ::_close(fd);
    ::_unlink(named.c_str());
    throw;
  }
  if (::_close(fd) != 0 || ::rename(named.c_str(), fileName.c_str()) != 0) {
    const int error = errno;
    ::_unlink(named.c_str());
    ThrowSystemError(kCannotWrite, fileName, error);
  }
}

}  // namespace velmar
