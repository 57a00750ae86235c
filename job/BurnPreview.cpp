/*
 * Draws the burn preview by mapping each run line to one row segment with SegmentMapper and
 * recording it as a difference: +1 at its first column and minus one at its end column, stored in
 * the preview's own three bytes per pixel as 24-bit numbers modulo 2^24. A row's prefix sum at a
 * pixel is then the number of segments covering it. Fold periodically turns the sums into counts
 * capped at N and back into differences, and Paint finally turns the counts into grey.
 */
#include "job/BurnPreview.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "job/RasterWalk.h"
#include "job/RunLines.h"

namespace velmar {

namespace {

constexpr std::uint32_t kMask24 = 0xFFFFFF;
// After a fold every prefix sum is at most N (at most 255), and each segment adds at most one to
// any prefix sum, so 2^23 segments keep the sums below 255 + 2^23, well under 2^24.
constexpr std::size_t kRunsPerFold = std::size_t{1} << 23;

void CheckGeometry(const BurnGeometry& g) {
  if (g.pixelSize < 1) throw std::invalid_argument("the pixel size must be at least 1");
  if (g.passes < 1 || g.passes > 255) throw std::invalid_argument("the passes must be from 1 to 255");
  if (g.width < 0 || g.height < 0) throw std::invalid_argument("the picture size must not be negative");
}

// Where a run line lands on the preview.
class SegmentMapper {
 public:
  explicit SegmentMapper(const BurnGeometry& g)
      : P_(g.pixelSize),
        O_(PassOffset(g.pixelSize, g.passes)),
        W_(g.width),
        lastRow_(std::max(g.height - 1, 0)),
        origin_(g.origin) {}

  BurnSegment operator()(const RunMoves& m) const {
    BurnSegment s;
    // Y below the pass offset only comes from a hand-made file (or a job
    // given the wrong origin); it shows on the top row, as Y beyond the
    // picture shows on the bottom one.
    const std::int64_t above = m.y - origin_.y - O_;
    // Example with P 3, O 1 and origin Y 0: Y 10 gives above 9 and row 3, clamped to H-1; Y 1
    // gives above 0 and row 0.
    s.row = above <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(above / P_, lastRow_));
    const auto [low, high] = std::minmax(m.xs, m.xe);
    s.firstColumn = Column(low);
    s.endColumn = Column(high);
    return s;
  }

 private:
  int Column(std::int64_t x) const {
    const std::int64_t moved = x - origin_.x;
    // Example with P 3 and origin X 0: X 7 gives column 2, and X beyond 3W gives W, so a segment
    // clipped at the right edge ends exactly at W.
    return moved <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(moved / P_, W_));
  }

  std::int64_t P_;
  std::int64_t O_;
  std::int64_t W_;
  std::int64_t lastRow_;
  JobOrigin origin_;
};

inline std::uint32_t Load24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16;
}

inline void Store24(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
}

// Adding kMask24 is adding 2^24 - 1, which subtracts one modulo 2^24.
inline void Add24(std::uint8_t* p, std::uint32_t delta) { Store24(p, (Load24(p) + delta) & kMask24); }

// Differences to counts capped at N, and back to differences.
void Fold(Picture& preview, std::uint32_t passes) {
  for (int y = 0; y < preview.height(); ++y) {
    std::uint8_t* p = preview.row(y);
    std::uint32_t sum = 0, previous = 0;
    for (int x = 0; x < preview.width(); ++x, p += 3) {
      // Example with N 2 and differences 1, 1, 1, 0 along a row: the sums are 1, 2, 3, 3, the
      // capped counts are 1, 2, 2, 2, and the stored differences become 1, 1, 0, 0.
      sum = (sum + Load24(p)) & kMask24;
      const std::uint32_t count = std::min(sum, passes);
      Store24(p, (count - previous) & kMask24);
      previous = count;
    }
  }
}

// Differences to counts capped at N, and the counts to grey.
void Paint(Picture& preview, std::uint32_t passes) {
  std::array<std::uint8_t, 256> grey{};
  // Example with N 4: count 1 gives 255 - 63 = 192, and count 4 gives 0. Only entries 0 to N are
  // read, because the index is capped at passes.
  for (std::uint32_t c = 0; c <= passes; ++c) grey[c] = static_cast<std::uint8_t>(255 - (255 * c) / passes);
  for (int y = 0; y < preview.height(); ++y) {
    std::uint8_t* p = preview.row(y);
    std::uint32_t sum = 0;
    for (int x = 0; x < preview.width(); ++x, p += 3) {
      sum = (sum + Load24(p)) & kMask24;
      const std::uint8_t g = grey[std::min(sum, passes)];
      p[0] = g;
      p[1] = g;
      p[2] = g;
    }
  }
}

}  // namespace

std::optional<BurnSegment> SegmentOfLine(std::string_view line, const BurnGeometry& geometry) {
  CheckGeometry(geometry);
  // An empty picture returns before the line is parsed, so nothing is reported for it.
  if (geometry.width == 0 || geometry.height == 0) return std::nullopt;  // nothing to mark
  const std::optional<RunMoves> moves = ParseRunLine(line);
  if (!moves) return std::nullopt;
  return SegmentMapper(geometry)(*moves);
}

Picture BurnPreview(const JobText& job, const BurnGeometry& geometry) {
  Picture preview;
  BurnPreview(job, geometry, preview);
  return preview;
}

void BurnPreview(const JobText& job, const BurnGeometry& geometry, Picture& preview) {
  burnpreview_detail::BurnPreviewFolding(job, geometry, preview, kRunsPerFold);
}

namespace burnpreview_detail {

void BurnPreviewFolding(const JobText& job, const BurnGeometry& geometry, Picture& preview, std::size_t runsPerFold) {
  CheckGeometry(geometry);
  if (runsPerFold < 1 || runsPerFold > kRunsPerFold) throw std::invalid_argument("fold interval out of range");
  preview.resize(geometry.width, geometry.height);
  // The reused storage may hold an earlier preview, and the differences only add to whatever bytes
  // are there.
  if (!preview.empty()) std::memset(preview.data(), 0, preview.byteSize());
  const std::uint32_t passes = static_cast<std::uint32_t>(geometry.passes);
  const SegmentMapper map(geometry);
  const bool empty = preview.empty();
  const int W = geometry.width;
  std::size_t sinceFold = 0;
  ForEachRun(job, [&](const RunMoves& moves) {
    if (empty) return;  // still read through, so that a damaged line is reported
    const BurnSegment s = map(moves);
    // Both ends clipped to the same column, for example both beyond W, leave nothing to mark.
    if (s.firstColumn >= s.endColumn) return;
    std::uint8_t* row = preview.row(s.row);
    Add24(row + 3 * static_cast<std::size_t>(s.firstColumn), 1);
    // A segment ending at W needs no minus one, because the row's prefix sum stops at the last
    // pixel.
    if (s.endColumn < W) Add24(row + 3 * static_cast<std::size_t>(s.endColumn), kMask24);  // minus one
    if (++sinceFold == runsPerFold) {
      Fold(preview, passes);
      sinceFold = 0;
    }
  });
  // Paint runs once after the last run; a fold just before it changes no count.
  Paint(preview, passes);
}

}  // namespace burnpreview_detail

}  // namespace velmar
