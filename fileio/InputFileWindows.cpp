#include "fileio/InputFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace velmar {

namespace {
constexpr std::size_t kLargestRead = std::size_t{1} << 30;
}

int InputFile::open(const std::string& fileName) {
  close();
  fd_ = ::_open(fileName.c_str(), _O_RDONLY);
  return fd_ < 0 ? errno : 0;
}

int InputFile::describe(FileKind& kind, std::uint64_t& size) const {
  struct _stat64 st {};
  if (::_fstat64(fd_, &st) != 0) return errno;
  if ((st.st_mode & _S_IFMT) == _S_IFREG) kind = FileKind::Regular;
  else if ((st.st_mode & _S_IFMT) == _S_IFDIR) kind = FileKind::Directory;
  else if ((st.st_mode & _S_IFMT) == _S_IFIFO) kind = FileKind::Pipe;
  else if ((st.st_mode & _S_IFMT) == _S_IFCHR) kind = FileKind::Device;
  else kind = FileKind::Other;
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

std::int64_t InputFile::read(void* into, std::size_t count) {
  return ::_read(fd_, into, static_cast<unsigned>(std::min(count, kLargestRead)));
}

std::int64_t InputFile::readAt(std::uint64_t offset, void* into, std::size_t count) const {
  if (::_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
  return ::_read(fd_, into, static_cast<unsigned>(std::min(count, kLargestRead)));
}

std::int64_t InputFile::readPiecesAt(std::uint64_t offset, IoPiece* pieces, std::size_t count) const {
  std::int64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t n = readAt(offset, pieces[i].data, pieces[i].size);
    if (n < 0) return total > 0 ? total : -1;
    total += n;
    offset += static_cast<std::uint64_t>(n);
    if (static_cast<std::size_t>(n) < pieces[i].size) break;
  }
  return total;
}

void InputFile::close() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
}

}  // namespace velmar
