// An SVG whose picture points at a pipe or a device: nothing outside the
// file is opened, so it loads at once (POSIX: a FIFO is made for it).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/TestPictures.h"
#include "tests/workspace/HostileSvg.h"
#include "workspace/PictureFiles.h"

using namespace velmar;
using namespace velmar::testing;

TEST(PictureKinds, AnSvgPointingAtAPipeOrADeviceLoadsAtOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string fifo = dir.filePath(QStringLiteral("fifo")).toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& target : {fifo, std::string("/dev/stdin"), std::string("/dev/zero")}) {
    SCOPED_TRACE(target);
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" "
                            "height=\"10\"><image width=\"10\" "
                            "height=\"10\" xlink:href=\"" + target + "\"/></svg>";
    const PictureRead read = ReadPictureBytes(svg.data(), svg.size());
    const Rgb c = PixelAt(read.picture, 5, 5);
    EXPECT_TRUE(c.r == 255 && c.g == 255 && c.b == 255);
    EXPECT_EQ(read.leftOut, std::vector<std::string>{target});
  }
}

// The same pipe named by an SVG hidden in an embedded picture. Should the
// pipe be opened after all, a writer comes after a while and lets the
// reader go, so that the test ends and fails instead of hanging.
TEST(PictureKinds, AnEmbeddedSvgPointingAtAPipeLoadsAtOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string fifo = dir.filePath(QStringLiteral("fifo")).toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::mutex m;
  std::condition_variable done;
  bool finished = false;
  bool pipeWasOpened = false;
  std::thread writer([&] {
    std::unique_lock lock(m);
    if (done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) return;
    pipeWasOpened = true;
    while (!finished) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      done.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; });
    }
  });
  const std::string svg = SvgWithImage(DataPng(AfterLongComment(SvgWithImage(fifo))));
  const PictureRead read = ReadPictureBytes(svg.data(), svg.size());
  {
    std::lock_guard lock(m);
    finished = true;
  }
  done.notify_all();
  writer.join();
  EXPECT_FALSE(pipeWasOpened);
  EXPECT_EQ(read.leftOut, std::vector<std::string>{fifo});
}
