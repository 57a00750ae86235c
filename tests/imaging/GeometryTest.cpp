// Turns, mirrors, the negative and the crop against their plain versions
// (every pixel looked up where it came from), on pictures of awkward sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ReferenceRoutines.h"
#include "imaging/Geometry.h"

namespace velmar {
namespace {

namespace ref = velmar::reference;

// Every pixel different from its neighbours, so that any misplaced pixel or
// channel shows.
Picture Numbered(int w, int h) {
  // Pixel n = y * w + x stores n's low byte as blue, its next byte as green and 7n + 3 as red. At
  // w = 3, pixel (1, 2) has n = 7 and bytes 7, 0, 52. The largest size in kSizes, 255 x 257, has
  // 65535 pixels, so n always fits in the first two bytes and no two pixels of one picture are
  // equal.
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int n = y * w + x;
      p.row(y)[3 * x] = static_cast<std::uint8_t>(n);
      p.row(y)[3 * x + 1] = static_cast<std::uint8_t>(n >> 8);
      p.row(y)[3 * x + 2] = static_cast<std::uint8_t>(7 * n + 3);
    }
  return p;
}

struct Size {
  int w, h;
};
// The turns work in bands of 64 source rows, eight at a time where the
// processor gathers: sizes below, at and across them.
const Size kSizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {16, 16}, {15, 17}, {256, 3}, {255, 257}, {3, 513},
                       {49, 97}, {130, 3}, {3, 130}, {100, 61}, {7, 64}, {7, 65}, {2, 129}, {65, 192}};

TEST(Geometry, MovesMatchThePlainVersions) {
  struct Move {
    const char* name;
    std::function<void(Picture&)> fast;
    std::function<Picture(const Picture&)> plain;
  };
  const std::vector<Move> moves = {
      {"RotateClockwise", [](Picture& p) { RotateClockwise(p); }, ref::RotatedClockwise},
      {"RotateCounterClockwise", [](Picture& p) { RotateCounterClockwise(p); }, ref::RotatedCounterClockwise},
      {"Rotate180", Rotate180, ref::Rotated180},
      {"MirrorLeftRight", MirrorLeftRight, ref::MirroredLeftRight},
      {"MirrorTopBottom", MirrorTopBottom, ref::MirroredTopBottom},
  };
  // The turns once with the processor's gathers (where it has them) and once
  // with the plain loops.
  for (const bool plainLoops : {false, true}) {
    // This switch is process-wide, so it is set back to false after the loops and later tests run
    // the default turn path.
    detail::UsePlainTurnLoops(plainLoops);
    for (const Size s : kSizes) {
      const Picture source = Numbered(s.w, s.h);
      for (const Move& m : moves) {
        // The fast routines work in place on a copy, while the reference builds its result from
        // the untouched source.
        Picture fast = source;
        m.fast(fast);
        // The ASSERT stops at the first mismatch; its message names the move, the size and which
        // path was running.
        ASSERT_EQ(fast, m.plain(source)) << m.name << " on " << s.w << " x " << s.h << (plainLoops ? ", plain" : "");
      }
    }
  }
  detail::UsePlainTurnLoops(false);
}

TEST(Geometry, TurnsIntoASecondPicture) {
  const Picture source = Numbered(50, 7);
  // The target is filled at 3 x 3 beforehand, so the two-picture turn must resize it to 7 x 50 and
  // overwrite every byte.
  Picture target = Numbered(3, 3);  // a used picture of another size
  RotateClockwise(source, target);
  EXPECT_EQ(target, ref::RotatedClockwise(source));
  // The target is now already 7 x 50, which is also the size this turn needs.
  RotateCounterClockwise(source, target);
  EXPECT_EQ(target, ref::RotatedCounterClockwise(source));
}

// Four clockwise turns, and then one clockwise plus one counter-clockwise turn, must each give the
// source back. The two mirrors in a row must equal one half turn.
TEST(Geometry, FourQuarterTurnsAndTwoMirrorsGiveThePictureBack) {
  const Picture source = Numbered(61, 23);
  Picture p = source;
  for (int i = 0; i < 4; ++i) RotateClockwise(p);
  EXPECT_EQ(p, source);
  RotateClockwise(p);
  RotateCounterClockwise(p);
  EXPECT_EQ(p, source);
  MirrorLeftRight(p);
  MirrorTopBottom(p);
  Picture half = source;
  Rotate180(half);
  EXPECT_EQ(p, half);
}

TEST(Geometry, NegativeIsTwoFiftyFiveMinusEveryChannel) {
  // Row 0 holds every byte value from 0 to 255 in all three channels, so every possible input to
  // the negative is checked.
  Picture p(256, 2);
  for (int x = 0; x < 256; ++x)
    for (int c = 0; c < 3; ++c) {
      p.row(0)[3 * x + c] = static_cast<std::uint8_t>(x);
      // 37 is odd, so x * 37 mod 256 also runs through all 256 values, shifted by one in each
      // channel.
      p.row(1)[3 * x + c] = static_cast<std::uint8_t>((x * 37 + c) & 255);
    }
  const Picture source = p;
  MakeNegative(p);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 3 * 256; ++i) ASSERT_EQ(p.row(y)[i], 255 - source.row(y)[i]) << "row " << y << " byte " << i;
}

TEST(Geometry, CropKeepsTheRectangleAndRefusesOneOutside) {
  const Picture source = Numbered(20, 10);
  struct Case {
    int x, y, w, h;
    bool fits;
  };
  // Rectangles that touch the edges fit. These must be refused: one pixel too wide or tall, a
  // negative origin, a zero side, crossing the right edge (16 + 5 = 21 > 20) or the bottom (7 + 4
  // = 11 > 10), starting at x = 20, and a side or origin of 0x7FFFFFFF, whose sum with the other
  // term exceeds the range of int.
  const Case cases[] = {
      {0, 0, 20, 10, true},  {3, 2, 5, 4, true},    {19, 9, 1, 1, true},   {0, 0, 1, 10, true},
      {0, 0, 21, 10, false}, {0, 0, 20, 11, false}, {-1, 0, 5, 5, false},  {0, -1, 5, 5, false},
      {5, 5, 0, 3, false},   {5, 5, 3, 0, false},   {16, 0, 5, 5, false},  {0, 7, 5, 4, false},
      {20, 0, 1, 1, false},  {1, 1, 0x7FFFFFFF, 1, false}, {0x7FFFFFFF, 0, 1, 1, false},
  };
  for (const Case& c : cases) {
    Picture p = source;
    // CropFits and Crop must give the same answer on every case.
    EXPECT_EQ(CropFits(p, c.x, c.y, c.w, c.h), c.fits) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(Crop(p, c.x, c.y, c.w, c.h), c.fits) << c.x << "," << c.y << "," << c.w << "," << c.h;
    if (c.fits) {
      EXPECT_EQ(p, ref::Cropped(source, c.x, c.y, c.w, c.h)) << c.x << "," << c.y << "," << c.w << "," << c.h;
    } else {
      EXPECT_EQ(p, source) << "a refused crop changes nothing";
    }
  }
}

TEST(Geometry, EmptyPicturesStayEmpty) {
  for (const Size s : {Size{0, 0}, Size{0, 5}, Size{5, 0}}) {
    Picture p(s.w, s.h);
    Rotate180(p);
    MirrorLeftRight(p);
    MirrorTopBottom(p);
    MakeNegative(p);
    EXPECT_TRUE(p.empty());
    // Turning 0 x 5 gives 5 x 0: the sides swap even when there are no pixels.
    RotateClockwise(p);
    EXPECT_EQ(p.width(), s.h);
    EXPECT_EQ(p.height(), s.w);
    // No 1 x 1 rectangle fits in an empty picture.
    EXPECT_FALSE(Crop(p, 0, 0, 1, 1));
  }
}

}  // namespace
}  // namespace velmar
