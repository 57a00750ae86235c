#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "workspace/PictureFiles.h"

namespace velmar {

// Where the loader takes a picture file's bytes from: an open file or bytes
// in memory. The loader reads only what it needs, where it needs it.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads exactly `count` bytes at `offset` into `into`; false when the
  // source ends before that. A failing read throws FileError.
  virtual bool readAt(std::uint64_t offset, void* into, std::size_t count) const = 0;
  // Reads count rows of rowBytes each, `stride` bytes apart from `offset`
  // on, into rows[i]; false when the source ends before that.
  virtual bool readRows(std::uint64_t offset, std::size_t stride, std::size_t rowBytes, std::uint8_t* const* rows,
                        std::size_t count) const;
  // The whole content when it already sits in memory, else nullptr.
  virtual const unsigned char* bytes() const { return nullptr; }
};

// Bytes in memory, not copied: they must outlive the source.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool readAt(std::uint64_t offset, void* into, std::size_t count) const override;
  const unsigned char* bytes() const override { return data_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

// The source's whole content in memory: its own bytes when it has them,
// else a copy read into `copy` (which the caller keeps while it uses them).
// nullptr when the source ends before its size.
const unsigned char* ContentInMemory(const ByteSource& source, std::unique_ptr<unsigned char[]>& copy);

// A picture file, opened without waiting and checked before a byte is
// read: only a regular file of at most MaxPictureFileBytes is taken (a pipe
// would keep the loader waiting for ever, a device such as /dev/zero would
// be read until memory runs out). `fileName` is the system's name (bytes
// here, UTF-8 on Windows). Throws FileError naming the file.
std::unique_ptr<ByteSource> OpenPictureFile(const std::string& fileName, const PictureLimits& limits);

}  // namespace velmar
