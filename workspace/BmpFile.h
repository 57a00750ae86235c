#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/Picture.h"
#include "workspace/PictureFiles.h"

namespace velmar {

class FileSink;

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

// Reads a Windows BMP. The common kind (uncompressed 24 or 32 bits, rows
// top-down or bottom-up, BI_BITFIELDS only with the plain masks) is read
// straight into the picture's rows; every other kind goes through Qt's
// reader with the whole file in memory. Errors are FileError without a file
// name: "Bitmap image is not valid", or the size limit. A header that
// contradicts itself but still decodes is added to damage; a picture whose
// header declares an alpha mask and whose alpha varies is laid on white and
// sets *alphaFlattened.
Picture LoadBmp(const ByteSource& source, const PictureLimits& limits, std::vector<PictureDamage>* damage = nullptr,
                bool* alphaFlattened = nullptr);

// Writes the picture as an uncompressed bottom-up 24-bit BMP with a 40-byte
// header: the bytes Qt's writer gives for the same picture.
void WriteBmp(const Picture& picture, FileSink& out);

// Refuses a picture above the limits with the message the user sees (a
// FileError without a file name). Shared by the BMP and JPEG readers.
void CheckPictureSize(std::int64_t width, std::int64_t height, const PictureLimits& limits);

namespace detail {
// For tests: read every BMP through Qt's reader, as before the direct path.
extern bool gBmpThroughQt;
}  // namespace detail

}  // namespace velmar
