#include "fileio/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "fileio/FileError.h"

namespace velmar {

namespace {

// One write() moves at most about 2 GB on Linux; stay well below.
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;

const char kCannotCreate[] = "Cannot create file";
const char kCannotWrite[] = "Cannot write file";

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside the target that no other save is using.
std::string temporaryName(const std::string& target, unsigned attempt) {
  static unsigned counter = 0;
  const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%lx.%llx.%x.part", static_cast<unsigned long>(::getpid()),
                now & 0xFFFFFFFFFFull, ++counter + attempt);
  std::string folder = folderOf(target);
  if (folder != "/") folder += '/';
  return folder + "." + lastComponent(target) + suffix;
}

// The file being written: unnamed (O_TMPFILE) where the file system allows,
// otherwise a hidden named file.
class Temporary {
 public:
  Temporary(const std::string& target, const std::string& shownName) : target_(target), shownName_(shownName) {
    if (!detail::gNamedTemporaries) {
      fd_ = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
      // Anything but "this file system has no unnamed files" is the real
      // reason the file cannot be made (no such folder, no permission).
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) ThrowSystemError(kCannotCreate, shownName_, errno);
    }
    for (unsigned attempt = 0;; ++attempt) {
      std::string name = temporaryName(target, attempt);
      fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd_ >= 0) {
        named_ = std::move(name);
        return;
      }
      if (errno != EEXIST || attempt > 100) ThrowSystemError(kCannotCreate, shownName_, errno);
    }
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() { discard(); }

  int fd() const { return fd_; }

  // Gives the written file the target's name. The unnamed file is first
  // linked under a hidden name, because linkat() cannot replace a file.
  void commit() {
    if (named_.empty()) {
      char self[64];
      std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
      for (unsigned attempt = 0;; ++attempt) {
        std::string name = temporaryName(target_, attempt);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          named_ = std::move(name);
          break;
        }
        if (errno != EEXIST || attempt > 100) ThrowSystemError(kCannotWrite, shownName_, errno);
      }
    }
    const int fd = std::exchange(fd_, -1);
    // close() is where some file systems report a write that failed late.
    if (::close(fd) != 0) ThrowSystemError(kCannotWrite, shownName_, errno);
    if (::rename(named_.c_str(), target_.c_str()) != 0) ThrowSystemError(kCannotWrite, shownName_, errno);
    named_.clear();
  }

  void discard() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!named_.empty()) ::unlink(named_.c_str());
    named_.clear();
  }

 private:
  std::string target_;
  std::string shownName_;
  int fd_ = -1;
  std::string named_;
};

}  // namespace

void FileSink::writeOut(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, std::min(size, kLargestWrite));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(kCannotWrite, fileName_, errno);
    }
    if (n == 0) ThrowSystemError(kCannotWrite, fileName_, EIO);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void FileSink::writeGather(const IoPiece* pieces, std::size_t count) {
  flush();
  constexpr std::size_t kBatch = 1024;  // IOV_MAX on Linux
  iovec batch[kBatch];
  while (count > 0) {
    const std::size_t n = std::min(count, kBatch);
    for (std::size_t i = 0; i < n; ++i) batch[i] = {pieces[i].data, pieces[i].size};
    iovec* next = batch;
    std::size_t left = n;
    while (left > 0) {
      const ssize_t written = ::writev(fd_, next, static_cast<int>(left));
      if (written < 0) {
        if (errno == EINTR) continue;
        ThrowSystemError(kCannotWrite, fileName_, errno);
      }
      if (written == 0) ThrowSystemError(kCannotWrite, fileName_, EIO);
      total_ += static_cast<std::uint64_t>(written);
      // A short write stops anywhere: drop the pieces that went, trim the one it stopped in.
      auto done = static_cast<std::size_t>(written);
      while (left > 0 && done >= next->iov_len) {
        done -= next->iov_len;
        ++next;
        --left;
      }
      if (left > 0) {
        next->iov_base = static_cast<char*>(next->iov_base) + done;
        next->iov_len -= done;
      }
    }
    pieces += n;
    count -= n;
  }
}

namespace {
// Where a chain of symbolic links ends, whether or not a file is there yet:
// each link is read and taken relative to its own folder. 0 or an errno
// (ELOOP for a chain that does not end).
int followLinks(const std::string& fileName, std::string* target) {
  constexpr int kMaxLinks = 40;  // as the system itself follows them
  std::string at = fileName;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = at;
      return 0;
    }
    std::string next(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), next.data(), next.size());
    if (n < 0) return errno;
    next.resize(static_cast<std::size_t>(n));
    if (next.empty() || next[0] != '/') {
      const std::size_t slash = at.rfind('/');
      if (slash != std::string::npos) next = at.substr(0, slash + 1) + next;
    }
    at = std::move(next);
  }
  return ELOOP;
}
}  // namespace

void WriteFileAtomically(const std::string& fileName, const FileProducer& produce) {
  if (fileName.empty()) ThrowSystemError(kCannotCreate, fileName, ENOENT);
  // A link, live or dangling, is followed: the file it leads to is written
  // and the link stays.
  std::string target;
  if (const int error = followLinks(fileName, &target)) ThrowSystemError(kCannotCreate, fileName, error);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) ThrowSystemError(kCannotCreate, fileName, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) ThrowSystemError(kCannotCreate, fileName, errno);
    try {
      WriteToDescriptor(fd, fileName, produce);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) ThrowSystemError(kCannotWrite, fileName, errno);
    return;
  }

  Temporary temporary(target, fileName);
  // A replaced file keeps its permissions; failing to copy them is no reason
  // to refuse the save.
  if (exists) (void)::fchmod(temporary.fd(), st.st_mode & 07777);
  WriteToDescriptor(temporary.fd(), fileName, produce);
  temporary.commit();
}

}  // namespace velmar
