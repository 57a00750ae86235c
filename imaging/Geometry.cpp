#include "imaging/Geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "imaging/HotLoops.h"

namespace velmar {

namespace {

// A turn writes each target row in bands of kBand pixels, taken from kBand
// source rows at one column. Going along the source rows keeps one line of
// each at hand, each read for the next 21 columns; a band of 192 bytes
// fills whole lines of the target row, so few lines are fetched only to be
// partly written. (With the AVX2 gathers, bands of 128 and 256 pixels took
// 1.2 to 1.4 times as long, bands of 32 about 1.1; without the lines asked
// for ahead, 1.4 times.)
constexpr int kBand = 64;

#if defined(__x86_64__) && defined(__GNUC__)
bool plainTurns = false;

bool TurnWithAvx2() { return hot::HasAvx2() && !plainTurns; }

// Eight pixels of a target row at once: one gather takes the column's four
// bytes from eight source rows `step` bytes apart, a shuffle drops every
// fourth byte and a permutation closes the gap between the halves. The 32
// bytes stored reach 8 bytes past the 24 of the eight pixels, onto pixels
// of the same row that are written later.
__attribute__((target("avx2"))) void TurnBandAvx2(const std::uint8_t* first, std::ptrdiff_t step,
                                                  std::uint8_t* out) {
  const __m256i index = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                           _mm256_set1_epi32(static_cast<int>(step)));
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i close = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  for (int k = 0; k < kBand; k += 8) {
    const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(first + step * k), index, 1);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), close);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * k), packed);
  }
}
#endif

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
#if defined(__x86_64__) && defined(__GNUC__)
  const bool avx2 = TurnWithAvx2();
#endif
  for (int c0 = 0; c0 < h; c0 += kBand) {
    const int n = std::min(kBand, h - c0);
    for (int k = 0; k < n; ++k) rows[k] = source.row(Clockwise ? h - 1 - (c0 + k) : c0 + k);
    // The last band, whole or not, has nothing after it in the target rows
    // for the four-byte moves to spill onto.
    const bool wholeBand = n == kBand && c0 + n < h;
    // The gathers' stores reach 8 bytes on: three pixels must follow.
    const bool gatherBand = wholeBand && h - (c0 + n) >= 3;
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
#if defined(__x86_64__) && defined(__GNUC__)
        if (avx2 && gatherBand) {
          TurnBandAvx2(rows[0] + at, rows[1] - rows[0], out);
          continue;
        }
#endif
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

namespace detail {
void UsePlainTurnLoops(bool plain) {
#if defined(__x86_64__) && defined(__GNUC__)
  plainTurns = plain;
#else
  (void)plain;
#endif
}
}  // namespace detail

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
