// Picture files and the POSIX system's own refusals: permissions, FIFOs and
// devices, a file size limit.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/TestPictures.h"
#include "tests/workspace/FileFixtures.h"
#include "tests/workspace/PictureFilesFixture.h"
#include "workspace/PictureFiles.h"
#include "workspace/PictureImage.h"

using namespace velmar;
using namespace velmar::testing;

TEST_F(PictureFiles, UnreadableFileIsReportedWithTheSystemsReason) {
  const std::string file = put("secret.bmp", QtBmp(ImageFromPicture(Pattern(4, 4))));
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir_.path().toLocal8Bit().constData(), 0755), 0);
  const std::string expected = "Cannot open file \"" + file + "\". Permission denied";
  if (::geteuid() != 0) {
    EXPECT_EQ(LoadError(file), expected);
    return;
  }
  // Root reads any file; an unprivileged child process meets the permission
  // check that a user would.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
        std::fprintf(stderr, "%s\n", LoadError(file).c_str());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "Permission denied");
}

TEST_F(PictureFiles, OnlyRegularFilesAreRead) {
  ASSERT_EQ(::mkfifo(path("pipe.bmp").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", path("zero.bmp").c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"pipe.bmp", "It is a pipe, not a file"},
      {"zero.bmp", "It is a device, not a file"},
  };
  // In a child with an alarm clock: a loader that waits on the pipe, or
  // reads the device until memory runs out, fails the test instead of
  // hanging the suite.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& [name, reason] : cases) {
    const std::string expected = "Cannot open file \"" + path(name) + "\". " + reason;
    EXPECT_EXIT(
        {
          ::alarm(5);
          const std::string error = LoadError(path(name));
          std::fprintf(stderr, "%s\n", error.c_str());
          std::_Exit(error == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << name;
  }
}

TEST_F(PictureFiles, ASaveThatFailsPartWayKeepsTheOldFile) {
  // The system refuses to write beyond 4 KB, as a full disk would; in a
  // child, so that the limit stays there.
  const Picture picture = Pattern(100, 100);
  const std::string oldBmp = QtBmp(ImageFromPicture(Pattern(3, 3)));
  put("kept.bmp", oldBmp);
  put("kept.jpg", "an old JPEG");
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    for (const char* name : {"kept.bmp", "kept.jpg"}) {
      try {
        SavePictureFile(picture, qpath(name));
        std::_Exit(10);
      } catch (const FileError& e) {
        if (e.what() != "Cannot write file \"" + path(name) + "\". File too large") std::_Exit(11);
      }
    }
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: written, 11: another message";
  EXPECT_EQ(ReadFile(path("kept.bmp")), oldBmp);
  EXPECT_EQ(ReadFile(path("kept.jpg")), "an old JPEG");
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"kept.bmp", "kept.jpg"}));
}
