#include "fileio/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "fileio/FileError.h"
#include "fileio/WindowsNames.h"

namespace velmar {

namespace {

constexpr std::size_t kLargestWrite = std::size_t{1} << 30;

const char kCannotCreate[] = "Cannot create file";
const char kCannotWrite[] = "Cannot write file";

[[noreturn]] void throwWindowsError(const char* what, const std::string& fileName, DWORD error) {
  ThrowSystemError(what, fileName, windows::ErrnoOf(error));
}

// A hidden name beside the target that no other save is using.
std::wstring temporaryName(const std::filesystem::path& target, unsigned attempt) {
  static unsigned counter = 0;
  const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  wchar_t suffix[48];
  std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%lx.%llx.%x.part",
                static_cast<unsigned long>(::GetCurrentProcessId()), now & 0xFFFFFFFFFFull, ++counter + attempt);
  return (target.parent_path() / (L"." + target.filename().wstring() + suffix)).wstring();
}

bool markForDeletion(HANDLE handle, bool deleteIt) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteIt ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Why Windows would not let a file be replaced: EROFS for a file marked
// read-only, EBUSY for one that another program holds open without letting
// it be deleted; 0 when neither rule stands in the way.
int whyNotReplaceable(const std::filesystem::path& target) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return EROFS;
  // Asking for the right to delete meets every handle that does not share it.
  const HANDLE probe = ::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION ? EBUSY : 0;
  ::CloseHandle(probe);
  return 0;
}

// The file being written: a hidden file beside the target that the system
// deletes when its handle goes, so that a save cut short by a failure, or by
// the program's end, leaves nothing behind.
class Temporary {
 public:
  Temporary(const std::filesystem::path& target, const std::string& shownName)
      : target_(target), shownName_(shownName) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0;; ++attempt) {
      name_ = temporaryName(target, attempt);
      handle = ::CreateFileW(name_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
      if (handle != INVALID_HANDLE_VALUE) break;
      const DWORD error = ::GetLastError();
      if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt > 100) {
        name_.clear();
        throwWindowsError(kCannotCreate, shownName_, error);
      }
    }
    // Where the file system cannot delete on close, discard() deletes by name.
    deletesItself_ = markForDeletion(handle, true);
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) {
      const int error = errno;
      ::CloseHandle(handle);
      discard();
      ThrowSystemError(kCannotCreate, shownName_, error);
    }
    ::_setmode(fd_, _O_BINARY);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() { discard(); }

  int fd() const { return fd_; }

  // Gives the written file the target's name, replacing what was there.
  void commit() {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    if (deletesItself_ && !markForDeletion(handle, false)) throwWindowsError(kCannotWrite, shownName_, ::GetLastError());
    deletesItself_ = false;
    // Closing is where some file systems report a write that failed late.
    if (::_close(std::exchange(fd_, -1)) != 0) ThrowSystemError(kCannotWrite, shownName_, errno);
    if (!::MoveFileExW(name_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = ::GetLastError();
      // Denied access says why, where the reason is one of Windows' rules.
      if (error == ERROR_ACCESS_DENIED) {
        if (const int reason = whyNotReplaceable(target_)) ThrowSystemError(kCannotWrite, shownName_, reason);
      }
      throwWindowsError(kCannotWrite, shownName_, error);
    }
    name_.clear();
  }

  void discard() noexcept {
    if (fd_ >= 0) ::_close(std::exchange(fd_, -1));
    if (!name_.empty() && !deletesItself_) ::DeleteFileW(name_.c_str());
    name_.clear();
  }

 private:
  std::filesystem::path target_;
  std::string shownName_;
  std::wstring name_;
  int fd_ = -1;
  bool deletesItself_ = false;
};

// What the name stands for, if it is there: a file on a disk, or something
// else (NUL, CON, a port, a pipe) that is written in place.
enum class Existing { Nothing, Folder, DiskFile, Device };

Existing whatIsAt(const std::filesystem::path& target) {
  // NUL, COM1 and the like are devices in every folder; seen from the name,
  // without opening a serial line to ask.
  if (windows::IsDeviceName(target.wstring())) return Existing::Device;
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Existing::Folder;
  // Opened without any access, which disturbs no one who has it open.
  const HANDLE handle = ::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return attributes == INVALID_FILE_ATTRIBUTES ? Existing::Nothing : Existing::DiskFile;
  const DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  return type == FILE_TYPE_DISK ? Existing::DiskFile : Existing::Device;
}

}  // namespace

void FileSink::writeOut(const char* data, std::size_t size) {
  while (size > 0) {
    const int n = ::_write(fd_, data, static_cast<unsigned>(std::min(size, kLargestWrite)));
    if (n < 0) ThrowSystemError(kCannotWrite, fileName_, errno);
    if (n == 0) ThrowSystemError(kCannotWrite, fileName_, ENOSPC);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Windows gathers only page-sized pieces of unbuffered files: the pieces go
// one after another.
void FileSink::writeGather(const IoPiece* pieces, std::size_t count) {
  flush();
  for (std::size_t i = 0; i < count; ++i) {
    writeOut(static_cast<const char*>(pieces[i].data), pieces[i].size);
    total_ += pieces[i].size;
  }
}

void WriteFileAtomically(const std::string& fileName, const FileProducer& produce) {
  if (fileName.empty()) ThrowSystemError(kCannotCreate, fileName, ENOENT);
  const std::wstring wide = windows::WideName(fileName);
  if (wide.empty()) ThrowSystemError(kCannotCreate, fileName, EINVAL);
  std::filesystem::path target(wide);
  // A link, live or dangling, is followed: the file it leads to is written
  // and the link stays.
  std::error_code error;
  for (int hops = 0; std::filesystem::is_symlink(target, error); ++hops) {
    if (hops == 40) ThrowSystemError(kCannotCreate, fileName, ELOOP);
    std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  switch (whatIsAt(target)) {
    case Existing::Folder:
      ThrowSystemError(kCannotCreate, fileName, EISDIR);
    case Existing::Device: {
      const int fd = ::_wopen(target.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
      if (fd < 0) ThrowSystemError(kCannotCreate, fileName, errno);
      try {
        WriteToDescriptor(fd, fileName, produce);
      } catch (...) {
        ::_close(fd);
        throw;
      }
      if (::_close(fd) != 0) ThrowSystemError(kCannotWrite, fileName, errno);
      return;
    }
    case Existing::DiskFile:
      // Found before anything is written (wine, unlike Windows, would even
      // replace a read-only file).
      if (const int reason = whyNotReplaceable(target)) ThrowSystemError(kCannotWrite, fileName, reason);
      break;
    case Existing::Nothing:
      break;
  }
  Temporary temporary(target, fileName);
  WriteToDescriptor(temporary.fd(), fileName, produce);
  temporary.commit();
}

}  // namespace velmar
