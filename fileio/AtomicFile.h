#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fileio/IoPiece.h"

namespace velmar {

// Where a writer puts a file's bytes, in order. Small pieces are gathered in
// a buffer, large ones go to the system as they are. A write that fails
// throws FileError ("Cannot write file ...") naming the file.
class FileSink {
 public:
  FileSink(int fd, std::string fileName);
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink();

  void write(const void* data, std::size_t size);
  void write(std::string_view text) { write(text.data(), text.size()); }
  // Many pieces straight from where they lie, without a copy into the
  // buffer (the rows of a big picture).
  void writeGather(const IoPiece* pieces, std::size_t count);
  // Hands every buffered byte to the system.
  void flush();

  const std::string& fileName() const { return fileName_; }
  std::uint64_t bytesWritten() const { return total_; }

 private:
  void writeOut(const char* data, std::size_t size);

  int fd_;
  std::string fileName_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t total_ = 0;
};

using FileProducer = std::function<void(FileSink&)>;

// The one way this program writes a file. produce() writes the bytes into a
// new file without a name in the target's folder; only when it has returned
// and every byte has reached the system does that file take the target's
// name, replacing what was there in one step. If produce() throws, a write
// fails or the program dies on the way, the old file is untouched and no
// partial file is left behind. Errors are FileError naming fileName
// ("Cannot create file ...", "Cannot write file ..."); an exception from
// produce() passes through unchanged.
//
// A new file gets the mode of a plain create (0666 less the umask); a file
// that is replaced keeps its mode. A symbolic link is followed, so the file
// it points to is replaced and the link stays. A target that exists and is
// not a regular file (a device such as /dev/null, a pipe) is written in
// place: there is nothing there to keep. On Windows the new bytes go to a
// hidden file beside the target that the system deletes if the program
// ends before the save does; names are UTF-8 everywhere.
void WriteFileAtomically(const std::string& fileName, const FileProducer& produce);

// The same bytes to a descriptor that is already open (standard output);
// nothing can be kept safe there. fileName is used in messages only.
void WriteToDescriptor(int fd, const std::string& fileName, const FileProducer& produce);

namespace detail {
// For tests: take the fallback that file systems without unnamed files get
// (a hidden named file beside the target, removed on failure).
extern bool gNamedTemporaries;
}  // namespace detail

}  // namespace velmar
