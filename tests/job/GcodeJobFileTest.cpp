// Reading G-code jobs back: what passes, what is refused and with which
// line named, the family of a file, the figures, the frame and the motion
// model behind the time estimate.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "job/DmplJob.h"
#include "job/DmplJobFile.h"
#include "job/GcodeFigures.h"
#include "job/GcodeJob.h"
#include "job/GcodeJobFile.h"
#include "job/GrblMotion.h"
#include "job/RunLines.h"
#include "tests/TestPictures.h"

using namespace velmar;
using velmar::testing::Gray;
using velmar::testing::MakePicture;

namespace {

GcodeSettings GraySettings() {
  GcodeSettings s;
  s.stepMm = 0.025;
  s.pixelSize = 4;
  s.mode = GcodeBurnMode::Gray;
  s.feed = 1200;
  s.overscanMm = 0.5;
  return s;
}

const Picture kTwoRows = MakePicture({{Gray(255), Gray(0), Gray(128), Gray(255), Gray(64), Gray(255)},
                                      {Gray(0), Gray(0), Gray(255), Gray(255), Gray(255), Gray(0)}});

std::vector<std::string> Lines(const JobText& job) {
  std::vector<std::string> out;
  job.forEachLine([&out](std::string_view l) { out.emplace_back(l); });
  return out;
}

JobText FromLines(const std::vector<std::string>& lines) {
  JobText job;
  for (const std::string& l : lines) job.addLine(l);
  return job;
}

// Lines of the gray worked example (GcodeJobTest): 5 header lines, moves
// at 5..17, "M5" at 18, "G0 X0 Y0" at 19.
const std::vector<std::string> kGray = Lines(CompileGcode(kTwoRows, GraySettings()));

}  // namespace

TEST(GcodeJobFile, WhatTheWriterMakesReadsBack) {
  for (GcodeBurnMode mode : {GcodeBurnMode::Gray, GcodeBurnMode::OnOff}) {
    GcodeSettings s = GraySettings();
    s.mode = mode;
    const JobText job = CompileGcode(velmar::testing::NoisePicture(31, 8, 4), s);
    EXPECT_NO_THROW(CheckGcodeJob(job));
    // Files as compile writes them (LF), as an editor may save them (CR LF),
    // with or without the last line end.
    const std::string lf = job.joined("\n");
    for (const std::string& file : {lf, job.joined("\r\n"), lf.substr(0, lf.size() - 1)}) {
      const JobFile read = ReadWholeJob(file, JobFamilies::All);
      EXPECT_EQ(read.kind, JobFileKind::Gcode);
      EXPECT_EQ(Lines(read.job), Lines(job));
    }
  }
}

TEST(GcodeJobFile, EditsAndCutsAreRefusedNamingTheLine) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> edit;
    std::size_t line;
    const char* words;
  };
  const Case cases[] = {
      {"cut after a move", [](auto& l) { l.resize(12); }, 12, "ends after line 11 without its closing lines"},
      {"cut before the home line", [](auto& l) { l.pop_back(); }, 19, "without its closing lines"},
      {"cut in the header", [](auto& l) { l.resize(2); }, 2, "without its closing lines"},
      {"empty", [](auto& l) { l.clear(); }, 0, "the job is empty"},
      {"a line cut short", [](auto& l) { l[10] = "G1X0.5S74"; }, 10, "not in the job's gray table"},
      {"a move half written", [](auto& l) { l[11] = "G0X"; }, 11, "not a number of this job's grid"},
      {"a diagonal burn", [](auto& l) { l[8] = "X0.3Y0.2S498"; }, 8, "leaves its row"},
      {"a power above the highest", [](auto& l) { l[8] = "X0.3S1001"; }, 8, "not in the job's gray table"},
      {"a power between the table's", [](auto& l) { l[8] = "X0.3S499"; }, 8, "not in the job's gray table"},
      {"a burn at no power", [](auto& l) { l[7] = "G1X0.2S0F1200"; }, 7, "not in the job's gray table"},
      {"a burn past the picture", [](auto& l) { l[10] = "G1X0.7S749"; }, 10, "pixel edges"},
      {"a burn off the pixel grid", [](auto& l) { l[8] = "X0.25S498"; }, 8, "not a number of this job's grid"},
      {"a burn from the run-up", [](auto& l) { l.erase(l.begin() + 6); }, 6, "pixel edges"},
      {"a burn before the feed", [](auto& l) { l[7] = "G1X0.2S1000"; }, 7, "before the feed"},
      {"another feed", [](auto& l) { l[7] = "G1X0.2S1000F6000"; }, 7, "other than the job's 1200"},
      {"a travel far away", [](auto& l) { l[11] = "G0X100"; }, 11, "beyond the picture's run-ups"},
      {"a travel above the top row", [](auto& l) { l[12] = "X1.1Y0.2"; }, 12, "none of the picture's rows"},
      {"S on a travel", [](auto& l) { l[9] = "G0X0.4S0"; }, 9, "an S or F on a travel move"},
      {"constant power", [](auto& l) { l.insert(l.begin() + 6, "M3"); }, 6, "not a move of this job"},
      {"an arc", [](auto& l) { l[10] = "G2X0.5I1"; }, 10, "not a move of this job (G0 or G1)"},
      {"spaces", [](auto& l) { l[9] = "G0 X0.4"; }, 9, "not a move of this job"},
      {"lower case", [](auto& l) { l[9] = "g0x0.4"; }, 9, "not a move of this job"},
      {"a comment", [](auto& l) { l[9] = "G0X0.4(fast)"; }, 9, "not a move of this job"},
      {"laser off missing", [](auto& l) { l.erase(l.begin() + 18); }, 18, "not a move of this job"},
      {"home after M5 edited", [](auto& l) { l[19] = "G0 X5 Y0"; }, 19, "expected \"G0 X0 Y0\""},
      {"a line after the end", [](auto& l) { l.push_back("G1X0.2"); }, 20, "a line after the job's end"},
      {"no laser mode", [](auto& l) { l[4] = "M3 S0"; }, 4, "expected \"M4 S0\""},
      {"inches", [](auto& l) { l[3] = "G20 G90 G94"; }, 3, "expected \"G21 G90 G94\""},
      {"the geometry edited", [](auto& l) { l[1] = "(gray 6x2 px, pixel 4 x 0.025 mm, passes 1, origin X0 Y0)"; }, 1,
       "not the job's geometry line"},
      {"a step with a trailing zero", [](auto& l) { l[1] = "(gray 6x2 px, pixel 4 x 0.0250 mm, passes 1, origin X0 Y0 mm)"; },
       1, "not written as this program writes it"},
      {"gray with passes", [](auto& l) { l[1] = "(gray 6x2 px, pixel 4 x 0.025 mm, passes 2, origin X0 Y0 mm)"; }, 1,
       "the header's settings do not hold"},
      {"a huge picture", [](auto& l) { l[1] = "(gray 60000x60000 px, pixel 4 x 0.025 mm, passes 1, origin X0 Y0 mm)"; },
       1, "not the job's geometry line"},
      {"highest above full", [](auto& l) { l[2] = "(power S0-1000 of 900, feed 1200 mm/min, overscan 0.5 mm)"; }, 2,
       "the header's settings do not hold"},
      {"another program's G-code", [](auto& l) { l[0] = "G21"; }, 0, "not the G-code job header"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = kGray;
    c.edit(lines);
    const JobText job = FromLines(lines);
    try {
      CheckGcodeJob(job);
      ADD_FAILURE() << c.name << ": passed";
    } catch (const JobLineError& e) {
      EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << c.name << ": " << e.what();
      if (c.line < lines.size()) {
        EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
      }
    }
    // A resume reads the whole job too, the lines after `from` included, and
    // names the same line before it looks at a `from` past the end.
    for (const std::size_t from : {std::size_t{5}, lines.size()}) {
      try {
        GcodeResumeAt(job, from);
        ADD_FAILURE() << c.name << ": a resume from " << from << " passed";
      } catch (const JobLineError& e) {
        EXPECT_EQ(e.line(), c.line) << c.name << ", resumed from " << from << ": " << e.what();
      }
    }
  }
}

TEST(GcodeJobFile, OnOffJobsCarryNoPowerWords) {
  GcodeSettings s = GraySettings();
  s.mode = GcodeBurnMode::OnOff;
  std::vector<std::string> lines = Lines(CompileGcode(kTwoRows, s));
  ASSERT_EQ(lines[7], "G1X0.3F1200");
  lines[7] = "G1X0.3S500F1200";
  try {
    CheckGcodeJob(FromLines(lines));
    ADD_FAILURE() << "an S in an on/off job passed";
  } catch (const JobLineError& e) {
    EXPECT_EQ(e.line(), 7u);
  }
}

TEST(GcodeJobFile, TheFamilyIsToldByTheContent) {
  EXPECT_EQ(JobFamilyOf(";:H ECN A U  "), JobFamily::Dmpl);
  EXPECT_EQ(JobFamilyOf("(Velmar raster"), JobFamily::Gcode);
  EXPECT_EQ(JobFamilyOf("G21 G90"), JobFamily::Gcode);
  EXPECT_EQ(JobFamilyOf("M4"), JobFamily::Gcode);
  EXPECT_EQ(JobFamilyOf("GIF89a"), std::nullopt);  // a picture
  EXPECT_EQ(JobFamilyOf("MM\0*"), std::nullopt);    // a TIFF
  EXPECT_EQ(JobFamilyOf("BM6"), std::nullopt);
  EXPECT_EQ(JobFamilyOf("\x89PNG"), std::nullopt);
  EXPECT_EQ(JobFamilyOf("G"), std::nullopt);
  EXPECT_EQ(JobFamilyOf(""), std::nullopt);

  // A reader for DM/PL machines refuses G-code at its first line; DM/PL and
  // plot files read as before whichever families are asked for.
  const std::string gcode = CompileGcode(kTwoRows, GraySettings()).joined("\n");
  try {
    ReadWholeJob(gcode);
    ADD_FAILURE() << "G-code passed the DM/PL reader";
  } catch (const JobLineError& e) {
    EXPECT_EQ(e.line(), 0u);
    EXPECT_NE(std::string(e.what()).find("a G-code job"), std::string::npos) << e.what();
  }
  const JobText dmpl = CompileDmpl(kTwoRows, 4, 1);
  EXPECT_EQ(ReadWholeJob(dmpl.joined(), JobFamilies::All).kind, JobFileKind::Dmpl);
  EXPECT_EQ(Lines(ReadWholeJob(dmpl.joined(), JobFamilies::All).job), Lines(dmpl));
}

TEST(GcodeFigures, CountedFromTheLines) {
  const JobText job = CompileGcode(kTwoRows, GraySettings());
  const GcodeFigures f = FiguresOfGcodeJob(job, GrblMachine{});
  EXPECT_EQ(f.lines, 20u);
  EXPECT_EQ(f.bytes, job.joined("\n").size());
  EXPECT_EQ(f.burns, 5u);
  // Runs of 0.2 + 0.1 mm on row 0 and 0.1 + 0.2 mm on row 1 (a G1 for each
  // run of one power: 0.1, 0.1, 0.1 and 0.1, 0.2).
  EXPECT_NEAR(f.burnLengthMm, 0.6, 1e-9);
  ASSERT_TRUE(f.burnBox.has_value());
  EXPECT_EQ(*f.burnBox, (GcodeBox{0, 6, 0, 1, 1}));
  // The run-ups and run-outs reach 0.5 mm past the burns.
  EXPECT_EQ(f.travelBox, (GcodeBox{-5, 11, 0, 1, 1}));
  // The boxes alone, from a pass of their own, are the same.
  const GcodeBoxes boxes = GcodeBoxesOf(job);
  EXPECT_EQ(boxes.burn, f.burnBox);
  EXPECT_EQ(boxes.travel, f.travelBox);
  EXPECT_EQ(GcodeBurnBox(job), f.burnBox);
  EXPECT_EQ(GcodeTravelBox(job), f.travelBox);
  EXPECT_NEAR(f.wireSeconds, static_cast<double>(f.bytes) * 10 / 115200, 1e-12);
  EXPECT_GT(f.motionSeconds, 0);
}

TEST(GcodeFigures, TheTravelReachesInMachineUnitsRoundedUp) {
  struct Case {
    GcodeBox travel;
    double stepMm;
    JobReach reach;
  };
  const Case cases[] = {
      {{-5, 11, 0, 1, 1}, 0.025, {4, 44}},             // 0.1 and 1.1 mm: whole units
      {{0, 12345, 0, 7, 3}, 0.002, {4, 6173}},         // 3.5 and 6172.5 units: up
      {{0, 300, -20, 200, 0}, 0.1, {2000, 3000}},      // whole millimetres
      {{-300, 0, -20, 0, 0}, 0.1, {0, 0}},             // only the work zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GcodeReachInUnits(c.travel, c.stepMm), c.reach) << c.travel.xMax << " at " << c.stepMm;
  }
}

TEST(GcodeFigures, FrameTracesTheBurnsWithTheLaserOff) {
  GcodeSettings s = GraySettings();
  s.originXmm = 20;
  s.originYmm = 5.5;
  const std::optional<GcodeBox> box = GcodeBurnBox(CompileGcode(kTwoRows, s));
  ASSERT_TRUE(box.has_value());
  const std::vector<std::string> expected = {"G21 G90 G94", "M5", "G0 X20 Y5.5", "X20.6", "Y5.6", "X20", "Y5.5",
                                             "G0 X0 Y0"};
  EXPECT_EQ(Lines(GcodeFrameJob(*box)), expected);
}

// The motion model against motions worked out by hand.

TEST(GrblMotion, OneLongMoveIsATrapezoid) {
  // 100 mm at 3000 mm/min (50 mm/s), 500 mm/s^2: 0.1 s up, 0.1 s down over
  // 2.5 mm each, 95 mm at 50 mm/s: 2.1 s = L/v + v/a.
  GrblMotionModel m(GrblMachine{});
  m.moveTo(100, 0, false, 3000);
  m.synchronize();
  EXPECT_NEAR(m.seconds(), 100.0 / 50 + 50.0 / 500, 1e-9);
  // Too short to reach the feed: a triangle, 2 sqrt(L/a).
  GrblMotionModel t(GrblMachine{});
  t.moveTo(1, 0, false, 3000);
  t.synchronize();
  EXPECT_NEAR(t.seconds(), 2 * std::sqrt(1.0 / 500), 1e-9);
}

TEST(GrblMotion, StraightOnKeepsTheSpeedTurningBackStops) {
  auto seconds = [](const std::vector<std::tuple<double, double, bool>>& moves) {
    GrblMotionModel m(GrblMachine{});
    for (const auto& [x, y, rapid] : moves) m.moveTo(x, y, rapid, 3000);
    m.synchronize();
    return m.seconds();
  };
  const double one = seconds({{100, 0, false}});
  // Collinear pieces, burns and laser-off travel at the same rate: one move.
  EXPECT_NEAR(seconds({{30, 0, false}, {40, 0, false}, {100, 0, false}}), one, 1e-9);
  // Back and forth: two whole trapezoids.
  EXPECT_NEAR(seconds({{100, 0, false}, {0, 0, false}}), 2 * one, 1e-9);
  // A right angle: the junction deviation lets the head round it at
  // v^2 = a d sin(t/2) / (1 - sin(t/2)) with the bisector's acceleration
  // (500 sqrt 2 along a diagonal): well below the feed, above rest.
  const double corner = seconds({{100, 0, false}, {100, 100, false}});
  EXPECT_LT(corner, 2 * one);
  const double a = 500 * std::sqrt(2.0), s = std::sqrt(0.5);
  const double vj = std::sqrt(a * 0.01 * s / (1 - s));
  // Each leg: from rest (or vj) to 50 mm/s and down to vj (or rest).
  const double leg = (50 - 0) / 500.0 + (50 - vj) / 500.0 +
                     (100 - (2500.0 / 1000) - (2500 - vj * vj) / 1000.0) / 50;
  EXPECT_NEAR(corner, 2 * leg, 1e-9);
}

TEST(GrblMotion, TheLookAheadLimitsShortMoves) {
  // 1000 collinear moves of 0.1 mm at 3000 mm/min: with 15 blocks the
  // planner sees 1.4 mm past the end of the move in hand, from which it must
  // be able to stop: sqrt(2 x 500 x 1.4) = 37.4 mm/s, below the feed.
  GrblMotionModel m(GrblMachine{});
  for (int i = 1; i <= 1000; ++i) m.moveTo(0.1 * i, 0, false, 3000);
  m.synchronize();
  const double cruise = std::sqrt(2 * 500 * 1.4);
  EXPECT_NEAR(m.seconds(), 100 / cruise, 0.05 * 100 / cruise);
  EXPECT_GT(m.seconds(), 100.0 / 50 + 0.1);
  // A planner of 100 blocks sees far enough to reach the feed.
  GrblMachine big;
  big.plannerBlocks = 100;
  GrblMotionModel b(big);
  for (int i = 1; i <= 1000; ++i) b.moveTo(0.1 * i, 0, false, 3000);
  b.synchronize();
  EXPECT_NEAR(b.seconds(), 100.0 / 50 + 50.0 / 500, 1e-6);
}

TEST(GrblMotion, RapidsGoAtTheMaximumRate) {
  GrblMachine machine;
  machine.maxRateX = 6000;  // 100 mm/s
  GrblMotionModel m(machine);
  m.moveTo(100, 0, true, 1000);
  m.synchronize();
  EXPECT_NEAR(m.seconds(), 100.0 / 100 + 100.0 / 500, 1e-9);
  // No feed beyond the maximum rate.
  GrblMotionModel f(machine);
  f.moveTo(100, 0, false, 20000);
  f.synchronize();
  EXPECT_NEAR(f.seconds(), m.seconds(), 1e-9);
}

namespace {

// What a controller in laser mode burns from a stream of lines: every move
// in G1 with M4 on and S above 0, as (line, y, from x, to x, S, F).
struct Burned {
  std::size_t line;
  double y, from, to, s, f;
  bool operator==(const Burned&) const = default;
};

std::vector<Burned> Interpret(const std::vector<std::string>& lines, std::size_t firstLine) {
  std::vector<Burned> out;
  int g = 0, m = 5;
  double x = std::nan(""), y = std::nan(""), s = 0, f = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty() || l[0] == '(') continue;
    double nx = x, ny = y;
    bool moves = false;
    for (std::size_t at = 0; at < l.size();) {
      if (l[at] == ' ') {
        ++at;
        continue;
      }
      const char letter = l[at];
      std::size_t end = at + 1;
      while (end < l.size() && l[end] != ' ' && !std::isalpha(static_cast<unsigned char>(l[end]))) ++end;
      const double v = std::stod(l.substr(at + 1, end - at - 1));
      if (letter == 'G' && (v == 0 || v == 1)) g = static_cast<int>(v);
      if (letter == 'M') m = static_cast<int>(v);
      if (letter == 'X') nx = v, moves = true;
      if (letter == 'Y') ny = v, moves = true;
      if (letter == 'S') s = v;
      if (letter == 'F') f = v;
      at = end;
    }
    if (moves && g == 1 && m == 4 && s > 0) {
      EXPECT_EQ(ny, y) << "a burn off its row at line " << i;
      out.push_back({firstLine + i, y, x, nx, s, f});
    }
    x = nx;
    y = ny;
  }
  return out;
}

}  // namespace

TEST(GcodeJobFile, ResumingAtAnyLineBurnsWhatTheRestOfTheJobWould) {
  for (GcodeBurnMode mode : {GcodeBurnMode::Gray, GcodeBurnMode::OnOff}) {
    GcodeSettings s = GraySettings();
    s.mode = mode;
    s.originXmm = 3;
    const JobText job = CompileGcode(velmar::testing::NoisePicture(9, 5, 11), s);
    const std::vector<std::string> lines = Lines(job);
    const std::vector<Burned> whole = Interpret(lines, 0);
    ASSERT_GT(whole.size(), 10u);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const GcodeResume resume = GcodeResumeAt(job, k);
      EXPECT_EQ(resume.from, std::max<std::size_t>(k, 5));
      std::vector<std::string> sent = resume.preamble;
      sent.insert(sent.end(), lines.begin() + static_cast<std::ptrdiff_t>(resume.from), lines.end());
      std::vector<Burned> resumed = Interpret(sent, resume.from - resume.preamble.size());
      std::vector<Burned> rest;
      for (const Burned& b : whole) {
        if (b.line >= resume.from) rest.push_back(b);
      }
      EXPECT_EQ(resumed, rest) << "from line " << k;
      EXPECT_EQ(resume.preamble.front(), "G21 G90 G94");
    }
    EXPECT_THROW(GcodeResumeAt(job, lines.size()), std::out_of_range);
  }
}

// The laser word a controller is left with after a stream: the last M3, M4
// or M5 in it.
std::string LastLaserWord(const std::vector<std::string>& sent) {
  std::string last;
  for (const std::string& l : sent) {
    if (l.empty() || l[0] == '(') continue;
    for (const char* word : {"M3", "M4", "M5"}) {
      if (l.find(word) != std::string::npos) last = word;
    }
  }
  return last;
}

TEST(GcodeJobFile, EveryResumedRunEndsWithTheLaserOff) {
  // Lines near the end of the gray worked example: the last burn's row
  // (17), the closing "M5" (18) and "G0 X0 Y0" (19). A resume past the
  // closing M5 finds the laser off, and so says the preamble: the controller
  // must not be left in M4 with a power set.
  ASSERT_EQ(kGray[18], "M5");
  ASSERT_EQ(kGray[19], "G0 X0 Y0");
  const JobText gray = FromLines(kGray);
  struct Case {
    std::size_t from;
    std::string laser;  // the preamble's laser line
  };
  for (const Case& c : {Case{16, "M4 S1000"}, Case{17, "M4 S1000"}, Case{18, "M4 S1000"}, Case{19, "M5"}}) {
    const GcodeResume resume = GcodeResumeAt(gray, c.from);
    ASSERT_GE(resume.preamble.size(), 2u);
    EXPECT_EQ(resume.preamble[1], c.laser) << "from line " << c.from;
  }
  // Every K of every kind of job, the last ones above all, and a picture
  // with nothing to burn (its body is the closing lines alone).
  GcodeSettings onOff = GraySettings();
  onOff.mode = GcodeBurnMode::OnOff;
  GcodeSettings oneWay = GraySettings();
  oneWay.oneWay = true;
  const std::vector<std::pair<Picture, GcodeSettings>> jobs = {
      {kTwoRows, GraySettings()}, {kTwoRows, onOff}, {velmar::testing::NoisePicture(7, 4, 3), oneWay},
      {MakePicture({{Gray(255), Gray(255)}}), GraySettings()}};
  for (const auto& [picture, settings] : jobs) {
    const JobText job = CompileGcode(picture, settings);
    const std::vector<std::string> lines = Lines(job);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const GcodeResume resume = GcodeResumeAt(job, k);
      std::vector<std::string> sent = resume.preamble;
      sent.insert(sent.end(), lines.begin() + static_cast<std::ptrdiff_t>(resume.from), lines.end());
      EXPECT_EQ(LastLaserWord(sent), "M5") << "from line " << k << " of " << lines.size();
    }
  }
}
