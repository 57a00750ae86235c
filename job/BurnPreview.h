#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "imaging/Picture.h"
#include "job/JobOrigin.h"
#include "job/JobText.h"

namespace velmar {

// The burn preview: what a DM/PL job burns, decoded from its text, as a
// picture of the compiled picture's size. Every run line is one pen-down
// segment; a pixel turns darker with every segment that covers it, up to
// the number of passes:
//   row     (Y - origin Y - O) div P, clamped to 0..H-1, O the compile's
//           pass offset;
//   columns (min(Xs, Xe) - origin X) div P up to, not including,
//           (max(Xs, Xe) - origin X) div P, clipped to 0..W;
//   grey    255 - (255 * burns) div N in all three channels, burns <= N.
// At one pass a two-level picture's preview is the picture itself; where the
// passes of neighbouring rows share a Y (P 3, N 4) a segment shows on the row
// where it physically burns.

// What the job was compiled from: pixel size P, passes N, picture W x H.
struct BurnGeometry {
  // Brace lists of the first four alone (the usual case) leave the origin 0,0.
  BurnGeometry() = default;
  BurnGeometry(int pixelSize_, int passes_, int width_, int height_, JobOrigin origin_ = {})
      : pixelSize(pixelSize_), passes(passes_), width(width_), height(height_), origin(origin_) {}

  int pixelSize = 1;
  int passes = 1;
  int width = 0;
  int height = 0;
  JobOrigin origin;  // the origin the job was compiled with, taken off every run
};

// The pixels one run line burns: row `row`, columns firstColumn up to, not
// including, endColumn (empty when the line lies beyond the picture).
struct BurnSegment {
  int row = 0;
  int firstColumn = 0;
  int endColumn = 0;
  bool operator==(const BurnSegment&) const = default;
};

// The segment of one job line; nothing for the header, the closing lines and
// anything else that is not a run line, and nothing on an empty picture.
// For marking the line selected in the job memo. Throws
// std::invalid_argument for P below 1, N outside 1..255 or a negative size.
std::optional<BurnSegment> SegmentOfLine(std::string_view line, const BurnGeometry& geometry);

// The preview of a whole job, linear in its text. The job must be a DM/PL
// job as the compiler writes it (header, run lines, the three closing
// lines); any other line throws JobLineError (job/RunLines.h) naming it.
// Throws std::invalid_argument for P below 1, N outside 1..255 or a
// negative size.
Picture BurnPreview(const JobText& job, const BurnGeometry& geometry);

// The same into `preview`, reusing its storage (the window redraws the
// preview after every compile).
void BurnPreview(const JobText& job, const BurnGeometry& geometry, Picture& preview);

namespace burnpreview_detail {
// The counts are collected as per-row differences in the preview's own three
// bytes per pixel (24 bits, modulo 2^24). Every `runsPerFold` segments they
// are folded: summed, capped at N and differenced again, which changes no
// result (later segments only add) and keeps every count far below 2^24.
// Exposed so that a test can fold often; the public functions fold every
// 2^23 segments.
void BurnPreviewFolding(const JobText& job, const BurnGeometry& geometry, Picture& preview,
                        std::size_t runsPerFold);
}  // namespace burnpreview_detail

}  // namespace velmar
