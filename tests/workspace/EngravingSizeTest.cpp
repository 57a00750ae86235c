#include <gtest/gtest.h>

#include "workspace/EngravingSize.h"
#include "workspace/PictureFiles.h"

using namespace velmar;

TEST(EngravingSize, PixelsFollowFromMmPixelSizeAndStep) {
  // 100 x 50 mm at step 0.025 and pixel 4: a pixel is 0.1 mm.
  const PixelCount s = PixelsForMm(100, 50, {.pixel = 4, .stepMm = 0.025});
  EXPECT_EQ(s.width, 1000);
  EXPECT_EQ(s.height, 500);
  const EngravingSize burned = MmForPixels(1000, 500, {.pixel = 4, .stepMm = 0.025});
  EXPECT_NEAR(burned.widthMm, 100, 1e-9);
  EXPECT_NEAR(burned.linesPerMm, 10, 1e-9);
  EXPECT_NEAR(burned.dotsPerInch, 254, 1e-9);
  // Rounded to the nearest pixel; what results is what those pixels burn.
  const PixelCount r = PixelsForMm(10.06, 0.16, {.pixel = 3, .stepMm = 0.1});  // 33.53 and 0.53 pixels
  EXPECT_EQ(r.width, 34);
  EXPECT_EQ(r.height, 1);
  EXPECT_NEAR(MmForPixels(34, 1, {.pixel = 3, .stepMm = 0.1}).widthMm, 10.2, 1e-9);
  // Below one pixel, no positive size, no pixel size, no step: no size.
  for (const PixelCount& bad :
       {PixelsForMm(10, 0.01, {3, 0.1}), PixelsForMm(0, 5, {1, 0.1}), PixelsForMm(5, -1, {1, 0.1}),
        PixelsForMm(5, 5, {0, 0.1}), PixelsForMm(5, 5, {1, 0})}) {
    EXPECT_FALSE(bad.positive());
  }
  EXPECT_DOUBLE_EQ(KeepRatio(30, 400, 300), 22.5);
}

// 300 x 300 mm at 0.01 mm a pixel: each side fits, the whole does not.
TEST(EngravingSize, ThePictureLimitCountsThePixelsInAll) {
  const PixelCount big = PixelsForMm(300, 300, {.pixel = 1, .stepMm = 0.01});
  EXPECT_EQ(big.width, 30000);
  EXPECT_FALSE(PictureSizeFits(big.width, big.height));
  EXPECT_TRUE(PictureSizeFits(20000, 20000));
  EXPECT_FALSE(PictureSizeFits(65536, 1));
  EXPECT_FALSE(PictureSizeFits(0, 1));
  EXPECT_TRUE(PictureSizeFits(65535, 6103));
  EXPECT_FALSE(PictureSizeFits(65535, 6104));
}
