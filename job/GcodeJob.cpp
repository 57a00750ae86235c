/*
 * Turns G-code settings into a grid of integer ticks and writes jobs and figures on it. GridOf
 * checks the settings, picks the fewest decimals that write every row, column and origin exactly,
 * and precomputes column edges. PassWriter walks one pass of power levels and emits travels and
 * burns through GcodeLineWriter, which drops repeated motion words, unchanged axes and power, and
 * the feed after its first use. PlainCounter repeats the walk only to count an unabridged form for
 * MeasureGcodeSize.
 */
#include "job/GcodeJob.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

namespace velmar {

namespace {

using gcode_detail::kPow10;
constexpr int kMostDecimals = 6;
// Origins are taken to the thousandth of a millimetre.
constexpr int kOriginDecimals = 3;

// The fewest decimals (up to `most`) that write v exactly, v being a sum or
// product of numbers that were decimal text.
int DecimalsOf(double v, int most) {
  // Tries 0 decimals upward: 0.075 scales to 0.075, 0.75, 7.5, 75 and stops at 3. The 1e-6 slack
  // absorbs binary error in products such as 3 x 0.025.
  for (int k = 0; k < most; ++k) {
    const double scaled = v * static_cast<double>(kPow10[k]);
    if (std::fabs(scaled - std::round(scaled)) <= 1e-6) return k;
  }
  return most;
}

double RoundedOrigin(double mm) {
  // 12.34567 mm becomes 12.346.
  return std::round(mm * static_cast<double>(kPow10[kOriginDecimals])) / static_cast<double>(kPow10[kOriginDecimals]);
}

std::int64_t ToTicks(double mm, int decimals) {
  // 1.25 mm at 2 decimals is 125 ticks; llround rounds halves away from zero.
  return static_cast<std::int64_t>(std::llround(mm * static_cast<double>(kPow10[decimals])));
}

const char* ProblemText(GcodeProblem p) {
  switch (p) {
    case GcodeProblem::Step: return "the step must be from 0.000001 to 10 mm";
    case GcodeProblem::PixelSize: return "the pixel size must be from 1 to 100 machine units";
    case GcodeProblem::Passes: return "the passes must be from 1 to 255 for on/off, and 1 for gray";
    case GcodeProblem::Feed: return "the feed must be from 1 to 100000 mm/min";
    case GcodeProblem::FullPower: return "the full power ($30) must be from 1 to 1000000";
    case GcodeProblem::PowerRange:
      return "the powers must keep 0 <= lowest <= highest <= full power ($30), the highest above 0";
    case GcodeProblem::Overscan: return "the overscan must be from 0 to 1000 mm";
    case GcodeProblem::Acceleration: return "the acceleration must be above 0 mm/s^2";
    case GcodeProblem::Origin: return "the origin must lie within 100000 mm of the work zero";
  }
  return "bad G-code settings";
}

}  // namespace

double DefaultOverscanMm(int feed, double accelMmS2) {
  // Feed is mm/min, so v is mm/s and v^2/2a is the distance to reach v from rest: 6000 mm/min at
  // 1000 mm/s^2 needs 5 mm.
  const double v = feed / 60.0;
  return v * v / (2 * accelMmS2);
}

std::optional<GcodeProblem> CheckGcodeSettings(const GcodeSettings& s) {
  // Written as negated comparisons so that NaN fails them.
  if (!(s.stepMm >= kMinGcodeStepMm) || !(s.stepMm <= kMaxGcodeStepMm)) return GcodeProblem::Step;
  if (s.pixelSize < 1 || s.pixelSize > 100) return GcodeProblem::PixelSize;
  if (s.passes < 1 || s.passes > 255 || (s.mode == GcodeBurnMode::Gray && s.passes != 1)) return GcodeProblem::Passes;
  if (s.feed < 1 || s.feed > kMaxGcodeFeed) return GcodeProblem::Feed;
  if (s.fullPower < 1 || s.fullPower > kMaxGcodePower) return GcodeProblem::FullPower;
  if (s.lowPower < 0 || s.highPower < 1 || s.lowPower > s.highPower || s.highPower > s.fullPower) {
    return GcodeProblem::PowerRange;
  }
  if (std::isnan(s.overscanMm)) return GcodeProblem::Overscan;
  // A negative overscan asks for the derived one, which needs a finite positive acceleration and
  // must itself stay within the limit.
  if (s.overscanMm < 0) {
    if (!(s.accelMmS2 > 0) || !std::isfinite(s.accelMmS2)) return GcodeProblem::Acceleration;
    if (!(DefaultOverscanMm(s.feed, s.accelMmS2) <= kMaxGcodeOverscanMm)) return GcodeProblem::Overscan;
  } else if (s.overscanMm > kMaxGcodeOverscanMm) {
    return GcodeProblem::Overscan;
  }
  for (double o : {s.originXmm, s.originYmm}) {
    if (!(std::fabs(o) <= kMaxGcodeOriginMm)) return GcodeProblem::Origin;
  }
  return std::nullopt;
}

GcodeSettingsError::GcodeSettingsError(GcodeProblem problem) : std::invalid_argument(ProblemText(problem)), problem_(problem) {}

int GrayPower(int darkness, int lowPower, int highPower) {
  // Darkness 0 turns the laser off rather than giving lowPower. Otherwise power is lowPower plus
  // span x d / 255, rounded half up: low 100, high 1000, d 128 gives 100 + 452 = 552.
  if (darkness <= 0) return 0;
  const std::int64_t span = static_cast<std::int64_t>(highPower) - lowPower;
  return lowPower + static_cast<int>((span * darkness * 2 + 255) / 510);
}

int DarknessOfPower(int power, int lowPower, int highPower) {
  const std::int64_t span = static_cast<std::int64_t>(highPower) - lowPower;
  // The inverse of GrayPower: 552 with low 100 and high 1000 gives (452 x 510 + 900) / 1800 = 128.
  // The clamp keeps any burn at darkness 1 or more; an empty span makes every burn full dark.
  if (span <= 0) return 255;
  const std::int64_t above = std::max<std::int64_t>(static_cast<std::int64_t>(power) - lowPower, 0);
  const std::int64_t d = (above * 510 + span) / (2 * span);
  return static_cast<int>(std::clamp<std::int64_t>(d, 1, 255));
}

std::int64_t GcodeGrid::rowY(int row, int pass) const {
  // Pass p of a row lies (p + 1) x passOffset walk units past the row's start.
  return yOfWalk(static_cast<std::int64_t>(row) * pixelSize + static_cast<std::int64_t>(pass + 1) * passOffset);
}

std::int64_t GcodeGrid::yOfWalk(std::int64_t walkY) const {
  // Walk Y grows down the picture and machine Y up from its bottom edge: with height 10 and pixel
  // size 2, walk 4 is 16 units up.
  const std::int64_t up = static_cast<std::int64_t>(height) * pixelSize - walkY;
  return originY + ToTicks(static_cast<double>(up) * stepMm, decimals);
}

double GcodeGrid::tickMm() const { return 1.0 / static_cast<double>(kPow10[decimals]); }

GcodeGrid GridOf(const GcodeSettings& s, int width, int height) {
  if (const std::optional<GcodeProblem> problem = CheckGcodeSettings(s)) throw GcodeSettingsError(*problem);
  GcodeGrid g;
  g.width = std::max(width, 0);
  g.height = std::max(height, 0);
  g.pixelSize = s.pixelSize;
  g.passes = s.passes;
  g.passOffset = PassOffset(s.pixelSize, s.passes);
  g.stepMm = s.stepMm;
  // Row Ys are multiples of gcd(pixelSize, passOffset) units and columns multiples of pixelSize,
  // so that unit's length sets the decimals: pixel 4, offset 2, step 0.025 gives 0.05 mm and 2
  // decimals.
  const int unitsOfGrid = g.passOffset > 0 ? std::gcd(g.pixelSize, g.passOffset) : g.pixelSize;
  const double ox = RoundedOrigin(s.originXmm), oy = RoundedOrigin(s.originYmm);
  g.decimals = std::max({DecimalsOf(unitsOfGrid * s.stepMm, kMostDecimals), DecimalsOf(ox, kOriginDecimals),
                         DecimalsOf(oy, kOriginDecimals)});
  g.originX = ToTicks(ox, g.decimals);
  g.originY = ToTicks(oy, g.decimals);
  const double overscan = s.overscanMm >= 0 ? s.overscanMm : DefaultOverscanMm(s.feed, s.accelMmS2);
  // Up to the grid, never shorter than asked.
  g.overscan = static_cast<std::int64_t>(std::ceil(overscan * static_cast<double>(kPow10[g.decimals]) - 1e-6));
  // width + 1 edges: edge c is the left of column c and edge width the right of the last.
  g.columns.resize(static_cast<std::size_t>(g.width) + 1);
  for (int c = 0; c <= g.width; ++c) {
    g.columns[static_cast<std::size_t>(c)] =
        g.originX + ToTicks(static_cast<double>(c) * s.pixelSize * s.stepMm, g.decimals);
  }
  return g;
}

char* WriteTicks(char* out, std::int64_t ticks, int decimals) {
  // The magnitude is taken in unsigned arithmetic so the most negative value still negates.
  std::uint64_t magnitude = ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
  if (ticks < 0) *out++ = '-';
  const std::uint64_t scale = static_cast<std::uint64_t>(kPow10[decimals]);
  out = std::to_chars(out, out + 20, magnitude / scale).ptr;
  std::uint64_t fraction = magnitude % scale;
  if (fraction == 0) return out;
  int digits = decimals;
  // Trailing zeros are dropped: 1250 ticks at 3 decimals write 1.25.
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  *out++ = '.';
  // Digits are placed right to left so leading zeros stay: 5 ticks at 3 decimals write 0.005.
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return out + digits;
}

std::string TicksText(std::int64_t ticks, int decimals) {
  char text[24];
  return std::string(text, static_cast<std::size_t>(WriteTicks(text, ticks, decimals) - text));
}

std::vector<std::string> GcodeHeaderLines(const GcodeSettings& s, int width, int height) {
  const GcodeGrid g = GridOf(s, width, height);
  char step[32];
  char* const stepEnd = std::to_chars(step, step + sizeof step, s.stepMm, std::chars_format::fixed).ptr;
  std::vector<std::string> lines;
  lines.emplace_back(kGcodeTitleLine);
  lines.push_back(std::string("(") + (s.mode == GcodeBurnMode::Gray ? "gray " : "on-off ") + std::to_string(g.width) +
                  "x" + std::to_string(g.height) + " px, pixel " + std::to_string(s.pixelSize) + " x " +
                  std::string(step, static_cast<std::size_t>(stepEnd - step)) + " mm, passes " + std::to_string(s.passes) + ", origin X" +
                  TicksText(g.originX, g.decimals) + " Y" + TicksText(g.originY, g.decimals) + " mm)");
  lines.push_back("(power S" + std::to_string(s.lowPower) + "-" + std::to_string(s.highPower) + " of " +
                  std::to_string(s.fullPower) + ", feed " + std::to_string(s.feed) + " mm/min, overscan " +
                  TicksText(g.overscan, g.decimals) + " mm)");
  return lines;
}

namespace gcode_detail {

void GcodeLineWriter::travel(std::int64_t x, std::int64_t y) {
  // A travel to where the head already is writes no line; before the first travel both axes are
  // written.
  if (known_ && x == x_ && y == y_) return;
  char* const begin = job_.beginLine(64);
  char* p = begin;
  // G0 and G1 are modal, so the motion word appears only when it changes.
  if (motion_ != 0) {
    *p++ = 'G';
    *p++ = '0';
    motion_ = 0;
  }
  if (!known_ || x != x_) {
    *p++ = 'X';
    p = WriteTicks(p, x, decimals_);
  }
  if (!known_ || y != y_) {
    *p++ = 'Y';
    p = WriteTicks(p, y, decimals_);
  }
  x_ = x;
  y_ = y;
  known_ = true;
  job_.commitLine(p);
}

void GcodeLineWriter::burn(std::int64_t x, int power) {
  char* const begin = job_.beginLine(64);
  char* p = begin;
  if (motion_ != 1) {
    *p++ = 'G';
    *p++ = '1';
    motion_ = 1;
  }
  *p++ = 'X';
  p = WriteTicks(p, x, decimals_);
  // Power is written only when it changes, the feed only on the first burn.
  if (power != s_) {
    *p++ = 'S';
    p = std::to_chars(p, p + 12, power).ptr;
    s_ = power;
  }
  if (!feedSaid_) {
    *p++ = 'F';
    p = std::to_chars(p, p + 12, feed_).ptr;
    feedSaid_ = true;
  }
  // A burn keeps its row, so only X is updated.
  x_ = x;
  job_.commitLine(p);
}

void PassWriter::operator()(const std::vector<int>& levels, int row, int pass) {
  const int W = static_cast<int>(levels.size());
  int a = 0;
  while (a < W && levels[static_cast<std::size_t>(a)] == 0) ++a;
  if (a == W) return;
  int b = W;
  while (levels[static_cast<std::size_t>(b - 1)] == 0) --b;
  // Direction alternates over burning passes only, so blank passes do not break the back and
  // forth; oneWay keeps every pass forward.
  const bool forward = oneWay_ || burningPasses_ % 2 == 0;
  ++burningPasses_;
  const std::int64_t y = grid_.rowY(row, pass);
  const std::int64_t os = grid_.overscan;
  const std::vector<std::int64_t>& col = grid_.columns;
  auto level = [&levels](int x) { return levels[static_cast<std::size_t>(x)]; };
  auto edge = [&col](int c) { return col[static_cast<std::size_t>(c)]; };
  if (forward) {
    // The head starts overscan ticks before the first edge and ends overscan ticks past the last,
    // so speed is gained and lost outside the burn.
    lines_.travel(edge(a) - os, y);
    lines_.travel(edge(a));
    // Equal levels merge into stretches: zero is crossed at travel, others burn at their level.
    // Levels 0 3 3 0 5 0 give a = 1, b = 5: burn to edge 3 at 3, travel to edge 4, burn to edge 5
    // at 5.
    for (int x = a; x < b;) {
      const int l = level(x);
      int e = x + 1;
      while (e < b && level(e) == l) ++e;
      if (l == 0) {
        lines_.travel(edge(e));
      } else {
        lines_.burn(edge(e), l);
      }
      x = e;
    }
    lines_.travel(edge(b) + os);
  } else {
    lines_.travel(edge(b) + os, y);
    lines_.travel(edge(b));
    // The mirror walk from b down to a; level(x - 1) is the pixel left of edge x.
    for (int x = b; x > a;) {
      const int l = level(x - 1);
      int e = x - 1;
      while (e > a && level(e - 1) == l) --e;
      if (l == 0) {
        lines_.travel(edge(e));
      } else {
        lines_.burn(edge(e), l);
      }
      x = e;
    }
    lines_.travel(edge(a) - os);
  }
}

void WriteHeader(JobText& job, const GcodeSettings& s, int width, int height) {
  for (const std::string& line : GcodeHeaderLines(s, width, height)) job.addLine(line);
  job.addLine(kGcodeUnitsLine);
  job.addLine("M4 S" + std::to_string(StartPower(s)));
}

void WriteClosing(JobText& job) {
  job.addLine(kGcodeLaserOffLine);
  job.addLine(kGcodeHomeLine);
}

}  // namespace gcode_detail

namespace {

// Counts the plain form's bytes over the same walk.
class PlainCounter {
 public:
  PlainCounter(const GcodeGrid& grid, int feed, bool oneWay) : grid_(grid), oneWay_(oneWay) {
    char text[16];
    feedLength_ = static_cast<std::size_t>(std::to_chars(text, text + sizeof text, feed).ptr - text);
  }

  // Unlike PassWriter, this form spans all W columns, writes zero stretches as burns at S0 and
  // repeats X, Y, S and F on every line.
  void operator()(const std::vector<int>& levels, int row, int pass) {
    const int W = static_cast<int>(levels.size());
    std::uint64_t burned = 0;
    for (int l : levels) burned += l != 0;
    if (burned == 0) return;
    burnedPixels += burned;
    const bool forward = oneWay_ || burningPasses_ % 2 == 0;
    ++burningPasses_;
    char text[24];
    yLength_ = static_cast<std::size_t>(WriteTicks(text, grid_.rowY(row, pass), grid_.decimals) - text);
    // The first line goes to the start edge at power 0.
    line(forward ? 0 : W, 0);
    if (forward) {
      for (int x = 0; x < W;) {
        int e = x + 1;
        while (e < W && levels[static_cast<std::size_t>(e)] == levels[static_cast<std::size_t>(x)]) ++e;
        line(e, levels[static_cast<std::size_t>(x)]);
        x = e;
      }
    } else {
      for (int x = W; x > 0;) {
        int e = x - 1;
        while (e > 0 && levels[static_cast<std::size_t>(e - 1)] == levels[static_cast<std::size_t>(x - 1)]) --e;
        line(e, levels[static_cast<std::size_t>(x - 1)]);
        x = e;
      }
    }
  }

  std::uint64_t bytes = 0;
  std::uint64_t burnedPixels = 0;

 private:
  // "G1 X" x " Y" y " S" s " F" f "\n"
  void line(int column, int power) {
    char text[24];
    const std::size_t x = static_cast<std::size_t>(
        WriteTicks(text, grid_.columns[static_cast<std::size_t>(column)], grid_.decimals) - text);
    const std::size_t s = static_cast<std::size_t>(std::to_chars(text, text + sizeof text, power).ptr - text);
    // 4 for "G1 X", 2 each for " Y", " S" and " F", 1 for the line end.
    bytes += 4 + x + 2 + yLength_ + 2 + s + 2 + feedLength_ + 1;
  }

  const GcodeGrid& grid_;
  bool oneWay_;
  std::uint64_t burningPasses_ = 0;
  std::size_t feedLength_ = 0;
  std::size_t yLength_ = 0;
};

}  // namespace

GcodeSizeMeasure MeasureGcodeSize(const Picture& picture, const GcodeSettings& settings) {
  GcodeSizeMeasure m;
  const JobText job = CompileGcode(picture, settings);
  // One line end per line, as a sender sends them.
  m.jobBytes = job.textBytes() + job.lineCount();
  // An empty picture is measured as 0 x 0.
  const GcodeGrid grid = GridOf(settings, picture.empty() ? 0 : picture.width(), picture.empty() ? 0 : picture.height());
  PlainCounter plain(grid, settings.feed, settings.oneWay);
  NoProgress none;
  gcode_detail::WalkLevels(picture, settings, plain, none);
  m.plainBytes = plain.bytes;
  m.burnedPixels = plain.burnedPixels;
  return m;
}

bool IsGrayscalePicture(const Picture& picture) {
  // True only when every pixel has equal channels and at least one is neither 0 nor 255; pure
  // black and white, or empty, gives false.
  if (picture.empty()) return false;
  bool shades = false;
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* p = picture.row(y);
    for (int x = 0; x < picture.width(); ++x, p += 3) {
      if (p[0] != p[1] || p[1] != p[2]) return false;
      shades = shades || (p[0] != 0 && p[0] != 255);
    }
  }
  return shades;
}

}  // namespace velmar
