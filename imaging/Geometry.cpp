#include "imaging/Geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/HotLoops.h"

namespace velmar {

namespace {

// The turns go through square tiles: a tile's source rows stay in the
// first-level cache while its target rows are written one after the other.
constexpr int kTile = 48;

// One target row piece: out[c] = pixel at in + step * c, for count pixels.
// Each pixel is moved as four bytes, the fourth landing on the next pixel,
// which is written right after; the last pixel of the piece moves as three
// so that nothing beyond it is touched. Reads take four bytes too, except
// where the pixel may be the picture's last (lastColumn).
inline void MovePixels(const std::uint8_t* in, std::ptrdiff_t step, int count, std::uint8_t* out, bool lastColumn) {
  int c = 0;
  if (!lastColumn) {
    for (; c + 1 < count; ++c) {
      std::uint32_t v;
      std::memcpy(&v, in + step * c, 4);
      std::memcpy(out + 3 * c, &v, 4);
    }
  }
  for (; c < count; ++c) std::memcpy(out + 3 * c, in + step * c, 3);
}

// Target row r, columns c0..c1, reads source column column(r) from source
// row rowOf(c0) on, stepping by rowStep rows.
template <bool Clockwise>
VELMAR_HOT_LOOP void Turn(const Picture& source, Picture& target) {
  const int w = source.width();
  const int h = source.height();
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(source.stride());
  // Clockwise: target (r, c) = source (x = r, y = h - 1 - c).
  // Counter-clockwise: target (r, c) = source (x = w - 1 - r, y = c).
  for (int r0 = 0; r0 < w; r0 += kTile) {
    const int r1 = std::min(r0 + kTile, w);
    for (int c0 = 0; c0 < h; c0 += kTile) {
      const int c1 = std::min(c0 + kTile, h);
      for (int r = r0; r < r1; ++r) {
        const int x = Clockwise ? r : w - 1 - r;
        const int y = Clockwise ? h - 1 - c0 : c0;
        const std::uint8_t* in = source.row(y) + 3 * x;
        MovePixels(in, Clockwise ? -stride : stride, c1 - c0, target.row(r) + 3 * c0, x == w - 1);
      }
    }
  }
}

VELMAR_HOT_LOOP void ReverseRow(std::uint8_t* VELMAR_RESTRICT out, const std::uint8_t* VELMAR_RESTRICT in, int w) {
  for (int x = 0; x < w; ++x) {
    out[3 * x] = in[3 * (w - 1 - x)];
    out[3 * x + 1] = in[3 * (w - 1 - x) + 1];
    out[3 * x + 2] = in[3 * (w - 1 - x) + 2];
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
  std::vector<std::uint8_t> a(3 * static_cast<std::size_t>(w)), b(a.size());
  for (int y = 0; y < h / 2; ++y) {
    ReverseRow(a.data(), picture.row(y), w);
    ReverseRow(b.data(), picture.row(h - 1 - y), w);
    std::memcpy(picture.row(y), b.data(), b.size());
    std::memcpy(picture.row(h - 1 - y), a.data(), a.size());
  }
  if (h % 2 == 1) {
    ReverseRow(a.data(), picture.row(h / 2), w);
    std::memcpy(picture.row(h / 2), a.data(), a.size());
  }
}

void MirrorLeftRight(Picture& picture) {
  const int w = picture.width();
  if (picture.empty()) return;
  std::vector<std::uint8_t> a(3 * static_cast<std::size_t>(w));
  for (int y = 0; y < picture.height(); ++y) {
    ReverseRow(a.data(), picture.row(y), w);
    std::memcpy(picture.row(y), a.data(), a.size());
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
