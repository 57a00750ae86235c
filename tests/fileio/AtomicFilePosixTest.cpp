// The atomic writer where it rests on POSIX: process limits and signals,
// modes and the umask, symbolic links, /dev.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fileio/AtomicFile.h"
#include "fileio/FileError.h"
#include "fileio/InputFile.h"
#include "tests/fileio/AtomicFileKit.h"

using namespace velmar;
using namespace velmar::testing;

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
  EXPECT_EQ(listing(), std::vector<std::string>{"kept.txt"});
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
  EXPECT_EQ(listing("real"), std::vector<std::string>{"target.txt"});
}

// A link whose file does not exist yet is followed the same way: the file
// is made where the link leads (through a chain of links, relative to each
// link's own folder), and the link stays.
TEST_P(AtomicFile, ADanglingLinkIsFollowedAsALiveOneIs) {
  ::mkdir(path("real").c_str(), 0755);
  ::mkdir(path("links").c_str(), 0755);
  ASSERT_EQ(::symlink("../real/new.txt", path("links/first.txt").c_str()), 0);
  ASSERT_EQ(::symlink("links/first.txt", path("second.txt").c_str()), 0);
  WriteFileAtomically(path("second.txt"), [](FileSink& out) { out.write("new"); });
  struct stat st {};
  for (const char* link : {"second.txt", "links/first.txt"}) {
    ASSERT_EQ(::lstat(path(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(ReadAll(path("real/new.txt")), "new");
  // A loop of links is refused, not followed for ever.
  ASSERT_EQ(::symlink("loop-b", path("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", path("loop-b").c_str()), 0);
  EXPECT_THROW(WriteFileAtomically(path("loop-a"), [](FileSink& out) { out.write("x"); }), FileError);
}

TEST_P(AtomicFile, ADeviceIsWrittenInPlace) {
  WriteFileAtomically("/dev/null", [](FileSink& out) { WriteMegabyte(out); });
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A program that dies in the middle of a save leaves the old file and
// nothing else: the new bytes sit in a file without a name until the end.
TEST(AtomicFileInterrupted, DyingMidWriteLeavesTheOldFileAlone) {
  TempFolder folder;
  const std::string name = folder.path("kept.txt");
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
  EXPECT_EQ(folder.listing(), std::vector<std::string>{"kept.txt"});
}

// A FIFO without a writer is opened without waiting and seen for what it is.
TEST(InputFilePosix, PipesAndDevicesAreOpenedWithoutWaiting) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo(folder.path("fifo").c_str(), 0600), 0);
  const std::pair<std::string, FileKind> cases[] = {{folder.path("fifo"), FileKind::Pipe},
                                                    {"/dev/null", FileKind::Device}};
  for (const auto& [name, expected] : cases) {
    InputFile file;
    ASSERT_EQ(file.open(name), 0) << name;
    FileKind kind{};
    std::uint64_t size = 0;
    ASSERT_EQ(file.describe(kind, size), 0);
    EXPECT_EQ(kind, expected) << name;
  }
}
