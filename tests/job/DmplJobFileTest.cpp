// Job files read back into the lines that Print sends.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "job/DmplJob.h"
#include "job/DmplJobFile.h"
#include "job/HpglJob.h"
#include "job/RunLines.h"
#include "tests/TempFolder.h"
#include "tests/TestPictures.h"

using namespace velmar;

namespace {

// Copies each line out as a string, so whole jobs compare with EXPECT_EQ and a mismatch prints
// every line.
std::vector<std::string> Lines(const JobText& job) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < job.lineCount(); ++i) out.emplace_back(job.line(i));
  return out;
}

// One splitting case: the file's bytes and the lines a reader must give back for them.
struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

}  // namespace

// The text reader splits at "\n" and drops a "\r" before it. It keeps an empty line, takes a last
// line with no end, and gives no lines for an empty file.
TEST(DmplJobFile, TextLinesSplit) {
  const SplitCase cases[] = {
      {"compiled with --lines", ";:H ECN A U  \nU5,0 D5,0 D5,30 U5,30 \nUF @    \n",
       {";:H ECN A U  ", "U5,0 D5,0 D5,30 U5,30 ", "UF @    "}},
      {"CR LF", "IN;\r\nSP1;\r\n", {"IN;", "SP1;"}},
      {"no end after the last", "U0,0 \nUF @    ", {"U0,0 ", "UF @    "}},
      {"empty line kept", "a\n\nb\n", {"a", "", "b"}},
      {"empty file", "", {}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(Lines(JobFromTextLines(c.text)), c.lines) << c.name;
}

// Raw files have no line ends, so these cases fix where the reader splits. They cover a compiled
// job, another program's header, no header, an unfinished header and text with no blanks.
TEST(DmplJobFile, RawBytesSplitAtJobLines) {
  const SplitCase cases[] = {
      {"compiled job",
       ";:H ECN A U  U5,0 D5,0 D5,30 U5,30 U10,30 D10,30 D10,20 U10,20 U10,10 D10,10 D10,0 U10,0 U0,10000 U0,0 UF @    ",
       {";:H ECN A U  ", "U5,0 D5,0 D5,30 U5,30 ", "U10,30 D10,30 D10,20 U10,20 ", "U10,10 D10,10 D10,0 U10,0 ",
        "U0,10000 ", "U0,0 ", "UF @    "}},
      {"empty picture", ";:H ECN A U  U0,10000 U0,0 UF @    ", {";:H ECN A U  ", "U0,10000 ", "U0,0 ", "UF @    "}},
      {"header then a run", ";:H ECN A U  U1,2 D1,2 D1,9 U1,9 ", {";:H ECN A U  ", "U1,2 D1,2 D1,9 U1,9 "}},
      {"another program's header", ";:X Y  U1,2 D1,2 D1,9 U1,9 U0,0 ", {";:X Y  ", "U1,2 D1,2 D1,9 U1,9 ", "U0,0 "}},
      {"no header", "U1,2 D1,2 D1,9 U1,9 U0,0 ", {"U1,2 D1,2 D1,9 U1,9 ", "U0,0 "}},
      {"header only, unfinished", ";:H ECN", {";:H ECN"}},
      {"no blanks at all", "U0,0UF@", {"U0,0UF@"}},
      {"empty file", "", {}},
  };
  for (const SplitCase& c : cases) {
    const JobText job = JobFromRawDmpl(c.text);
    EXPECT_EQ(Lines(job), c.lines) << c.name;
    // Joining the split lines with no separator must give back the file byte for byte, so a split
    // never drops or adds a byte.
    EXPECT_EQ(job.joined(), c.text) << c.name;
  }
}

TEST(DmplJobFile, CompiledJobsReadBackLineForLine) {
  using velmar::testing::Gray;
  using velmar::testing::MakePicture;
  const Picture picture = MakePicture({{Gray(0), Gray(128), Gray(170), Gray(255), Gray(0)},
                                       {Gray(255), Gray(0), Gray(0), Gray(90), Gray(0)}});
  // For N 1 to 3, the compiled job read back from its raw bytes and from "\n" lines must match it
  // line for line.
  for (int passes : {1, 2, 3}) {
    const JobText job = CompileDmpl(picture, 7, passes);
    EXPECT_EQ(Lines(JobFromRawDmpl(job.joined())), Lines(job)) << "N " << passes;
    EXPECT_EQ(Lines(JobFromTextLines(job.joined("\n"))), Lines(job)) << "N " << passes;
  }
}

TEST(DmplJobFile, TellsJobsFromPictures) {
  // In these cases the leading ";:" decides: a lone ";", an empty text and the picture headers are
  // refused.
  EXPECT_TRUE(LooksLikeJobFile(";:H ECN A U  U0,10000 "));
  EXPECT_TRUE(LooksLikeJobFile(";:"));
  EXPECT_FALSE(LooksLikeJobFile("BM6\0\0\0"));
  EXPECT_FALSE(LooksLikeJobFile("\xff\xd8\xff\xe0"));
  EXPECT_FALSE(LooksLikeJobFile(";"));
  EXPECT_FALSE(LooksLikeJobFile(""));
}

TEST(DmplJobFile, ReadsRegularFilesOnly) {
  velmar::testing::TempFolder folder;
  // A job well over 64 KB followed by CR LF and control bytes must come back unchanged from the
  // file.
  const std::string bytes = std::string(";:H ECN A U  ") + std::string(200000, 'U') + "\r\n\x1a\n\0x";
  // The second name is not ASCII, so the path handling must carry such names through.
  for (const char* name : {"job.txt", "Проба.txt"}) {
    velmar::testing::Put(folder.path(name), bytes);
    EXPECT_EQ(ReadJobFileBytes(folder.path(name)), bytes) << name;
    EXPECT_TRUE(FileLooksLikeJob(folder.path(name))) << name;
  }
  velmar::testing::Put(folder.path("picture.bmp"), "BM");
  EXPECT_FALSE(FileLooksLikeJob(folder.path("picture.bmp")));

  // A folder is not a regular file and is refused with a runtime_error.
  EXPECT_THROW(ReadJobFileBytes(folder.dir()), std::runtime_error);
  try {
    ReadJobFileBytes(folder.path("missing.txt"));
    ADD_FAILURE() << "a missing file was read";
  } catch (const std::runtime_error& e) {
    // The message only has to contain "cannot open " and the path, so other wording around it may
    // change.
    EXPECT_NE(std::string(e.what()).find("cannot open " + folder.path("missing.txt")), std::string::npos);
  }
}

TEST(DmplJobFile, WholeJobsReadBackInEveryForm) {
  using velmar::testing::Gray;
  using velmar::testing::MakePicture;
  const Picture picture = MakePicture({{Gray(0), Gray(128), Gray(170), Gray(255), Gray(0)},
                                       {Gray(255), Gray(0), Gray(0), Gray(90), Gray(0)}});
  const JobText job = CompileDmpl(picture, 7, 2);
  const JobText plot = CompileHpgl(picture, 7, 2);
  // `expected` is a reference, and `job` and `plot` outlive `cases`, so every case compares
  // against the compiled jobs themselves.
  struct Case {
    const char* name;
    std::string file;
    const JobText& expected;
    JobFileKind kind;
  };
  const Case cases[] = {
      {"raw", job.joined(), job, JobFileKind::Dmpl},
      {"LF", job.joined("\n"), job, JobFileKind::Dmpl},
      {"CR LF", job.joined("\r\n"), job, JobFileKind::Dmpl},
      {"plot file", plot.joined("\r\n"), plot, JobFileKind::Plot},
      {"plot file with LF", [&] {
         std::string text = plot.joined("\n");
         std::erase(text, '\r');
         return text;
       }(), plot, JobFileKind::Plot},
  };
  for (const Case& c : cases) {
    // The reader must both rebuild the lines and tell DM/PL from plot files by content alone.
    const JobFile read = ReadWholeJob(c.file);
    EXPECT_EQ(Lines(read.job), Lines(c.expected)) << c.name;
    EXPECT_EQ(read.kind, c.kind) << c.name;
  }
}

TEST(DmplJobFile, WholeJobReaderRefusesWhatIsNotAJob) {
  const std::string job = ";:H ECN A U  U5,0 D5,0 D5,30 U5,30 U10,30 D10,30 D10,20 U10,20 U0,10000 U0,0 UF @    ";
  std::string plot = std::string(HpglHeader) + "\r\nPU5 0;\r\nPD5 0;\r\nPD5 30;\r\nPU5 30;\r\nLT;\r\nSP0;\r\n";
  struct Case {
    const char* name;
    std::string file;
    std::size_t line;
  };
  const Case cases[] = {
      {"a picture", std::string("BM6\0\0\0\0\0\0\0", 10), 0},
      {"random bytes", "\x93\x11 k\xff\x02\n\x7f", 0},
      {"empty", "", 0},
      {"cut in a run line", job.substr(0, 40), 2},
      {"cut before the trailer", job.substr(0, job.size() - 8), 5},
      {"a pen-down move too many", ";:H ECN A U  U5,0 D5,0 D5,30 D5,40 U5,30 U0,10000 U0,0 UF @    ", 1},
      {"bytes after the trailer", job + "D0,0 ", 5},
      {"a line break inside a run", ";:H ECN A U  \nU5,0 D5,0\n D5,30 U5,30 \nU0,10000 \nU0,0 \nUF @    \n", 1},
      {"plot file cut in a run", plot.substr(0, plot.size() - 20), 20},
      {"plot file without its set-up", "IN;\r\nPU5 0;\r\n", 1},
      {"plot file with a stray command", plot.substr(0, plot.size() - 11) + "PD1 1;\r\nLT;\r\nSP0;\r\n", 24},
  };
  // Only the named line is checked here; the message is printed to show which rule refused the
  // file.
  for (const Case& c : cases) {
    try {
      ReadWholeJob(c.file);
      ADD_FAILURE() << c.name << " was read as a job";
    } catch (const JobLineError& e) {
      EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
    }
  }
}
