#include "fileio/InputFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "fileio/WindowsNames.h"

namespace velmar {

namespace {
constexpr std::size_t kLargestRead = std::size_t{1} << 30;
}

int InputFile::open(const std::string& fileName) {
  close();
  const std::wstring wide = windows::WideName(fileName);
  if (wide.empty()) return fileName.empty() ? ENOENT : EINVAL;
  if (windows::IsDeviceName(wide)) {
    deviceName_ = true;
    return 0;
  }
  // Shared for reading, writing and deleting, so that no other program is
  // held up by this one; the system's own error tells a file that another
  // program holds open from one we may not read.
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int error = windows::ErrnoOf(::GetLastError());
    // A folder cannot be opened as a file here; say what it is, as elsewhere.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
    return error;
  }
  // Binary: text mode would turn CR LF into LF and stop at the first ^Z.
  fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd_ < 0) {
    const int error = errno;
    ::CloseHandle(handle);
    return error;
  }
  return 0;
}

int InputFile::describe(FileKind& kind, std::uint64_t& size) const {
  if (deviceName_) {
    kind = FileKind::Device;
    size = 0;
    return 0;
  }
  struct _stat64 st {};
  if (::_fstat64(fd_, &st) != 0) return errno;
  switch (st.st_mode & _S_IFMT) {
    case _S_IFREG: kind = FileKind::Regular; break;
    case _S_IFDIR: kind = FileKind::Directory; break;
    case _S_IFIFO: kind = FileKind::Pipe; break;
    case _S_IFCHR: kind = FileKind::Device; break;
    default: kind = FileKind::Other; break;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

std::int64_t InputFile::read(void* into, std::size_t count) {
  return ::_read(fd_, into, static_cast<unsigned>(std::min(count, kLargestRead)));
}

// ReadFile at an offset is the system's pread().
std::int64_t InputFile::readAt(std::uint64_t offset, void* into, std::size_t count) const {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!::ReadFile(handle, into, static_cast<DWORD>(std::min(count, kLargestRead)), &got, &at)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    errno = windows::ErrnoOf(error);
    return -1;
  }
  return got;
}

// No scattered read for ordinary files: piece by piece, stopping where the
// file ends.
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
  deviceName_ = false;
}

}  // namespace velmar
