/*
 * Checks that JobText keeps lines added one at a time, including an empty line and one longer than
 * a storage chunk. It gives them back by index, joined with a separator, line by line through
 * forEachLine, and in stored pieces through forEachPiece. Moving a JobText leaves the source
 * empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "job/JobText.h"

using velmar::JobText;

TEST(JobText, LinesReadBackAcrossChunks) {
  JobText job;
  std::string expected;
  // Enough text for several chunks, with one line larger than a chunk.
  for (int i = 0; i < 200000; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    if (i == 12345) line = std::string(200000, 'x');
    job.addLine(line);
    expected += line + "|";
  }
  job.addLine("");
  expected += "|";
  job.finish();
  ASSERT_EQ(job.lineCount(), 200001u);
  EXPECT_EQ(job.line(0), "line 0 ");
  EXPECT_EQ(job.line(12345).size(), 200000u);
  EXPECT_EQ(job.line(199999), "line 199999 ");
  EXPECT_EQ(job.line(200000), "");
  EXPECT_EQ(job.joined("|"), expected);
  // textBytes counts only the lines' own bytes, so adding one separator per line gives the joined
  // length.
  EXPECT_EQ(job.textBytes() + job.lineCount(), expected.size());
  EXPECT_THROW(job.line(200001), std::out_of_range);

  // The walks that writers use give the same lines and the same text.
  std::string walked;
  std::size_t lines = 0;
  job.forEachLine([&](std::string_view line) {
    EXPECT_EQ(line, job.line(lines++));
    walked.append(line).append("|");
  });
  EXPECT_EQ(lines, job.lineCount());
  EXPECT_EQ(walked, expected);
  std::string pieces;
  std::size_t count = 0;
  job.forEachPiece([&](std::string_view text) {
    pieces.append(text);
    ++count;
  });
  // More than two pieces shows the text really is spread over several chunks.
  EXPECT_GT(count, 2u);
  EXPECT_EQ(pieces, job.joined());
}

TEST(JobText, MoveLeavesAnEmptyJob) {
  JobText a;
  a.addLine("abc ");
  JobText b = std::move(a);
  EXPECT_EQ(b.lineCount(), 1u);
  EXPECT_EQ(b.line(0), "abc ");
  EXPECT_EQ(a.lineCount(), 0u);
  EXPECT_EQ(a.textBytes(), 0u);
}
