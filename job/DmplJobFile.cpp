#include "job/DmplJobFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "fileio/InputFile.h"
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

namespace {

std::runtime_error FileError(const char* what, const std::string& path) {
  return std::runtime_error("cannot " + std::string(what) + " " + path + ": " + std::strerror(errno));
}

// An open regular file, closed when it goes.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path) {
    // Opened without blocking, so that a FIFO cannot hold us before the check.
    if (const int error = file_.open(path)) {
      errno = error;
      throw FileError("open", path);
    }
    FileKind kind{};
    std::uint64_t size = 0;
    if (const int error = file_.describe(kind, size)) {
      errno = error;
      throw FileError("read", path);
    }
    if (kind != FileKind::Regular) throw std::runtime_error(path + " is not a regular file");
    size_ = static_cast<std::size_t>(size);
  }

  std::size_t size() const { return size_; }

  // Reads up to `length` bytes, fewer only at the end of the file.
  std::size_t read(char* to, std::size_t length, const std::string& path) {
    std::size_t done = 0;
    while (done < length) {
      const std::int64_t n = file_.read(to + done, length - done);
      if (n < 0) throw FileError("read", path);
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  InputFile file_;
  std::size_t size_ = 0;
};

}  // namespace

std::string ReadJobFileBytes(const std::string& path) {
  RegularFile file(path);
  std::string bytes(file.size(), '\0');
  std::size_t done = file.read(bytes.data(), bytes.size(), path);
  // A file that grew meanwhile is read to its end.
  while (done == bytes.size()) {
    bytes.resize(bytes.size() + 65536);
    const std::size_t n = file.read(bytes.data() + done, bytes.size() - done, path);
    done += n;
    if (n == 0) break;
  }
  bytes.resize(done);
  return bytes;
}

bool FileLooksLikeJob(const std::string& path) {
  RegularFile file(path);
  char first[2];
  const std::size_t n = file.read(first, sizeof first, path);
  return LooksLikeJobFile(std::string_view(first, n));
}

}  // namespace velmar
