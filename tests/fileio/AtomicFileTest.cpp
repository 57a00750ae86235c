#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fileio/AtomicFile.h"
#include "fileio/FileError.h"

using namespace velmar;

namespace {

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// A megabyte in pieces of many sizes, so that the buffer fills, flushes and
// is bypassed on the way.
const std::vector<std::string>& MegabytePieces() {
  static const std::vector<std::string> pieces = [] {
    std::vector<std::string> all;
    std::size_t total = 0;
    for (std::size_t size = 1; total < (1u << 20); size = size * 3 % 200003 + 1) {
      all.emplace_back(size, static_cast<char>('a' + size % 26));
      total += size;
    }
    return all;
  }();
  return pieces;
}

void WriteMegabyte(FileSink& out) {
  for (const std::string& piece : MegabytePieces()) out.write(piece);
}

// The same pieces in one gathered write.
void GatherMegabyte(FileSink& out) {
  std::vector<iovec> pieces;
  for (const std::string& piece : MegabytePieces()) pieces.push_back({const_cast<char*>(piece.data()), piece.size()});
  out.writeGather(pieces.data(), pieces.size());
}

// Both ways a save is made: the unnamed file, and the hidden named file of
// file systems that have no unnamed files.
class AtomicFile : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmar-atomic-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    detail::gNamedTemporaries = GetParam();
  }
  void TearDown() override {
    detail::gNamedTemporaries = false;
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

}  // namespace

TEST_P(AtomicFile, WritesTheWholeFileAndNothingElse) {
  std::string expected;
  for (const std::string& piece : MegabytePieces()) expected += piece;
  WriteFileAtomically(path("new.bin"), [](FileSink& out) { WriteMegabyte(out); });
  EXPECT_EQ(ReadAll(path("new.bin")), expected);
  WriteFileAtomically(path("gathered.bin"), [](FileSink& out) {
    out.write("<");
    GatherMegabyte(out);
    out.write(">");
  });
  EXPECT_EQ(ReadAll(path("gathered.bin")), "<" + expected + ">");
  Put(path("old.bin"), "old");
  WriteFileAtomically(path("old.bin"), [](FileSink& out) { out.write("new"); });
  EXPECT_EQ(ReadAll(path("old.bin")), "new");
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"gathered.bin", "new.bin", "old.bin"}));
}

TEST_P(AtomicFile, AProducerThatThrowsPartWayChangesNothing) {
  Put(path("kept.txt"), "the old content");
  for (const char* name : {"kept.txt", "fresh.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(WriteFileAtomically(path(name),
                                     [](FileSink& out) {
                                       WriteMegabyte(out);
                                       throw std::runtime_error("the producer gave up");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(ReadAll(path("kept.txt")), "the old content");
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"kept.txt"});
  }
}

TEST_P(AtomicFile, AWriteThatFailsPartWayChangesNothing) {
  // A file-size limit makes the system refuse the write after 64 KB, as a
  // full disk would. In a child, so that the limit stays there.
  Put(path("kept.txt"), "the old content");
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    for (const char* name : {"kept.txt", "fresh.txt"}) {
      try {
        WriteFileAtomically(path(name), [](FileSink& out) { WriteMegabyte(out); });
        std::_Exit(10);
      } catch (const FileError& e) {
        if (std::string(e.what()) != "Cannot write file \"" + path(name) + "\". File too large") std::_Exit(11);
      }
      try {
        WriteFileAtomically(path(name), [](FileSink& out) { GatherMegabyte(out); });
        std::_Exit(10);
      } catch (const FileError& e) {
        if (std::string(e.what()) != "Cannot write file \"" + path(name) + "\". File too large") std::_Exit(11);
        if (e.fileName() != path(name)) std::_Exit(12);
      }
    }
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: written, 11: another message, 12: another file name";
  EXPECT_EQ(ReadAll(path("kept.txt")), "the old content");
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"kept.txt"});
}

TEST_P(AtomicFile, ErrorsNameTheFileAndTheReason) {
  ::mkdir(path("folder").c_str(), 0755);
  const std::pair<std::string, std::string> cases[] = {
      {path("missing/x.bin"), "No such file or directory"},
      {path("folder"), "Is a directory"},
      {path("folder/"), "Is a directory"},
  };
  for (const auto& [name, reason] : cases) {
    try {
      WriteFileAtomically(name, [](FileSink& out) { out.write("x"); });
      ADD_FAILURE() << name << " was written";
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), "Cannot create file \"" + name + "\". " + reason);
      EXPECT_EQ(e.fileName(), name);
    }
  }
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"folder"});
  EXPECT_TRUE(Listing(path("folder")).empty());
}

TEST_P(AtomicFile, ModesAreThoseOfAPlainCreateAndAReplacedFileKeepsItsOwn) {
  const mode_t saved = ::umask(022);
  WriteFileAtomically(path("a"), [](FileSink& out) { out.write("a"); });
  ::umask(077);
  WriteFileAtomically(path("b"), [](FileSink& out) { out.write("b"); });
  Put(path("c"), "old");
  ::chmod(path("c").c_str(), 0640);
  WriteFileAtomically(path("c"), [](FileSink& out) { out.write("c"); });
  ::umask(saved);
  struct stat st {};
  ASSERT_EQ(::stat(path("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ASSERT_EQ(::stat(path("b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(path("c").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadAll(path("c")), "c");
}

TEST_P(AtomicFile, ALinkIsFollowedAndStays) {
  ::mkdir(path("real").c_str(), 0755);
  Put(path("real/target.txt"), "old");
  ASSERT_EQ(::symlink("real/target.txt", path("link.txt").c_str()), 0);
  WriteFileAtomically(path("link.txt"), [](FileSink& out) { out.write("new"); });
  struct stat st {};
  ASSERT_EQ(::lstat(path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(path("real/target.txt")), "new");
  EXPECT_EQ(Listing(path("real")), std::vector<std::string>{"target.txt"});
}

TEST_P(AtomicFile, ADeviceIsWrittenInPlace) {
  WriteFileAtomically("/dev/null", [](FileSink& out) { WriteMegabyte(out); });
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(, AtomicFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NamedTemporary" : "UnnamedFile"; });

// A program that dies in the middle of a save leaves the old file and
// nothing else: the new bytes sit in a file without a name until the end.
TEST(AtomicFileInterrupted, DyingMidWriteLeavesTheOldFileAlone) {
  char pattern[] = "/tmp/velmar-atomic-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern, name = dir + "/kept.txt";
  Put(name, "the old content");
  const pid_t child = ::fork();
  if (child == 0) {
    WriteFileAtomically(name, [](FileSink& out) {
      WriteMegabyte(out);
      out.flush();
      ::raise(SIGKILL);
    });
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadAll(name), "the old content");
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"kept.txt"});
  std::system(("rm -rf '" + dir + "'").c_str());
}
