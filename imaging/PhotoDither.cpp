#include "imaging/PhotoDither.h"

#include <cstdint>
#include <vector>

#include "imaging/HotLoops.h"
#include "imaging/Lanes.h"

namespace velmar {

namespace {

constexpr std::uint8_t kWhite = 255;
constexpr int kThreshold = 128;

// A kernel: the weights to the next two pixels of the row, and to the five
// pixels centred under the current one in each of the two rows below.
struct Kernel {
  int divisor;
  int right1, right2;
  int below1[5];
  int below2[5];
};

constexpr Kernel kAtkinson{8, 1, 1, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}};
constexpr Kernel kJarvis{48, 7, 5, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}};
constexpr Kernel kStucki{42, 8, 4, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}};
constexpr Kernel kBurkes{32, 8, 4, {2, 4, 8, 4, 2}, {0, 0, 0, 0, 0}};
constexpr Kernel kSierra{32, 5, 3, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}};
constexpr Kernel kSierraTwoRow{16, 4, 3, {1, 2, 3, 2, 1}, {0, 0, 0, 0, 0}};
constexpr Kernel kSierraLite{4, 2, 0, {0, 1, 1, 0, 0}, {0, 0, 0, 0, 0}};

// A cell (gray plus collected error) stays within -255..510: while every
// error so far is within -255..255, the shares a cell collects add up to at
// most the weights' sum (never above the divisor) times 255, and a cell of
// -255..510 thresholded at 128 leaves an error within -255..255 again.
constexpr int kCellLow = -255;
constexpr int kCellHigh = 510;

inline int ErrorOf(int cell) { return cell - (cell >= kThreshold ? 255 : 0); }

template <int Weight, int Divisor>
inline std::int16_t Share(std::int16_t err) {
  if constexpr (Weight == 0) {
    return 0;
  } else {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(err * Weight) / Divisor);
  }
}

// start[x] = gray of the row + what the rows above sent it.
VELMAR_HOT_LOOP void StartRow(const std::uint8_t* VELMAR_RESTRICT p, int w, const std::int16_t* VELMAR_RESTRICT received,
                              std::int16_t* VELMAR_RESTRICT start) {
  // Products and sums in 16 bits (they fit: 256 * 255 at most), so that
  // the loop runs on 16-bit lanes.
  constexpr std::uint16_t r16 = 76, g16 = 151, b16 = 29;
  for (int x = 0; x < w; ++x) {
    const std::uint16_t sum = static_cast<std::uint16_t>(static_cast<std::uint16_t>(r16 * p[3 * x + 2]) +
                                                         static_cast<std::uint16_t>(g16 * p[3 * x + 1]) +
                                                         static_cast<std::uint16_t>(b16 * p[3 * x]));
    start[x] = static_cast<std::int16_t>(static_cast<std::int16_t>(sum >> 8) + received[x]);
  }
}

// The pass along the row in scanning order, the only part where one pixel
// waits for the one before: cells[i] becomes start[i] plus what the two
// pixels before it sent. near[v] and far[v] are the shares of a cell of
// value v to the next pixel and the one after it.
//
// The pass runs on sixteen pieces of the row at once, in the lanes of two
// vectors. A piece after the first starts as if nothing came in from the
// pixels before it; once the true cells before it are known it is run again
// from its first pixel until two cells in a row come out as they did (from
// there on what they send is the same, so is every cell after them). The
// pixels beyond sixteen pieces follow the last piece.
constexpr int kPieces = 16;
constexpr int kShortestPiece = 16;

template <Kernel K>
__attribute__((always_inline)) inline void LaneStep(lanes::Vec8& cell, lanes::Vec8& toNext, lanes::Vec8& toAfter) {
  const lanes::Vec8 value = cell + toNext;
  cell = value;
  const lanes::Vec8 err = value - ((value >= kThreshold) & 255);
  toNext = toAfter + (err * static_cast<std::int16_t>(K.right1)) / static_cast<std::int16_t>(K.divisor);
  if constexpr (K.right2 != 0) {
    toAfter = (err * static_cast<std::int16_t>(K.right2)) / static_cast<std::int16_t>(K.divisor);
  }
}

// The next row (3 w = 48 length bytes) is read right after this pass;
// fetching it meanwhile hides the memory behind the arithmetic.
template <Kernel K>
VELMAR_HOT_LOOP void ChainLanes(lanes::Vec8* VELMAR_RESTRICT a, lanes::Vec8* VELMAR_RESTRICT b, int length,
                                const std::uint8_t* nextRow) {
  lanes::Vec8 nextA = {}, afterA = {}, nextB = {}, afterB = {};
  for (int i = 0; i < length; ++i) {
    LaneStep<K>(a[i], nextA, afterA);
    LaneStep<K>(b[i], nextB, afterB);
    if (nextRow != nullptr) Prefetch(nextRow + 48 * i);
  }
}

VELMAR_HOT_LOOP void CellsToLanes(const std::int16_t* src, int length, lanes::Vec8* out) {
  lanes::ToLanes(src, length, length, out);
}

VELMAR_HOT_LOOP void CellsFromLanes(const lanes::Vec8* in, int length, std::int16_t* dst) {
  lanes::FromLanes(in, length, dst, length);
}

template <Kernel K>
void ChainRow(const std::int16_t* VELMAR_RESTRICT start, int w, const std::int16_t* near, const std::int16_t* far,
              std::int16_t* VELMAR_RESTRICT cells, lanes::Vec8* scratch, const std::uint8_t* nextRow) {
  const int length = w / kPieces >= kShortestPiece ? w / kPieces : 0;
  if (length > 0) {
    lanes::Vec8* a = scratch;
    lanes::Vec8* b = scratch + length;
    CellsToLanes(start, length, a);
    CellsToLanes(start + 8 * length, length, b);
    ChainLanes<K>(a, b, length, nextRow);
    CellsFromLanes(a, length, cells);
    CellsFromLanes(b, length, cells + 8 * length);
  }
  for (int j = length > 0 ? 1 : kPieces; j <= kPieces; ++j) {
    const int begin = j < kPieces ? j * length : kPieces * length;
    const int end = j < kPieces ? begin + length : w;
    int toNext = 0;
    int toAfter = 0;
    if (begin >= 2) {
      toNext = near[cells[begin - 1]] + far[cells[begin - 2]];
      toAfter = far[cells[begin - 1]];
    }
    bool sameBefore = false;
    for (int x = begin; x < end; ++x) {
      const int cell = start[x] + toNext;
      const bool same = j < kPieces && cell == cells[x];
      if (same && sameBefore) break;
      sameBefore = same;
      cells[x] = static_cast<std::int16_t>(cell);
      toNext = toAfter + near[cell];
      toAfter = far[cell];
    }
  }
}

VELMAR_HOT_LOOP void ReverseCells(const std::int16_t* VELMAR_RESTRICT in, int w, std::int16_t* VELMAR_RESTRICT out) {
  for (int i = 0; i < w; ++i) out[i] = in[w - 1 - i];
}

// Black or white from the cells, and their errors into errors[x + 2]
// (errors has two zero entries at either end).
VELMAR_HOT_LOOP void SettleRow(const std::int16_t* VELMAR_RESTRICT cells, int w, std::uint8_t* VELMAR_RESTRICT p,
                               std::int16_t* VELMAR_RESTRICT errors) {
  for (int x = 0; x < w; ++x) {
    const std::int16_t cell = cells[x];
    const bool white = cell >= kThreshold;
    const std::uint8_t v = white ? kWhite : 0;
    p[3 * x] = v;
    p[3 * x + 1] = v;
    p[3 * x + 2] = v;
    errors[x + 2] = static_cast<std::int16_t>(cell - (white ? 255 : 0));
  }
}

// Whether weight w (1..8) appears among a kernel's shares to the rows below.
constexpr bool UsesBelow(const Kernel& k, int w) {
  for (int i = 0; i < 5; ++i)
    if (k.below1[i] == w || k.below2[i] == w) return true;
  return false;
}

// shares[x + 2] = errors[x + 2] * Weight / divisor for the whole row (the
// margins stay 0). Most kernels repeat their weights, so each share is
// divided out once and then added wherever it goes.
template <int Weight, int Divisor>
VELMAR_HOT_LOOP void SharesOf(const std::int16_t* VELMAR_RESTRICT errors, int w, std::int16_t* VELMAR_RESTRICT shares) {
  for (int x = 2; x < w + 2; ++x) shares[x] = Share<Weight, Divisor>(errors[x]);
}

// The shares for the rows below: next[x] = after[x] + the shares the row's
// errors send to pixel x of the next row; after[x] = those they send to the
// row after it. A share at offset d from its pixel reaches pixel x from
// pixel x - d, or x + d when the row ran right to left (Mirror = -1).
// shares[w - 1] holds the row's shares of weight w (entry x + 2 for pixel x).
template <Kernel K, int Mirror>
VELMAR_HOT_LOOP void SpreadBelow(const std::int16_t* const* shares, int w, std::int16_t* VELMAR_RESTRICT next,
                                 std::int16_t* VELMAR_RESTRICT after) {
  const auto from = [&](int weight, int x, int d) -> std::int16_t {
    return weight == 0 ? 0 : shares[weight - 1][x + 2 - Mirror * d];
  };
  for (int x = 0; x < w; ++x) {
    const std::int16_t one = static_cast<std::int16_t>(from(K.below1[0], x, -2) + from(K.below1[1], x, -1) +
                                                       from(K.below1[2], x, 0) + from(K.below1[3], x, 1) +
                                                       from(K.below1[4], x, 2));
    const std::int16_t two = static_cast<std::int16_t>(from(K.below2[0], x, -2) + from(K.below2[1], x, -1) +
                                                       from(K.below2[2], x, 0) + from(K.below2[3], x, 1) +
                                                       from(K.below2[4], x, 2));
    next[x] = static_cast<std::int16_t>(after[x] + one);
    after[x] = two;
  }
}

template <Kernel K>
void AllShares(const std::int16_t* errors, int w, std::int16_t* const* shares) {
  constexpr int D = K.divisor;
  if constexpr (UsesBelow(K, 1)) SharesOf<1, D>(errors, w, shares[0]);
  if constexpr (UsesBelow(K, 2)) SharesOf<2, D>(errors, w, shares[1]);
  if constexpr (UsesBelow(K, 3)) SharesOf<3, D>(errors, w, shares[2]);
  if constexpr (UsesBelow(K, 4)) SharesOf<4, D>(errors, w, shares[3]);
  if constexpr (UsesBelow(K, 5)) SharesOf<5, D>(errors, w, shares[4]);
  if constexpr (UsesBelow(K, 6)) SharesOf<6, D>(errors, w, shares[5]);
  if constexpr (UsesBelow(K, 7)) SharesOf<7, D>(errors, w, shares[6]);
  if constexpr (UsesBelow(K, 8)) SharesOf<8, D>(errors, w, shares[7]);
}

template <Kernel K>
void Diffuse(Picture& picture, bool serpentine) {
  const int w = picture.width();
  const int h = picture.height();
  if (picture.empty()) return;

  constexpr int span = kCellHigh - kCellLow + 1;
  std::vector<std::int16_t> nearTable(span), farTable(span);
  for (int cell = kCellLow; cell <= kCellHigh; ++cell) {
    const int err = ErrorOf(cell);
    nearTable[cell - kCellLow] = static_cast<std::int16_t>(err * K.right1 / K.divisor);
    farTable[cell - kCellLow] = static_cast<std::int16_t>(err * K.right2 / K.divisor);
  }
  const std::int16_t* near = nearTable.data() - kCellLow;
  const std::int16_t* far = farTable.data() - kCellLow;

  const auto n = static_cast<std::size_t>(w);
  std::vector<std::int16_t> start(n), scan(n), cells(n), errors(n + 4, 0), next(n, 0), after(n, 0);
  std::vector<lanes::Vec8> scratch(2 * (n / kPieces) + 1);
  std::vector<std::int16_t> shareRows(8 * (n + 4), 0);
  std::int16_t* shares[8];
  for (int i = 0; i < 8; ++i) shares[i] = shareRows.data() + static_cast<std::size_t>(i) * (n + 4);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = picture.row(y);
    StartRow(row, w, next.data(), start.data());
    const bool backwards = serpentine && (y & 1) == 1;
    const std::uint8_t* ahead = y + 1 < h ? picture.row(y + 1) : nullptr;
    if (backwards) {
      ReverseCells(start.data(), w, scan.data());
      ChainRow<K>(scan.data(), w, near, far, start.data(), scratch.data(), ahead);
      ReverseCells(start.data(), w, cells.data());
    } else {
      ChainRow<K>(start.data(), w, near, far, cells.data(), scratch.data(), ahead);
    }
    SettleRow(cells.data(), w, row, errors.data());
    if (y + 1 == h) break;
    AllShares<K>(errors.data(), w, shares);
    if (backwards) {
      SpreadBelow<K, -1>(shares, w, next.data(), after.data());
    } else {
      SpreadBelow<K, 1>(shares, w, next.data(), after.data());
    }
  }
}

// One row of the ordered dither; limit[x] is 256 times the threshold, so
// the gray (a sum shifted right by 8) reaches it when the sum does.
VELMAR_HOT_LOOP void BayerRow(std::uint8_t* p, int w, const std::uint16_t* limit) {
  for (int x = 0; x < w; ++x) {
    const std::uint16_t sum = static_cast<std::uint16_t>(76 * p[3 * x + 2] + 151 * p[3 * x + 1] + 29 * p[3 * x]);
    const std::uint8_t v = sum >= limit[x] ? kWhite : 0;
    p[3 * x] = v;
    p[3 * x + 1] = v;
    p[3 * x + 2] = v;
  }
}

}  // namespace

void DitherDiffusion(Picture& picture, DiffusionKernel kernel, bool serpentine) {
  switch (kernel) {
    case DiffusionKernel::Atkinson: Diffuse<kAtkinson>(picture, serpentine); return;
    case DiffusionKernel::JarvisJudiceNinke: Diffuse<kJarvis>(picture, serpentine); return;
    case DiffusionKernel::Stucki: Diffuse<kStucki>(picture, serpentine); return;
    case DiffusionKernel::Burkes: Diffuse<kBurkes>(picture, serpentine); return;
    case DiffusionKernel::Sierra: Diffuse<kSierra>(picture, serpentine); return;
    case DiffusionKernel::SierraTwoRow: Diffuse<kSierraTwoRow>(picture, serpentine); return;
    case DiffusionKernel::SierraLite: Diffuse<kSierraLite>(picture, serpentine); return;
  }
}

void DitherBayer8x8(Picture& picture) {
  const int w = picture.width();
  if (picture.empty()) return;
  std::vector<std::uint16_t> limits(8 * static_cast<std::size_t>(w));
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < w; ++x)
      limits[static_cast<std::size_t>(r) * w + x] = static_cast<std::uint16_t>(256 * (4 * Bayer8x8[r][x % 8] + 3));
  for (int y = 0; y < picture.height(); ++y) BayerRow(picture.row(y), w, limits.data() + static_cast<std::size_t>(y % 8) * w);
}

}  // namespace velmar
