/*
 * Checks WriteFileAtomically through the parameterized AtomicFile fixture, so every test runs
 * twice, once for each boolean that the instantiation at the end names UnnamedFile and
 * NamedTemporary. Each test passes a producer lambda that fills a FileSink, then reads the target
 * back. It also checks listing() so that no temporary or partial file is left, whether the write
 * succeeded, the producer threw or creation failed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fileio/AtomicFile.h"
#include "fileio/FileError.h"
#include "tests/fileio/AtomicFileKit.h"

using namespace velmar;
using namespace velmar::testing;

TEST_P(AtomicFile, WritesTheWholeFileAndNothingElse) {
  std::string expected;
  // The expected megabyte is the concatenation of MegabytePieces(), so WriteMegabyte and
  // GatherMegabyte must emit exactly those pieces, in that order.
  for (const std::string& piece : MegabytePieces()) expected += piece;
  WriteFileAtomically(path("new.bin"), [](FileSink& out) { WriteMegabyte(out); });
  EXPECT_EQ(ReadAll(path("new.bin")), expected);
  // The gathered megabyte sits between two plain writes, so write and writeGather on one sink must
  // keep their relative order.
  WriteFileAtomically(path("gathered.bin"), [](FileSink& out) {
    out.write("<");
    GatherMegabyte(out);
    out.write(">");
  });
  EXPECT_EQ(ReadAll(path("gathered.bin")), "<" + expected + ">");
  Put(path("old.bin"), "old");
  WriteFileAtomically(path("old.bin"), [](FileSink& out) { out.write("new"); });
  EXPECT_EQ(ReadAll(path("old.bin")), "new");
  EXPECT_EQ(listing(), (std::vector<std::string>{"gathered.bin", "new.bin", "old.bin"}));
}

// Line ends and the end-of-text byte go out as they are (no text mode), the
// name arrives as it was given, whatever its letters, and a file that is
// there already is replaced.
TEST_P(AtomicFile, BytesAndNamesArriveUnchanged) {
  // The length is passed so that the bytes after the embedded zero byte are kept; a plain C string
  // would stop at that zero.
  const std::string bytes = std::string("IN;\r\nSP1;\n\r\x1a\0 end\r\n", 21);
  const char* const names[] = {"plain.plt", "Проба.plt", "снимок 1.bmp"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The second round writes over the file that the first round left, and the round's text is
    // appended so that the two contents differ.
    for (const char* round : {"new", "over an old one"}) {
      SCOPED_TRACE(round);
      const std::string content = bytes + round;
      WriteFileAtomically(path(name), [&content](FileSink& out) { out.write(content); });
      EXPECT_EQ(ReadAll(path(name)), content);
      WriteFileAtomically(path(name), [&content](FileSink& out) {
        // The content is split after five bytes; IoPiece takes a non-const pointer, hence the
        // casts on the string's data.
        const IoPiece pieces[] = {{const_cast<char*>(content.data()), 5}, {const_cast<char*>(content.data()) + 5, content.size() - 5}};
        out.writeGather(pieces, 2);
      });
      EXPECT_EQ(ReadAll(path(name)), content);
    }
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"plain.plt", "Проба.plt", "снимок 1.bmp"}));
}

TEST_P(AtomicFile, AProducerThatThrowsPartWayChangesNothing) {
  Put(path("kept.txt"), "the old content");
  for (const char* name : {"kept.txt", "fresh.txt"}) {
    SCOPED_TRACE(name);
    // The producer's exception must reach the caller unchanged, even after a megabyte has already
    // gone into the sink.
    EXPECT_THROW(WriteFileAtomically(path(name),
                                     [](FileSink& out) {
                                       WriteMegabyte(out);
                                       throw std::runtime_error("the producer gave up");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(ReadAll(path("kept.txt")), "the old content");
    // Only kept.txt may remain: fresh.txt is not created, and no temporary file survives the
    // throw.
    EXPECT_EQ(listing(), std::vector<std::string>{"kept.txt"});
  }
}

TEST_P(AtomicFile, ErrorsNameTheFileAndTheReason) {
  std::filesystem::create_directory(PathOf(path("folder")));
  const std::pair<std::string, std::string> cases[] = {
      {path("missing/x.bin"), "No such file or directory"},
      {path("folder"), "Is a directory"},
      {path("folder/"), "Is a directory"},
  };
  for (const auto& [name, reason] : cases) {
    try {
      WriteFileAtomically(name, [](FileSink& out) { out.write("x"); });
      // This line is reached only if nothing was thrown; an exception of another type would escape
      // the test instead.
      ADD_FAILURE() << name << " was written";
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), "Cannot create file \"" + name + "\". " + reason);
      EXPECT_EQ(e.fileName(), name);
    }
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"folder"});
  // The failed write aimed at the folder must leave nothing inside it.
  EXPECT_TRUE(listing("folder").empty());
}

INSTANTIATE_TEST_SUITE_P(, AtomicFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NamedTemporary" : "UnnamedFile"; });
