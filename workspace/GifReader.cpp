// GIF: Qt's reader decodes the first frame and fills whatever the data does
// not reach with black, reporting success. So the blocks are walked here to
// the trailer, and the first frame's compressed codes are followed (no pixel
// is written) to see that they are valid and reach the frame's last pixel.
#include <algorithm>
#include <array>

#include "workspace/ByteOrder.h"
#include "workspace/PictureReaders.h"

namespace velmar {

namespace {

struct FrameCheck {
  std::int64_t pixels = 0;  // how many pixels the codes give
  bool badCode = false;
  std::size_t badAt = 0;
};

// Follows the LZW codes of a frame's data, counting pixels, until the end
// code, an invalid code or the end of the data.
FrameCheck followCodes(const std::vector<unsigned char>& bytes, int minimumSize, std::size_t dataAt) {
  FrameCheck check;
  const int clear = 1 << minimumSize, end = clear + 1;
  std::array<std::uint32_t, 4096> length{};  // pixels a table entry stands for
  for (int i = 0; i < clear; ++i) length[static_cast<std::size_t>(i)] = 1;
  int next = end + 1, size = minimumSize + 1, previous = -1;
  std::uint32_t bits = 0;
  int count = 0;
  std::size_t i = 0;
  for (;;) {
    while (count < size && i < bytes.size()) {
      bits |= static_cast<std::uint32_t>(bytes[i++]) << count;
      count += 8;
    }
    if (count < size) return check;  // the data ends without an end code
    const int code = static_cast<int>(bits & ((1u << size) - 1));
    bits >>= size;
    count -= size;
    if (code == clear) {
      next = end + 1;
      size = minimumSize + 1;
      previous = -1;
      continue;
    }
    if (code == end) return check;
    std::uint32_t pixels;
    if (previous < 0) {
      if (code >= clear) {
        check.badCode = true;
        check.badAt = dataAt + i;
        return check;
      }
      pixels = 1;
    } else if (code < next) {
      pixels = length[static_cast<std::size_t>(code)];
    } else if (code == next) {
      pixels = length[static_cast<std::size_t>(previous)] + 1;
    } else {
      check.badCode = true;
      check.badAt = dataAt + i;
      return check;
    }
    if (previous >= 0 && next < 4096) {
      length[static_cast<std::size_t>(next)] = length[static_cast<std::size_t>(previous)] + 1;
      ++next;
      if (next == (1 << size) && size < 12) ++size;
    }
    check.pixels += pixels;
    previous = code;
  }
}

struct GifWalk {
  std::vector<PictureDamage> damage;
  std::int64_t firstFramePixels = -1;  // pixels the first frame's codes give
  int frameLeft = 0, frameTop = 0, frameWidth = 0;
  bool interlaced = false;
};

GifWalk walkBlocks(const unsigned char* d, std::size_t n) {
  GifWalk walk;
  auto endsEarly = [&] { walk.damage.push_back({PictureDamage::Kind::dataEndsEarly, static_cast<std::int64_t>(n), 0, "GIF"}); };
  if (n < 13) {
    endsEarly();
    return walk;
  }
  std::size_t at = 13;
  if (d[10] & 0x80) at += 3u * (2u << (d[10] & 7));
  // Sub-blocks up to their terminator; false when the file ends first.
  auto subBlocks = [&](std::vector<unsigned char>* into) {
    while (at < n) {
      const std::size_t length = d[at++];
      if (length == 0) return true;
      if (length > n - at) {
        if (into) into->insert(into->end(), d + at, d + n);
        at = n;
        return false;
      }
      if (into) into->insert(into->end(), d + at, d + at + length);
      at += length;
    }
    return false;
  };
  bool first = true;
  while (at < n) {
    const unsigned char block = d[at++];
    if (block == 0x3B) return walk;  // the trailer
    if (block == 0x21) {  // an extension: its label, then sub-blocks
      if (at >= n) break;
      ++at;
      if (!subBlocks(nullptr)) break;
      continue;
    }
    if (block != 0x2C) {
      walk.damage.push_back({PictureDamage::Kind::corruptData, static_cast<std::int64_t>(at - 1), 0, "GIF"});
      return walk;
    }
    if (n - at < 10) break;
    const int left = static_cast<int>(Le16(d + at)), top = static_cast<int>(Le16(d + at + 2));
    const int width = static_cast<int>(Le16(d + at + 4)), height = static_cast<int>(Le16(d + at + 6));
    const unsigned char flags = d[at + 8];
    at += 9;
    if (flags & 0x80) at += 3u * (2u << (flags & 7));
    if (at >= n) break;
    const int minimumSize = d[at++];
    const std::size_t dataAt = at;
    std::vector<unsigned char> data;
    const bool whole = subBlocks(first ? &data : nullptr);
    if (first) {
      first = false;
      if (minimumSize < 2 || minimumSize > 11) {
        walk.damage.push_back({PictureDamage::Kind::corruptData, static_cast<std::int64_t>(dataAt - 1), 0, "GIF"});
        return walk;
      }
      const FrameCheck check = followCodes(data, minimumSize, dataAt);
      walk.firstFramePixels = check.pixels;
      walk.frameLeft = left;
      walk.frameTop = top;
      walk.frameWidth = width;
      walk.interlaced = (flags & 0x40) != 0;
      if (check.badCode) {
        walk.damage.push_back({PictureDamage::Kind::corruptData, static_cast<std::int64_t>(check.badAt), 0, "GIF"});
        return walk;
      }
      if (whole && check.pixels < static_cast<std::int64_t>(width) * height) {
        endsEarly();
        return walk;
      }
    }
    if (!whole) break;
  }
  endsEarly();
  return walk;
}

}  // namespace

DecodedPicture ReadGif(const unsigned char* data, std::size_t size, const PictureLimits& limits) {
  GifWalk walk = walkBlocks(data, size);
  QImage image = ReadThroughQt(data, size, PictureKind::gif, limits);
  // Rows of the first frame that its data never reached are left unburned
  // (white) rather than black, as far as a plain top-down frame tells them.
  if (!walk.damage.empty() && walk.firstFramePixels >= 0 && !walk.interlaced && walk.frameWidth > 0) {
    const std::int64_t fullRows = walk.firstFramePixels / walk.frameWidth;
    const std::int64_t firstRow = walk.frameTop + fullRows;
    if (firstRow < image.height()) {
      image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      const int partial = static_cast<int>(walk.firstFramePixels % walk.frameWidth);
      for (int y = static_cast<int>(std::max<std::int64_t>(firstRow, 0)); y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int from = y == firstRow ? std::clamp(walk.frameLeft + partial, 0, image.width()) : 0;
        std::fill(row + from, row + image.width(), qRgba(255, 255, 255, 255));
      }
    }
  }
  DecodedPicture decoded = DecodedFromImage(image);
  decoded.damage = std::move(walk.damage);
  return decoded;
}

}  // namespace velmar
