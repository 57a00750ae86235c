// The job origin: every run moved by it, nothing else; and the machine's
// limits checked before a compile.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/BurnPreview.h"
#include "job/DmplJob.h"
#include "job/Frame.h"
#include "job/HpglJob.h"
#include "job/JobOrigin.h"
#include "job/RunLines.h"
#include "tests/TestPictures.h"

using namespace velmar;
using velmar::testing::Gray;
using velmar::testing::MakePicture;
using velmar::testing::NoisePicture;

namespace {

std::vector<RunMoves> Runs(const JobText& job) {
  std::vector<RunMoves> runs;
  ForEachRun(job, [&runs](const RunMoves& m) { runs.push_back(m); });
  return runs;
}

std::vector<std::string> Lines(const JobText& job) {
  std::vector<std::string> lines;
  job.forEachLine([&lines](std::string_view l) { lines.emplace_back(l); });
  return lines;
}

}  // namespace

TEST(JobOrigin, WorkedExampleMoved) {
  // Black, D 127, D 85, white at P 10, N 2, started at Y 100, X 7.
  const Picture picture = MakePicture({{Gray(0), Gray(128), Gray(170), Gray(255)}});
  const JobText job = CompileDmpl(picture, 10, 2, JobOrigin{100, 7});
  EXPECT_EQ(Lines(job), (std::vector<std::string>{";:H ECN A U  ", "U105,7 D105,7 D105,37 U105,37 ",
                                                  "U110,37 D110,37 D110,27 U110,27 ",
                                                  "U110,17 D110,17 D110,7 U110,7 ", "U0,10000 ", "U0,0 ",
                                                  "UF @    "}));
}

TEST(JobOrigin, EveryRunMovesByExactlyTheOriginAndNothingElse) {
  const JobOrigin origins[] = {{0, 1}, {1, 0}, {250, 3}, {12345, 67890}};
  for (int passes : {1, 2, 3})
    for (int pixel : {1, 3, 10})
      for (const JobOrigin& origin : origins) {
        const Picture picture = NoisePicture(17, 6, static_cast<unsigned>(pixel * 31 + passes));
        const JobText plain = CompileDmpl(picture, pixel, passes);
        const JobText moved = CompileDmpl(picture, pixel, passes, origin);
        const std::vector<RunMoves> a = Runs(plain), b = Runs(moved);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_FALSE(a.empty());
        for (std::size_t i = 0; i < a.size(); ++i) {
          EXPECT_EQ(b[i].y, a[i].y + origin.y);
          EXPECT_EQ(b[i].xs, a[i].xs + origin.x);
          EXPECT_EQ(b[i].xe, a[i].xe + origin.x);
        }
        // The header and the closing lines (lift, stop return, trailer) stay.
        const std::vector<std::string> pl = Lines(plain), ml = Lines(moved);
        EXPECT_EQ(ml.front(), pl.front());
        EXPECT_EQ(std::vector<std::string>(ml.end() - 3, ml.end()), std::vector<std::string>(pl.end() - 3, pl.end()));
        // The frame of the moved job is the frame of the job, moved.
        const JobBounds box = *BoundsOfRuns(plain);
        EXPECT_EQ(BoundsOfRuns(moved), (JobBounds{box.yMin + origin.y, box.yMax + origin.y, box.xMin + origin.x,
                                                  box.xMax + origin.x}));
      }
}

TEST(JobOrigin, PlotRunsMoveTheSameWay) {
  const Picture picture = NoisePicture(11, 5, 9);
  const JobOrigin origin{40, 900};
  // The plot of the moved walk, against the plain walk's runs written moved.
  JobText expected;
  HpglLineWriter writer(expected);
  writer.header();
  for (const RunMoves& m : Runs(CompileDmpl(picture, 4, 2))) writer.run(m.y + origin.y, m.xs + origin.x, m.xe + origin.x);
  writer.closing();
  expected.finish();
  EXPECT_EQ(CompileHpgl(picture, 4, 2, origin).joined(), expected.joined());
  EXPECT_NE(CompileHpgl(picture, 4, 2).joined(), expected.joined());
}

TEST(JobOrigin, BurnPreviewTakesTheOriginOff) {
  for (int passes : {1, 2, 4})
    for (int pixel : {1, 3, 10}) {
      const Picture picture = NoisePicture(23, 7, static_cast<unsigned>(pixel + 100 * passes));
      const BurnGeometry plain{pixel, passes, picture.width(), picture.height()};
      const Picture expected = BurnPreview(CompileDmpl(picture, pixel, passes), plain);
      for (const JobOrigin origin : {JobOrigin{5, 0}, JobOrigin{0, 5}, JobOrigin{pixel, 0}, JobOrigin{0, pixel},
                                     JobOrigin{1000, 777}}) {
        const JobText moved = CompileDmpl(picture, pixel, passes, origin);
        BurnGeometry geometry = plain;
        geometry.origin = origin;
        EXPECT_EQ(BurnPreview(moved, geometry), expected) << "P " << pixel << ", N " << passes;
        // Read without its origin, a job moved by a whole pixel or more lands
        // elsewhere.
        if (origin.y >= pixel || origin.x >= pixel) {
          EXPECT_NE(BurnPreview(moved, plain), expected) << "P " << pixel << ", N " << passes;
        }
      }
    }
  // The memo's mark follows too: row 0, columns 0 to 3 of the worked example.
  const BurnGeometry g{10, 2, 4, 1, JobOrigin{100, 7}};
  EXPECT_EQ(SegmentOfLine("U105,7 D105,7 D105,37 U105,37 ", g), (BurnSegment{0, 0, 3}));
  // A run before the origin (a job given the wrong origin) is clipped, never
  // a negative column.
  EXPECT_EQ(SegmentOfLine("U5,0 D5,0 D5,30 U5,30 ", g), (BurnSegment{0, 0, 2}));
}

TEST(JobOrigin, LimitsAgainstTheMovedReach) {
  using velmar::testing::Uniform;
  struct Case {
    int width, height, pixel, passes;
    JobOrigin origin;
    MachineLimit limit;
    std::optional<LimitBreach> breach;
  };
  // A black picture burns everywhere. One pass: rows at (y + 1) P, so H rows
  // reach H P; X reaches W P.
  const Case cases[] = {
      {10, 20, 5, 1, {0, 0}, {100, 50}, std::nullopt},                             // exactly at both limits
      {10, 20, 5, 1, {1, 0}, {100, 50}, LimitBreach{LimitAxis::Y, 101, 100}},      // one unit down
      {10, 20, 5, 1, {0, 1}, {100, 50}, LimitBreach{LimitAxis::X, 51, 50}},        // one unit across
      {10, 20, 5, 1, {7, 9}, {0, 0}, std::nullopt},                                // no limit set
      {10, 20, 5, 1, {900, 0}, {0, 50}, std::nullopt},                             // Y open, X within
      {10, 20, 5, 1, {0, 900}, {0, 50}, LimitBreach{LimitAxis::X, 950, 50}},       // Y open, X past
      {10, 20, 5, 1, {900, 900}, {100, 50}, LimitBreach{LimitAxis::Y, 1000, 100}}, // both: Y named first
      // P 10, N 2 (O 5): the last pass of row 2 lies at 2 * 10 + 2 * 5 = 30.
      {4, 3, 10, 2, {70, 0}, {100, 40}, std::nullopt},
      {4, 3, 10, 2, {71, 0}, {100, 40}, LimitBreach{LimitAxis::Y, 101, 100}},
      // P 1, N 2 (O 0): both passes of the last row at H - 1.
      {4, 3, 1, 2, {98, 0}, {100, 40}, std::nullopt},
      {4, 3, 1, 2, {99, 0}, {100, 40}, LimitBreach{LimitAxis::Y, 101, 100}},
  };
  for (const Case& c : cases) {
    const std::optional<JobReach> reach =
        ReachOfWalk(Uniform(c.width, c.height, Gray(0)), c.pixel, c.passes, c.origin);
    ASSERT_TRUE(reach);
    EXPECT_EQ(CheckLimit(*reach, c.limit), c.breach)
        << c.width << "x" << c.height << " P " << c.pixel << " N " << c.passes << " origin " << c.origin.y << ","
        << c.origin.x;
  }
  // A white margin reaches nowhere: the black pixel at column 1 of 4, row 0
  // of 3, burns up to X 20 and Y 10 at P 10, N 1.
  const Picture margin = MakePicture({{Gray(255), Gray(0), Gray(255), Gray(255)},
                                      {Gray(255), Gray(255), Gray(255), Gray(255)},
                                      {Gray(255), Gray(255), Gray(255), Gray(255)}});
  EXPECT_EQ(ReachOfWalk(margin, 10, 1, {5, 5}), (JobReach{15, 25}));
  EXPECT_EQ(CheckLimit(JobReach{15, 25}, {15, 25}), std::nullopt);
  // A job that burns nothing reaches nowhere.
  EXPECT_EQ(ReachOfWalk(velmar::testing::Uniform(6, 4, Gray(255)), 10, 1, {500, 500}), std::nullopt);
  EXPECT_EQ(ReachOfWalk(Picture(), 10, 1, {500, 500}), std::nullopt);
}

TEST(JobOrigin, ReachIsTheFarthestRunOfTheCompiledJob) {
  // The walk without text gives what the compiled job's own runs say.
  for (int passes : {1, 2, 3, 7})
    for (int pixel : {1, 2, 5, 10}) {
      const JobOrigin origin{13, 29};
      const Picture picture = NoisePicture(9, 5, static_cast<unsigned>(pixel * 7 + passes));
      const JobBounds box = *BoundsOfRuns(CompileDmpl(picture, pixel, passes, origin));
      EXPECT_EQ(ReachOfWalk(picture, pixel, passes, origin), (JobReach{box.yMax, box.xMax}))
          << "P " << pixel << ", N " << passes;
    }
}
