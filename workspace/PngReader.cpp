// PNG: Qt's reader decodes; the chunks are walked here as well, because
// libpng passes over a damaged ancillary chunk and a file that ends after
// its pixels but before its end chunk without a word.
#include <array>
#include <cstring>

#include "workspace/ByteOrder.h"
#include "workspace/PictureReaders.h"

namespace velmar {

namespace {

const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

std::uint32_t crc32(const unsigned char* p, std::size_t n) {
  const auto& table = crcTable();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Walks the chunks from the signature to IEND: each must fit the file and
// match its checksum. The eXIf chunk's orientation is kept. Only adds to
// the damage and sets the orientation where it finds one, so that it can
// note into the decoded picture.
void walkChunks(const unsigned char* d, std::size_t n, DecodedPicture* decoded) {
  std::size_t at = 8;
  while (true) {
    if (n - at < 12) break;
    const std::uint32_t length = Be32(d + at);
    if (length > n - at - 12) break;
    const unsigned char* type = d + at + 4;
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (crc32(type, length + 4) != Be32(d + at + 8 + length)) {
      decoded->damage.push_back({PictureDamage::Kind::badChecksum, static_cast<std::int64_t>(at), 0, name});
    } else if (name == "eXIf") {
      decoded->orientation = TiffOrientation(d + at + 8, length);
    }
    if (name == "IEND") return;
    at += 12 + static_cast<std::size_t>(length);
  }
  decoded->damage.push_back({PictureDamage::Kind::dataEndsEarly, static_cast<std::int64_t>(n), 0, "PNG"});
}

}  // namespace

DecodedPicture ReadPng(const unsigned char* data, std::size_t size, const PictureLimits& limits) {
  DecodedPicture decoded = DecodedFromImage(ReadThroughQt(data, size, PictureKind::png, limits));
  walkChunks(data, size, &decoded);
  return decoded;
}

}  // namespace velmar
