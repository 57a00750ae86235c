#include "imaging/Resample.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/HotLoops.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace velmar {

namespace {

// Fixed point of the coefficients: 8 bits of pixel, 22 of fraction and two
// to spare for the negative lobes and the rounding, in 32-bit sums.
constexpr int kPrecision = 22;
constexpr std::int32_t kHalf = 1 << (kPrecision - 1);

using Lanes32 = std::int32_t __attribute__((vector_size(32)));   // two pixels of four channels
using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Wide8 = std::int32_t __attribute__((vector_size(32)));

constexpr double kPi = 3.14159265358979323846;

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= kPi;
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

// Two rows at once, so that each coefficient pair is fetched once for both.
// pairs[i * n + j] holds the coefficients of taps 2j and 2j + 1 of output
// i, each repeated over the four lanes of its pixel. Every row must have
// 16 readable bytes from the pixel of its last pair on (the coefficients
// beyond an output's taps are zero, so what those bytes hold does not
// matter). The plain version and the AVX2 one compute the same sums.
void ResampleRowsPlain(const std::uint8_t* row0, const std::uint8_t* row1, const Lanes32* pairs, const int* first,
                       int n, int outWidth, std::uint8_t* out0, std::uint8_t* out1) {
  for (int i = 0; i < outWidth; ++i) {
    const std::uint8_t* p0 = row0 + 3 * static_cast<std::size_t>(first[i]);
    const std::uint8_t* p1 = row1 + 3 * static_cast<std::size_t>(first[i]);
    const Lanes32* c = pairs + static_cast<std::size_t>(i) * n;
    std::int32_t sum0[3] = {kHalf, kHalf, kHalf};
    std::int32_t sum1[3] = {kHalf, kHalf, kHalf};
    for (int j = 0; j < n; ++j) {
      const std::int32_t a = c[j][0];
      const std::int32_t b = c[j][4];
      for (int ch = 0; ch < 3; ++ch) {
        sum0[ch] += p0[6 * j + ch] * a + p0[6 * j + 3 + ch] * b;
        sum1[ch] += p1[6 * j + ch] * a + p1[6 * j + 3 + ch] * b;
      }
    }
    for (int ch = 0; ch < 3; ++ch) {
      out0[3 * i + ch] = Settle(sum0[ch]);
      out1[3 * i + ch] = Settle(sum1[ch]);
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with one byte shuffle per pixel pair: the sixteen bytes go to
// both halves of a vector, and the shuffle, which works on each half by
// itself, takes the first pixel into the low half and the second into the
// high one, each byte widened to 32 bits.
__attribute__((target("avx2"))) void ResampleRowsAvx2(const std::uint8_t* row0, const std::uint8_t* row1,
                                                      const Lanes32* pairs, const int* first, int n, int outWidth,
                                                      std::uint8_t* out0, std::uint8_t* out1) {
  const __m256i spread = _mm256_setr_epi8(0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, -1, -1, -1, -1,  //
                                          3, -1, -1, -1, 4, -1, -1, -1, 5, -1, -1, -1, -1, -1, -1, -1);
  for (int i = 0; i < outWidth; ++i) {
    const std::size_t at = 3 * static_cast<std::size_t>(first[i]);
    const __m256i* c = reinterpret_cast<const __m256i*>(pairs + static_cast<std::size_t>(i) * n);
    __m256i sum0 = _mm256_setr_epi32(kHalf, kHalf, kHalf, 0, 0, 0, 0, 0);
    __m256i sum1 = sum0;
    for (int j = 0; j < n; ++j) {
      const __m256i k = _mm256_load_si256(c + j);
      const __m256i b0 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + at + 6 * j)));
      const __m256i b1 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + at + 6 * j)));
      sum0 = _mm256_add_epi32(sum0, _mm256_mullo_epi32(_mm256_shuffle_epi8(b0, spread), k));
      sum1 = _mm256_add_epi32(sum1, _mm256_mullo_epi32(_mm256_shuffle_epi8(b1, spread), k));
    }
    const __m128i s0 = _mm_add_epi32(_mm256_castsi256_si128(sum0), _mm256_extracti128_si256(sum0, 1));
    const __m128i s1 = _mm_add_epi32(_mm256_castsi256_si128(sum1), _mm256_extracti128_si256(sum1, 1));
    out0[3 * i] = Settle(_mm_extract_epi32(s0, 0));
    out0[3 * i + 1] = Settle(_mm_extract_epi32(s0, 1));
    out0[3 * i + 2] = Settle(_mm_extract_epi32(s0, 2));
    out1[3 * i] = Settle(_mm_extract_epi32(s1, 0));
    out1[3 * i + 1] = Settle(_mm_extract_epi32(s1, 1));
    out1[3 * i + 2] = Settle(_mm_extract_epi32(s1, 2));
  }
}

bool plainLoops = false;

bool HaveAvx2() { return hot::HasAvx2() && !plainLoops; }
#endif

void ResampleRows(const std::uint8_t* row0, const std::uint8_t* row1, const Lanes32* pairs, const int* first, int n,
                  int outWidth, std::uint8_t* out0, std::uint8_t* out1) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (HaveAvx2()) {
    ResampleRowsAvx2(row0, row1, pairs, first, n, outWidth, out0, out1);
    return;
  }
#endif
  ResampleRowsPlain(row0, row1, pairs, first, n, outWidth, out0, out1);
}

// One output row from rows[0..taps) of the row-resampled picture, 32
// bytes at a time with the sums in registers; the tail one by one.
VELMAR_HOT_LOOP void ResampleColumnsPlain(const std::uint8_t* const* VELMAR_RESTRICT rows, const std::int32_t* coefficients,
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

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums from 16-bit multiplies: each coefficient is split into
// c = 2048 hi + lo with lo in 0..2047, both fitting 16 bits, so that one
// multiply-add takes two rows' bytes against two taps' halves; the halves'
// sums make the 32-bit sum again, exactly.
__attribute__((target("avx2"))) void ResampleColumnsAvx2(const std::uint8_t* const* rows,
                                                         const std::int32_t* coefficients, int taps, int n,
                                                         std::uint8_t* out) {
  __m256i high[32], low[32];  // taps two by two: up to 64 taps (shrinking up to tenfold)
  const int pairs = (taps + 1) / 2;
  for (int k = 0; k < pairs; ++k) {
    const std::int32_t c0 = coefficients[2 * k];
    const std::int32_t c1 = 2 * k + 1 < taps ? coefficients[2 * k + 1] : 0;
    const auto pack = [](std::int32_t a, std::int32_t b) {
      return static_cast<std::int32_t>((static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) & 0xFFFF));
    };
    high[k] = _mm256_set1_epi32(pack(c0 >> 11, c1 >> 11));
    low[k] = _mm256_set1_epi32(pack(c0 & 2047, c1 & 2047));
  }
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i hi0 = _mm256_setzero_si256(), hi1 = hi0;
    __m256i lo0 = _mm256_set1_epi32(kHalf), lo1 = lo0;
    for (int k = 0; k < pairs; ++k) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * k] + i));
      const __m128i b =
          2 * k + 1 < taps ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * k + 1] + i)) : zero;
      const __m256i w0 = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(a, b));
      const __m256i w1 = _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(a, b));
      hi0 = _mm256_add_epi32(hi0, _mm256_madd_epi16(w0, high[k]));
      lo0 = _mm256_add_epi32(lo0, _mm256_madd_epi16(w0, low[k]));
      hi1 = _mm256_add_epi32(hi1, _mm256_madd_epi16(w1, high[k]));
      lo1 = _mm256_add_epi32(lo1, _mm256_madd_epi16(w1, low[k]));
    }
    const __m256i v0 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(hi0, 11), lo0), kPrecision);
    const __m256i v1 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(hi1, 11), lo1), kPrecision);
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(v0, v1), 0xD8);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
  }
  for (; i < n; ++i) {
    std::int32_t sum = kHalf;
    for (int k = 0; k < taps; ++k) sum += rows[k][i] * coefficients[k];
    out[i] = Settle(sum);
  }
}
#endif

void ResampleColumns(const std::uint8_t* const* rows, const std::int32_t* coefficients, int taps, int n,
                     std::uint8_t* out) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (HaveAvx2() && taps <= 64) {
    ResampleColumnsAvx2(rows, coefficients, taps, n, out);
    return;
  }
#endif
  ResampleColumnsPlain(rows, coefficients, taps, n, out);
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
    // A pixel's taps may reach past the row's end with zero weights, and
    // the reads take 16 bytes for six: rows are read from a copy with room
    // after them where the picture's memory might end.
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(inW);
    const std::size_t room = rowBytes + 6 * static_cast<std::size_t>(n) + 16;
    std::vector<std::uint8_t> spare0(room, 0), spare1(room, 0);
    const std::size_t reach = 6 * static_cast<std::size_t>(n) + 16;
    const auto readable = [&](int y, std::vector<std::uint8_t>& spare) -> const std::uint8_t* {
      // The picture's own memory serves where enough of it follows the row.
      const std::size_t after = static_cast<std::size_t>(inH - 1 - y) * source.stride() + (source.stride() - rowBytes);
      if (after >= reach) return source.row(y);
      std::memcpy(spare.data(), source.row(y), rowBytes);
      return spare.data();
    };
    Picture& out = alongColumns ? rowPass : target;
    out.resize(width, endRow - firstRow);
    std::vector<std::uint8_t> unused(3 * static_cast<std::size_t>(width));
    for (int y = firstRow; y < endRow; y += 2) {
      const bool pair = y + 1 < endRow;
      ResampleRows(readable(y, spare0), readable(pair ? y + 1 : y, spare1), pairs.data(), rows.first.data(), n, width,
                   out.row(y - firstRow), pair ? out.row(y + 1 - firstRow) : unused.data());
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

namespace detail {
void UsePlainResampleLoops(bool plain) {
#if defined(__x86_64__) && defined(__GNUC__)
  plainLoops = plain;
#else
  (void)plain;
#endif
}
}  // namespace detail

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
