// An SVG whose picture points at a pipe or a device: nothing outside the
// file is opened, so it loads at once (POSIX: a FIFO is made for it).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/TestPictures.h"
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
