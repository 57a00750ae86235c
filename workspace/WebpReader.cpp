// WebP: Qt's reader decodes; the RIFF chunks are walked here as well, for a
// file shorter than its header says and for the EXIF chunk's orientation.
#include <cstring>

#include "workspace/ByteOrder.h"
#include "workspace/PictureReaders.h"

namespace velmar {

namespace {

// Only adds to the damage and sets the orientation where it finds an EXIF
// chunk, so that it can note into the decoded picture.
void walkChunks(const unsigned char* d, std::size_t n, DecodedPicture* decoded) {
  auto endsEarly = [&] { decoded->damage.push_back({PictureDamage::Kind::dataEndsEarly, static_cast<std::int64_t>(n), 0, "WebP"}); };
  if (n < 12) return endsEarly();
  const std::uint64_t end = 8ull + Le32(d + 4);
  if (end > n) endsEarly();
  std::size_t at = 12;
  while (at + 8 <= std::min<std::uint64_t>(end, n)) {
    const std::uint32_t length = Le32(d + at + 4);
    if (length > n - at - 8) {
      if (end <= n) endsEarly();
      return;
    }
    if (std::memcmp(d + at, "EXIF", 4) == 0) {
      // Some writers keep the JPEG's "Exif\0\0" in front of the structure.
      const unsigned char* exif = d + at + 8;
      std::size_t size = length;
      if (size >= 6 && std::memcmp(exif, "Exif\0\0", 6) == 0) {
        exif += 6;
        size -= 6;
      }
      decoded->orientation = TiffOrientation(exif, size);
    }
    at += 8 + static_cast<std::size_t>(length) + (length & 1);
  }
}

}  // namespace

DecodedPicture ReadWebp(const unsigned char* data, std::size_t size, const PictureLimits& limits) {
  DecodedPicture decoded = DecodedFromImage(ReadThroughQt(data, size, PictureKind::webp, limits));
  walkChunks(data, size, &decoded);
  return decoded;
}

}  // namespace velmar
