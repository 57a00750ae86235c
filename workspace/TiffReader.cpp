// TIFF: the plain kind (uncompressed, 8 bits a sample, grey or RGB with or
// without alpha, in strips or in tiles) is read here straight from its
// directory; every other kind goes through Qt's reader, which refuses
// uncompressed tiles. The orientation tag is taken from the directory for
// both.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "workspace/PictureReaders.h"
#include "workspace/TiffDirectory.h"

namespace velmar {

namespace {

enum Tag : std::uint16_t {
  kWidth = 256,
  kHeight = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kPlanarConfiguration = 284,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kExtraSamples = 338,
};

// How the plain kind lays out its pixels.
struct Layout {
  int width = 0, height = 0;
  int samples = 0;       // per pixel
  bool grey = false;
  bool minIsWhite = false;
  int alpha = 0;         // 0 none, 1 premultiplied, 2 straight: the sample after the colour
  bool tiled = false;
  int chunkWidth = 0, chunkHeight = 0;  // a tile, or a strip (the picture's width)
  std::vector<std::uint32_t> offsets, counts;
};

std::optional<Layout> plainLayout(const TiffDirectory& dir) {
  if (dir.value(kCompression, 1) != 1 || dir.value(kPlanarConfiguration, 1) != 1) return std::nullopt;
  Layout l;
  const std::uint32_t w = dir.value(kWidth, 0), h = dir.value(kHeight, 0);
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
  l.width = static_cast<int>(w);
  l.height = static_cast<int>(h);
  l.samples = static_cast<int>(dir.value(kSamplesPerPixel, 1));
  const std::vector<std::uint32_t>& bits = dir.values(kBitsPerSample);
  if (bits.empty() || l.samples < 1 || l.samples > 4) return std::nullopt;
  for (std::uint32_t b : bits) {
    if (b != 8) return std::nullopt;
  }
  const std::uint32_t photometric = dir.value(kPhotometric, 99);
  const int colour = photometric == 2 ? 3 : (photometric <= 1 ? 1 : 0);
  if (colour == 0 || l.samples < colour) return std::nullopt;
  l.grey = colour == 1;
  l.minIsWhite = photometric == 0;
  const std::vector<std::uint32_t>& extra = dir.values(kExtraSamples);
  if (l.samples > colour && !extra.empty() && (extra[0] == 1 || extra[0] == 2)) l.alpha = static_cast<int>(extra[0]);
  l.tiled = dir.has(kTileWidth) || dir.has(kTileOffsets);
  if (l.tiled) {
    l.chunkWidth = static_cast<int>(dir.value(kTileWidth, 0));
    l.chunkHeight = static_cast<int>(dir.value(kTileLength, 0));
    l.offsets = dir.values(kTileOffsets);
    l.counts = dir.values(kTileByteCounts);
    if (l.chunkWidth <= 0 || l.chunkHeight <= 0 || l.chunkWidth > 65536 || l.chunkHeight > 65536) return std::nullopt;
  } else {
    l.chunkWidth = l.width;
    l.chunkHeight = static_cast<int>(std::min<std::uint32_t>(dir.value(kRowsPerStrip, h), h));
    l.offsets = dir.values(kStripOffsets);
    l.counts = dir.values(kStripByteCounts);
    if (l.chunkHeight <= 0) return std::nullopt;
  }
  const std::int64_t across = (l.width + l.chunkWidth - 1) / l.chunkWidth;
  const std::int64_t down = (l.height + l.chunkHeight - 1) / l.chunkHeight;
  if (static_cast<std::int64_t>(l.offsets.size()) != across * down || l.counts.size() != l.offsets.size()) {
    return std::nullopt;
  }
  return l;
}

// Where each chunk of the plain kind lies in the picture.
struct Chunk {
  int x0 = 0, y0 = 0;  // its top left pixel
  int columns = 0;     // its pixels a row inside the picture
  int rows = 0;        // its rows inside the picture
  std::uint64_t has = 0;  // its bytes really in the file
};

Chunk chunkAt(std::size_t c, std::size_t n, const Layout& l) {
  const std::int64_t across = (l.width + l.chunkWidth - 1) / l.chunkWidth;
  Chunk k;
  k.x0 = static_cast<int>(static_cast<std::int64_t>(c) % across) * l.chunkWidth;
  k.y0 = static_cast<int>(static_cast<std::int64_t>(c) / across) * l.chunkHeight;
  k.columns = std::min(l.chunkWidth, l.width - k.x0);
  k.rows = std::min(l.chunkHeight, l.height - k.y0);
  const std::uint64_t offset = l.offsets[c];
  // What the chunk really has: its count, and no more than the file holds.
  k.has = offset >= n ? 0 : std::min<std::uint64_t>(l.counts[c], n - offset);
  return k;
}

// How many of the chunk's rows its bytes hold whole.
int wholeRows(const Chunk& k, const Layout& l) {
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(l.chunkWidth) * static_cast<std::uint64_t>(l.samples);
  const std::uint64_t needed = static_cast<std::uint64_t>(k.columns) * static_cast<std::uint64_t>(l.samples);
  if (k.has < needed) return 0;
  return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(k.rows), (k.has - needed) / rowBytes + 1));
}

// Without alpha the chunks go straight into the picture's rows (blue,
// green, red); rows a chunk's bytes do not reach are white.
bool copyPlain(const unsigned char* d, std::size_t n, const Layout& l, Picture* picture) {
  picture->resize(l.width, l.height);
  bool short_ = false;
  const std::size_t rowBytes = static_cast<std::size_t>(l.chunkWidth) * static_cast<std::size_t>(l.samples);
  for (std::size_t c = 0; c < l.offsets.size(); ++c) {
    const Chunk k = chunkAt(c, n, l);
    const int whole = wholeRows(k, l);
    if (whole < k.rows) short_ = true;
    for (int r = 0; r < whole; ++r) {
      const unsigned char* in = d + l.offsets[c] + static_cast<std::size_t>(r) * rowBytes;
      std::uint8_t* out = picture->row(k.y0 + r) + static_cast<std::size_t>(k.x0) * 3;
      for (int x = 0; x < k.columns; ++x, in += l.samples, out += 3) {
        if (l.grey) {
          out[0] = out[1] = out[2] = l.minIsWhite ? static_cast<std::uint8_t>(255 - in[0]) : in[0];
        } else {
          out[0] = in[2];
          out[1] = in[1];
          out[2] = in[0];
        }
      }
    }
    for (int r = whole; r < k.rows; ++r) {
      std::memset(picture->row(k.y0 + r) + static_cast<std::size_t>(k.x0) * 3, 0xFF,
                  static_cast<std::size_t>(k.columns) * 3);
    }
  }
  return short_;
}

// With alpha the chunks go into an image that keeps it, laid on white by
// the loader; rows a chunk's bytes do not reach are opaque white.
bool copyWithAlpha(const unsigned char* d, std::size_t n, const Layout& l, QImage* image) {
  *image = QImage(l.width, l.height, l.alpha == 1 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
  if (image->isNull()) throw std::bad_alloc();
  image->fill(qRgba(255, 255, 255, 255));
  bool short_ = false;
  const std::size_t rowBytes = static_cast<std::size_t>(l.chunkWidth) * static_cast<std::size_t>(l.samples);
  for (std::size_t c = 0; c < l.offsets.size(); ++c) {
    const Chunk k = chunkAt(c, n, l);
    const int whole = wholeRows(k, l);
    if (whole < k.rows) short_ = true;
    for (int r = 0; r < whole; ++r) {
      const unsigned char* in = d + l.offsets[c] + static_cast<std::size_t>(r) * rowBytes;
      auto* out = reinterpret_cast<QRgb*>(image->scanLine(k.y0 + r)) + k.x0;
      for (int x = 0; x < k.columns; ++x, in += l.samples) {
        int red, green, blue;
        if (l.grey) {
          red = green = blue = l.minIsWhite ? 255 - in[0] : in[0];
        } else {
          red = in[0];
          green = in[1];
          blue = in[2];
        }
        out[x] = qRgba(red, green, blue, in[l.grey ? 1 : 3]);
      }
    }
  }
  return short_;
}

// Copies the chunks into the picture; a chunk whose bytes end before its
// rows do counts as data that ends early.
DecodedPicture readPlain(const unsigned char* d, std::size_t n, const Layout& l, const PictureLimits& limits) {
  CheckPictureSize(l.width, l.height, limits);
  DecodedPicture decoded;
  bool short_;
  if (l.alpha == 0) {
    short_ = copyPlain(d, n, l, &decoded.picture);
  } else {
    QImage image;
    short_ = copyWithAlpha(d, n, l, &image);
    decoded = DecodedFromImage(image);
  }
  if (short_) decoded.damage.push_back({PictureDamage::Kind::dataEndsEarly, static_cast<std::int64_t>(n), 0, "TIFF"});
  return decoded;
}

// For the kinds Qt decodes: a strip or tile that lies past the file's end.
bool chunksPastTheEnd(const TiffDirectory& dir, std::size_t n) {
  const bool tiled = dir.has(kTileOffsets);
  const std::vector<std::uint32_t>& offsets = dir.values(tiled ? kTileOffsets : kStripOffsets);
  const std::vector<std::uint32_t>& counts = dir.values(tiled ? kTileByteCounts : kStripByteCounts);
  for (std::size_t i = 0; i < offsets.size() && i < counts.size(); ++i) {
    if (static_cast<std::uint64_t>(offsets[i]) + counts[i] > n) return true;
  }
  return false;
}

}  // namespace

DecodedPicture ReadTiff(const unsigned char* data, std::size_t size, const PictureLimits& limits) {
  TiffDirectory dir;
  if (!dir.read(data, size)) PictureNotValid(PictureKind::tiff);
  DecodedPicture decoded;
  if (const auto layout = plainLayout(dir)) {
    decoded = readPlain(data, size, *layout, limits);
  } else {
    decoded = DecodedFromImage(ReadThroughQt(data, size, PictureKind::tiff, limits));
  }
  if (decoded.damage.empty() && chunksPastTheEnd(dir, size)) {
    decoded.damage.push_back({PictureDamage::Kind::dataEndsEarly, static_cast<std::int64_t>(size), 0, "TIFF"});
  }
  decoded.orientation = TiffOrientation(dir);
  return decoded;
}

}  // namespace velmar
