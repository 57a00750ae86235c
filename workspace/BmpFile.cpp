#include "workspace/BmpFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "fileio/AtomicFile.h"
#include "fileio/FileError.h"
#include "workspace/ByteOrder.h"
#include "workspace/PictureImage.h"

namespace velmar {

namespace detail {
bool gBmpThroughQt = false;
}

namespace {

void putLe(unsigned char* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The file header and the largest info header (BITMAPV5HEADER).
constexpr std::size_t kLongestHeader = 14 + 124;

// ---------------------------------------------------------------- direct path

// A file that the direct path reads: uncompressed 24 or 32 bits, with
// nothing that Qt would interpret differently (a real alpha mask, unusual
// masks, several planes, pixels that overlap the header). The pixels are
// taken from where the file header says they start.
struct PlainLayout {
  std::uint64_t dataOffset = 0;
  int width = 0;
  int rows = 0;
  bool topDown = false;
  int bits = 0;
};

std::optional<PlainLayout> plainLayout(const unsigned char* h, std::size_t n) {
  if (n < 54 || h[0] != 'B' || h[1] != 'M') return std::nullopt;
  const std::uint32_t headerSize = Le32(h + 14);
  if (headerSize != 40 && headerSize != 108 && headerSize != 124) return std::nullopt;
  if (n < 14 + headerSize) return std::nullopt;
  const auto width = static_cast<std::int32_t>(Le32(h + 18));
  const auto height = static_cast<std::int32_t>(Le32(h + 22));
  const std::uint32_t planes = Le16(h + 26), bits = Le16(h + 28), compression = Le32(h + 30);
  if (planes != 1 || width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) {
    return std::nullopt;
  }
  constexpr std::uint32_t kRgb = 0, kBitFields = 3;
  std::uint64_t pixelsFrom = 14 + headerSize;
  if (bits == 24 && compression == kRgb) {
    // the plain case
  } else if (bits == 32 && (compression == kRgb || compression == kBitFields)) {
    if (compression == kBitFields && headerSize == 40) {
      pixelsFrom += 12;  // the three masks follow the header
      if (n < pixelsFrom) return std::nullopt;
    }
    if (compression == kBitFields || headerSize >= 108) {
      const std::uint32_t red = Le32(h + 54), green = Le32(h + 58), blue = Le32(h + 62);
      const std::uint32_t alpha = headerSize >= 108 ? Le32(h + 66) : 0;
      const bool plain = red == 0xFF0000 && green == 0xFF00 && blue == 0xFF && alpha == 0;
      const bool unset = compression == kRgb && red == 0 && green == 0 && blue == 0 && alpha == 0;
      if (!plain && !unset) return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  PlainLayout layout;
  layout.dataOffset = Le32(h + 10);
  if (layout.dataOffset < pixelsFrom) return std::nullopt;
  layout.width = width;
  layout.rows = height < 0 ? -height : height;
  layout.topDown = height < 0;
  layout.bits = static_cast<int>(bits);
  return layout;
}

Picture readPlain(const ByteSource& source, const PlainLayout& l, const PictureLimits& limits) {
  CheckPictureSize(l.width, l.rows, limits);
  const std::size_t rowBytes = static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.bits / 8);
  const std::size_t stride = (rowBytes + 3) / 4 * 4;
  // The last row's padding is often left out by writers; do not insist on it.
  const std::uint64_t needed = l.dataOffset + stride * static_cast<std::uint64_t>(l.rows - 1) + rowBytes;
  if (needed > source.size()) PictureNotValid(PictureKind::bmp);

  Picture picture;
  picture.resize(l.width, l.rows);
  // File rows are taken in file order, so that reading runs forward.
  auto pictureRow = [&](int fileRow) { return l.topDown ? fileRow : l.rows - 1 - fileRow; };
  if (l.bits == 24) {
    if (l.topDown && stride == rowBytes && picture.stride() == rowBytes) {
      if (!source.readAt(l.dataOffset, picture.data(), rowBytes * static_cast<std::size_t>(l.rows))) {
        PictureNotValid(PictureKind::bmp);
      }
      return picture;
    }
    constexpr int kBatch = 512;
    std::uint8_t* rows[kBatch];
    for (int first = 0; first < l.rows; first += kBatch) {
      const int count = std::min(kBatch, l.rows - first);
      for (int i = 0; i < count; ++i) rows[i] = picture.row(pictureRow(first + i));
      if (!source.readRows(l.dataOffset + stride * static_cast<std::uint64_t>(first), stride, rowBytes, rows,
                           static_cast<std::size_t>(count))) {
        PictureNotValid(PictureKind::bmp);
      }
    }
    return picture;
  }
  // 32 bits: blue, green, red and a byte that is dropped; read in bands.
  const int bandRows = static_cast<int>(std::max<std::size_t>(1, (std::size_t{1} << 20) / stride));
  const auto band = std::make_unique_for_overwrite<unsigned char[]>(stride * static_cast<std::size_t>(bandRows));
  for (int first = 0; first < l.rows; first += bandRows) {
    const int count = std::min(bandRows, l.rows - first);
    const std::size_t bytes = stride * static_cast<std::size_t>(count - 1) + rowBytes;
    if (!source.readAt(l.dataOffset + stride * static_cast<std::uint64_t>(first), band.get(), bytes)) {
      PictureNotValid(PictureKind::bmp);
    }
    for (int i = 0; i < count; ++i) {
      const unsigned char* in = band.get() + stride * static_cast<std::size_t>(i);
      std::uint8_t* out = picture.row(pictureRow(first + i));
      for (int x = 0; x < l.width; ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    }
  }
  return picture;
}

// ---------------------------------------------------------------- Qt's reader

// Qt's BMP reader refuses pictures of more than 16384 x 16384 pixels.
constexpr std::int64_t kMaxQtBmpPixels = 16384LL * 16384LL;

// The few header fields the loader checks before Qt reads the file.
struct BmpHeader {
  std::int64_t dataOffset = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows stored top-down
  std::int64_t bits = 0;
  std::uint32_t compression = 0;
};

bool readBmpHeader(const unsigned char* d, std::size_t n, BmpHeader* header) {
  if (n < 26 || d[0] != 'B' || d[1] != 'M') return false;
  header->dataOffset = Le32(d + 10);
  const std::uint32_t headerSize = Le32(d + 14);
  if (headerSize == 12) {
    header->width = Le16(d + 18);
    header->height = Le16(d + 20);
    header->bits = Le16(d + 24);
    header->compression = 0;
    return true;
  }
  if (headerSize >= 40 && n >= 34) {
    header->width = static_cast<std::int32_t>(Le32(d + 18));
    header->height = static_cast<std::int32_t>(Le32(d + 22));
    header->bits = Le16(d + 28);
    header->compression = Le32(d + 30);
    return true;
  }
  return false;
}

// Qt's reader fills the rows that a short uncompressed file lacks with black
// and reports success. The header says how many bytes of pixels follow, so a
// truncated file is caught here.
bool uncompressedBmpIsShort(const BmpHeader& h, std::size_t n) {
  constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
  if (h.compression != kRgb && h.compression != kBitFields && h.compression != kAlphaBitFields) return false;
  if (h.width <= 0 || h.height == 0 || h.bits <= 0 || h.bits > 32) return false;
  const std::int64_t rows = h.height < 0 ? -h.height : h.height;
  const std::int64_t stride = (h.width * h.bits + 31) / 32 * 4;
  // The last row's padding is often left out by writers; do not insist on it.
  const std::int64_t needed = h.dataOffset + stride * (rows - 1) + (h.width * h.bits + 7) / 8;
  return needed > static_cast<std::int64_t>(n);
}

// The same for run-length files, where Qt stops at the end of the data and
// keeps what it has. The stream is walked code by code (no pixel is
// decoded): it must reach its end-of-picture code, or at least the end of
// its last row, before the file ends.
bool rleBmpIsShort(const BmpHeader& h, const unsigned char* d, std::size_t n) {
  constexpr std::uint32_t kRle8 = 1, kRle4 = 2;
  if (h.compression != kRle8 && h.compression != kRle4) return false;
  if (h.dataOffset < 0 || static_cast<std::size_t>(h.dataOffset) >= n) return true;
  const std::int64_t rows = h.height < 0 ? -h.height : h.height;
  std::int64_t rowsDone = 0;
  std::size_t i = static_cast<std::size_t>(h.dataOffset);
  while (i + 1 < n) {
    const unsigned count = d[i], code = d[i + 1];
    i += 2;
    if (count != 0) continue;  // a run: count pixels of one value
    if (code == 0) {           // end of row
      ++rowsDone;
    } else if (code == 1) {    // end of picture
      return false;
    } else if (code == 2) {    // move right and down
      if (i + 1 >= n) return true;
      rowsDone += d[i + 1];
      i += 2;
    } else {                   // literal pixels, padded to an even byte count
      const std::size_t bytes = h.compression == kRle8 ? code : (code + 1) / 2;
      i += bytes + (bytes & 1);
    }
  }
  return rowsDone < rows;
}

// What a header says that no writer would say: a size that no BMP version
// has, bits per pixel that the compression cannot hold, a palette larger
// than the bits can address. Qt's reader takes many of these and decodes
// whatever it makes of them; the picture then comes with a note.
void noteHeaderDamage(const unsigned char* d, std::size_t n, std::vector<PictureDamage>* damage) {
  if (damage == nullptr || n < 18 || d[0] != 'B' || d[1] != 'M') return;
  const std::uint32_t headerSize = Le32(d + 14);
  constexpr std::uint32_t kKnownSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
  if (std::find(std::begin(kKnownSizes), std::end(kKnownSizes), headerSize) == std::end(kKnownSizes)) {
    damage->push_back({PictureDamage::Kind::bmpHeaderSize, headerSize, 0, {}});
  }
  if (headerSize < 40 || n < 50) return;
  const std::uint32_t bits = Le16(d + 28), compression = Le32(d + 30), colours = Le32(d + 46);
  constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
  bool fits = true;
  switch (compression) {
    case kRgb: fits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; break;
    case kRle8: fits = bits == 8; break;
    case kRle4: fits = bits == 4; break;
    case kBitFields:
    case kAlphaBitFields: fits = bits == 16 || bits == 32; break;
    default: break;  // JPEG or PNG inside, or unknown: Qt refuses those
  }
  if (!fits) damage->push_back({PictureDamage::Kind::bmpBitsCompression, bits, compression, {}});
  if (bits >= 1 && bits <= 8 && colours > (1u << bits)) {
    damage->push_back({PictureDamage::Kind::bmpPaletteSize, colours, bits, {}});
  }
}

DecodedPicture readThroughQt(const unsigned char* data, std::size_t size, const PictureLimits& limits) {
  PictureLimits qtLimits = limits;
  qtLimits.maxPixels = std::min(limits.maxPixels, kMaxQtBmpPixels);
  BmpHeader header;
  const bool known = readBmpHeader(data, size, &header);
  // Qt takes an info header shorter than the oldest kind (12 bytes) and
  // gives a picture of whatever memory it had: refused here.
  if (size >= 18 && Le32(data + 14) < 12) PictureNotValid(PictureKind::bmp);
  if (known) {
    // Said before Qt looks, so that a huge picture gets this message rather
    // than Qt's plain refusal.
    CheckPictureSize(header.width, header.height < 0 ? -header.height : header.height, qtLimits);
  }
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) PictureNotValid(PictureKind::bmp);
  QImageReader reader(&buffer, "bmp");
  // Only the BMP reader: a PNG or GIF is not a bitmap, whatever Qt could
  // make of it.
  reader.setDecideFormatFromContent(false);
  reader.setAutoDetectImageFormat(false);
  // Qt gives a top-down file's height as negative.
  const QSize asRead = reader.size();
  const QSize declared(std::abs(asRead.width()), std::abs(asRead.height()));
  if (asRead.width() == -1 || declared.isEmpty()) PictureNotValid(PictureKind::bmp);
  CheckPictureSize(declared.width(), declared.height(), qtLimits);
  if (known && (uncompressedBmpIsShort(header, size) || rleBmpIsShort(header, data, size))) {
    PictureNotValid(PictureKind::bmp);
  }
  // Qt refuses images above 256 MB unless told otherwise; allow what the
  // size limit allows, at four bytes a pixel (the widest form Qt reads into).
  const std::int64_t imageMegabytes =
      static_cast<std::int64_t>(declared.width()) * declared.height() * 4 / (1024 * 1024) + 1;
  reader.setAllocationLimit(static_cast<int>(std::min<std::int64_t>(imageMegabytes, 1 << 30)));
  QImage image;
  if (!reader.read(&image) || image.isNull()) PictureNotValid(PictureKind::bmp);
  // Qt gives an alpha channel only when the header declares an alpha mask.
  // Many writers declare one and leave the byte at 0 (or 255) everywhere:
  // such a picture loads as its colours alone.
  DecodedPicture decoded;
  if (image.hasAlphaChannel() && !AlphaIsUniform(image)) {
    decoded.withAlpha = std::move(image);
  } else {
    decoded.picture = PictureFromImage(image);
  }
  return decoded;
}

}  // namespace

DecodedPicture ReadBmp(const ByteSource& source, const PictureLimits& limits) {
  unsigned char head[kLongestHeader];
  const std::size_t headBytes = static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), sizeof head));
  if (!source.readAt(0, head, headBytes)) PictureNotValid(PictureKind::bmp);
  std::vector<PictureDamage> damage;
  noteHeaderDamage(head, headBytes, &damage);
  DecodedPicture decoded;
  const std::optional<PlainLayout> layout = detail::gBmpThroughQt ? std::nullopt : plainLayout(head, headBytes);
  if (layout) {
    decoded.picture = readPlain(source, *layout, limits);
  } else {
    // Qt's reader needs the file in memory; a copy is released before the
    // picture is handed on.
    std::unique_ptr<unsigned char[]> copy;
    const unsigned char* all = ContentInMemory(source, copy);
    if (all == nullptr) PictureNotValid(PictureKind::bmp);
    decoded = readThroughQt(all, static_cast<std::size_t>(source.size()), limits);
  }
  decoded.damage = std::move(damage);
  return decoded;
}

void WriteBmp(const Picture& picture, FileSink& out) {
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * 3;
  const std::size_t stride = (rowBytes + 3) / 4 * 4;
  const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(picture.height());
  // Qt's writer puts the image's resolution in the header; a new image has
  // the toolkit's default one (which depends on whether there is a screen).
  const QImage probe(1, 1, kPictureFormat);
  unsigned char h[54] = {'B', 'M'};
  putLe(h + 2, static_cast<std::uint32_t>(54 + imageBytes), 4);
  putLe(h + 10, 54, 4);
  putLe(h + 14, 40, 4);
  putLe(h + 18, static_cast<std::uint32_t>(picture.width()), 4);
  putLe(h + 22, static_cast<std::uint32_t>(picture.height()), 4);
  putLe(h + 26, 1, 2);
  putLe(h + 28, 24, 2);
  putLe(h + 34, static_cast<std::uint32_t>(imageBytes), 4);
  putLe(h + 38, static_cast<std::uint32_t>(probe.dotsPerMeterX()), 4);
  putLe(h + 42, static_cast<std::uint32_t>(probe.dotsPerMeterY()), 4);
  out.write(h, sizeof h);
  // The rows go out bottom row first, straight from the picture.
  unsigned char padding[3] = {0, 0, 0};
  const std::size_t pad = stride - rowBytes;
  std::vector<IoPiece> pieces;
  pieces.reserve(1024);
  for (int y = picture.height() - 1; y >= 0; --y) {
    pieces.push_back({const_cast<std::uint8_t*>(picture.row(y)), rowBytes});
    if (pad != 0) pieces.push_back({padding, pad});
    if (pieces.size() >= 1022 || y == 0) {
      out.writeGather(pieces.data(), pieces.size());
      pieces.clear();
    }
  }
}

}  // namespace velmar
