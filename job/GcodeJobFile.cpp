/*
 * Reads back a G-code raster job and accepts only the text that the compiler writes. The
 * GcodeJobReader constructor parses the three header lines loosely and rebuilds the settings from
 * them. It checks those settings with CheckGcodeSettings and requires GcodeHeaderLines to
 * reproduce the header exactly, then fixes the grid. next() then walks the body one line at a
 * time, keeping the controller's modal state (motion, position, S, feed), until "M5" and the home
 * line. GcodeResumeAt replays that state up to a chosen line to build a restart preamble, and
 * LooksLikeGcode only sniffs a first line.
 */
#include "job/GcodeJobFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmar {

using runlines_detail::Quoted;

namespace {

// The picture a job may describe: as large as the loader takes.
constexpr std::int64_t kMostSide = 65535;
// The width and height limits are checked before the product, so w x h never exceeds 65535^2 and
// fits in int64.
constexpr std::int64_t kMostPixels = 20000LL * 20000LL;

// Reads the header's own words and numbers, in order.
class Scan {
 public:
  // A cursor over one header line: each call either consumes its match and returns true, or
  // returns false with the cursor unmoved.
  explicit Scan(std::string_view text) : s_(text) {}
  bool literal(std::string_view word) {
    if (!s_.substr(at_).starts_with(word)) return false;
    at_ += word.size();
    return true;
  }
  bool integer(std::int64_t& v) {
    const char* begin = s_.data() + at_;
    const auto [end, error] = std::from_chars(begin, s_.data() + s_.size(), v);
    // The error is tested first, so *begin is never read past the text. from_chars takes '-' for a
    // signed type, and that sign is refused here so that every header count is at least 0.
    if (error != std::errc() || end == begin || *begin == '-' || *begin == '+') return false;
    at_ += static_cast<std::size_t>(end - begin);
    return true;
  }
  bool decimal(double& v) {
    const char* begin = s_.data() + at_;
    // The fixed format takes a leading '-' (origins may be negative) but no exponent.
    const auto [end, error] = std::from_chars(begin, s_.data() + s_.size(), v, std::chars_format::fixed);
    if (error != std::errc() || end == begin) return false;
    at_ += static_cast<std::size_t>(end - begin);
    return true;
  }
  bool done() const { return at_ == s_.size(); }

 private:
  std::string_view s_;
  std::size_t at_ = 0;
};

// A number of a move: optional '-', digits, optionally '.' and up to
// `decimals` digits, as ticks of 10^-decimals. Returns the end or nullptr.
const char* ReadTicks(const char* p, const char* end, int decimals, std::int64_t& ticks) {
  // Example, "-2.5" at 3 decimals: whole 2, fraction 5 with places 1, scaled to 500, so ticks 2500
  // and then -2500.
  bool negative = false;
  if (p != end && *p == '-') {
    negative = true;
    ++p;
  }
  std::int64_t whole = 0;
  int digits = 0;
  while (p != end && *p >= '0' && *p <= '9') {
    // At most 12 whole digits keep whole x 10^6 below 10^18, inside int64.
    if (++digits > 12) return nullptr;
    whole = whole * 10 + (*p++ - '0');
  }
  if (digits == 0) return nullptr;
  std::int64_t fraction = 0;
  int places = 0;
  if (p != end && *p == '.') {
    ++p;
    while (p != end && *p >= '0' && *p <= '9') {
      // More decimals than the grid has cannot be a coordinate of this job.
      if (++places > decimals) return nullptr;
      fraction = fraction * 10 + (*p++ - '0');
    }
    // A bare point such as "5." is refused; WriteTicks never writes one.
    if (places == 0) return nullptr;
  }
  for (int i = places; i < decimals; ++i) fraction *= 10;
  ticks = whole * gcode_detail::kPow10[decimals] + fraction;
  if (negative) ticks = -ticks;
  return p;
}

}  // namespace

// A line at or past the end means the job ran out. The message then depends only on whether the
// job has any line at all, and `why` is dropped.
void GcodeJobReader::fail(std::size_t line, const std::string& why) const {
  if (line >= job_.lineCount()) {
    throw JobLineError(line, job_.lineCount() == 0
                                 ? std::string("the job is empty: not even a header line")
                                 : "the job ends after line " + std::to_string(job_.lineCount() - 1) +
                                       " without its closing lines \"M5\" and \"G0 X0 Y0\"");
  }
  throw JobLineError(line, "line " + std::to_string(line) + ": " + why + ": " + Quoted(job_.line(line)));
}

GcodeJobReader::GcodeJobReader(const JobText& job) : job_(job) {
  const std::size_t n = job.lineCount();
  if (n == 0 || job.line(0) != kGcodeTitleLine) fail(0, "not the G-code job header " + Quoted(kGcodeTitleLine));
  if (n < 3) fail(n, "");
  // The geometry line and the power line, read loosely, then written again
  // from what they say: only the very text this program writes passes.
  GcodeSettings& s = settings_;
  std::int64_t w = 0, h = 0, pixel = 0, passes = 0;
  {
    Scan scan(job.line(1));
    bool ok = scan.literal("(");
    if (ok && scan.literal("gray ")) {
      s.mode = GcodeBurnMode::Gray;
    } else if (ok && scan.literal("on-off ")) {
      s.mode = GcodeBurnMode::OnOff;
    } else {
      ok = false;
    }
    ok = ok && scan.integer(w) && scan.literal("x") && scan.integer(h) && scan.literal(" px, pixel ") &&
         scan.integer(pixel) && scan.literal(" x ") && scan.decimal(s.stepMm) && scan.literal(" mm, passes ") &&
         scan.integer(passes) && scan.literal(", origin X") && scan.decimal(s.originXmm) && scan.literal(" Y") &&
         scan.decimal(s.originYmm) && scan.literal(" mm)") && scan.done();
    // The bounds are checked here, before the int casts below, so no value read from the header
    // can overflow an int.
    if (!ok || w > kMostSide || h > kMostSide || w * h > kMostPixels || pixel > 100 || passes > 255) {
      fail(1, "not the job's geometry line");
    }
  }
  std::int64_t low = 0, high = 0, full = 0, feed = 0;
  {
    Scan scan(job.line(2));
    const bool ok = scan.literal("(power S") && scan.integer(low) && scan.literal("-") && scan.integer(high) &&
                    scan.literal(" of ") && scan.integer(full) && scan.literal(", feed ") && scan.integer(feed) &&
                    scan.literal(" mm/min, overscan ") && scan.decimal(s.overscanMm) && scan.literal(" mm)") &&
                    scan.done();
    if (!ok || full > kMaxGcodePower || feed > kMaxGcodeFeed) fail(2, "not the job's power line");
  }
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  s.pixelSize = static_cast<int>(pixel);
  s.passes = static_cast<int>(passes);
  s.lowPower = static_cast<int>(low);
  s.highPower = static_cast<int>(high);
  s.fullPower = static_cast<int>(full);
  s.feed = static_cast<int>(feed);
  // Problems with the power, feed, full power or overscan belong to the power line (2); the others
  // belong to the geometry line (1).
  if (const std::optional<GcodeProblem> problem = CheckGcodeSettings(s)) {
    fail(problem == GcodeProblem::PowerRange || problem == GcodeProblem::Feed || problem == GcodeProblem::FullPower ||
                 problem == GcodeProblem::Overscan
             ? 2
             : 1,
         std::string("the header's settings do not hold: ") + GcodeSettingsError(*problem).what());
  }
  const std::vector<std::string> expected = GcodeHeaderLines(s, width_, height_);
  for (std::size_t i = 1; i < expected.size(); ++i) {
    if (job.line(i) != expected[i]) fail(i, "not written as this program writes it (expected " + Quoted(expected[i]) + ")");
  }
  // The settings have passed CheckGcodeSettings, so GridOf does not throw here.
  grid_ = GridOf(s, width_, height_);
  if (n < 4 || job.line(3) != kGcodeUnitsLine) fail(3, "expected " + Quoted(kGcodeUnitsLine));
  const std::string laserOn = "M4 S" + std::to_string(StartPower(s));
  if (n < 5 || job.line(4) != laserOn) fail(4, "expected " + Quoted(laserOn));
  s_ = StartPower(s);
  // The body starts after the title, the two header lines, the units line and the M4 line.
  line_ = 5;
}

int GcodeJobReader::columnOf(std::int64_t x) const {
  // The tick distance from the origin is converted to pixels. Example: origin 0, 1 decimal, step
  // 0.025, pixel 4: X0.4 is 4 ticks, 0.4 mm / 0.1 mm = 4, so column 4.
  const double units = static_cast<double>(x - grid_.originX) * grid_.tickMm() / (settings_.stepMm * settings_.pixelSize);
  // The range keeps the rounded c within 0..W, the valid indices of columns, and it also rejects
  // NaN.
  if (!(units > -0.5 && units < width_ + 0.5)) return -1;
  const int c = static_cast<int>(std::lround(units));
  // The rounding only picks a candidate; only an exact tick match with that edge counts.
  return grid_.columns[static_cast<std::size_t>(c)] == x ? c : -1;
}

bool GcodeJobReader::isPassLine(std::int64_t y, int& row) {
  // Consecutive moves usually share a Y, so the last accepted Y and its row are cached.
  if (yChecked_ && y == checkedY_) {
    row = row_;
    return true;
  }
  const std::int64_t P = settings_.pixelSize;
  const std::int64_t O = grid_.passOffset;
  // Units below the picture's top edge; the walk's lines lie from O to
  // (H - 1) x P + N x O.
  const double walk = static_cast<double>(static_cast<std::int64_t>(height_) * P) -
                      static_cast<double>(y - grid_.originY) * grid_.tickMm() / settings_.stepMm;
  if (!(walk > -1 && walk < static_cast<double>(static_cast<std::int64_t>(height_) * P + settings_.passes * O) + 1)) {
    return false;
  }
  // The rounded walk line must map back to exactly this Y, so a Y between grid lines fails.
  const std::int64_t walkY = std::llround(walk);
  if (grid_.yOfWalk(walkY) != y) return false;
  for (int p = 0; p < settings_.passes; ++p) {
    // A pass line lies (p + 1) x O below a row's top edge; base must be that edge, a multiple of P
    // inside the picture. Example: P 4, O 2, two passes, walkY 8: p 0 gives 6 (no), p 1 gives 4,
    // so row 1.
    const std::int64_t base = walkY - (p + 1) * O;
    if (base >= 0 && base % P == 0 && base / P < height_) {
      // The row the preview shows it on: the DM/PL preview's rule.
      const std::int64_t above = walkY - O;
      row = above <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(above / P, height_ - 1));
      row_ = row;
      checkedY_ = y;
      yChecked_ = true;
      return true;
    }
  }
  return false;
}

bool GcodeJobReader::next(GcodeMove& move) {
  const std::size_t n = job_.lineCount();
  if (stage_ == Stage::End) {
    // Once the home line has been read, any further line is an error.
    if (line_ < n) fail(line_, "a line after the job's end");
    return false;
  }
  // The body ran out before "M5" and the home line.
  if (line_ >= n) fail(n, "");
  const std::string_view text = job_.line(line_);
  move = GcodeMove{};
  move.line = line_;
  if (stage_ == Stage::Home) {
    if (text != kGcodeHomeLine) fail(line_, "expected " + Quoted(kGcodeHomeLine) + " after \"M5\"");
    move.kind = GcodeMoveKind::Travel;
    move.x = 0;
    move.y = 0;
    x_ = y_ = 0;
    stage_ = Stage::End;
    ++line_;
    return true;
  }
  if (text == kGcodeLaserOffLine) {
    move.kind = GcodeMoveKind::LaserOff;
    stage_ = Stage::Home;
    ++line_;
    return true;
  }

  // G0|G1? X? Y? S? F?, in that order, nothing else.
  const char* p = text.data();
  const char* const end = p + text.size();
  // Without a G word the line keeps the motion of the line before, as the controller does.
  int motion = motion_;
  if (p != end && *p == 'G') {
    // Only G0 or G1 is allowed; a further digit (G00, G10) is refused.
    if (end - p < 2 || (p[1] != '0' && p[1] != '1') || (end - p > 2 && p[2] >= '0' && p[2] <= '9')) {
      fail(line_, "not a move of this job (G0 or G1)");
    }
    motion = p[1] - '0';
    p += 2;
  }
  std::int64_t x = 0, y = 0, s = 0, f = 0;
  bool hasX = false, hasY = false, hasS = false, hasF = false;
  const int d = grid_.decimals;
  if (p != end && *p == 'X') {
    p = ReadTicks(p + 1, end, d, x);
    if (!p) fail(line_, "the X is not a number of this job's grid");
    hasX = true;
  }
  if (p && p != end && *p == 'Y') {
    p = ReadTicks(p + 1, end, d, y);
    if (!p) fail(line_, "the Y is not a number of this job's grid");
    hasY = true;
  }
  if (p && p != end && *p == 'S') {
    p = runlines_detail::ReadNumber(p + 1, end, s);
    if (!p) fail(line_, "the S is not a whole number");
    hasS = true;
  }
  if (p && p != end && *p == 'F') {
    p = runlines_detail::ReadNumber(p + 1, end, f);
    if (!p) fail(line_, "the F is not a whole number");
    hasF = true;
  }
  // Anything after the last recognised word, or a word out of the order G X Y S F, ends up here.
  if (p != end) fail(line_, "not a move of this job");
  if (!hasX && !hasY) fail(line_, "a move without X or Y");
  if (motion < 0) fail(line_, "a move before any G0 or G1");

  if (motion == 0) {
    if (hasS || hasF) fail(line_, "an S or F on a travel move");
    // Until a first travel the position is unknown, so that travel must place both axes.
    if (!known_ && !(hasX && hasY)) fail(line_, "the first travel must give both X and Y");
    // Travels may reach at most the overscan beyond the outermost column edges.
    if (hasX && (x < grid_.columns.front() - grid_.overscan || x > grid_.columns.back() + grid_.overscan)) {
      fail(line_, "a travel beyond the picture's run-ups");
    }
    int row = 0;
    if (hasY && !isPassLine(y, row)) fail(line_, "a travel to a Y that is none of the picture's rows");
    motion_ = 0;
    if (hasX) x_ = x;
    if (hasY) y_ = y;
    known_ = true;
    move.kind = GcodeMoveKind::Travel;
    move.x = x_;
    move.y = y_;
    ++line_;
    return true;
  }

  // A burn: along the row only, between column edges, at a power of the job.
  if (hasY) fail(line_, "a burn that leaves its row (a Y on G1)");
  if (!hasX) fail(line_, "a burn without X");
  if (!known_) fail(line_, "a burn before the head has been placed");
  if (hasS) {
    if (settings_.mode == GcodeBurnMode::OnOff) fail(line_, "an S in an on/off job, which burns at its header's power");
    // The clamp comes before the int cast, so a huge S stays out of range instead of wrapping.
    const int power = static_cast<int>(std::min<std::int64_t>(s, kMaxGcodePower + 1));
    // Mapping the power to a darkness and back must return the same S, which accepts only powers
    // that the gray table produces.
    if (power < 1 || power > settings_.highPower ||
        GrayPower(DarknessOfPower(power, settings_.lowPower, settings_.highPower), settings_.lowPower,
                  settings_.highPower) != power) {
      fail(line_, "a power that is not in the job's gray table");
    }
    s_ = power;
  }
  // A gray job opens at S0, so its first burn must carry an S.
  if (s_ <= 0) fail(line_, "a burn at no power");
  if (hasF) {
    if (feedSaid_) fail(line_, "the feed given again");
    if (f != settings_.feed) fail(line_, "a feed other than the job's " + std::to_string(settings_.feed) + " mm/min");
    feedSaid_ = true;
  }
  if (!feedSaid_) fail(line_, "a burn before the feed is given");
  int row = 0;
  // The Y comes from the last travel, since a burn never gives one.
  if (!isPassLine(y_, row)) fail(line_, "a burn on a Y that is none of the picture's rows");
  const int from = columnOf(x_);
  const int to = columnOf(x);
  if (from < 0 || to < 0) fail(line_, "a burn that does not begin and end on the picture's pixel edges");
  if (from == to) fail(line_, "a burn of no length");
  motion_ = 1;
  move.kind = GcodeMoveKind::Burn;
  move.fromX = x_;
  move.x = x;
  move.y = y_;
  move.power = s_;
  move.row = row;
  // The span is ordered, so a right-to-left burn reports the same columns as a left-to-right one.
  move.firstColumn = std::min(from, to);
  move.endColumn = std::max(from, to);
  x_ = x;
  ++line_;
  return true;
}

void CheckGcodeJob(const JobText& job) {
  ForEachGcodeMove(job, [](const GcodeMove&) {});
}

GcodeResume GcodeResumeAt(const JobText& job, std::size_t from) {
  // One walk over the whole job: a line that does not fit is reported
  // before a `from` past the end.
  GcodeJobReader reader(job);
  const int d = reader.grid().decimals;
  GcodeResume resume;
  // Resuming inside the header is moved to the first body line, since the preamble already
  // restores what the header set.
  resume.from = std::max<std::size_t>(from, 5);
  // The state after every line before `from`; the lines after it are only
  // checked.
  bool placed = false, feedSaid = false, laserOff = false;
  int motion = -1;
  std::int64_t x = 0, y = 0;
  int power = StartPower(reader.settings());
  GcodeMove m;
  while (reader.next(m)) {
    // Later lines are still read, so that a fault anywhere in the job throws before the result is
    // returned.
    if (m.line >= resume.from) continue;
    if (m.kind == GcodeMoveKind::Burn) {
      power = m.power;
      feedSaid = true;
      motion = 1;
    } else if (m.kind == GcodeMoveKind::Travel) {
      motion = 0;
    } else {
      laserOff = true;
    }
    if (m.kind != GcodeMoveKind::LaserOff) {
      x = m.x;
      y = m.y;
      placed = true;
    }
  }
  // The range test follows the full walk, so a bad line is reported before a `from` past the end.
  if (from >= job.lineCount()) throw std::out_of_range("a resume from beyond the job's last line");
  // Built with += (GCC 12 warns falsely about literal + string temporaries).
  auto text = [](std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
  };
  resume.preamble.emplace_back(kGcodeUnitsLine);
  // Past the closing M5 the laser is off, and stays so: no line left to
  // send turns it off again.
  resume.preamble.push_back(laserOff ? std::string(kGcodeLaserOffLine) : text({"M4 S", std::to_string(power)}));
  if (placed) resume.preamble.push_back(text({"G0 X", TicksText(x, d), " Y", TicksText(y, d)}));
  const std::string_view line = job.line(resume.from);
  // When the resumed line begins with a G word it sets its own motion. Otherwise a G1 must be
  // restored along with the feed, because the preamble's own G0 has changed the modal motion.
  const bool saysMotion = !line.empty() && line[0] == 'G';
  if (feedSaid) {
    const std::string feed = std::to_string(reader.settings().feed);
    resume.preamble.push_back(text({motion == 1 && !saysMotion ? "G1 F" : "F", feed}));
  }
  return resume;
}

bool LooksLikeGcode(std::string_view first) {
  if (first.empty()) return false;
  if (first[0] == '(') return true;
  if (first.size() < 2) return false;
  const char c = first[0];
  // Accepts a first line that opens with a comment, or with G, M or N in either case followed by a
  // digit.
  return (c == 'G' || c == 'M' || c == 'N' || c == 'g' || c == 'm' || c == 'n') && first[1] >= '0' && first[1] <= '9';
}

}  // namespace velmar
