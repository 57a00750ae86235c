#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/GcodeJob.h"
#include "job/JobText.h"
#include "job/RunLines.h"

namespace velmar {

// Reading a G-code job back, line by line, before a byte of it goes to a
// controller and for its figures, burn preview and frame. Only a job as
// CompileGcode writes it passes: the header, then moves, then "M5" and
// "G0 X0 Y0". Every line is checked where it stands, and the first one that
// does not fit throws JobLineError (job/RunLines.h) naming it ("line K: ...",
// K counted from 0): a job cut off, or edited into something this program
// would never send: a burn off the row or outside the picture, a power
// outside the job's table, a diagonal burn, a feed other than the job's, a
// travel beyond the run-ups, a word or command of any other kind, anything
// after the end.

// How a burn or a travel ends up on the machine, positions in ticks of the
// job's grid (GcodeGrid).
enum class GcodeMoveKind {
  Travel,    // G0, laser off
  Burn,      // G1 along a row at `power`
  LaserOff,  // M5: the controller finishes every move before it
};

struct GcodeMove {
  GcodeMoveKind kind = GcodeMoveKind::Travel;
  std::size_t line = 0;
  std::int64_t x = 0, y = 0;  // where the move ends
  std::int64_t fromX = 0;     // Burn: where it starts
  int power = 0;              // Burn: the S it burns at
  // Burn: the pixels it burns, on the picture: row `row`, columns
  // firstColumn up to, not including, endColumn. A pass that lies between
  // two rows (passes of neighbouring rows sharing a Y) shows on the row
  // where it burns, as in the DM/PL burn preview.
  int row = 0;
  int firstColumn = 0, endColumn = 0;
};

class GcodeJobReader {
 public:
  // Reads and checks the header (the first five lines). Throws JobLineError.
  explicit GcodeJobReader(const JobText& job);

  const GcodeSettings& settings() const { return settings_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const GcodeGrid& grid() const { return grid_; }

  // The next move, in order; false once the closing lines have been read
  // and nothing follows them. Throws JobLineError at the first line that
  // does not fit (a job that stops before its closing lines included).
  bool next(GcodeMove& move);

 private:
  enum class Stage { Body, Home, End };
  [[noreturn]] void fail(std::size_t line, const std::string& why) const;
  bool isPassLine(std::int64_t y, int& row);
  int columnOf(std::int64_t x) const;  // -1 when not a column edge

  const JobText& job_;
  GcodeSettings settings_;
  int width_ = 0, height_ = 0;
  GcodeGrid grid_;
  std::size_t line_ = 0;
  Stage stage_ = Stage::Body;
  int motion_ = -1;
  bool known_ = false;
  bool feedSaid_ = false;
  std::int64_t x_ = 0, y_ = 0;
  int s_ = 0;
  int row_ = 0;
  std::int64_t checkedY_ = 0;
  bool yChecked_ = false;
};

// Calls onMove(const GcodeMove&) for every move of the job, in order;
// throws like GcodeJobReader.
template <class OnMove>
void ForEachGcodeMove(const JobText& job, OnMove&& onMove) {
  GcodeJobReader reader(job);
  GcodeMove move;
  while (reader.next(move)) onMove(static_cast<const GcodeMove&>(move));
}

// Checks a whole job (every line), as a sender does before the first byte.
void CheckGcodeJob(const JobText& job);

// Resuming a job at line `from`: what the controller is told first, so that
// line `from` and the lines after it burn exactly as they would have in the
// whole job: millimetres and absolute coordinates, M4 at the power in effect
// before that line, the head taken with the laser off (G0) to where that line
// starts, and the feed and the motion mode that the line relies on:
//   G21 G90 G94 / M4 Sp / G0 Xx Yy / G1 Ff (or Ff when the line goes on in G0)
// From the line after the closing "M5" on, the laser is off in the whole
// job, and the preamble says "M5" where it says "M4 Sp", so that a resumed
// run ends with the laser off as the whole job does.
// A `from` within the header resumes at the first move (the whole body); one
// past the end is a std::out_of_range. Throws JobLineError for a job that
// CheckGcodeJob refuses.
struct GcodeResume {
  std::vector<std::string> preamble;
  std::size_t from = 0;  // the first line of the job to send after the preamble
};
GcodeResume GcodeResumeAt(const JobText& job, std::size_t from);

// Whether the first bytes of a file look like G-code rather than a picture or
// a DM/PL job: a comment "(" or a word G, M or N with a digit (a GIF
// starts "GIF", a TIFF "MM").
bool LooksLikeGcode(std::string_view firstBytes);

}  // namespace velmar
