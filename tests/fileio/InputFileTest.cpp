#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fileio/InputFile.h"
#include "tests/TempFolder.h"

using namespace velmar;
using namespace velmar::testing;

namespace {

// Bytes that text mode would change: line ends, and the end-of-text byte
// where a text-mode read stops.
std::string Content() {
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>("ab\r\n\x1a\n\0"[i % 7]);
  return bytes;
}

}  // namespace

TEST(InputFile, ReadsEveryByteOfAFileWhateverItsName) {
  TempFolder folder;
  const std::string bytes = Content();
  for (const char* name : {"job.txt", "Проба.plt"}) {
    SCOPED_TRACE(name);
    Put(folder.path(name), bytes);
    InputFile file;
    ASSERT_EQ(file.open(folder.path(name)), 0);
    FileKind kind{};
    std::uint64_t size = 0;
    ASSERT_EQ(file.describe(kind, size), 0);
    EXPECT_EQ(kind, FileKind::Regular);
    EXPECT_EQ(size, bytes.size());

    std::string back(bytes.size() + 10, '-');
    std::size_t done = 0;
    while (const std::int64_t n = file.read(back.data() + done, back.size() - done)) {
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
    back.resize(done);
    EXPECT_EQ(back, bytes);

    char at[5] = {};
    ASSERT_EQ(file.readAt(3, at, 5), 5);
    EXPECT_EQ(std::string(at, 5), bytes.substr(3, 5));
    EXPECT_EQ(file.readAt(bytes.size() - 2, at, 5), 2);
    EXPECT_EQ(file.readAt(bytes.size(), at, 5), 0);

    // Pieces are filled in order; the call may stop anywhere, so it is
    // called again from where it stopped, as the picture loader does.
    std::string first(7, '-'), second(60000, '-'), third(100, '-');
    IoPiece pieces[] = {{first.data(), first.size()}, {second.data(), second.size()}, {third.data(), third.size()}};
    std::uint64_t offset = 11;
    std::size_t next = 0;
    while (next < 3) {
      const std::int64_t got = file.readPiecesAt(offset, pieces + next, 3 - next);
      ASSERT_GT(got, 0);
      offset += static_cast<std::uint64_t>(got);
      auto left = static_cast<std::size_t>(got);
      while (next < 3 && left >= pieces[next].size) left -= pieces[next++].size;
      if (next < 3) {
        pieces[next].data = static_cast<char*>(pieces[next].data) + left;
        pieces[next].size -= left;
      }
    }
    EXPECT_EQ(first + second + third, bytes.substr(11, 60107));
  }
}

TEST(InputFile, MissingFilesAndFoldersAreNeverRead) {
  TempFolder folder;
  InputFile file;
  EXPECT_EQ(file.open(folder.path("missing.txt")), ENOENT);
  EXPECT_EQ(file.open(folder.path("Нет такого.txt")), ENOENT);
  // A folder is refused when it is opened or when it is described.
  const int error = file.open(folder.dir());
  if (error == 0) {
    FileKind kind{};
    std::uint64_t size = 0;
    ASSERT_EQ(file.describe(kind, size), 0);
    EXPECT_EQ(kind, FileKind::Directory);
  } else {
    EXPECT_EQ(error, EISDIR);
  }
}
