#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/Picture.h"
#include "job/JobText.h"
#include "job/RasterWalk.h"

namespace velmar {

// Raster G-code for a GRBL 1.1 controller in laser mode ($32=1).
//
// The job, one G-code line per JobText line (the line end, "\n", is not part
// of the line: a sender adds it, and counts it in the controller's receive
// buffer):
//
//   (Velmar raster for GRBL 1.1 laser mode)
//   (gray 400x300 px, pixel 4 x 0.025 mm, passes 1, origin X0 Y0 mm)
//   (power S0-1000 of 1000, feed 1000 mm/min, overscan 0.3 mm)
//   G21 G90 G94                       millimetres, absolute, feed per minute
//   M4 S0                             dynamic laser power (S1000 for on/off)
//   G0X-0.3Y29.9                      to the first row's run-up, laser off
//   X0                                run-up to the first burned edge
//   G1X0.4S1000F1000                  a run of one power (S only when it changes)
//   X0.7S500
//   G0X1.2                            white inside a row: travel, laser off
//   G1X1.5S250
//   G0X1.8                            run-out past the last burned edge
//   X1.9Y29.8                         the next row, the other way
//   ...
//   M5                                laser off
//   G0 X0 Y0                          back to the work zero, laser off
//
// Geometry. A pixel is pixelSize machine units of stepMm wide, and rows
// follow each other at the same pitch (the size sheet's rule: pixel mm =
// pixel x step). X runs along a row, column c's left edge at
// originX + c x pixel mm. Y runs across the rows and points up, as G-code's Y
// does on the machine: the picture's top row is burned farthest from the
// origin, its bottom row on originY (with N passes its last pass may lie a
// little below). Rows are burned top to bottom. With N
// passes (on/off) the passes of a row lie where the DM/PL walk puts them,
// seen from the picture's bottom edge: pass p of row r at
// originY + (H x P - (r x P + (p + 1) x O)) x step, O the pass offset.
//
// Burning. On/off burns every run the DM/PL walk burns (the same burn step
// and passes) at the highest power; gray burns every row once, each pixel at
// the power of its darkness D = 255 - (R + G + B) / 3:
//   S = low + round((high - low) x D / 255), white (D 0) never burns,
// and a run of equal power is one move. A pixel whose power comes out 0 burns
// nothing either.
//
// Motion. Every burn is a G1 along X at the feed. Everything with the laser
// off is G0: in laser mode G0 never fires the laser whatever S holds, so no
// mistake in S can burn a travel move; in M4 mode a change between G1 and G0
// does not stop the head (the planner only holds the junction to the
// slower of the two), and on/off needs no S word per run. Each row's burns
// are framed by a run-up and a run-out of `overscan` mm with the laser off,
// before its first and after its last burned edge, so that the head is at the
// feed (as far as the controller's look-ahead allows) over every burned
// pixel; M4 scales the power with the actual speed besides. A row that burns
// nothing is not visited. Rows go both ways (each burning row the other way
// from the one before) unless one-way is asked for.
//
// Compactness. A word that does not change is not repeated (G0/G1, X, Y, S,
// F once), a row's white before its first and after its last burn is not
// travelled, and numbers carry only the decimals that the pitch, the pass
// offset and the origin need, trailing zeros dropped.

enum class GcodeBurnMode { OnOff, Gray };

struct GcodeSettings {
  double stepMm = 0;      // one machine unit in mm (the sheet's step)
  int pixelSize = 1;      // machine units per pixel: pixel width and row pitch
  int passes = 1;         // on/off: passes per row, as the DM/PL walk; gray: 1
  GcodeBurnMode mode = GcodeBurnMode::OnOff;
  int feed = 1000;        // mm/min, of every burn
  int fullPower = 1000;   // the controller's $30: the S of full power
  int lowPower = 0;       // gray: the S that the darkness 0 would have
  int highPower = 1000;   // the S of black; every on/off burn
  double overscanMm = -1; // run-up and run-out; below 0: DefaultOverscanMm
  double accelMmS2 = 500; // the controller's $120, for the default overscan
  bool oneWay = false;    // every row left to right
  double originXmm = 0;   // where the picture's lower left corner lands
  double originYmm = 0;

  bool operator==(const GcodeSettings&) const = default;
};

// The S of the "M4" that opens a job, in effect until a burn says another:
// 0 for gray, whose burns each carry their own S; the highest power for
// on/off, whose burns carry none.
inline int StartPower(const GcodeSettings& s) { return s.mode == GcodeBurnMode::Gray ? 0 : s.highPower; }

// The distance in which the head reaches the feed from rest: v^2 / 2a, v the
// feed in mm/s and a the acceleration in mm/s^2.
double DefaultOverscanMm(int feed, double accelMmS2);

// What is wrong with a set of settings, for the caller's own words.
enum class GcodeProblem {
  Step,          // step outside kMinGcodeStepMm..kMaxGcodeStepMm
  PixelSize,     // outside 1..100
  Passes,        // outside 1..255, or not 1 in gray
  Feed,          // outside 1..kMaxGcodeFeed
  FullPower,     // outside 1..kMaxGcodePower
  PowerRange,    // not 0 <= low <= high <= full, or high 0
  Overscan,      // above kMaxGcodeOverscanMm (or not a number)
  Acceleration,  // not above 0 (needed for the default overscan)
  Origin,        // beyond +-kMaxGcodeOriginMm
};
inline constexpr double kMinGcodeStepMm = 0.000001;
inline constexpr double kMaxGcodeStepMm = 10;
inline constexpr int kMaxGcodeFeed = 100000;
inline constexpr int kMaxGcodePower = 1000000;
inline constexpr double kMaxGcodeOverscanMm = 1000;
inline constexpr double kMaxGcodeOriginMm = 100000;

std::optional<GcodeProblem> CheckGcodeSettings(const GcodeSettings& settings);

// Thrown by CompileGcode for settings that CheckGcodeSettings refuses; what()
// names the setting in English (for the command line).
class GcodeSettingsError : public std::invalid_argument {
 public:
  explicit GcodeSettingsError(GcodeProblem problem);
  GcodeProblem problem() const { return problem_; }

 private:
  GcodeProblem problem_;
};

// The gray power table: S for darkness D (0..255); 0 for white.
int GrayPower(int darkness, int lowPower, int highPower);
// The darkness a burn at power S stands for (1..255): the inverse of the
// table, exact wherever the table gives every darkness a power of its own
// (high - low >= 255); elsewhere the darkness whose power it is.
int DarknessOfPower(int power, int lowPower, int highPower);

namespace gcode_detail {
// 10^k for k = 0..6: the ticks in a millimetre for every number of decimals
// a grid may have.
inline constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
}  // namespace gcode_detail

// The grid every coordinate of a job lies on: positions are whole "ticks" of
// 10^-decimals mm.
struct GcodeGrid {
  int decimals = 0;
  std::int64_t originX = 0;  // ticks
  std::int64_t originY = 0;
  std::int64_t overscan = 0;
  std::vector<std::int64_t> columns;  // X of column edges 0..W, ticks
  int width = 0, height = 0, pixelSize = 1, passes = 1, passOffset = 1;
  double stepMm = 0;

  // Y of pass p of row r, ticks.
  std::int64_t rowY(int row, int pass) const;
  // Y of a line at `walkY` machine units below the picture's top edge.
  std::int64_t yOfWalk(std::int64_t walkY) const;
  double tickMm() const;
};

// The grid of a picture's job. `width` and `height` in pixels. Throws
// GcodeSettingsError like CompileGcode.
GcodeGrid GridOf(const GcodeSettings& settings, int width, int height);

// Numbers as the job writes them: ticks at `decimals`, trailing zeros and a
// bare point dropped ("-2.5", "12", "0.05"). At most 22 characters.
char* WriteTicks(char* out, std::int64_t ticks, int decimals);
std::string TicksText(std::int64_t ticks, int decimals);

// The three comment lines that open every job and say how it was made; the
// reader takes the geometry and the power table from them.
std::vector<std::string> GcodeHeaderLines(const GcodeSettings& settings, int width, int height);
inline constexpr std::string_view kGcodeTitleLine = "(Velmar raster for GRBL 1.1 laser mode)";
inline constexpr std::string_view kGcodeUnitsLine = "G21 G90 G94";
inline constexpr std::string_view kGcodeLaserOffLine = "M5";
inline constexpr std::string_view kGcodeHomeLine = "G0 X0 Y0";

namespace gcode_detail {

// One G-code line at a time, each word written only when it changes.
class GcodeLineWriter {
 public:
  GcodeLineWriter(JobText& job, int decimals, int feed, int power) : job_(job), decimals_(decimals), feed_(feed), s_(power) {}
  // Laser off: G0 to (x, y); nothing when the head is there already.
  void travel(std::int64_t x, std::int64_t y);
  void travel(std::int64_t x) { travel(x, y_); }
  // Laser on at `power`: G1 along the row to x.
  void burn(std::int64_t x, int power);
  void resetPosition() { known_ = false; }

 private:
  JobText& job_;
  int decimals_;
  int feed_;
  int motion_ = -1;  // 0 G0, 1 G1, -1 not yet said
  bool known_ = false;
  bool feedSaid_ = false;
  std::int64_t x_ = 0, y_ = 0;
  int s_;
};

// The walk: the levels (S, 0 for white) of one pass of one row at a time,
// in column order, handed to sink(levels, row, pass). (Not "emit": Qt
// defines that word away.)
template <class Sink, class Progress>
void WalkLevels(const Picture& picture, const GcodeSettings& s, Sink& sink, Progress& progress) {
  const int W = picture.empty() ? 0 : picture.width();
  const int H = picture.empty() ? 0 : picture.height();
  std::vector<int> levels(static_cast<std::size_t>(W), 0);
  if (s.mode == GcodeBurnMode::Gray) {
    int table[256];
    for (int d = 0; d < 256; ++d) table[d] = GrayPower(d, s.lowPower, s.highPower);
    for (int y = 0; y < H; ++y) {
      const std::uint8_t* src = picture.row(y);
      for (int x = 0; x < W; ++x) {
        levels[static_cast<std::size_t>(x)] = table[Darkness(src + 3 * x)];
        progress.column();
      }
      sink(levels, y, 0);
      progress.pass(1);
      progress.row(y + 1);
    }
    return;
  }
  const std::int32_t T = BurnStep(s.passes);
  std::vector<std::int32_t> dark(static_cast<std::size_t>(W), 0);
  for (int y = 0; y < H; ++y) {
    const std::uint8_t* src = picture.row(y);
    for (int x = 0; x < W; ++x) dark[static_cast<std::size_t>(x)] = Darkness(src + 3 * x);
    for (int p = 0; p < s.passes; ++p) {
      for (int x = 0; x < W; ++x) {
        levels[static_cast<std::size_t>(x)] = BurnsInPass(dark[static_cast<std::size_t>(x)], T) ? s.highPower : 0;
        progress.column();
      }
      sink(levels, y, p);
      progress.pass(p + 1);
    }
    progress.row(y + 1);
  }
}

// Writes the moves of one pass: run-up, the runs in scan order, run-out.
class PassWriter {
 public:
  PassWriter(GcodeLineWriter& lines, const GcodeGrid& grid, bool oneWay) : lines_(lines), grid_(grid), oneWay_(oneWay) {}
  void operator()(const std::vector<int>& levels, int row, int pass);

 private:
  GcodeLineWriter& lines_;
  const GcodeGrid& grid_;
  bool oneWay_;
  std::uint64_t burningPasses_ = 0;
};

void WriteHeader(JobText& job, const GcodeSettings& settings, int width, int height);
void WriteClosing(JobText& job);

}  // namespace gcode_detail

// Compiles the picture into a G-code job. Progress as for CompileDmpl:
// column() for every pixel of every pass, pass(p + 1), row(y + 1). Throws
// GcodeSettingsError for settings that CheckGcodeSettings refuses.
template <class Progress>
JobText CompileGcode(const Picture& picture, const GcodeSettings& settings, Progress& progress) {
  const int W = picture.empty() ? 0 : picture.width();
  const int H = picture.empty() ? 0 : picture.height();
  const GcodeGrid grid = GridOf(settings, W, H);
  JobText job;
  gcode_detail::WriteHeader(job, settings, W, H);
  gcode_detail::GcodeLineWriter lines(job, grid.decimals, settings.feed, StartPower(settings));
  gcode_detail::PassWriter passes(lines, grid, settings.oneWay);
  gcode_detail::WalkLevels(picture, settings, passes, progress);
  gcode_detail::WriteClosing(job);
  job.finish();
  return job;
}

inline JobText CompileGcode(const Picture& picture, const GcodeSettings& settings) {
  NoProgress none;
  return CompileGcode(picture, settings, none);
}

// The size of a job against its plain form, for the benchmark and the tests.
// The plain form walks the same rows and passes the same ways but writes one
// complete "G1 X.. Y.. S.. F.." line for every change of power along the
// whole row (white as S0, the row's white margins included, no run-up): a
// line to the row's start edge and one per run of equal power.
struct GcodeSizeMeasure {
  std::uint64_t jobBytes = 0;      // the compiled job, a line end after every line
  std::uint64_t plainBytes = 0;    // the plain form's body, a line end after every line
  std::uint64_t burnedPixels = 0;  // pixels (on/off: pixel-passes) that burn
};
GcodeSizeMeasure MeasureGcodeSize(const Picture& picture, const GcodeSettings& settings);

// Whether every pixel is grey (R = G = B) and some are neither black nor
// white: the picture a gray burn is for.
bool IsGrayscalePicture(const Picture& picture);

}  // namespace velmar
