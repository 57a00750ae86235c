#include "imaging/Geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/HotLoops.h"

namespace velmar {

namespace {

// A turn writes each target row in bands of kBand pixels, taken from kBand
// source rows at one column. Going along the source rows keeps one line of
// each at hand, each read for the next 21 columns; a band of 768 bytes
// fills whole lines of the target row, so few lines are fetched only to be
// partly written. (Square tiles of 48 pixels took twice as long, bands of
// 16 to 128 pixels 1.2 to 1.6 times; asking for the lines ahead saved a
// fifth.)
constexpr int kBand = 256;

// Clockwise: target (r, c) = source (x = r, y = h - 1 - c).
// Counter-clockwise: target (r, c) = source (x = w - 1 - r, y = c).
// Pixels move as four bytes, the fourth landing on the next pixel of the
// target row, which is written later; three where that would reach past the
// row's end, or the read past the picture's last pixel.
template <bool Clockwise>
VELMAR_HOT_LOOP void Turn(const Picture& source, Picture& target) {
  const int w = source.width();
  const int h = source.height();
  const std::uint8_t* rows[kBand];
  for (int c0 = 0; c0 < h; c0 += kBand) {
    const int n = std::min(kBand, h - c0);
    for (int k = 0; k < n; ++k) rows[k] = source.row(Clockwise ? h - 1 - (c0 + k) : c0 + k);
    const bool wholeBand = n == kBand && c0 + n < h;
    for (int r = 0; r < w; ++r) {
      const int x = Clockwise ? r : w - 1 - r;
      std::uint8_t* out = target.row(r) + 3 * static_cast<std::size_t>(c0);
      const std::size_t at = 3 * static_cast<std::size_t>(x);
      // Too many rows are read side by side for the processor to see them
      // coming: every 16 columns, the line four ahead in each is asked for.
      if ((r & 15) == 0) {
        const std::ptrdiff_t ahead = Clockwise ? 256 : -256;
        const std::size_t end = 3 * static_cast<std::size_t>(w);
        const auto next = static_cast<std::ptrdiff_t>(at) + ahead;
        if (next >= 0 && static_cast<std::size_t>(next) < end) {
          for (int k = 0; k < n; ++k) Prefetch(rows[k] + next);
        }
      }
      if (wholeBand && x != w - 1) {
        for (int k = 0; k < kBand; ++k) {
          std::uint32_t v;
          std::memcpy(&v, rows[k] + at, 4);
          std::memcpy(out + 3 * k, &v, 4);
        }
      } else {
        for (int k = 0; k < n; ++k) std::memcpy(out + 3 * k, rows[k] + at, 3);
      }
    }
  }
}

// out (with one spare byte after its w pixels) = in reversed. Four-byte
// moves as in the turns; the first read takes three, since the row's last
// pixel may be the picture's.
VELMAR_HOT_LOOP void ReverseRow(std::uint8_t* VELMAR_RESTRICT out, const std::uint8_t* VELMAR_RESTRICT in, int w) {
  std::memcpy(out, in + 3 * static_cast<std::size_t>(w - 1), 3);
  for (int x = 1; x < w; ++x) {
    std::uint32_t v;
    std::memcpy(&v, in + 3 * static_cast<std::size_t>(w - 1 - x), 4);
    std::memcpy(out + 3 * static_cast<std::size_t>(x), &v, 4);
  }
}

VELMAR_HOT_LOOP void InvertBytes(std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(255 - p[i]);
}

}  // namespace

void RotateClockwise(const Picture& source, Picture& target) {
  target.resize(source.height(), source.width());
  if (source.empty()) return;
  Turn<true>(source, target);
}

void RotateCounterClockwise(const Picture& source, Picture& target) {
  target.resize(source.height(), source.width());
  if (source.empty()) return;
  Turn<false>(source, target);
}

void RotateClockwise(Picture& picture) {
  Picture turned;
  RotateClockwise(picture, turned);
  picture = std::move(turned);
}

void RotateCounterClockwise(Picture& picture) {
  Picture turned;
  RotateCounterClockwise(picture, turned);
  picture = std::move(turned);
}

// Row y and row h - 1 - y change places, each reversed; the middle row of
// an odd height is reversed by itself.
void Rotate180(Picture& picture) {
  const int w = picture.width();
  const int h = picture.height();
  if (picture.empty()) return;
  const std::size_t n = 3 * static_cast<std::size_t>(w);
  std::vector<std::uint8_t> a(n + 1), b(n + 1);
  for (int y = 0; y < h / 2; ++y) {
    ReverseRow(a.data(), picture.row(y), w);
    ReverseRow(b.data(), picture.row(h - 1 - y), w);
    std::memcpy(picture.row(y), b.data(), n);
    std::memcpy(picture.row(h - 1 - y), a.data(), n);
  }
  if (h % 2 == 1) {
    ReverseRow(a.data(), picture.row(h / 2), w);
    std::memcpy(picture.row(h / 2), a.data(), n);
  }
}

void MirrorLeftRight(Picture& picture) {
  const int w = picture.width();
  if (picture.empty()) return;
  const std::size_t n = 3 * static_cast<std::size_t>(w);
  std::vector<std::uint8_t> a(n + 1);
  for (int y = 0; y < picture.height(); ++y) {
    ReverseRow(a.data(), picture.row(y), w);
    std::memcpy(picture.row(y), a.data(), n);
  }
}

void MirrorTopBottom(Picture& picture) {
  const int h = picture.height();
  if (picture.empty()) return;
  const std::size_t n = 3 * static_cast<std::size_t>(picture.width());
  std::vector<std::uint8_t> a(n);
  for (int y = 0; y < h / 2; ++y) {
    std::memcpy(a.data(), picture.row(y), n);
    std::memcpy(picture.row(y), picture.row(h - 1 - y), n);
    std::memcpy(picture.row(h - 1 - y), a.data(), n);
  }
}

void MakeNegative(Picture& picture) {
  if (picture.empty()) return;
  for (int y = 0; y < picture.height(); ++y) InvertBytes(picture.row(y), 3 * static_cast<std::size_t>(picture.width()));
}

bool CropFits(const Picture& picture, int x, int y, int width, int height) {
  if (x < 0 || y < 0 || width < 1 || height < 1) return false;
  return static_cast<std::int64_t>(x) + width <= picture.width() &&
         static_cast<std::int64_t>(y) + height <= picture.height();
}

bool Crop(Picture& picture, int x, int y, int width, int height) {
  if (!CropFits(picture, x, y, width, height)) return false;
  if (width == picture.width() && height == picture.height()) return true;
  Picture part;
  part.resize(width, height);
  for (int r = 0; r < height; ++r) std::memcpy(part.row(r), picture.row(y + r) + 3 * x, 3 * static_cast<std::size_t>(width));
  picture = std::move(part);
  return true;
}

}  // namespace velmar
