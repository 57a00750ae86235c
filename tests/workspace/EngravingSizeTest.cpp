#include <gtest/gtest.h>

#include "workspace/EngravingSize.h"

using namespace velmar;

TEST(EngravingSize, StepIsReadWithEitherSeparatorAndRefusedWhenNotPositive) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0,025", 0.025}, {"0.025", 0.025}, {" 0,1 ", 0.1}, {"25", 25.0}, {",5", 0.5}, {"1.", 1.0},
      {"", std::nullopt}, {"0", std::nullopt}, {"0,000", std::nullopt}, {"-0,025", std::nullopt},
      {"0,0,25", std::nullopt}, {"0.025мм", std::nullopt}, {"1e3", std::nullopt}, {",", std::nullopt},
      {"0 025", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = ParsePositiveDecimal(QString::fromUtf8(c.text));
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *c.value);
    }
  }
}

TEST(EngravingSize, PixelsFollowFromMmPixelSizeAndStep) {
  // 100 x 50 mm at step 0.025 and pixel 4: a pixel is 0.1 mm.
  const auto s = PixelsForMm(100, 50, 4, 0.025);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->width, 1000);
  EXPECT_EQ(s->height, 500);
  EXPECT_NEAR(s->widthMm, 100, 1e-9);
  EXPECT_NEAR(s->linesPerMm, 10, 1e-9);
  EXPECT_NEAR(s->dotsPerInch, 254, 1e-9);
  // Rounded to the nearest pixel; what results is what those pixels burn.
  const auto r = PixelsForMm(10.06, 0.16, 3, 0.1);  // 33.53 and 0.53 pixels
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 34);
  EXPECT_EQ(r->height, 1);
  EXPECT_NEAR(r->widthMm, 10.2, 1e-9);
  // Below one pixel, no positive size, no pixel size, no step: no size.
  for (const auto& bad : {PixelsForMm(10, 0.01, 3, 0.1), PixelsForMm(0, 5, 1, 0.1), PixelsForMm(5, -1, 1, 0.1),
                          PixelsForMm(5, 5, 0, 0.1), PixelsForMm(5, 5, 1, 0)}) {
    EXPECT_FALSE(bad);
  }
  EXPECT_DOUBLE_EQ(KeepRatio(30, 400, 300), 22.5);
}
