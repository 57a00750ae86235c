#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fileio/IoPiece.h"

namespace velmar {

// What an opened name turned out to be.
enum class FileKind { Regular, Directory, Pipe, Device, Socket, Other };

// A file opened for reading. Opening never waits: a pipe without a writer
// would otherwise hold the caller before it could see what the name is. The
// caller looks at kind() before reading, because only a regular file has an
// end that comes. Names are UTF-8. Failures are errno values (0 is success),
// so that every caller words them the same way on every system.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(); }

  int open(const std::string& fileName);
  // What the open file is and how many bytes it holds.
  int describe(FileKind& kind, std::uint64_t& size) const;

  // Reads up to `count` bytes from where the last read ended: the number
  // read (0 at the end), or -1 with errno set.
  std::int64_t read(void* into, std::size_t count);
  // The same at `offset`, without a position of its own.
  std::int64_t readAt(std::uint64_t offset, void* into, std::size_t count) const;
  // Fills the pieces in order from `offset` on with one system call where
  // the system has one (at most 1024 pieces per call). The number read, which
  // may stop anywhere, 0 at the end, or -1 with errno set.
  std::int64_t readPiecesAt(std::uint64_t offset, IoPiece* pieces, std::size_t count) const;

  void close();

 private:
  int fd_ = -1;
  // A name that stands for a device wherever it is (Windows' NUL, COM1...),
  // known from the name alone: it is not opened, so that asking what it is
  // never touches a serial line.
  bool deviceName_ = false;
};

}  // namespace velmar
