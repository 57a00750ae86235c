// The resampler's own promises; its agreement with Pillow is checked by
// resample_pillow_test.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/Picture.h"
#include "imaging/Resample.h"

namespace velmar {
namespace {

Picture Filled(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      p.row(y)[3 * x] = b;
      p.row(y)[3 * x + 1] = g;
      p.row(y)[3 * x + 2] = r;
    }
  return p;
}

TEST(Resample, RefusesEmptySourcesAndSizesBelowOne) {
  const Picture source = Filled(4, 3, 1, 2, 3);
  for (auto filter : {ResampleFilter::Lanczos3, ResampleFilter::Nearest}) {
    Picture target = Filled(2, 2, 9, 9, 9);
    const Picture before = target;
    EXPECT_FALSE(Resample(source, target, 0, 5, filter));
    EXPECT_FALSE(Resample(source, target, 5, 0, filter));
    EXPECT_FALSE(Resample(source, target, -3, 2, filter));
    EXPECT_FALSE(Resample(Picture(), target, 3, 3, filter));
    EXPECT_EQ(target, before);
    Picture inPlace = source;
    EXPECT_FALSE(Resample(inPlace, 0, 1, filter));
    EXPECT_EQ(inPlace, source);
  }
}

TEST(Resample, AFlatPictureStaysFlatAtEverySize) {
  // The weights of every output pixel add up to one, also at the borders.
  const Picture source = Filled(37, 23, 0, 128, 255);
  const int sizes[][2] = {{1, 1}, {5, 3}, {36, 23}, {38, 24}, {100, 7}, {12, 80}};
  for (const auto& s : sizes) {
    Picture target;
    ASSERT_TRUE(Resample(source, target, s[0], s[1]));
    EXPECT_EQ(target, Filled(s[0], s[1], 0, 128, 255)) << s[0] << " x " << s[1];
  }
}

TEST(Resample, NearestTakesThePixelUnderEachCentre) {
  Picture source(6, 1);
  for (int x = 0; x < 6; ++x) source.row(0)[3 * x] = static_cast<std::uint8_t>(10 * x);
  Picture half;
  ASSERT_TRUE(Resample(source, half, 3, 1, ResampleFilter::Nearest));
  EXPECT_EQ(half.row(0)[0], 10);   // centre 1.0
  EXPECT_EQ(half.row(0)[3], 30);   // centre 3.0
  EXPECT_EQ(half.row(0)[6], 50);   // centre 5.0
  Picture twice;
  ASSERT_TRUE(Resample(source, twice, 12, 2, ResampleFilter::Nearest));
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(twice.row(0)[3 * x], 10 * (x / 2)) << x;
    EXPECT_EQ(twice.row(1)[3 * x], 10 * (x / 2)) << x;
  }
}

TEST(Resample, LanczosKeepsAnEdgeSharpAndClipsItsRinging) {
  // Black then white, enlarged: the lobes overshoot on both sides of the
  // edge and are clipped to 0 and 255; far from the edge the values stay.
  Picture source(8, 1);
  for (int x = 4; x < 8; ++x) source.row(0)[3 * x] = source.row(0)[3 * x + 1] = source.row(0)[3 * x + 2] = 255;
  Picture big;
  ASSERT_TRUE(Resample(source, big, 32, 1));
  EXPECT_EQ(big.row(0)[0], 0);
  EXPECT_EQ(big.row(0)[3 * 31], 255);
  EXPECT_LT(big.row(0)[3 * 14], 128);
  EXPECT_GT(big.row(0)[3 * 17], 128);
}

TEST(Resample, TheSameSizeIsACopyAndInPlaceMatches) {
  Picture source(9, 5);
  for (int y = 0; y < 5; ++y)
    for (int i = 0; i < 27; ++i) source.row(y)[i] = static_cast<std::uint8_t>(i * 11 + y * 57);
  Picture same;
  ASSERT_TRUE(Resample(source, same, 9, 5));
  EXPECT_EQ(same, source);
  Picture other;
  ASSERT_TRUE(Resample(source, other, 4, 11));
  Picture inPlace = source;
  ASSERT_TRUE(Resample(inPlace, 4, 11));
  EXPECT_EQ(inPlace, other);
}

TEST(Resample, PlainLoopsGiveTheSameBytesAsTheFastOnes) {
  // Noise, every size class: enlarging, shrinking a little, shrinking more
  // than tenfold (the columns' plain loop in both cases), odd widths.
  Picture source(157, 121);
  std::uint32_t state = 99;
  for (int y = 0; y < source.height(); ++y)
    for (int i = 0; i < 3 * source.width(); ++i) {
      state = state * 1664525u + 1013904223u;
      source.row(y)[i] = static_cast<std::uint8_t>(state >> 24);
    }
  const int sizes[][2] = {{300, 250}, {100, 77}, {13, 11}, {157, 40}, {41, 121}, {6, 200}};
  for (const auto& s : sizes) {
    Picture fast, plain;
    ASSERT_TRUE(Resample(source, fast, s[0], s[1]));
    detail::UsePlainResampleLoops(true);
    const bool done = Resample(source, plain, s[0], s[1]);
    detail::UsePlainResampleLoops(false);
    ASSERT_TRUE(done);
    EXPECT_EQ(fast, plain) << s[0] << " x " << s[1];
  }
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

// Grey values along one row (or one column) of a picture.
Picture GreyLine(const std::vector<int>& values, bool column) {
  const int n = static_cast<int>(values.size());
  Picture p(column ? 1 : n, column ? n : 1);
  for (int i = 0; i < n; ++i) {
    std::uint8_t* px = column ? p.row(i) : p.row(0) + 3 * i;
    px[0] = px[1] = px[2] = static_cast<std::uint8_t>(values[static_cast<std::size_t>(i)]);
  }
  return p;
}

// Fixed cases worked out from the definition, in double precision: output
// i sits at (i + 0.5) * in / out in the source, the weights are
// sinc(d) sinc(d / 3) over three source pixels either side (the distance
// divided by the reduction factor when shrinking), normalised to sum 1.
// Two lobes instead of three, or a wrong centre, miss them by several steps.
TEST(Resample, LanczosThreeGivesTheValuesOfItsDefinition) {
  struct Case {
    const char* name;
    std::vector<int> in;
    std::vector<int> out;
  };
  const Case cases[] = {
      {"8 to 5, shrinking", {10, 200, 30, 220, 40, 180, 60, 90}, {84, 126, 126, 115, 79}},
      {"a step, 6 to 10", {0, 0, 0, 255, 255, 255}, {0, 4, 0, 0, 41, 214, 255, 255, 251, 255}},
  };
  for (const Case& c : cases)
    for (bool column : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (column ? ", a column" : ", a row"));
      const int n = static_cast<int>(c.out.size());
      Picture out;
      ASSERT_TRUE(Resample(GreyLine(c.in, column), out, column ? 1 : n, column ? n : 1, ResampleFilter::Lanczos3));
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* px = column ? out.row(i) : out.row(0) + 3 * i;
        for (int channel = 0; channel < 3; ++channel)
          EXPECT_NEAR(px[channel], c.out[static_cast<std::size_t>(i)], 1) << "pixel " << i;
      }
    }
}

}  // namespace
}  // namespace velmar
