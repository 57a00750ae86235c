#include "imaging/Resample.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/HotLoops.h"

namespace velmar {

namespace {

// Fixed point of the coefficients: 8 bits of pixel, 22 of fraction and two
// to spare for the negative lobes and the rounding, in 32-bit sums.
constexpr int kPrecision = 22;
constexpr std::int32_t kHalf = 1 << (kPrecision - 1);

using Lanes32 = std::int32_t __attribute__((vector_size(32)));   // two pixels of four channels
using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
using Wide8 = std::int32_t __attribute__((vector_size(32)));

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= M_PI;
  return std::sin(x) / x;
}

double Lanczos3(double x) {
  if (-3.0 <= x && x < 3.0) return Sinc(x) * Sinc(x / 3.0);
  return 0.0;
}

// The taps of one direction: output i reads count[i] source pixels from
// first[i] on, weighted by coefficients[i * taps + k] (zero beyond count).
struct Taps {
  int taps = 0;
  std::vector<int> first;
  std::vector<int> count;
  std::vector<std::int32_t> coefficients;
};

// Output i is centred at (i + 0.5) * scale in the source. Shrinking widens
// the filter by the scale, so that every source pixel counts; the weights
// of one output are normalised to sum to 1 before they are rounded.
Taps MakeTaps(int inSize, int outSize) {
  const double scale = static_cast<double>(static_cast<float>(inSize)) / outSize;
  const double filterScale = scale < 1.0 ? 1.0 : scale;
  const double support = 3.0 * filterScale;
  Taps t;
  t.taps = static_cast<int>(std::ceil(support)) * 2 + 1;
  t.first.resize(outSize);
  t.count.resize(outSize);
  t.coefficients.assign(static_cast<std::size_t>(outSize) * t.taps, 0);
  std::vector<double> weights(t.taps);
  for (int i = 0; i < outSize; ++i) {
    const double center = (i + 0.5) * scale;
    int low = static_cast<int>(center - support + 0.5);
    if (low < 0) low = 0;
    int high = static_cast<int>(center + support + 0.5);
    if (high > inSize) high = inSize;
    const int n = high - low;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
      weights[k] = Lanczos3((k + low - center + 0.5) / filterScale);
      sum += weights[k];
    }
    for (int k = 0; k < n; ++k) {
      const double w = sum != 0.0 ? weights[k] / sum : weights[k];
      t.coefficients[static_cast<std::size_t>(i) * t.taps + k] =
          static_cast<std::int32_t>(w < 0 ? -0.5 + w * (1 << kPrecision) : 0.5 + w * (1 << kPrecision));
    }
    t.first[i] = low;
    t.count[i] = n;
  }
  return t;
}

inline std::uint8_t Settle(std::int32_t sum) {
  const std::int32_t v = sum >> kPrecision;
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One source row spread to four 32-bit channels per pixel (the fourth 0),
// so that two neighbouring pixels fill one vector.
VELMAR_HOT_LOOP void WidenRow(const std::uint8_t* VELMAR_RESTRICT p, int w, std::int32_t* VELMAR_RESTRICT wide) {
  for (int x = 0; x < w; ++x) {
    wide[4 * x] = p[3 * x];
    wide[4 * x + 1] = p[3 * x + 1];
    wide[4 * x + 2] = p[3 * x + 2];
    wide[4 * x + 3] = 0;
  }
}

// pairs[i * n + j] holds the coefficients of taps 2j and 2j + 1 of output i,
// each repeated over the four channels of its pixel.
VELMAR_HOT_LOOP void ResampleRow(const std::int32_t* VELMAR_RESTRICT wide, const Lanes32* VELMAR_RESTRICT pairs,
                                 const int* VELMAR_RESTRICT first, int n, int outWidth,
                                 std::uint8_t* VELMAR_RESTRICT out) {
  for (int i = 0; i < outWidth; ++i) {
    const std::int32_t* src = wide + 4 * first[i];
    const Lanes32* c = pairs + static_cast<std::size_t>(i) * n;
    Lanes32 sum = {kHalf, kHalf, kHalf, 0, 0, 0, 0, 0};
    for (int j = 0; j < n; ++j) {
      Lanes32 v;
      std::memcpy(&v, src + 8 * j, sizeof v);
      sum += v * c[j];
    }
    out[3 * i] = Settle(sum[0] + sum[4]);
    out[3 * i + 1] = Settle(sum[1] + sum[5]);
    out[3 * i + 2] = Settle(sum[2] + sum[6]);
  }
}

// One output row from rows[0..taps) of the row-resampled picture, 32
// bytes at a time with the sums in registers; the tail one by one.
VELMAR_HOT_LOOP void ResampleColumns(const std::uint8_t* const* VELMAR_RESTRICT rows, const std::int32_t* coefficients,
                                     int taps, int n, std::uint8_t* VELMAR_RESTRICT out) {
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    Wide8 sum[4];
    for (auto& s : sum) s = Wide8{} + kHalf;
    for (int k = 0; k < taps; ++k) {
      const Wide8 c = Wide8{} + coefficients[k];
      for (int q = 0; q < 4; ++q) {
        Bytes8 b;
        std::memcpy(&b, rows[k] + i + 8 * q, sizeof b);
        sum[q] += __builtin_convertvector(b, Wide8) * c;
      }
    }
    for (int q = 0; q < 4; ++q) {
      Wide8 v = sum[q] >> kPrecision;
      v = v < 0 ? Wide8{} : v;
      v = v > 255 ? Wide8{} + 255 : v;
      const Bytes8 b = __builtin_convertvector(v, Bytes8);
      std::memcpy(out + i + 8 * q, &b, sizeof b);
    }
  }
  for (; i < n; ++i) {
    std::int32_t sum = kHalf;
    for (int k = 0; k < taps; ++k) sum += rows[k][i] * coefficients[k];
    out[i] = Settle(sum);
  }
}

void ResampleLanczos(const Picture& source, Picture& target, int width, int height) {
  const int inW = source.width();
  const int inH = source.height();
  const bool alongRows = width != inW;
  const bool alongColumns = height != inH;
  const Taps columns = MakeTaps(inH, height);

  // Rows first, only those the columns pass reads.
  Picture rowPass;
  const Picture* rowsDone = &source;
  int rowOffset = 0;
  if (alongRows) {
    const Taps rows = MakeTaps(inW, width);
    const int firstRow = alongColumns ? columns.first[0] : 0;
    const int endRow = alongColumns ? columns.first[height - 1] + columns.count[height - 1] : inH;
    const int n = (rows.taps + 1) / 2;
    std::vector<Lanes32> pairs(static_cast<std::size_t>(width) * n);
    for (int i = 0; i < width; ++i) {
      for (int j = 0; j < n; ++j) {
        const std::size_t at = static_cast<std::size_t>(i) * rows.taps;
        const std::int32_t a = rows.coefficients[at + 2 * j];
        const std::int32_t b = 2 * j + 1 < rows.taps ? rows.coefficients[at + 2 * j + 1] : 0;
        pairs[static_cast<std::size_t>(i) * n + j] = Lanes32{a, a, a, a, b, b, b, b};
      }
    }
    // A pixel's taps may reach past the row's end with zero weights; the
    // widened row carries zero pixels there.
    std::vector<std::int32_t> wide(4 * (static_cast<std::size_t>(inW) + 2 * n + 2), 0);
    Picture& out = alongColumns ? rowPass : target;
    out.resize(width, endRow - firstRow);
    for (int y = firstRow; y < endRow; ++y) {
      WidenRow(source.row(y), inW, wide.data());
      ResampleRow(wide.data(), pairs.data(), rows.first.data(), n, width, out.row(y - firstRow));
    }
    if (!alongColumns) return;
    rowsDone = &rowPass;
    rowOffset = firstRow;
  }

  target.resize(width, height);
  std::vector<const std::uint8_t*> rows(columns.taps);
  for (int y = 0; y < height; ++y) {
    const int count = columns.count[y];
    for (int k = 0; k < count; ++k) rows[k] = rowsDone->row(columns.first[y] + k - rowOffset);
    ResampleColumns(rows.data(), columns.coefficients.data() + static_cast<std::size_t>(y) * columns.taps, count,
                    3 * width, target.row(y));
  }
}

// Source pixel of output i: the centre (i + 0.5) * scale rounded down, the
// centre stepped on from one output to the next as a double.
std::vector<int> NearestIndices(int inSize, int outSize) {
  const double scale = static_cast<double>(static_cast<float>(inSize)) / outSize;
  std::vector<int> index(outSize);
  double at = scale * 0.5;
  for (int i = 0; i < outSize; ++i) {
    int v = static_cast<int>(at);
    if (v >= inSize) v = inSize - 1;
    index[i] = v;
    at += scale;
  }
  return index;
}

void ResampleNearest(const Picture& source, Picture& target, int width, int height) {
  const std::vector<int> xs = NearestIndices(source.width(), width);
  const std::vector<int> ys = NearestIndices(source.height(), height);
  target.resize(width, height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = source.row(ys[y]);
    std::uint8_t* out = target.row(y);
    for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, in + 3 * xs[x], 3);
  }
}

}  // namespace

bool Resample(const Picture& source, Picture& target, int width, int height, ResampleFilter filter) {
  if (source.empty() || width < 1 || height < 1 || &source == &target) return false;
  if (width == source.width() && height == source.height()) {
    target.assign(source);
    return true;
  }
  if (filter == ResampleFilter::Nearest) {
    ResampleNearest(source, target, width, height);
  } else {
    ResampleLanczos(source, target, width, height);
  }
  return true;
}

bool Resample(Picture& picture, int width, int height, ResampleFilter filter) {
  Picture result;
  if (!Resample(static_cast<const Picture&>(picture), result, width, height, filter)) return false;
  picture = std::move(result);
  return true;
}

}  // namespace velmar
