// The job's figures from its text, against numbers worked out by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/DmplJob.h"
#include "job/DmplJobFile.h"
#include "job/JobFigures.h"
#include "job/RunLines.h"
#include "tests/TestPictures.h"

using namespace velmar;
using velmar::testing::Gray;
using velmar::testing::MakePicture;

namespace {

// A job of `total` bytes: header, run lines of 20 bytes, one longer run line
// to make up the rest, and the closing lines.
JobText JobOfBytes(std::uint64_t total) {
  JobText job;
  job.addLine(";:H ECN A U  ");
  std::uint64_t left = total - 13 - 22;  // header, lift + return + trailer
  while (left > 40) {
    job.addLine("U1,0 D1,0 D1,5 U1,5 ");
    left -= 20;
  }
  // 20 bytes grow by 2 for every digit Xe gains, by 4 for every digit of Y.
  std::string ye = "1";
  std::string xe = "5";
  std::uint64_t length = 20;
  while (length + 4 <= left) { ye += "0"; length += 4; }
  while (length < left) { xe += "0"; length += 2; }
  const std::string line = "U" + ye + ",0 D" + ye + ",0 D" + ye + "," + xe + " U" + ye + "," + xe + " ";
  job.addLine(line);
  job.addLine("U0,10000 ");
  job.addLine("U0,0 ");
  job.addLine("UF @    ");
  return job;
}

}  // namespace

TEST(JobFigures, WorkedExamples) {
  // The one-row example at P 10, N 2: 13 + 22 + 28 + 26 + 9 + 5 + 8 bytes,
  // three runs of 30, 10 and 10 units.
  const Picture four = MakePicture({{Gray(0), Gray(128), Gray(170), Gray(255)}});
  JobFigures f = FiguresOfJob(CompileDmpl(four, 10, 2));
  EXPECT_EQ(f.lines, 7u);
  EXPECT_EQ(f.bytes, 111u);
  EXPECT_EQ(f.runs, 3u);
  EXPECT_EQ(f.burnLength, 50u);
  EXPECT_EQ(WireSecondsRoundedUp(f.bytes), 1u);
  EXPECT_DOUBLE_EQ(WireSeconds(f.bytes), 1110.0 / 9600.0);

  // The same row twice at P 10, N 1: a forward and a reverse run of 20 units.
  const Picture two = MakePicture({{Gray(0), Gray(128), Gray(170), Gray(255)},
                                   {Gray(0), Gray(128), Gray(170), Gray(255)}});
  f = FiguresOfJob(CompileDmpl(two, 10, 1));
  EXPECT_EQ(f.lines, 6u);
  EXPECT_EQ(f.bytes, 13u + 26u + 26u + 22u);
  EXPECT_EQ(f.runs, 2u);
  EXPECT_EQ(f.burnLength, 40u);

  // An empty picture: the header and the three closing lines only.
  f = FiguresOfJob(CompileDmpl(Picture(), 1, 1));
  EXPECT_EQ(f.lines, 4u);
  EXPECT_EQ(f.bytes, 35u);
  EXPECT_EQ(f.runs, 0u);
  EXPECT_EQ(f.burnLength, 0u);
  EXPECT_EQ(WireSecondsRoundedUp(f.bytes), 1u);

  const JobExtent e = ExtentOf(4, 2, 10);
  EXPECT_EQ(e.widthUnits, 40);
  EXPECT_EQ(e.heightUnits, 20);
  EXPECT_EQ(ExtentOf(50000, 40000, 100).widthUnits, 5000000);
}

TEST(JobFigures, BytesAndWireTimeOfWholeJobs) {
  // Every run line has an even length (four moves, Y four times, each X
  // twice) and the header and closing lines make 35 bytes, so a DM/PL job
  // is always an odd number of bytes.
  struct Case {
    std::uint64_t bytes;
    std::uint64_t wireSeconds;
  };
  for (const Case c : {Case{63999, 67}, Case{64001, 67}, Case{128013, 134}, Case{128015, 134}, Case{1001, 2}}) {
    const JobText job = JobOfBytes(c.bytes);
    ASSERT_EQ(job.textBytes(), c.bytes);
    const JobFigures f = FiguresOfJob(job);
    EXPECT_EQ(f.bytes, c.bytes);
    EXPECT_EQ(WireSecondsRoundedUp(f.bytes), c.wireSeconds) << c.bytes << " bytes";
  }
}

TEST(JobFigures, WireTimeRoundsUpOnlyWhatIsLeftOver) {
  // 960 bytes are exactly one second on the wire.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 0}, {1, 1}, {959, 1}, {960, 1}, {961, 2}, {1920, 2}, {66500000, 69271}, {594000000, 618750}};
  for (auto [bytes, seconds] : cases) EXPECT_EQ(WireSecondsRoundedUp(bytes), seconds) << bytes << " bytes";
  EXPECT_DOUBLE_EQ(WireSeconds(960), 1.0);
  EXPECT_DOUBLE_EQ(WireSeconds(480), 0.5);
}

TEST(JobFigures, DurationsAsHoursMinutesSeconds) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0:00:00"},       {59, "0:00:59"},        {60, "0:01:00"},           {3599, "0:59:59"},
      {3600, "1:00:00"},    {69271, "19:14:31"},    {86400, "24:00:00"},       {619987, "172:13:07"},
      {618750, "171:52:30"}, {360000000, "100000:00:00"}};
  for (auto [seconds, text] : cases) EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

TEST(JobFigures, DamagedJobNamesItsLine) {
  const JobText job = JobFromRawDmpl(";:H ECN A U  U10,0 D10,0 D10,20 U10,20 U10,0 D10,0 D10,2O U10,20 U0,10000 U0,0 UF @    ");
  try {
    FiguresOfJob(job);
    ADD_FAILURE() << "no error";
  } catch (const JobLineError& e) {
    EXPECT_EQ(e.line(), 2u);
    EXPECT_EQ(std::string(e.what()), "line 2: not a run line: \"U10,0 D10,0 D10,2O U10,20 \"");
  }
}
