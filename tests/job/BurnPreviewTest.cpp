// The burn preview decoded from the job text, checked against what the
// darkness rule says each pixel should get, counted here straight from the
// picture.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "job/BurnPreview.h"
#include "job/DmplJob.h"
#include "job/DmplJobFile.h"
#include "job/RunLines.h"
#include "tests/TestPictures.h"

using namespace velmar;
using velmar::testing::Gray;
using velmar::testing::MakePicture;
using velmar::testing::Uniform;

namespace {

Picture RandomPicture(int w, int h, unsigned stream, bool twoLevel) {
  if (!twoLevel) return velmar::testing::NoisePicture(w, h, stream);
  std::mt19937 rng(stream);
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 3 * w; x += 3) {
      std::uint8_t* px = p.row(y) + x;
      px[0] = px[1] = px[2] = (rng() % 2) ? 255 : 0;
    }
  return p;
}

// How many of its row's N passes burn a pixel of darkness d: every pass when
// d is a positive multiple of the step, else the first d div step of them.
int PassesBurned(int d, int passes) {
  const int step = 255 / (passes + 1);
  if (step == 0) return d > 0 ? passes : 0;
  if (d > 0 && d % step == 0) return passes;
  return std::min(d / step, passes);
}

// The preview the darkness rule predicts when every pass of a row lands on
// that row.
Picture ExpectedPreview(const Picture& picture, int passes) {
  Picture out(picture.width(), picture.height());
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const std::uint8_t* px = picture.row(y) + 3 * x;
      const int d = 255 - (px[0] + px[1] + px[2]) / 3;
      const int grey = 255 - 255 * PassesBurned(d, passes) / passes;
      std::uint8_t* o = out.row(y) + 3 * x;
      o[0] = o[1] = o[2] = static_cast<std::uint8_t>(grey);
    }
  return out;
}

std::string Describe(const Picture& p) {
  std::string s;
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      const std::uint8_t* px = p.row(y) + 3 * x;
      s += std::to_string(px[2]) + (px[0] == px[2] && px[1] == px[2] ? "" : "*") + " ";
    }
    s += "\n";
  }
  return s;
}

}  // namespace

namespace velmar {
// gtest shows a picture that differs as its grey rows ("*" marks a pixel
// whose channels differ).
void PrintTo(const Picture& p, std::ostream* out) { *out << p.width() << " x " << p.height() << "\n" << Describe(p); }
}  // namespace velmar

namespace {

JobText JobOf(std::vector<std::string> runLines) {
  runLines.insert(runLines.begin(), ";:H ECN A U  ");
  for (const char* closing : {"U0,10000 ", "U0,0 ", "UF @    "}) runLines.emplace_back(closing);
  JobText job;
  for (const std::string& l : runLines) job.addLine(l);
  return job;
}

}  // namespace

TEST(BurnPreview, TwoLevelPictureAtOnePassIsThePicture) {
  const Picture pictures[] = {
      RandomPicture(13, 9, 1, true),
      RandomPicture(1, 7, 2, true),
      RandomPicture(40, 1, 3, true),
      Uniform(5, 3, Gray(0)),
      Uniform(5, 3, Gray(255)),
  };
  for (const Picture& picture : pictures)
    for (int pixel : {1, 3, 10, 100}) {
      const Picture preview = BurnPreview(CompileDmpl(picture, pixel, 1), {pixel, 1, picture.width(), picture.height()});
      EXPECT_EQ(preview, picture) << picture.width() << " x " << picture.height() << ", P " << pixel;
    }
}

TEST(BurnPreview, BurnsFollowTheDarknessRule) {
  // Greys at and around the burn steps of N 1, 2, 3 (127, 85, 63) and their
  // multiples, coloured pixels whose average decides, and random pictures.
  const Picture steps = MakePicture({
      {Gray(255), Gray(128), Gray(127), Gray(129), Gray(0), Gray(1)},
      {Gray(170), Gray(169), Gray(171), Gray(192), Gray(191), Gray(193)},
      {Gray(66), Gray(65), Gray(129), Gray(130), Gray(86), Gray(85)},
      {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 100, 50}, {10, 20, 30}, {128, 128, 129}},
  });
  const Picture pictures[] = {steps, RandomPicture(11, 6, 4, false), RandomPicture(1, 5, 5, false),
                              RandomPicture(17, 1, 6, false)};
  for (const Picture& picture : pictures)
    for (int passes : {1, 2, 3})
      for (int pixel : {1, 3, 10}) {
        const Picture preview =
            BurnPreview(CompileDmpl(picture, pixel, passes), {pixel, passes, picture.width(), picture.height()});
        EXPECT_EQ(preview, ExpectedPreview(picture, passes))
            << picture.width() << " x " << picture.height() << ", P " << pixel << ", N " << passes;
      }
}

TEST(BurnPreview, ReversePassSegments) {
  // The worked row: pass 0 forward over columns 0..2, pass 1 reverse over
  // column 2 and then column 0, written from the right edge to the left.
  const Picture row = MakePicture({{Gray(0), Gray(128), Gray(170), Gray(255)}});
  const BurnGeometry g{10, 2, 4, 1};
  EXPECT_EQ(SegmentOfLine("U10,30 D10,30 D10,20 U10,20 ", g), (BurnSegment{0, 2, 3}));
  EXPECT_EQ(SegmentOfLine("U10,10 D10,10 D10,0 U10,0 ", g), (BurnSegment{0, 0, 1}));
  EXPECT_EQ(BurnPreview(CompileDmpl(row, 10, 2), g), MakePicture({{Gray(0), Gray(128), Gray(0), Gray(255)}}));

  // At one pass every other row is reverse; at two, every row has a reverse pass.
  const Picture stripes = MakePicture({{Gray(0), Gray(255), Gray(0), Gray(0), Gray(255)},
                                       {Gray(255), Gray(0), Gray(0), Gray(255), Gray(0)},
                                       {Gray(0), Gray(0), Gray(255), Gray(0), Gray(0)}});
  EXPECT_EQ(BurnPreview(CompileDmpl(stripes, 3, 1), {3, 1, 5, 3}), stripes);
  EXPECT_EQ(BurnPreview(CompileDmpl(stripes, 3, 2), {3, 2, 5, 3}), stripes);
}

TEST(BurnPreview, RunsTouchingEitherBorder) {
  // A run to the right border ends at edge W, where no column is left to
  // take its end: it must not leak into the first pixel of the next row.
  const Picture picture = MakePicture({{Gray(0), Gray(0), Gray(0)},
                                       {Gray(255), Gray(255), Gray(0)},
                                       {Gray(0), Gray(255), Gray(255)},
                                       {Gray(255), Gray(255), Gray(255)}});
  for (int passes : {1, 2})
    for (int pixel : {1, 7}) {
      const BurnGeometry g{pixel, passes, 3, 4};
      EXPECT_EQ(BurnPreview(CompileDmpl(picture, pixel, passes), g), picture) << "P " << pixel << ", N " << passes;
    }
  const BurnGeometry g{7, 1, 3, 4};
  EXPECT_EQ(SegmentOfLine("U7,0 D7,0 D7,21 U7,21 ", g), (BurnSegment{0, 0, 3}));    // forward to the right border
  EXPECT_EQ(SegmentOfLine("U21,7 D21,7 D21,0 U21,0 ", g), (BurnSegment{2, 0, 1}));  // reverse to the left border
}

TEST(BurnPreview, NeighbouringPassesShowWhereTheyBurn) {
  // P 3, N 4: offset 1, so pass 3 of row y lies at 3 y + 4, on row y + 1; the
  // last row's last pass is clamped onto the last row, and burns stop at N.
  const Picture black = Uniform(1, 2, Gray(0));
  const JobText job = CompileDmpl(black, 3, 4);
  const BurnGeometry g{3, 4, 1, 2};
  std::vector<int> rows;
  for (std::size_t i = 1; i + 3 < job.lineCount(); ++i) rows.push_back(SegmentOfLine(job.line(i), g)->row);
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 1}));
  // Row 0: three burns of four, 255 - 255 * 3 div 4 = 64; row 1: five, capped at four.
  EXPECT_EQ(BurnPreview(job, g), MakePicture({{Gray(64)}, {Gray(0)}}));
}

TEST(BurnPreview, SegmentsBeyondThePictureAreClipped) {
  // A job file shown with a smaller size than it was compiled for.
  const JobText job = JobOf({"U30,0 D30,0 D30,50 U30,50 ", "U1,2 D1,2 D1,1 U1,1 ", "U1,1 D1,1 D1,1 U1,1 "});
  const BurnGeometry g{10, 1, 2, 2};
  EXPECT_EQ(SegmentOfLine(job.line(1), g), (BurnSegment{1, 0, 2}));
  EXPECT_EQ(SegmentOfLine(job.line(2), g), (BurnSegment{0, 0, 0}));  // Y below the offset, less than a pixel long
  EXPECT_EQ(BurnPreview(job, g), MakePicture({{Gray(255), Gray(255)}, {Gray(0), Gray(0)}}));
}

TEST(BurnPreview, OverlapsAreCappedAtThePassesHoweverOftenFolded) {
  // Forty segments over the same pixels at N 3, with folds of the counts
  // between them at several intervals: every fold must leave the result alone.
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) {
    lines.push_back("U2,0 D2,0 D2,6 U2,6 ");
    lines.push_back(i % 2 ? "U2,4 D2,4 D2,2 U2,2 " : "U5,6 D5,6 D5,8 U5,8 ");
  }
  lines.push_back("U5,0 D5,0 D5,2 U5,2 ");
  const JobText job = JobOf(lines);
  const BurnGeometry g{2, 3, 5, 2};
  const Picture expected = MakePicture({{Gray(0), Gray(0), Gray(0), Gray(255), Gray(255)},
                                        {Gray(170), Gray(255), Gray(255), Gray(0), Gray(255)}});
  EXPECT_EQ(BurnPreview(job, g), expected);
  for (std::size_t fold : {1, 2, 3, 7, 80}) {
    Picture preview = Uniform(9, 9, Gray(77));  // storage in use before: reused, not read
    burnpreview_detail::BurnPreviewFolding(job, g, preview, fold);
    EXPECT_EQ(preview, expected) << "fold every " << fold;
  }
}

TEST(BurnPreview, OnlyRunLinesHaveSegments) {
  const BurnGeometry g{1, 1, 10, 10};
  for (const char* line : {";:H ECN A U  ", "U0,10000 ", "U0,0 ", "UF @    ", "", "U1,2 D1,2 D1,5 U1,5",
                           "U1,2 D1,2 D1,5 U1,5  ", "U1,2 D1,3 D1,5 U1,5 ", "U1,2 D2,2 D1,5 U1,5 ",
                           "U1,2 D1,2 D1,5 U1,6 ", "U1,2 D1,2 D1,5 U2,5 ", "U01,2 D01,2 D01,5 U01,5 ",
                           "U1,2 D1,2 D1,5 D1,5 ", "D1,2 D1,2 D1,5 U1,5 ", "U-1,2 D-1,2 D-1,5 U-1,5 ",
                           "U1234567890123456789,2 D1234567890123456789,2 D1234567890123456789,5 U1234567890123456789,5 ",
                           "PU1 2;"})
    EXPECT_EQ(SegmentOfLine(line, g), std::nullopt) << '"' << line << '"';
  EXPECT_EQ(SegmentOfLine("U0,0 D0,0 D0,1 U0,1 ", {1, 2, 10, 10}), (BurnSegment{0, 0, 1}));
  EXPECT_EQ(SegmentOfLine("U123456789012345678,9 D123456789012345678,9 D123456789012345678,0 U123456789012345678,0 ", g),
            (BurnSegment{9, 0, 9}));
}

TEST(BurnPreview, DamagedJobNamesItsLine) {
  enum Form { BackToBack, TextLines };
  struct Case {
    const char* name;
    Form form;
    std::string file;
    std::size_t line;
    std::string message;
  };
  const std::string header = ";:H ECN A U  ";
  const std::string closing = "U0,10000 U0,0 UF @    ";
  const std::string run = "U10,0 D10,0 D10,20 U10,20 ";
  const Case cases[] = {
      {"a run with a wrong coordinate", BackToBack, header + run + "U20,20 D20,20 D20,0 U20,1 " + run + closing, 2,
       "line 2: not a run line: \"U20,20 D20,20 D20,0 U20,1 \""},
      {"a damaged byte", BackToBack, header + run + run + "U10,0 D10,0 D1x,20 U10,20 " + closing, 3,
       "line 3: not a run line: \"U10,0 D10,0 D1x,20 U10,20 \""},
      {"no header", BackToBack, run + closing, 0,
       "line 0: not the job header \";:H ECN A U  \": \"U10,0 D10,0 D10,20 U10,20 \""},
      {"cut short", BackToBack, header + run + "U0,10000 U0,0 ", 4,
       "the job ends after line 3 without its closing lines"},
      {"a closing line missing", BackToBack, header + run + "U0,10000 UF @    ", 3,
       "line 3: expected \"U0,0 \" after \"U0,10000 \", found \"UF @    \""},
      {"a run after the closing lines", TextLines, header + "\nU0,10000 \nU0,0 \nUF @    \n" + run, 4,
       "line 4: a line after the trailer: \"U10,0 D10,0 D10,20 U10,20 \""},
      {"text after the trailer, back to back", BackToBack, header + closing + run, 3,
       "line 3: expected the trailer \"UF @    \", found \"UF @    U10,0 D10,0 D10,20 U10,20 \""},
      {"text lines read as back to back", BackToBack, header + "\n" + run + "\n" + closing, 1,
       "line 1: not a run line: \"?U10,0 D10,0 D10,20 U10,20 ?U0,10000 U0,0 \""},
      {"a blank line", TextLines, header + "\n" + run + "\n\n" + run + "\nU0,10000 \nU0,0 \nUF @    \n", 2,
       "line 2: not a run line: \"\""},
      {"empty", BackToBack, "", 0, "the job is empty: not even a header line"},
  };
  const BurnGeometry g{10, 1, 4, 2};
  for (const Case& c : cases) {
    const JobText job = c.form == TextLines ? JobFromTextLines(c.file) : JobFromRawDmpl(c.file);
    try {
      BurnPreview(job, g);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const JobLineError& e) {
      EXPECT_EQ(e.line(), c.line) << c.name;
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
  }
}

TEST(BurnPreview, BadSettingsAreRefused) {
  const JobText job = CompileDmpl(Uniform(2, 2, Gray(0)), 1, 1);
  EXPECT_THROW(BurnPreview(job, {0, 1, 2, 2}), std::invalid_argument);
  EXPECT_THROW(BurnPreview(job, {1, 0, 2, 2}), std::invalid_argument);
  EXPECT_THROW(BurnPreview(job, {1, 256, 2, 2}), std::invalid_argument);
  EXPECT_THROW(BurnPreview(job, {1, 1, -1, 2}), std::invalid_argument);
  EXPECT_THROW(SegmentOfLine(job.line(1), {1, 0, 2, 2}), std::invalid_argument);
  EXPECT_EQ(SegmentOfLine(job.line(1), {1, 1, 0, 0}), std::nullopt);  // an empty picture has nothing to mark
  // An empty picture's job still has to be a job.
  EXPECT_TRUE(BurnPreview(CompileDmpl(Picture(), 1, 1), {1, 1, 0, 0}).empty());
  EXPECT_THROW(BurnPreview(JobFromRawDmpl("U0,0 "), {1, 1, 0, 0}), JobLineError);
}
