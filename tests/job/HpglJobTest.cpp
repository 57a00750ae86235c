/*
 * Checks that CompileHpgl turns a picture into job items: the header, one item per run, then "LT;"
 * and "SP0;". It also checks that WritePlotFile writes each item followed by CRLF, byte for byte.
 * The PlotFiles fixture places every file in a temporary folder. Further tests show that a
 * repeated export gives identical bytes, that a second export replaces the whole file, and that a
 * file that cannot be created throws a runtime_error naming the path and the system's reason.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "job/Commands.h"
#include "job/HpglJob.h"
#include "job/PlotFile.h"
#include "tests/TempFolder.h"
#include "tests/TestPictures.h"

using namespace velmar;
using velmar::testing::Gray;
using velmar::testing::MakePicture;

namespace {

// One row of four pixels: gray 0, 128, 170 and 255.
const Picture kFourPixels = MakePicture({{Gray(0), Gray(128), Gray(170), Gray(255)}});

// The twenty header commands, each ending in CRLF; HpglHeader itself lacks the last CRLF, as the
// header test below shows.
const std::string kHeaderLines =
    "IN;\r\nVS32,1;\r\nVS32,2;\r\nVS32,3;\r\nVS32,4;\r\nVS32,5;\r\nVS32,6;\r\nVS32,7;\r\nVS32,8;\r\n"
    "WU0;\r\nPW0.350,1;\r\nPW0.350,2;\r\nPW0.350,3;\r\nPW0.350,4;\r\nPW0.350,5;\r\nPW0.350,6;\r\n"
    "PW0.350,7;\r\nPW0.350,8;\r\nSP1;\r\nLT;\r\n";

std::string ReadAll(const std::string& name) {
  // Binary mode keeps every \r\n exactly as written, so the comparisons are byte for byte.
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PlotFiles : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }
  velmar::testing::TempFolder folder_;
};

}  // namespace

TEST(HpglJob, WorkedExampleItems) {
  // Six items: the header, three run items, "LT;" and "SP0;". Each run item is four commands
  // joined by CRLF: pen up at the start, pen down there, pen down at the end, pen up at the end.
  const JobText job = CompileHpgl(kFourPixels, 10, 2);
  ASSERT_EQ(job.lineCount(), 6u);
  EXPECT_EQ(job.line(0), HpglHeader);
  EXPECT_EQ(job.line(1), "PU5 0;\r\nPD5 0;\r\nPD5 30;\r\nPU5 30;");
  EXPECT_EQ(job.line(2), "PU10 30;\r\nPD10 30;\r\nPD10 20;\r\nPU10 20;");
  EXPECT_EQ(job.line(3), "PU10 10;\r\nPD10 10;\r\nPD10 0;\r\nPU10 0;");
  EXPECT_EQ(job.line(4), "LT;");
  EXPECT_EQ(job.line(5), "SP0;");
}

TEST(HpglJob, HeaderHoldsTwentyCommandsWithoutATrailingBreak) {
  // The writer adds the CRLF after the header item, so the header plus one break is the whole
  // twenty-line block.
  EXPECT_EQ(std::string(HpglHeader) + "\r\n", kHeaderLines);
}

TEST_F(PlotFiles, WorkedExampleFileByteForByte) {
  WritePlotFile(CompileHpgl(kFourPixels, 10, 2), path("four.plt"));
  // Every item gains a trailing CRLF, so each four-command run item becomes four lines of the
  // file.
  const std::string expected = kHeaderLines +
                               "PU5 0;\r\nPD5 0;\r\nPD5 30;\r\nPU5 30;\r\n"
                               "PU10 30;\r\nPD10 30;\r\nPD10 20;\r\nPU10 20;\r\n"
                               "PU10 10;\r\nPD10 10;\r\nPD10 0;\r\nPU10 0;\r\n"
                               "LT;\r\nSP0;\r\n";
  EXPECT_EQ(ReadAll(path("four.plt")), expected);
}

TEST_F(PlotFiles, NoPictureGivesTwentyTwoLines) {
  WritePlotFile(CompileHpgl(Picture(), 1, 1), path("empty.plt"));
  const std::string text = ReadAll(path("empty.plt"));
  // With no runs, the file holds 20 header lines plus "LT;" and "SP0;", which makes 22.
  EXPECT_EQ(text, kHeaderLines + "LT;\r\nSP0;\r\n");
  std::size_t lines = 0;
  // Each found pair counts one line, and the next search starts past both bytes of that pair.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 22u);
}

TEST_F(PlotFiles, ExportingTwiceWritesIdenticalFiles) {
  Picture picture(23, 11);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 23 * 3; ++x) picture.row(y)[x] = static_cast<std::uint8_t>((x * 37 + y * 91) % 256);
  WritePlotFile(CompileHpgl(picture, 7, 3), path("a.plt"));
  WritePlotFile(CompileHpgl(picture, 7, 3), path("b.plt"));
  const std::string a = ReadAll(path("a.plt"));
  EXPECT_GT(a.size(), kHeaderLines.size() + 100);
  EXPECT_EQ(a, ReadAll(path("b.plt")));
}

TEST_F(PlotFiles, ASecondExportReplacesTheFileWhole) {
  WritePlotFile(CompileHpgl(MakePicture({{Gray(0), Gray(0), Gray(0), Gray(0), Gray(0), Gray(0)}}), 9, 4),
                path("job.plt"));
  // The empty job's file is shorter than the six-pixel one. An exact match shows that no tail of
  // the first file survives.
  WritePlotFile(CompileHpgl(Picture(), 1, 1), path("job.plt"));
  EXPECT_EQ(ReadAll(path("job.plt")), kHeaderLines + "LT;\r\nSP0;\r\n");
}

TEST_F(PlotFiles, AFileThatCannotBeCreatedIsNamedWithTheReason) {
  // The "missing" subfolder is never created, so opening the file fails.
  const std::string name = path("missing/job.plt");
  try {
    WritePlotFile(CompileHpgl(kFourPixels, 1, 1), name);
    ADD_FAILURE() << "the plot file was written";
  } catch (const std::runtime_error& e) {
    // The message quotes the path and then appends the system's reason text.
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + name + "\". No such file or directory");
  }
}
