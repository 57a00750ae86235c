#include "job/DmplJobFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "job/Commands.h"

namespace velmar {

JobText JobFromTextLines(std::string_view text) {
  JobText job;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    const bool lastWithoutEnd = end == std::string_view::npos;
    if (lastWithoutEnd) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    job.addLine(line);
    begin = end + 1;
  }
  job.finish();
  return job;
}

JobText JobFromRawDmpl(std::string_view bytes) {
  JobText job;
  std::size_t lineBegin = 0;
  if (bytes.starts_with(DmplHeaderLine)) {
    lineBegin = DmplHeaderLine.size();
    job.addLine(DmplHeaderLine);
  } else if (LooksLikeJobFile(bytes)) {
    // Another program's header: it ends where ours does, at its first two
    // blanks in a row.
    const std::size_t blanks = bytes.find("  ");
    lineBegin = blanks == std::string_view::npos ? bytes.size() : blanks + 2;
    job.addLine(bytes.substr(0, lineBegin));
  }
  std::size_t moveBegin = lineBegin;
  for (std::size_t i = lineBegin; i < bytes.size(); ++i) {
    if (bytes[i] != ' ') continue;
    const bool closesPenUp = i > moveBegin && bytes[moveBegin] == 'U';
    if (closesPenUp && i + 1 < bytes.size() && bytes[i + 1] == 'U') {
      job.addLine(bytes.substr(lineBegin, i + 1 - lineBegin));
      lineBegin = i + 1;
    }
    moveBegin = i + 1;
  }
  if (lineBegin < bytes.size()) job.addLine(bytes.substr(lineBegin));
  job.finish();
  return job;
}

bool LooksLikeJobFile(std::string_view firstBytes) { return firstBytes.starts_with(DmplHeaderLine.substr(0, 2)); }

std::string ReadJobFileBytes(const std::string& path) {
  const auto fail = [&path](const char* what) {
    return std::runtime_error("cannot " + std::string(what) + " " + path + ": " + std::strerror(errno));
  };
  // Opened without blocking, so that a FIFO cannot hold us before the check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw fail("open");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw fail("read");
  if (!S_ISREG(info.st_mode)) throw std::runtime_error(path + " is not a regular file");
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (true) {
    if (done == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file grew meanwhile
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw fail("read");
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace velmar
