/*
 * Gathers small writes in a 256 KiB buffer made on first use and sends large ones straight through
 * writeOut, and WriteToDescriptor runs a producer on a sink and then flushes it.
 */
#include "fileio/AtomicFile.h"

#include <cstring>
#include <utility>

namespace velmar {

namespace detail {
bool gNamedTemporaries = false;
}

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
}  // namespace

FileSink::FileSink(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)) {}

FileSink::~FileSink() = default;

void FileSink::write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  total_ += size;
  // Flushing first keeps the bytes in order and makes room: with 200 KiB used, a 100 KiB write
  // flushes and then fits the emptied buffer.
  if (used_ + size > kBufferSize) flush();
  if (size >= kBufferSize / 2) {
    writeOut(bytes, size);  // big enough to go as it is, without a copy
    return;
  }
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  std::memcpy(buffer_.get() + used_, bytes, size);
  used_ += size;
}

void FileSink::flush() {
  if (used_ == 0) return;
  const std::size_t n = std::exchange(used_, 0);
  writeOut(buffer_.get(), n);
}

void WriteToDescriptor(int fd, const std::string& fileName, const FileProducer& produce) {
  FileSink sink(fd, fileName);
  produce(sink);
  // The destructor does not flush, so bytes still in the buffer would be lost without this call.
  sink.flush();
}

}  // namespace velmar
