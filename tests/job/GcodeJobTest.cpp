// G-code raster jobs: the text the writer makes, the burn it stands for
// (decoded back by the reader), and its size against the plain form.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/BenchPictures.h"
#include "job/BurnPreview.h"
#include "job/DmplJob.h"
#include "job/GcodeFigures.h"
#include "job/GcodeJob.h"
#include "job/GcodeJobFile.h"
#include "tests/TestPictures.h"

using namespace velmar;
using velmar::testing::Gray;
using velmar::testing::MakePicture;
using velmar::testing::Uniform;

namespace {

std::vector<std::string> Lines(const JobText& job) {
  std::vector<std::string> out;
  job.forEachLine([&out](std::string_view l) { out.emplace_back(l); });
  return out;
}

GcodeSettings Settings(GcodeBurnMode mode, double overscan = 0.5) {
  GcodeSettings s;
  s.stepMm = 0.025;
  s.pixelSize = 4;  // 0.1 mm pixels
  s.mode = mode;
  s.feed = 1200;
  s.overscanMm = overscan;
  return s;
}

// White, black, a mid grey, white, a dark grey, white; then a row with both
// borders burned.
const Picture kTwoRows = MakePicture({{Gray(255), Gray(0), Gray(128), Gray(255), Gray(64), Gray(255)},
                                      {Gray(0), Gray(0), Gray(255), Gray(255), Gray(255), Gray(0)}});

Picture RandomGrey(int w, int h, unsigned stream, int levels) {
  std::mt19937 rng(stream);
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Runs of equal grey and plenty of white, as on a real picture.
      int v = static_cast<int>(rng() % static_cast<unsigned>(levels)) * 255 / (levels - 1);
      if (x > 0 && rng() % 3 == 0) v = p.row(y)[3 * (x - 1)];
      std::uint8_t* px = p.row(y) + 3 * x;
      px[0] = px[1] = px[2] = static_cast<std::uint8_t>(v);
    }
  return p;
}

}  // namespace


TEST(GcodeJob, GrayWorkedExample) {
  // 0.1 mm pixels, overscan 0.5 mm. Row 0 (Y 0.1) left to right: run-up
  // from 0.4 mm before its first burned edge, black at full power, the grey
  // 128 (darkness 127) at 498, white travelled, the grey 64 (darkness 191)
  // at 749, run-out. Row 1 (Y 0) right to left from its own last edge.
  const std::vector<std::string> expected = {
      "(Velmar raster for GRBL 1.1 laser mode)",
      "(gray 6x2 px, pixel 4 x 0.025 mm, passes 1, origin X0 Y0 mm)",
      "(power S0-1000 of 1000, feed 1200 mm/min, overscan 0.5 mm)",
      "G21 G90 G94",
      "M4 S0",
      "G0X-0.4Y0.1",
      "X0.1",
      "G1X0.2S1000F1200",
      "X0.3S498",
      "G0X0.4",
      "G1X0.5S749",
      "G0X1",
      "X1.1Y0",
      "X0.6",
      "G1X0.5S1000",
      "G0X0.2",
      "G1X0",
      "G0X-0.5",
      "M5",
      "G0 X0 Y0",
  };
  EXPECT_EQ(Lines(CompileGcode(kTwoRows, Settings(GcodeBurnMode::Gray))), expected);
}

TEST(GcodeJob, OnOffPassesOriginAndOneWay) {
  // Two passes a row as the DM/PL walk has them (burn step 85, pass offset
  // 2 units = 0.05 mm, so two decimals); the grey 128 burns in the first
  // pass only. One way: every pass left to right. The origin moves the
  // picture's lower left corner to X10 Y-2.25.
  GcodeSettings s = Settings(GcodeBurnMode::OnOff);
  s.passes = 2;
  s.oneWay = true;
  s.originXmm = 10;
  s.originYmm = -2.25;
  const std::vector<std::string> expected = {
      "(Velmar raster for GRBL 1.1 laser mode)",
      "(on-off 6x2 px, pixel 4 x 0.025 mm, passes 2, origin X10 Y-2.25 mm)",
      "(power S0-1000 of 1000, feed 1200 mm/min, overscan 0.5 mm)",
      "G21 G90 G94",
      "M4 S1000",
      "G0X9.6Y-2.1",
      "X10.1",
      "G1X10.3F1200",
      "G0X10.4",
      "G1X10.5",
      "G0X11",
      "X9.6Y-2.15",
      "X10.1",
      "G1X10.2",
      "G0X10.4",
      "G1X10.5",
      "G0X11",
      "X9.5Y-2.2",
      "X10",
      "G1X10.2",
      "G0X10.5",
      "G1X10.6",
      "G0X11.1",
      "X9.5Y-2.25",
      "X10",
      "G1X10.2",
      "G0X10.5",
      "G1X10.6",
      "G0X11.1",
      "M5",
      "G0 X0 Y0",
  };
  EXPECT_EQ(Lines(CompileGcode(kTwoRows, s)), expected);
}

TEST(GcodeJob, EmptyAndWhitePicturesBurnNothing) {
  const std::vector<std::string> tail = {"G21 G90 G94", "M4 S0", "M5", "G0 X0 Y0"};
  for (const Picture& p : {Picture(), Uniform(7, 3, Gray(255))}) {
    std::vector<std::string> lines = Lines(CompileGcode(p, Settings(GcodeBurnMode::Gray)));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), tail);
    EXPECT_EQ(GcodeBurnBox(CompileGcode(p, Settings(GcodeBurnMode::Gray))), std::nullopt);
  }
}

TEST(GcodeJob, RowsGoBothWaysSkippingEmptyRowsOrOneWay) {
  // Rows 0, 2 and 3 burn; row 1 is white and is not visited, so row 2 goes
  // the other way from row 0, and row 3 the other way from row 2.
  const Picture p = MakePicture({{Gray(0), Gray(255)}, {Gray(255), Gray(255)}, {Gray(0), Gray(255)}, {Gray(0), Gray(255)}});
  auto burns = [](const JobText& job) {
    std::string ways;
    ForEachGcodeMove(job, [&ways](const GcodeMove& m) {
      if (m.kind == GcodeMoveKind::Burn) ways += m.x > m.fromX ? '>' : '<';
    });
    return ways;
  };
  GcodeSettings s = Settings(GcodeBurnMode::OnOff, 0);
  EXPECT_EQ(burns(CompileGcode(p, s)), "><>");
  s.oneWay = true;
  EXPECT_EQ(burns(CompileGcode(p, s)), ">>>");
}

TEST(GcodeJob, PowerTable) {
  struct Case { int low, high; };
  for (const Case c : {Case{0, 1000}, Case{0, 255}, Case{100, 900}, Case{10, 20}, Case{0, 1}, Case{500, 500}}) {
    EXPECT_EQ(GrayPower(0, c.low, c.high), 0) << "white never burns";
    EXPECT_EQ(GrayPower(255, c.low, c.high), c.high);
    int previous = 0;
    for (int d = 1; d <= 255; ++d) {
      const int s = GrayPower(d, c.low, c.high);
      EXPECT_GE(s, previous) << "darker never burns weaker";
      EXPECT_GE(s, c.low);
      previous = s;
      // The darkness a power stands for burns at that very power.
      if (s > 0) {
        EXPECT_EQ(GrayPower(DarknessOfPower(s, c.low, c.high), c.low, c.high), s) << d;
      }
      // With a power for every darkness the table is undone exactly.
      if (c.high - c.low >= 255) {
        EXPECT_EQ(DarknessOfPower(s, c.low, c.high), d) << c.low << ".." << c.high;
      }
    }
  }
  EXPECT_EQ(GrayPower(127, 0, 1000), 498);
}

TEST(GcodeJob, NumbersCarryOnlyTheDecimalsTheGridNeeds) {
  struct Case { long long ticks; int decimals; const char* text; };
  const Case numbers[] = {{0, 0, "0"},       {0, 3, "0"},       {25, 1, "2.5"},       {-25, 1, "-2.5"},
                          {-5, 2, "-0.05"},  {1200, 2, "12"},   {1230, 2, "12.3"},   {123456, 6, "0.123456"},
                          {100000, 6, "0.1"}, {-1000001, 6, "-1.000001"}};
  for (const Case& c : numbers) EXPECT_EQ(TicksText(c.ticks, c.decimals), c.text);

  struct Grid { double step; int pixel, passes; double originX; int decimals; };
  const Grid grids[] = {
      {0.025, 4, 1, 0, 1},     // 0.1 mm pixels
      {0.025, 1, 1, 0, 3},     // 0.025 mm pixels
      {0.025, 4, 2, 0, 2},     // passes 0.05 mm apart
      {0.1, 1, 2, 0, 1},       // pass offset 0: both passes on the row's line
      {0.1, 5, 1, 0.25, 2},    // the origin's decimals count too
      {0.1, 5, 1, 0.0004, 1},  // origins go to the thousandth
      {0.0254, 1, 1, 0, 4},
      {0.5, 2, 1, 0, 0},
  };
  for (const Grid& g : grids) {
    GcodeSettings s = Settings(GcodeBurnMode::OnOff);
    s.stepMm = g.step;
    s.pixelSize = g.pixel;
    s.passes = g.passes;
    s.originXmm = g.originX;
    EXPECT_EQ(GridOf(s, 10, 10).decimals, g.decimals) << g.step << " " << g.pixel << " " << g.passes << " " << g.originX;
  }
}

TEST(GcodeJob, OverscanDefaultsToTheDistanceThatReachesTheFeed) {
  EXPECT_DOUBLE_EQ(DefaultOverscanMm(3000, 500), 2.5);  // 50 mm/s from rest at 500 mm/s^2
  EXPECT_DOUBLE_EQ(DefaultOverscanMm(6000, 1000), 5);
  GcodeSettings s = Settings(GcodeBurnMode::OnOff, -1);
  s.feed = 1000;
  s.accelMmS2 = 500;  // 0.2777... mm, rounded up to the 0.1 mm grid: never shorter than needed
  EXPECT_EQ(GridOf(s, 1, 1).overscan, 3);
  EXPECT_EQ(Lines(CompileGcode(Uniform(1, 1, Gray(0)), s))[5], "G0X-0.3Y0");
}

TEST(GcodeJob, SettingsThatCannotMakeAJobAreNamed) {
  struct Case { const char* name; void (*change)(GcodeSettings&); GcodeProblem problem; };
  const Case cases[] = {
      {"no step", [](GcodeSettings& s) { s.stepMm = 0; }, GcodeProblem::Step},
      {"step too large", [](GcodeSettings& s) { s.stepMm = 11; }, GcodeProblem::Step},
      {"pixel 0", [](GcodeSettings& s) { s.pixelSize = 0; }, GcodeProblem::PixelSize},
      {"gray in passes", [](GcodeSettings& s) { s.mode = GcodeBurnMode::Gray; s.passes = 2; }, GcodeProblem::Passes},
      {"passes 256", [](GcodeSettings& s) { s.passes = 256; }, GcodeProblem::Passes},
      {"no feed", [](GcodeSettings& s) { s.feed = 0; }, GcodeProblem::Feed},
      {"high above full", [](GcodeSettings& s) { s.highPower = 1001; }, GcodeProblem::PowerRange},
      {"low above high", [](GcodeSettings& s) { s.lowPower = 600; s.highPower = 500; }, GcodeProblem::PowerRange},
      {"high 0", [](GcodeSettings& s) { s.highPower = 0; }, GcodeProblem::PowerRange},
      {"overscan too long", [](GcodeSettings& s) { s.overscanMm = 1001; }, GcodeProblem::Overscan},
      {"default overscan without acceleration", [](GcodeSettings& s) { s.overscanMm = -1; s.accelMmS2 = 0; },
       GcodeProblem::Acceleration},
      {"origin far away", [](GcodeSettings& s) { s.originYmm = -2e5; }, GcodeProblem::Origin},
      {"origin not a number", [](GcodeSettings& s) { s.originXmm = std::nan(""); }, GcodeProblem::Origin},
  };
  for (const Case& c : cases) {
    GcodeSettings s = Settings(GcodeBurnMode::OnOff);
    c.change(s);
    EXPECT_EQ(CheckGcodeSettings(s), c.problem) << c.name;
    try {
      CompileGcode(kTwoRows, s);
      ADD_FAILURE() << c.name << " compiled";
    } catch (const GcodeSettingsError& e) {
      EXPECT_EQ(e.problem(), c.problem) << c.name;
    }
  }
  EXPECT_EQ(CheckGcodeSettings(Settings(GcodeBurnMode::Gray)), std::nullopt);
}

// Round trips: the preview decoded from the job's lines is the picture the
// job burns.

TEST(GcodePreview, TwoLevelPictureOnOffIsThePicture) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 20; ++trial) {
    const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 9);
    const Picture p = RandomGrey(w, h, static_cast<unsigned>(trial), 2);
    GcodeSettings s = Settings(GcodeBurnMode::OnOff, trial % 3 == 0 ? 0 : 1.5);
    s.oneWay = trial % 2 == 1;
    s.originXmm = trial * 1.5 - 10;
    EXPECT_EQ(GcodeBurnPreview(CompileGcode(p, s)), p) << trial;
  }
}

TEST(GcodePreview, GrayPictureIsThePictureWhenEveryGreyHasAPower) {
  for (const auto& [low, high] : {std::pair{0, 1000}, {0, 255}, {150, 900}}) {
    for (unsigned stream = 0; stream < 6; ++stream) {
      const Picture p = RandomGrey(37, 7, stream, stream % 2 ? 256 : 5);
      GcodeSettings s = Settings(GcodeBurnMode::Gray, 2);
      s.lowPower = low;
      s.highPower = high;
      s.oneWay = stream == 3;
      EXPECT_EQ(GcodeBurnPreview(CompileGcode(p, s)), p) << low << ".." << high << " stream " << stream;
    }
  }
}

TEST(GcodePreview, NarrowPowerRangeGivesThePictureItBurns) {
  // 40 powers for 255 darknesses: greys that share a power burn alike, and
  // the preview shows the grey of that power. Compiling the preview again
  // gives the same job: it is exactly what the job burns.
  GcodeSettings s = Settings(GcodeBurnMode::Gray, 1);
  s.lowPower = 10;
  s.highPower = 50;
  s.fullPower = 100;
  const Picture p = RandomGrey(50, 6, 9, 256);
  const JobText job = CompileGcode(p, s);
  const Picture preview = GcodeBurnPreview(job);
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      const int d = 255 - p.row(y)[3 * x];
      const int expected = d == 0 ? 255 : 255 - DarknessOfPower(GrayPower(d, 10, 50), 10, 50);
      ASSERT_EQ(preview.row(y)[3 * x], expected) << x << "," << y;
    }
  EXPECT_EQ(CompileGcode(preview, s).joined("\n"), job.joined("\n"));
}

TEST(GcodePreview, OnOffPassesBurnAsTheDmplWalk) {
  // The same burn rule and passes: the G-code job's preview is the DM/PL
  // job's, for any picture, colours included.
  for (int passes : {1, 2, 3, 4}) {
    for (int pixel : {1, 3, 4}) {
      const Picture p = velmar::testing::NoisePicture(23, 5, static_cast<unsigned>(passes * 10 + pixel));
      GcodeSettings s = Settings(GcodeBurnMode::OnOff, 0.3);
      s.passes = passes;
      s.pixelSize = pixel;
      const Picture dmpl = BurnPreview(CompileDmpl(p, pixel, passes), {pixel, passes, p.width(), p.height()});
      EXPECT_EQ(GcodeBurnPreview(CompileGcode(p, s)), dmpl) << "N " << passes << " P " << pixel;
    }
  }
}

// The size of a job against its plain form.

TEST(GcodeSize, CompactAgainstThePlainForm) {
  // A photo-like picture (gradients, grain, a dithered band), gray and, once
  // dithered to two levels, on/off: well within 0.6 of the plain form.
  const Picture photo = velmar::bench::PhotoLike(400, 300);
  Picture twoLevel = RandomGrey(400, 300, 5, 2);
  for (const auto& [name, picture, mode] :
       {std::tuple{"gray photo", &photo, GcodeBurnMode::Gray}, {"two-level", &twoLevel, GcodeBurnMode::OnOff}}) {
    GcodeSettings s = Settings(mode, 2.5);
    const GcodeSizeMeasure m = MeasureGcodeSize(*picture, s);
    const JobText job = CompileGcode(*picture, s);
    EXPECT_EQ(m.jobBytes, job.textBytes() + job.lineCount()) << name;
    EXPECT_GT(m.burnedPixels, 0u);
    EXPECT_LE(static_cast<double>(m.jobBytes), 0.6 * static_cast<double>(m.plainBytes)) << name;
  }
}

TEST(GcodeSize, PlainFormByHand) {
  // One row "black, white, grey 128" at S0-1000: the plain form is a line to
  // the start edge and one per run, whole lines with every word:
  //   G1 X0 Y0 S0 F1200 / G1 X0.1 Y0 S1000 F1200 / G1 X0.2 Y0 S0 F1200 /
  //   G1 X0.3 Y0 S498 F1200
  const Picture p = MakePicture({{Gray(0), Gray(255), Gray(128)}});
  const GcodeSizeMeasure m = MeasureGcodeSize(p, Settings(GcodeBurnMode::Gray));
  EXPECT_EQ(m.plainBytes, std::string("G1 X0 Y0 S0 F1200\nG1 X0.1 Y0 S1000 F1200\nG1 X0.2 Y0 S0 F1200\n"
                                      "G1 X0.3 Y0 S498 F1200\n").size());
  EXPECT_EQ(m.burnedPixels, 2u);
}

TEST(GcodeJob, NoWordIsRepeatedUnchanged) {
  // Every word of every move changes the controller's state.
  const Picture p = RandomGrey(60, 12, 21, 4);
  for (GcodeBurnMode mode : {GcodeBurnMode::OnOff, GcodeBurnMode::Gray}) {
    const std::vector<std::string> lines = Lines(CompileGcode(p, Settings(mode, 1)));
    std::string g = "", x = "", y = "", s = mode == GcodeBurnMode::Gray ? "0" : "1000";
    bool feed = false;
    for (std::size_t i = 5; i + 2 < lines.size(); ++i) {
      const std::string& l = lines[i];
      std::size_t at = 0;
      while (at < l.size()) {
        const char letter = l[at];
        std::size_t next = at + 1;
        while (next < l.size() && !std::isalpha(static_cast<unsigned char>(l[next]))) ++next;
        const std::string value = l.substr(at + 1, next - at - 1);
        std::string* word = letter == 'G' ? &g : letter == 'X' ? &x : letter == 'Y' ? &y : letter == 'S' ? &s : nullptr;
        if (letter == 'F') {
          EXPECT_FALSE(feed) << "line " << i << ": the feed again";
          feed = true;
        } else {
          ASSERT_NE(word, nullptr) << l;
          EXPECT_NE(*word, value) << "line " << i << ": " << letter << value << " repeated";
          *word = value;
        }
        at = next;
      }
    }
  }
}

TEST(GcodeJob, GrayscaleTellsGreyShadesFromTwoLevels) {
  EXPECT_TRUE(IsGrayscalePicture(MakePicture({{Gray(0), Gray(128)}})));
  EXPECT_FALSE(IsGrayscalePicture(MakePicture({{Gray(0), Gray(255)}})));
  EXPECT_FALSE(IsGrayscalePicture(MakePicture({{Gray(0), {128, 128, 129}}})));
  EXPECT_FALSE(IsGrayscalePicture(Picture()));
}
