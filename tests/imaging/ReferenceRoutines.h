/*
 * Plain pixel-by-pixel versions of the library's tone, dither, effect, turn and crop routines,
 * which the tests use as expected results. Most of them copy the picture into a working Picture
 * with assign, change it through the B, G and R accessors, and assign it back. The error-diffusion
 * dithers share two cores, Diffuse and DiffusePhoto, and the turns, mirrors and crop all go
 * through Moved, which builds a new picture by looking up each target pixel in the source.
 * ClampByte, ClampRange and SwapPointers come from PixelOps.
 */
#pragma once

// The picture routines written the plain way, pixel by pixel on a working
// copy, as the routines are described. The library does the same work in
// fewer passes; the tests hold it to these results bit for bit.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "imaging/Picture.h"
#include "imaging/PixelOps.h"

namespace velmar::reference {

// Each pixel is three bytes at 3 * x in row y, in the order blue, green, red. The accessors return
// references, so they serve for both reading and writing.
inline std::uint8_t& B(Picture& p, int x, int y) { return p.row(y)[3 * x]; }
inline std::uint8_t& G(Picture& p, int x, int y) { return p.row(y)[3 * x + 1]; }
inline std::uint8_t& R(Picture& p, int x, int y) { return p.row(y)[3 * x + 2]; }

// static_cast truncates toward zero, so amount 1 gives 3.5 → 3, amount 40 gives 101, and amount -1
// gives -1.5 → -1 (not -2). Amount 0 gives 1.
inline int Offset(int amount) {
  const double k = amount >= 0 ? 1 + 2.5 * amount : 1 - 2.5 * -amount;
  return static_cast<int>(k);
}

inline void AdjustBrightness(Picture& picture, int amount) {
  // Without this return, Offset(0) = 1 would brighten every channel by one.
  if (amount == 0) return;
  Picture work;
  work.assign(picture);
  const int offset = Offset(amount);
  for (int y = 0; y < work.height(); ++y)
    for (int x = 0; x < work.width(); ++x) {
      R(work, x, y) = ClampByte(R(work, x, y) + offset);
      G(work, x, y) = ClampByte(G(work, x, y) + offset);
      B(work, x, y) = ClampByte(B(work, x, y) + offset);
    }
  picture.assign(work);
}

inline void AdjustContrast(Picture& picture, int amount) {
  if (amount == 0) return;
  // Examples of the factor: 33 gives 4.3, -25 gives 1 - 5/10 = 0.5, -100 gives 0, and -150 gives
  // about -0.22, which flips values around 128.
  const long double wide = amount > 0 ? 1.0L + static_cast<long double>(amount) / 10.0L
                                      : 1.0L - std::sqrt(static_cast<long double>(-amount)) / 10.0L;
  // The factor is narrowed to double here, so the product below uses the double-rounded factor,
  // even though that product is computed in long double.
  const double f = static_cast<double>(wide);
  for (int y = 0; y < picture.height(); ++y)
    for (int i = 0; i < 3 * picture.width(); ++i) {
      std::uint8_t& c = picture.row(y)[i];
      // The cast to int32 truncates toward zero. At factor 0.5: c = 200 gives 36 → 164, and c = 51
      // gives -38.5 → -38 → 90.
      const long double t = static_cast<long double>(c - 128) * static_cast<long double>(f);
      c = ClampByte(static_cast<std::int32_t>(t) + 128);
    }
}

inline void AdjustRGB(Picture& picture, int red, int green, int blue) {
  Picture work;
  work.assign(picture);
  // Unlike brightness, there is no early return: an amount of 0 still yields an offset of 1. Red 1
  // gives 2 + 1 = 3, and red -100 gives 1 - 250 = -249.
  const int ro = red > 0 ? static_cast<int>(2.5 * red) + 1 : 1 - static_cast<int>(2.5 * -red);
  const int go = green > 0 ? static_cast<int>(2.5 * green) + 1 : 1 - static_cast<int>(2.5 * -green);
  const int bo = blue > 0 ? static_cast<int>(2.5 * blue) + 1 : 1 - static_cast<int>(2.5 * -blue);
  for (int y = 0; y < work.height(); ++y)
    for (int x = 0; x < work.width(); ++x) {
      R(work, x, y) = ClampByte(R(work, x, y) + ro);
      G(work, x, y) = ClampByte(G(work, x, y) + go);
      B(work, x, y) = ClampByte(B(work, x, y) + bo);
    }
  picture.assign(work);
}

// The weights of GrayFS (76 + 151 + 29) and GrayM (76 + 150 + 30) both add up to 256, so >> 8 maps
// white 255 back to exactly 255. Average uses integer division, which truncates.
inline int Average(Picture& p, int x, int y) { return (R(p, x, y) + G(p, x, y) + B(p, x, y)) / 3; }
inline int GrayFS(Picture& p, int x, int y) { return (76 * R(p, x, y) + 151 * G(p, x, y) + 29 * B(p, x, y)) >> 8; }
inline int GrayM(Picture& p, int x, int y) { return (76 * R(p, x, y) + 150 * G(p, x, y) + 30 * B(p, x, y)) >> 8; }

// The uint8_t casts keep only the low eight bits, so callers pass values that are already 0..255.
inline void Set(Picture& p, int x, int y, int r, int g, int b) {
  R(p, x, y) = static_cast<std::uint8_t>(r);
  G(p, x, y) = static_cast<std::uint8_t>(g);
  B(p, x, y) = static_cast<std::uint8_t>(b);
}

inline void MakeGrayScale(Picture& picture) {
  Picture work;
  work.assign(picture);
  for (int y = 0; y < work.height(); ++y)
    for (int x = 0; x < work.width(); ++x) {
      const int g = Average(work, x, y);
      Set(work, x, y, g, g, g);
    }
  picture.assign(work);
}

inline void MakeBinary(Picture& picture, std::uint8_t level, std::uint8_t mode) {
  Picture work;
  work.assign(picture);
  for (int y = 0; y < work.height(); ++y)
    for (int x = 0; x < work.width(); ++x) {
      const int g = Average(work, x, y);
      // Below the level gives 0, above gives 255. At a tie, mode 0 gives 255 and mode 1 gives 0;
      // any other mode keeps the 255 of this line.
      int v = g < level ? 0 : 255;
      if (g == level) {
        if (mode == 0) v = 255;
        if (mode == 1) v = 0;
      }
      Set(work, x, y, v, v, v);
    }
  picture.assign(work);
}

template <int N>
inline void Ordered(Picture& picture, const int (&table)[N][N]) {
  Picture work;
  work.assign(picture);
  for (int y = 0; y < work.height(); ++y)
    for (int x = 0; x < work.width(); ++x) {
      // The N x N table is tiled over the picture by y % N and x % N, and a pixel turns white when
      // GrayM reaches the entry.
      const int v = GrayM(work, x, y) >= table[y % N][x % N] ? 255 : 0;
      Set(work, x, y, v, v, v);
    }
  picture.assign(work);
}

// The error grid of (W + 1) x (H + 1) cells with flat offsets.
template <class Gray, class Threshold>
inline void Diffuse(Picture& picture, Gray gray, Threshold threshold) {
  Picture work;
  work.assign(picture);
  const int w = work.width();
  const int h = work.height();
  // The row stride is w + 1, so i + w, i + w + 1 and i + w + 2 are below-left, below and
  // below-right. At x = 0 the below-left share lands in the spare cell that ends row y; the last
  // pixel's below-right share lands in index h(w + 1) + w, the grid's final cell. None of the
  // spare cells are written out.
  std::vector<std::int32_t> grid(static_cast<std::size_t>(w + 1) * (h + 1), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grid[y * (w + 1) + x] = gray(work, x, y);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = y * (w + 1) + x;
      const int old = grid[i];
      const int nw = old >= threshold(x, y) ? 255 : 0;
      const int err = old - nw;
      grid[i] = nw;
      // Each share is divided separately and truncated toward zero, so the shares can add up to
      // less than err. For err = 100 they are 43 + 18 + 31 + 6 = 98, and err = -100 gives -43, not
      // -44.
      grid[i + 1] += (err * 7) / 16;
      grid[i + w] += (err * 3) / 16;
      grid[i + w + 1] += (err * 5) / 16;
      grid[i + w + 2] += err / 16;
    }
  // Every cell read here was replaced by its own 0 or 255 during the scan, so only black and white
  // come out.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = grid[y * (w + 1) + x];
      Set(work, x, y, v, v, v);
    }
  picture.assign(work);
}

inline void DitherFloydSteinberg(Picture& picture) {
  // A fixed threshold of 128 with the GrayFS weights.
  Diffuse(picture, GrayFS, [](int, int) { return 128; });
}

template <class Table>
inline void DitherFSMatrix4x4(Picture& picture, const Table& matrix) {
  // The threshold comes from the 4 x 4 matrix tiled by position, and the grey uses the GrayM
  // weights.
  Diffuse(picture, GrayM, [&](int x, int y) { return matrix[y % 4][x % 4]; });
}

inline void DitherLevels(Picture& picture, int min, int max, int dither) {
  // The shift is done on the unsigned value. Dither 8 gives mask 0x80, so every output byte
  // becomes 0 or 128; dither 255 gives 0xFF0, which keeps bits 4 to 7 of the byte.
  const auto mask = static_cast<std::int32_t>(static_cast<std::uint32_t>(dither) << 4);  // shifted left by four bits
  Picture work;
  work.assign(picture);
  const int w = picture.width();
  // There is one current and one next error row per channel, each w + 2 long. Pixel x lives at
  // index x + 1, so the taps at x + 1 ± d for x = 0 or x = w - 1 land in the guard cells at either
  // end.
  std::vector<std::int32_t> store[6];
  for (auto& s : store) s.assign(w + 2, 0);
  std::int32_t* cur[3] = {store[0].data(), store[1].data(), store[2].data()};
  std::int32_t* next[3] = {store[3].data(), store[4].data(), store[5].data()};
  // The direction alternates by row: even rows run left to right, odd rows right to left.
  int d = 1;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = d > 0 ? 0 : w - 1; x >= 0 && x < w; x += d) {
      for (int c = 0; c < 3; ++c) {
        const int s = picture.row(y)[3 * x + c];
        // The errors are stored times 16 (the weights 7 + 5 + 1 + 3 add up to 16), so this step
        // adds the carried error over 16, truncated toward zero. For example, s = 100 with -35
        // carried gives 1565 / 16 = 97.
        std::int32_t v = (16 * s + cur[c][x + 1]) / 16;
        v = ClampRange(v, min, max);
        v = v & mask;
        work.row(y)[3 * x + c] = static_cast<std::uint8_t>(v & 0xFF);
        // The error is taken against the original byte s, not against s plus the carried error.
        const int e = s - v;
        // The 7/16 share goes to the next pixel in the scanning direction; the other shares go
        // into the next row.
        cur[c][x + 1 + d] += 7 * e;
        next[c][x + 1] += 5 * e;
        next[c][x + 1 + d] += e;
        next[c][x + 1 - d] += 3 * e;
      }
    }
    // After each row the direction flips, and cur and next swap, so the next row reads the errors
    // pushed down into it. The new next row is then zeroed.
    d = -d;
    for (int c = 0; c < 3; ++c) {
      SwapPointers(cur[c], next[c]);
      for (int i = 0; i < w + 2; ++i) next[c][i] = 0;
    }
  }
  picture.assign(work);
}

// 2 x 2 blocks averaged in place, every block row or only even ones; with
// a level, the colour-depth tint is applied.
inline void Blocks(Picture& picture, int rowStep, bool tint, int level) {
  Picture work;
  work.assign(picture);
  // Blocks start at every column (and at every row when rowStep is 1), so they overlap. Each block
  // writes pixels that the next block reads, which makes the averages cascade right and down
  // through the working copy.
  for (int y = 0; y + 1 < work.height(); y += rowStep)
    for (int x = 0; x + 1 < work.width(); ++x) {
      int r = (R(work, x, y) + R(work, x + 1, y) + R(work, x, y + 1) + R(work, x + 1, y + 1)) >> 2;
      int g = (G(work, x, y) + G(work, x + 1, y) + G(work, x, y + 1) + G(work, x + 1, y + 1)) >> 2;
      int b = (B(work, x, y) + B(work, x + 1, y) + B(work, x, y + 1) + B(work, x + 1, y + 1)) >> 2;
      if (tint) {
        // The three checks run in order on values already changed by the earlier ones. At level
        // 100, (150, 150, 50) becomes (160, 145, 45) after the red check and (155, 155, 40) after
        // the green check; blue fails its check, and the values are then clamped.
        if (r > level) { r += 10; g -= 5; b -= 5; }
        if (g > level) { g += 10; r -= 5; b -= 5; }
        if (b > level) { b += 10; r -= 5; g -= 5; }
        r = ClampByte(r);
        g = ClampByte(g);
        b = ClampByte(b);
      }
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) Set(work, x + dx, y + dy, r, g, b);
    }
  picture.assign(work);
}

inline void EffectBlur(Picture& picture) { Blocks(picture, 1, false, 0); }
inline void EffectNoiseBlur(Picture& picture) { Blocks(picture, 2, false, 0); }
inline void EffectColorDepth(Picture& picture, std::uint8_t level) { Blocks(picture, 2, true, level); }

inline void EffectGaussBlur(Picture& picture, int count) {
  // A count of zero or less leaves the picture unchanged.
  for (int i = 0; i < count; ++i) EffectBlur(picture);
}

// The 2-wide, 3-tall windows slide one column and one row at a time. Each window's six pixels all
// get the sum over 6 (truncated), so later windows read values that are already smoothed.
inline void EffectFog(Picture& picture) {
  if (picture.height() < 3 || picture.width() < 2) return;
  Picture work;
  work.assign(picture);
  for (int y = 1; y + 1 < work.height(); ++y)
    for (int x = 0; x + 1 < work.width(); ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          r += R(work, x + dx, y + dy);
          g += G(work, x + dx, y + dy);
          b += B(work, x + dx, y + dy);
        }
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = 0; dx < 2; ++dx) Set(work, x + dx, y + dy, r / 6, g / 6, b / 6);
    }
  picture.assign(work);
}

inline void EffectPixelize(Picture& picture) {
  Picture work;
  work.assign(picture);
  // The 2 x 2 blocks do not overlap, so an odd last row or column stays as it is. For example, at
  // width 5 the blocks start at x = 0 and 2, and column 4 is untouched.
  for (int y = 0; y + 1 < work.height(); y += 2)
    for (int x = 0; x + 1 < work.width(); x += 2) {
      const int r = (R(work, x, y) + R(work, x + 1, y) + R(work, x, y + 1) + R(work, x + 1, y + 1)) >> 2;
      const int g = (G(work, x, y) + G(work, x + 1, y) + G(work, x, y + 1) + G(work, x + 1, y + 1)) >> 2;
      const int b = (B(work, x, y) + B(work, x + 1, y) + B(work, x, y + 1) + B(work, x + 1, y + 1)) >> 2;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) Set(work, x + dx, y + dy, r, g, b);
    }
  picture.assign(work);
}

inline void EffectSepia(Picture& picture, int depth) {
  Picture work;
  work.assign(picture);
  for (int y = 0; y < work.height(); ++y)
    for (int x = 0; x < work.width(); ++x) {
      const int g = Average(work, x, y);
      // Grey g becomes red g + 2 * depth, green g + depth and blue g. For example, g = 100 with
      // depth 20 gives (140, 120, 100), and a negative depth lowers red and green.
      Set(work, x, y, ClampByte(g + 2 * depth), ClampByte(g + depth), g);
    }
  picture.assign(work);
}


// ---- Photo dithers, turns and crops -----------------------------------------

// One weight of an error-diffusion kernel: the share err * weight / divisor
// goes to the pixel dx along and dy below (dx mirrored on rows scanned right
// to left).
struct KernelTap {
  int dx, dy, weight;
};

inline void DiffusePhoto(Picture& picture, const std::vector<KernelTap>& kernel, int divisor, bool serpentine) {
  Picture work;
  work.assign(picture);
  const int w = work.width();
  const int h = work.height();
  // A plain h x w grid without spare cells: instead, the tap check below drops any share that
  // would land outside the picture.
  std::vector<std::vector<int>> grid(h, std::vector<int>(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grid[y][x] = GrayFS(work, x, y);
  for (int y = 0; y < h; ++y) {
    // On odd rows of a serpentine scan, x runs from w - 1 down to 0 and every tap's dx is
    // mirrored.
    const bool back = serpentine && y % 2 == 1;
    for (int i = 0; i < w; ++i) {
      const int x = back ? w - 1 - i : i;
      const int old = grid[y][x];
      const int nw = old >= 128 ? 255 : 0;
      const int err = old - nw;
      grid[y][x] = nw;
      for (const KernelTap& t : kernel) {
        const int tx = x + (back ? -t.dx : t.dx);
        const int ty = y + t.dy;
        // A share that falls outside is lost, not passed on elsewhere. The check has no ty < 0
        // case, because every listed tap has dy ≥ 0.
        if (tx < 0 || tx >= w || ty >= h) continue;
        // Each tap is divided on its own and truncated toward zero. For example, err = -100 with
        // weight 7 over 48 gives -14.
        grid[ty][tx] += err * t.weight / divisor;
      }
    }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(work, x, y, grid[y][x], grid[y][x], grid[y][x]);
  picture.assign(work);
}

inline void Bayer8(Picture& picture, const int (&index)[8][8]) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      // Each pixel reads only itself, so this works in place without a copy. The threshold is 4 *
      // index + 3: index 0 gives 3 and index 10 gives 43.
      const int v = GrayFS(picture, x, y) >= 4 * index[y % 8][x % 8] + 3 ? 255 : 0;
      Set(picture, x, y, v, v, v);
    }
}

// target(x', y') for every pixel, from where the pixel came in the source.
template <class From>
inline Picture Moved(const Picture& source, int width, int height, From from) {
  Picture out(width, height);
  // The accessors take a non-const Picture&, so the const is cast away; the source is only read.
  Picture& src = const_cast<Picture&>(source);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The mapping runs from each target pixel back to its source pixel, so every target pixel is
      // written exactly once.
      const auto [sx, sy] = from(x, y);
      Set(out, x, y, R(src, sx, sy), G(src, sx, sy), B(src, sx, sy));
    }
  return out;
}

inline Picture RotatedClockwise(const Picture& s) {
  // The width and height swap. Target (x, y) takes source (y, H - 1 - x); for a 50 x 7 source,
  // target (0, 0) comes from (0, 6), the bottom-left pixel.
  return Moved(s, s.height(), s.width(), [&](int x, int y) { return std::pair{y, s.height() - 1 - x}; });
}
inline Picture RotatedCounterClockwise(const Picture& s) {
  // Target (x, y) takes source (W - 1 - y, x); for a 50 x 7 source, target (0, 0) comes from (49,
  // 0), the top-right pixel.
  return Moved(s, s.height(), s.width(), [&](int x, int y) { return std::pair{s.width() - 1 - y, x}; });
}
inline Picture Rotated180(const Picture& s) {
  return Moved(s, s.width(), s.height(), [&](int x, int y) { return std::pair{s.width() - 1 - x, s.height() - 1 - y}; });
}
inline Picture MirroredLeftRight(const Picture& s) {
  return Moved(s, s.width(), s.height(), [&](int x, int y) { return std::pair{s.width() - 1 - x, y}; });
}
inline Picture MirroredTopBottom(const Picture& s) {
  return Moved(s, s.width(), s.height(), [&](int x, int y) { return std::pair{x, s.height() - 1 - y}; });
}
inline Picture Cropped(const Picture& s, int cx, int cy, int cw, int ch) {
  // There is no bounds check here, so callers pass only rectangles that fit.
  return Moved(s, cw, ch, [&](int x, int y) { return std::pair{cx + x, cy + y}; });
}

}  // namespace velmar::reference
