// The list of operations: reading decimals, millimetres to pixels, the
// checks on arguments, and each entry running the routine it names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "imaging/Dither.h"
#include "imaging/Geometry.h"
#include "imaging/PhotoDither.h"
#include "imaging/Resample.h"
#include "imaging/Tone.h"
#include "workspace/Operations.h"
#include "workspace/PanelRecipes.h"

namespace velmar {
namespace {

// A linear congruential generator with a fixed start state fills every byte from the top 8 bits of
// its state, so each call with the same size gives the same picture.
Picture Varied(int w, int h) {
  Picture p(w, h);
  std::uint32_t state = 12345;
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * w; ++i) {
      state = state * 1664525u + 1013904223u;
      p.row(y)[i] = static_cast<std::uint8_t>(state >> 24);
    }
  return p;
}

// Exactly one '.' or ',' is taken as the decimal point; signs, exponents, blanks, units, hex, inf,
// nan and zero are refused. A value of 0 in the table marks a refusal, so "0" and "0,000" count as
// refused.
TEST(Operations, ReadsEitherDecimalPointAndRefusesAllElse) {
  struct Case {
    const char* text;
    double value;  // 0: refused
  };
  const Case cases[] = {
      {"0,025", 0.025}, {"0.025", 0.025}, {"25", 25}, {"1,5", 1.5}, {".5", 0.5}, {",5", 0.5}, {"3.", 3}, {"007", 7},
      {"0", 0},         {"0,000", 0},     {"-1", 0},  {"+1", 0},    {"1e3", 0},  {"0,,025", 0}, {"0.0.25", 0},
      {"0,02,5", 0},    {"", 0},          {",", 0},   {" 1", 0},    {"1 ", 0},   {"abc", 0},    {"inf", 0},
      {"nan", 0},       {"1,5mm", 0},     {"0x10", 0},
  };
  for (const Case& c : cases) {
    const auto v = ReadPositiveDecimal(c.text);
    if (c.value == 0) {
      EXPECT_FALSE(v.has_value()) << "'" << c.text << "' read as " << v.value_or(0);
    } else {
      ASSERT_TRUE(v.has_value()) << "'" << c.text << "' refused";
      EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
    }
  }
}

TEST(Operations, MillimetresBecomeRoundedPixels) {
  struct Case {
    double mm, step;
    int pixel;
    std::int64_t pixels;  // 0: none
  };
  // Pixels are millimetres divided by the step times the pixel count, rounded: 100 / (0.025 x 2) =
  // 2000; 10 / 0.3 = 33.3 gives 33; 0.0124 / 0.025 = 0.496 gives 0 and 0.0125 gives 0.5, rounded
  // to 1; 1 / 0.4 = 2.5 gives 3. A zero or negative step, pixel or length gives 0, 65536 is not
  // capped here, and an overflowing quotient gives kFarBeyondAnyPicture.
  const Case cases[] = {
      {100, 0.025, 1, 4000}, {100, 0.025, 2, 2000}, {10, 0.1, 3, 33},       {10.05, 0.1, 1, 101}, {0.0124, 0.025, 1, 0},
      {0.0125, 0.025, 1, 1}, {1, 0.3, 1, 3},        {1, 0.4, 1, 3},         {1, 0.25, 2, 2},      {1, 0, 1, 0},
      {1, -0.1, 1, 0},       {1, 0.1, 0, 0},        {0, 0.1, 1, 0},         {65535, 1, 1, 65535}, {65536, 1, 1, 65536},
      {1e300, 1e-300, 1, kFarBeyondAnyPicture},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelsForMillimetres(c.mm, {.pixel = c.pixel, .stepMm = c.step}), c.pixels)
        << c.mm << " mm at " << c.step << " x " << c.pixel;
  }
}

TEST(Operations, NamesAreUniqueAndEveryEntryIsComplete) {
  std::set<std::string> names;
  for (const Operation& op : Operations()) {
    EXPECT_TRUE(names.insert(std::string(op.name)).second) << op.name;
    EXPECT_NE(op.run, nullptr) << op.name;
    EXPECT_EQ(FindOperation(op.name), &op);
    // The shape is empty exactly when the kind is None, and the choices are non-empty exactly when
    // the kind is Choice.
    EXPECT_EQ(op.shape.empty(), op.kind == ArgumentKind::None) << op.name;
    EXPECT_EQ(op.choices.empty(), op.kind != ArgumentKind::Choice) << op.name;
  }
  EXPECT_EQ(FindOperation("no-such"), nullptr);
}

TEST(Operations, ArgumentsOutsideTheShapeAreRefusedAndChangeNothing) {
  const Picture source = Varied(9, 5);
  struct Case {
    const char* name;
    OperationArguments arguments;
  };
  // Each case breaks the shape: a missing, extra or non-integer argument, a value past its range,
  // a NaN, or a name not in the list.
  const Case cases[] = {
      {"brightness", {}},          {"brightness", {101}},     {"brightness", {1.5}},     {"brightness", {1, 2}},
      {"gray", {1}},               {"rgb", {1, 2}},           {"binary", {256, 0}},      {"gauss", {11}},
      {"resize", {0, 5}},          {"resize", {5, 65536}},    {"crop", {0, 0, 0, 1}},    {"crop", {-1, 0, 1, 1}},
      {"rotate", {3}},             {"rotate", {0.5}},         {"mirror", {-1}},          {"dither", {8}},
      {"size-mm", {0, 10}},        {"size-mm", {10}},         {"size-mm", {NAN, 10}},    {"no-such", {}},
  };
  for (const Case& c : cases) {
    Picture p = source;
    // A step of 0.1 and one pixel are given so that the size-mm refusals come from its arguments,
    // not from a missing step.
    EXPECT_EQ(RunOperation(c.name, p, c.arguments, {ResampleFilter::Lanczos3, false, 0.1, 1}),
              OperationResult::BadArguments)
        << c.name;
    EXPECT_EQ(p, source) << c.name;
  }
}

TEST(Operations, RunTheirRoutines) {
  const Picture source = Varied(23, 11);
  struct Case {
    const char* name;
    OperationArguments arguments;
    OperationSettings settings;
    void (*direct)(Picture&);
  };
  // The aggregate settings read as filter, a flag that reaches DitherDiffusion as its third
  // argument, the step in millimetres and the pixel count.
  const Case cases[] = {
      {"brightness", {40}, {}, [](Picture& p) { AdjustBrightness(p, 40); }},
      {"fs", {}, {}, DitherFloydSteinberg},
      {"rotate", {0}, {}, [](Picture& p) { RotateClockwise(p); }},
      {"rotate", {1}, {}, Rotate180},
      {"rotate", {2}, {}, [](Picture& p) { RotateCounterClockwise(p); }},
      {"mirror", {0}, {}, MirrorLeftRight},
      {"mirror", {1}, {}, MirrorTopBottom},
      {"negative", {}, {}, MakeNegative},
      {"crop", {2, 3, 5, 4}, {}, [](Picture& p) { Crop(p, 2, 3, 5, 4); }},
      {"resize", {40, 7}, {}, [](Picture& p) { Resample(p, 40, 7, ResampleFilter::Lanczos3); }},
      {"resize", {40, 7}, {ResampleFilter::Nearest, false, 0, 0},
       [](Picture& p) { Resample(p, 40, 7, ResampleFilter::Nearest); }},
      // 2 mm at 0.05 mm x 2 units: 20 pixels; 1.1 mm: 11.
      {"size-mm", {2, 1.1}, {ResampleFilter::Lanczos3, false, 0.05, 2},
       [](Picture& p) { Resample(p, 20, 11, ResampleFilter::Lanczos3); }},
      {"dither", {0}, {}, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::Atkinson); }},
      {"dither", {1}, {}, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::JarvisJudiceNinke); }},
      {"dither", {2}, {}, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::Stucki); }},
      {"dither", {3}, {}, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::Burkes); }},
      {"dither", {4}, {}, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::Sierra); }},
      {"dither", {5}, {}, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::SierraTwoRow); }},
      {"dither", {6}, {}, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::SierraLite); }},
      {"dither", {6}, {ResampleFilter::Lanczos3, true, 0, 0},
       [](Picture& p) { DitherDiffusion(p, DiffusionKernel::SierraLite, true); }},
      {"dither", {7}, {}, DitherBayer8x8},
  };
  for (const Case& c : cases) {
    Picture viaList = source;
    Picture direct = source;
    ASSERT_EQ(RunOperation(c.name, viaList, c.arguments, c.settings), OperationResult::Done) << c.name;
    c.direct(direct);
    // The first argument, or -1 when there is none, tells apart the cases that share a name.
    EXPECT_EQ(viaList, direct) << c.name << " " << (c.arguments.empty() ? -1 : c.arguments[0]);
  }
}

TEST(Operations, FailuresOnThePictureInHandLeaveItAsItWas) {
  const Picture source = Varied(10, 6);
  struct Case {
    const char* name;
    OperationArguments arguments;
    OperationSettings settings;
    OperationResult result;
  };
  // Crops that reach past the 10 x 6 picture do not fit. Size-mm with no step or with zero pixels
  // needs the step. 0.001 mm at 0.1 mm gives 0 pixels, 7000 mm gives 70000, and a 30000 x 30000
  // resize is also out of range.
  const Case cases[] = {
      {"crop", {5, 0, 6, 1}, {}, OperationResult::DoesNotFit},
      {"crop", {0, 6, 1, 1}, {}, OperationResult::DoesNotFit},
      {"size-mm", {10, 10}, {}, OperationResult::NeedsMachineStep},
      {"size-mm", {10, 10}, {ResampleFilter::Lanczos3, false, 0.1, 0}, OperationResult::NeedsMachineStep},
      {"size-mm", {0.001, 10}, {ResampleFilter::Lanczos3, false, 0.1, 1}, OperationResult::SizeOutOfRange},
      {"size-mm", {7000, 7000}, {ResampleFilter::Lanczos3, false, 0.1, 1}, OperationResult::SizeOutOfRange},
      {"resize", {30000, 30000}, {}, OperationResult::SizeOutOfRange},
  };
  for (const Case& c : cases) {
    Picture p = source;
    EXPECT_EQ(RunOperation(c.name, p, c.arguments, c.settings), c.result) << c.name;
    EXPECT_EQ(p, source) << c.name;
  }
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

// The panels run their routines through the list and hear of a setting
// outside its range instead of getting the picture back untouched.
TEST(Operations, APanelSettingOutsideItsRangeIsReportedNotDropped) {
  Picture view = Varied(6, 4);
  EffectSettings effects;
  effects.gaussianBlur = true;
  // A count of 11 is the same gauss argument the list refuses above.
  effects.gaussCount = 11;
  EXPECT_THROW(PreviewEffects(view, effects), OperationFailed);
  BinarySettings binary;
  binary.photoDither = 9;  // one past the last choice
  EXPECT_THROW(PreviewBinary(view, binary), OperationFailed);
  EXPECT_THROW(PreviewBrightnessContrast(view, 101, 0), OperationFailed);
  try {
    // The levels check fails before anything runs, and the exception names the operation and its
    // result.
    PreviewDithering(view, 0, 256, 255);
    ADD_FAILURE() << "a level of 256 ran";
  } catch (const OperationFailed& e) {
    EXPECT_EQ(e.operation().name, "levels");
    EXPECT_EQ(e.result(), OperationResult::BadArguments);
  }
}

// A size beyond the limit is refused with the size it would have made, and
// before the routine has run.
TEST(Operations, ASizeBeyondTheLimitIsRefusedBeforeAnyWork) {
  Picture p = Varied(4, 3);
  OperationSettings settings;
  settings.stepMm = 0.01;
  settings.pixel = 1;
  try {
    // 300 mm at 0.01 mm x 1 is 30000 pixels on each side, refused with that wanted size and named
    // in the message.
    RunOrThrow(OperationNamed("size-mm"), p, {300, 300}, settings);
    ADD_FAILURE() << "30000 x 30000 pixels were made";
  } catch (const OperationFailed& e) {
    EXPECT_EQ(e.result(), OperationResult::SizeOutOfRange);
    ASSERT_TRUE(e.wanted());
    EXPECT_EQ(e.wanted()->width, 30000);
    EXPECT_NE(std::string(e.what()).find("30000 x 30000 pixels"), std::string::npos) << e.what();
  }
  // A fresh Varied(4, 3) equals the original because the generator is deterministic, so p is
  // unchanged.
  EXPECT_EQ(p, Varied(4, 3));
  // Only resize and size-mm take their size from their arguments, and each of them has a
  // resultSize function to compute it before running.
  for (const Operation& op : Operations()) {
    EXPECT_EQ(op.sizeFromArguments, op.name == "resize" || op.name == "size-mm") << op.name;
    if (op.sizeFromArguments) {
      EXPECT_NE(op.resultSize, nullptr) << op.name;
    }
  }
}

}  // namespace
}  // namespace velmar
