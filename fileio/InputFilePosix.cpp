/*
 * Implements InputFile over POSIX descriptors. Opening never waits, and describe sorts fstat's
 * mode into a FileKind. Each read caps its request at 1 GiB and retries only when a signal
 * interrupts it. readPiecesAt passes the caller's pieces to preadv as they lie.
 */
#include "fileio/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace velmar {

// readPiecesAt casts an IoPiece array to an iovec array, and this check holds the two layouts
// equal field for field.
static_assert(sizeof(IoPiece) == sizeof(iovec) && offsetof(IoPiece, data) == offsetof(iovec, iov_base) &&
              offsetof(IoPiece, size) == offsetof(iovec, iov_len));

namespace {
// One read() moves at most about 2 GB on Linux; stay well below.
constexpr std::size_t kLargestRead = std::size_t{1} << 30;
constexpr std::size_t kMostPieces = 1024;  // IOV_MAX on Linux
}  // namespace

int InputFile::open(const std::string& fileName) {
  close();
  // O_NONBLOCK stays set on the descriptor, so later reads of a pipe that has no data may fail
  // with EAGAIN instead of waiting.
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  return fd_ < 0 ? errno : 0;
}

int InputFile::describe(FileKind& kind, std::uint64_t& size) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return errno;
  if (S_ISREG(st.st_mode)) kind = FileKind::Regular;
  else if (S_ISDIR(st.st_mode)) kind = FileKind::Directory;
  else if (S_ISFIFO(st.st_mode)) kind = FileKind::Pipe;
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) kind = FileKind::Device;
  else if (S_ISSOCK(st.st_mode)) kind = FileKind::Socket;
  else kind = FileKind::Other;
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

std::int64_t InputFile::read(void* into, std::size_t count) {
  for (;;) {
    // A short count, or 0 at the end, is returned as it is, and only EINTR leads to another try.
    const ssize_t n = ::read(fd_, into, std::min(count, kLargestRead));
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::int64_t InputFile::readAt(std::uint64_t offset, void* into, std::size_t count) const {
  for (;;) {
    const ssize_t n = ::pread(fd_, into, std::min(count, kLargestRead), static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::int64_t InputFile::readPiecesAt(std::uint64_t offset, IoPiece* pieces, std::size_t count) const {
  // With 1500 pieces, one call fills at most the first 1024, and the caller goes on from the count
  // it gets back.
  const int n = static_cast<int>(std::min(count, kMostPieces));
  for (;;) {
    const ssize_t got = ::preadv(fd_, reinterpret_cast<const iovec*>(pieces), n, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

void InputFile::close() {
  // Resetting the descriptor makes a second close, or the destructor after a close, do nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace velmar
