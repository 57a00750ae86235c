/*
 * Builds the table of named picture operations and runs them under checks. Each entry pairs an
 * argument syntax with a run function, and operations that change the size also carry a size
 * predictor. RunOperation first calls CheckOperation, which tests the arguments against the
 * entry's kind and ranges, then the machine pitch where needed, then the predicted size against
 * the picture limits; only then does the run start. RunOrThrow turns any result other than Done
 * into OperationFailed, worded by FailureWords. The table is built once on first use and found by
 * name.
 */
#include "workspace/Operations.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "imaging/Dither.h"
#include "imaging/Effects.h"
#include "imaging/Geometry.h"
#include "imaging/PhotoDither.h"
#include "imaging/Tone.h"
#include "workspace/PictureFiles.h"

namespace velmar {

namespace {

// Truncates toward zero; Integers arguments have already passed ArgumentsFit, so they are whole
// and in range.
int I(double v) { return static_cast<int>(v); }
// Used only with 0..255 ranges, so the cast cannot wrap.
std::uint8_t B(double v) { return static_cast<std::uint8_t>(v); }

using Args = const OperationArguments&;
using Settings = const OperationSettings&;
constexpr OperationResult kDone = OperationResult::Done;

// The size is checked as 64-bit numbers before the cast to int, so an oversized request is refused
// instead of wrapped; a refusal by Resample is reported the same way.
OperationResult ResizeTo(Picture& p, std::int64_t width, std::int64_t height, ResampleFilter filter) {
  if (!PictureSizeFits(width, height)) return OperationResult::SizeOutOfRange;
  if (!Resample(p, static_cast<int>(width), static_cast<int>(height), filter)) return OperationResult::SizeOutOfRange;
  return kDone;
}

// The requested W and H unchanged: resize 800x600 predicts 800 x 600 whatever the picture was.
std::optional<PixelCount> ResizeSize(int, int, Args a, Settings) {
  return PixelCount{static_cast<std::int64_t>(a[0]), static_cast<std::int64_t>(a[1])};
}

// The same conversion the size-mm run makes, so the size checked beforehand is the size handed to
// Resample.
std::optional<PixelCount> SizeMmSize(int, int, Args a, Settings s) { return PixelsForMm(a[0], a[1], s.pitch()); }

// Only W and H set the size; whether the rectangle at X,Y lies inside the picture is left to Crop.
std::optional<PixelCount> CropSize(int, int, Args a, Settings) {
  return PixelCount{static_cast<std::int64_t>(a[2]), static_cast<std::int64_t>(a[3])};
}

// a[0] is the choice index: 0 and 2 (90 and 270) swap the sides, e.g. 400 x 300 becomes 300 x 400;
// for 180 no size is given, so CheckOperation skips the size check.
std::optional<PixelCount> RotateSize(int width, int height, Args a, Settings) {
  if (a[0] == 1) return std::nullopt;  // 180 keeps the size
  return PixelCount{height, width};
}

// The dither choices in their order; bayer8 is the ordered one.
constexpr DiffusionKernel kKernels[] = {DiffusionKernel::Atkinson,     DiffusionKernel::JarvisJudiceNinke,
                                        DiffusionKernel::Stucki,       DiffusionKernel::Burkes,
                                        DiffusionKernel::Sierra,       DiffusionKernel::SierraTwoRow,
                                        DiffusionKernel::SierraLite};

// Entry fields in order: name, the function or functions it calls, usage text, argument kind,
// separator, one range per argument, choice words and run; size-changing entries add a size
// function and trailing flags.
std::vector<Operation> MakeOperations() {
  const NumberRange amount{-100, 100};
  const NumberRange byte{0, 255};
  const NumberRange side{1, kMaxPictureSide};
  const NumberRange corner{0, kMaxPictureSide};
  // Decimals must also be above zero in ArgumentsFit, so 0 mm is refused despite this range.
  const NumberRange millimetres{0, 1e6};
  using K = ArgumentKind;
  return {
      {"brightness", "AdjustBrightness", "AMOUNT", K::Integers, ',', {amount}, {},
       [](Picture& p, Args a, Settings) { AdjustBrightness(p, I(a[0])); return kDone; }},
      {"contrast", "AdjustContrast", "AMOUNT", K::Integers, ',', {amount}, {},
       [](Picture& p, Args a, Settings) { AdjustContrast(p, I(a[0])); return kDone; }},
      {"rgb", "AdjustRGB", "R,G,B", K::Integers, ',', {amount, amount, amount}, {},
       [](Picture& p, Args a, Settings) { AdjustRGB(p, I(a[0]), I(a[1]), I(a[2])); return kDone; }},
      {"gray", "MakeGrayScale", "", K::None, ',', {}, {},
       [](Picture& p, Args, Settings) { MakeGrayScale(p); return kDone; }},
      {"fs", "DitherFloydSteinberg", "", K::None, ',', {}, {},
       [](Picture& p, Args, Settings) { DitherFloydSteinberg(p); return kDone; }},
      {"matrix2", "DitherMatrix2x2", "", K::None, ',', {}, {},
       [](Picture& p, Args, Settings) { DitherMatrix2x2(p); return kDone; }},
      {"matrix3", "DitherMatrix3x3", "", K::None, ',', {}, {},
       [](Picture& p, Args, Settings) { DitherMatrix3x3(p); return kDone; }},
      {"matrix4", "DitherMatrix4x4", "", K::None, ',', {}, {},
       [](Picture& p, Args, Settings) { DitherMatrix4x4(p); return kDone; }},
      {"fsmatrix4", "DitherFSMatrix4x4", "", K::None, ',', {}, {},
       [](Picture& p, Args, Settings) { DitherFSMatrix4x4(p); return kDone; }},
      {"binary", "MakeBinary", "LEVEL:MODE", K::Integers, ':', {byte, byte}, {},
       [](Picture& p, Args a, Settings) { MakeBinary(p, B(a[0]), B(a[1])); return kDone; }},
      {"levels", "DitherLevels", "MIN,MAX,DITHER", K::Integers, ',', {byte, byte, byte}, {},
       [](Picture& p, Args a, Settings) { DitherLevels(p, I(a[0]), I(a[1]), I(a[2])); return kDone; }},
      {"blur", "EffectBlur", "", K::None, ',', {}, {},
       [](Picture& p, Args, Settings) { EffectBlur(p); return kDone; }},
      {"noise-blur", "EffectNoiseBlur", "", K::None, ',', {}, {},
       [](Picture& p, Args, Settings) { EffectNoiseBlur(p); return kDone; }},
      {"gauss", "EffectGaussBlur", "COUNT", K::Integers, ',', {{0, 10}}, {},
       [](Picture& p, Args a, Settings) { EffectGaussBlur(p, I(a[0])); return kDone; }},
      {"fog", "EffectFog", "", K::None, ',', {}, {},
       [](Picture& p, Args, Settings) { EffectFog(p); return kDone; }},
      {"depth", "EffectColorDepth", "LEVEL", K::Integers, ',', {byte}, {},
       [](Picture& p, Args a, Settings) { EffectColorDepth(p, B(a[0])); return kDone; }},
      {"pixelize", "EffectPixelize", "", K::None, ',', {}, {},
       [](Picture& p, Args, Settings) { EffectPixelize(p); return kDone; }},
      {"sepia", "EffectSepia", "DEPTH", K::Integers, ',', {byte}, {},
       [](Picture& p, Args a, Settings) { EffectSepia(p, I(a[0])); return kDone; }},

      {"size-mm", "Resample", "W:H", K::Decimals, ':', {millimetres, millimetres}, {},
       [](Picture& p, Args a, Settings s) {
         const PixelCount size = PixelsForMm(a[0], a[1], s.pitch());
         return ResizeTo(p, size.width, size.height, s.filter);
       },
       SizeMmSize, true, true},
      {"resize", "Resample", "WxH", K::Integers, 'x', {side, side}, {},
       [](Picture& p, Args a, Settings s) { return ResizeTo(p, I(a[0]), I(a[1]), s.filter); },
       ResizeSize, true},
      {"rotate", "RotateClockwise, Rotate180, RotateCounterClockwise", "90|180|270", K::Choice, ',', {}, {"90", "180", "270"},
       [](Picture& p, Args a, Settings) {
         // After ArgumentsFit a[0] is 0, 1 or 2, so exactly one turn runs.
         if (a[0] == 0) RotateClockwise(p);
         if (a[0] == 1) Rotate180(p);
         if (a[0] == 2) RotateCounterClockwise(p);
         return kDone;
       },
       RotateSize},
      {"mirror", "MirrorLeftRight, MirrorTopBottom", "h|v", K::Choice, ',', {}, {"h", "v"},
       [](Picture& p, Args a, Settings) {
         // Index 0 is "h", a left-right mirror; index 1, "v", flips top to bottom.
         if (a[0] == 0) {
           MirrorLeftRight(p);
         } else {
           MirrorTopBottom(p);
         }
         return kDone;
       }},
      {"negative", "MakeNegative", "", K::None, ',', {}, {},
       [](Picture& p, Args, Settings) { MakeNegative(p); return kDone; }},
      {"crop", "Crop", "X,Y,W,H", K::Integers, ',', {corner, corner, side, side}, {},
       [](Picture& p, Args a, Settings) {
         // CropSize checked only W and H against the limits, so a rectangle Crop refuses comes
         // back here as DoesNotFit.
         return Crop(p, I(a[0]), I(a[1]), I(a[2]), I(a[3])) ? kDone : OperationResult::DoesNotFit;
       },
       CropSize},
      {"dither", "DitherDiffusion, DitherBayer8x8", "KIND", K::Choice, ',', {},
       {"atkinson", "jarvis", "stucki", "burkes", "sierra", "sierra2", "sierra-lite", "bayer8"},
       [](Picture& p, Args a, Settings s) {
         // Indexes 0 to 6 follow kKernels, matching the first seven choice words; index 7, bayer8,
         // takes the ordered dither, which gets no serpentine setting.
         const int kind = I(a[0]);
         if (kind < 7) {
           DitherDiffusion(p, kKernels[kind], s.serpentine);
         } else {
           DitherBayer8x8(p);
         }
         return kDone;
       }},
  };
}

bool ArgumentsFit(const Operation& op, const OperationArguments& a) {
  switch (op.kind) {
    case ArgumentKind::None: return a.empty();
    case ArgumentKind::Choice:
      // One argument, a whole index below the number of choice words: with three choices 2 passes,
      // while 3 and 1.5 fail.
      return a.size() == 1 && a[0] >= 0 && a[0] < static_cast<double>(op.choices.size()) && a[0] == std::floor(a[0]);
    case ArgumentKind::Integers:
    case ArgumentKind::Decimals:
      // The count must match the ranges one for one: resize given three numbers fails here.
      if (a.size() != op.ranges.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] >= op.ranges[i].low && a[i] <= op.ranges[i].high)) return false;  // NaN fails too
        if (op.kind == ArgumentKind::Integers && a[i] != std::floor(a[i])) return false;
        // Strictly positive even though the millimetre range starts at 0, so size-mm 0:50 is
        // refused.
        if (op.kind == ArgumentKind::Decimals && !(a[i] > 0)) return false;
      }
      return true;
  }
  return false;
}

}  // namespace

const std::vector<Operation>& Operations() {
  // Built on the first call and kept for the program's life; a local static is initialised once
  // even with concurrent callers, so the pointers FindOperation returns stay valid.
  static const std::vector<Operation> operations = MakeOperations();
  return operations;
}

// Linear search for an exact name; nullptr when none matches.
const Operation* FindOperation(std::string_view name) {
  for (const Operation& op : Operations()) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

// Unlike FindOperation, an unknown name throws logic_error instead of giving nullptr.
const Operation& OperationNamed(std::string_view name) {
  if (const Operation* op = FindOperation(name)) return *op;
  throw std::logic_error("no operation " + std::string(name));
}

// Maps a choice word to its index, the form Choice arguments take; the match is exact and
// case-sensitive.
std::optional<int> Operation::choiceIndex(std::string_view word) const {
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == word) return static_cast<int>(i);
  }
  return std::nullopt;
}

OperationResult CheckOperation(const Operation& operation, int width, int height, const OperationArguments& arguments,
                               const OperationSettings& settings) {
  // Arguments come first because the size functions read them by index; the pitch check precedes
  // the size because SizeMmSize converts with that pitch.
  if (!ArgumentsFit(operation, arguments)) return OperationResult::BadArguments;
  if (operation.needsPitch && !settings.pitch().isSet()) return OperationResult::NeedsMachineStep;
  if (operation.resultSize) {
    const std::optional<PixelCount> size = operation.resultSize(width, height, arguments, settings);
    // A size function that gives no size, as for a half turn, means no size check; entries without
    // a size function are never size-checked here.
    if (size && !PictureSizeFits(size->width, size->height)) return OperationResult::SizeOutOfRange;
  }
  return OperationResult::Done;
}

OperationResult RunOperation(const Operation& operation, Picture& picture, const OperationArguments& arguments,
                             const OperationSettings& settings) {
  // Checked against the picture's current size; the run itself can still return DoesNotFit or
  // SizeOutOfRange from Crop or Resample.
  const OperationResult checked = CheckOperation(operation, picture.width(), picture.height(), arguments, settings);
  if (checked != OperationResult::Done) return checked;
  return operation.run(picture, arguments, settings);
}

OperationResult RunOperation(std::string_view name, Picture& picture, const OperationArguments& arguments,
                             const OperationSettings& settings) {
  const Operation* op = FindOperation(name);
  // An unknown name becomes a result code, not an exception.
  if (op == nullptr) return OperationResult::BadArguments;
  return RunOperation(*op, picture, arguments, settings);
}

namespace {
std::string FailureWords(const Operation& op, OperationResult result, int width, int height,
                         const std::optional<PixelCount>& wanted) {
  // For example, a refused crop on a 640 x 480 picture reads "--crop does not fit the 640 x 480
  // picture".
  const std::string what = "--" + std::string(op.name);
  switch (result) {
    case OperationResult::DoesNotFit:
      return what + " does not fit the " + std::to_string(width) + " x " + std::to_string(height) + " picture";
    case OperationResult::SizeOutOfRange:
      // Without a predicted size the message speaks only of "a picture".
      return what + " gives " +
             (wanted ? std::to_string(wanted->width) + " x " + std::to_string(wanted->height) + " pixels"
                     : std::string("a picture")) +
             ", outside 1 to " + std::to_string(kMaxPictureSide) + " pixels a side or beyond " +
             std::to_string(kMaxPicturePixels) + " pixels";
    case OperationResult::NeedsMachineStep: return what + " needs --step and --pixel";
    case OperationResult::BadArguments: return what + ": bad arguments";
    case OperationResult::Done: break;
  }
  return what;
}
}  // namespace

OperationFailed::OperationFailed(const Operation& operation, OperationResult result, int width, int height,
                                 std::optional<PixelCount> wanted)
    : std::runtime_error(FailureWords(operation, result, width, height, wanted)),
      operation_(&operation),
      result_(result),
      width_(width),
      height_(height),
      wanted_(wanted) {}

void RunOrThrow(const Operation& operation, Picture& picture, const OperationArguments& arguments,
                const OperationSettings& settings) {
  // Taken before the run, so the message and the recomputed size describe the picture the
  // operation was given.
  const int width = picture.width(), height = picture.height();
  const OperationResult result = RunOperation(operation, picture, arguments, settings);
  if (result == OperationResult::Done) return;
  std::optional<PixelCount> wanted;
  // The wanted size is recomputed only for SizeOutOfRange; a resize beyond the pixel limit reports
  // the W and H that were asked for.
  if (operation.resultSize && result == OperationResult::SizeOutOfRange) {
    wanted = operation.resultSize(width, height, arguments, settings);
  }
  throw OperationFailed(operation, result, width, height, wanted);
}

}  // namespace velmar
