// The frame trace: the box around a job's burns, travelled with the pen up.

#include <gtest/gtest.h>

#include <string>

#include "job/DmplJob.h"
#include "job/DmplJobFile.h"
#include "job/Frame.h"
#include "job/RunLines.h"
#include "tests/TestPictures.h"

using namespace velmar;

TEST(Frame, TheBoxComesFromTheRunLines) {
  using velmar::testing::Gray;
  using velmar::testing::MakePicture;
  // Forward and reverse passes, runs reaching both borders.
  const Picture picture = MakePicture({{Gray(255), Gray(255), Gray(0), Gray(255)},
                                       {Gray(255), Gray(255), Gray(255), Gray(255)},
                                       {Gray(255), Gray(0), Gray(0), Gray(0)}});
  const JobText job = CompileDmpl(picture, 10, 2);
  EXPECT_EQ(BoundsOfRuns(job), (JobBounds{5, 30, 10, 40}));
  // A job read back from its file gives the same box.
  EXPECT_EQ(BoundsOfRuns(ReadWholeJob(job.joined()).job), BoundsOfRuns(job));
  EXPECT_EQ(BoundsOfRuns(CompileDmpl(MakePicture({{Gray(255)}}), 10, 1)), std::nullopt);
  EXPECT_THROW(BoundsOfRuns(JobFromRawDmpl("U0,0 ")), JobLineError);
}

TEST(Frame, EveryByteKeepsThePenUp) {
  const std::string frame = FrameCommand({5, 30, 10, 40});
  EXPECT_EQ(frame, ";:H ECN A U  U5,10 U5,40 U30,40 U30,10 U5,10 U0,0 UF @    ");
  // Only pen-up moves: no 'D' anywhere, and every move is "U" Y "," X.
  EXPECT_EQ(frame.find('D'), std::string::npos);
}
