#include "workspace/Operations.h"

#include <charconv>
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

int I(double v) { return static_cast<int>(v); }
std::uint8_t B(double v) { return static_cast<std::uint8_t>(v); }

using Args = const OperationArguments&;
using Settings = const OperationSettings&;
constexpr OperationResult kDone = OperationResult::Done;

// A new size within the loader's limits, so that what comes out can be
// saved and loaded again.
bool SizeFits(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         static_cast<std::int64_t>(width) * height <= kMaxPicturePixels;
}

OperationResult ResizeTo(Picture& p, int width, int height, ResampleFilter filter) {
  if (!SizeFits(width, height)) return OperationResult::SizeOutOfRange;
  Resample(p, width, height, filter);
  return kDone;
}

// The dither choices in their order; bayer8 is the ordered one.
constexpr DiffusionKernel kKernels[] = {DiffusionKernel::Atkinson,     DiffusionKernel::JarvisJudiceNinke,
                                        DiffusionKernel::Stucki,       DiffusionKernel::Burkes,
                                        DiffusionKernel::Sierra,       DiffusionKernel::SierraTwoRow,
                                        DiffusionKernel::SierraLite};

std::vector<Operation> MakeOperations() {
  const NumberRange amount{-100, 100};
  const NumberRange byte{0, 255};
  const NumberRange side{1, kMaxPictureSide};
  const NumberRange corner{0, kMaxPictureSide};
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
         if (s.stepMm <= 0 || s.pixel <= 0) return OperationResult::NeedsMachineStep;
         const auto w = PixelsForMillimetres(a[0], s.stepMm, s.pixel);
         const auto h = PixelsForMillimetres(a[1], s.stepMm, s.pixel);
         if (!w || !h) return OperationResult::SizeOutOfRange;
         return ResizeTo(p, *w, *h, s.filter);
       }},
      {"resize", "Resample", "WxH", K::Integers, 'x', {side, side}, {},
       [](Picture& p, Args a, Settings s) { return ResizeTo(p, I(a[0]), I(a[1]), s.filter); }},
      {"rotate", "RotateClockwise, Rotate180, RotateCounterClockwise", "90|180|270", K::Choice, ',', {}, {"90", "180", "270"},
       [](Picture& p, Args a, Settings) {
         if (a[0] == 0) RotateClockwise(p);
         if (a[0] == 1) Rotate180(p);
         if (a[0] == 2) RotateCounterClockwise(p);
         return kDone;
       }},
      {"mirror", "MirrorLeftRight, MirrorTopBottom", "h|v", K::Choice, ',', {}, {"h", "v"},
       [](Picture& p, Args a, Settings) {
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
         return Crop(p, I(a[0]), I(a[1]), I(a[2]), I(a[3])) ? kDone : OperationResult::DoesNotFit;
       }},
      {"dither", "DitherDiffusion, DitherBayer8x8", "KIND", K::Choice, ',', {},
       {"atkinson", "jarvis", "stucki", "burkes", "sierra", "sierra2", "sierra-lite", "bayer8"},
       [](Picture& p, Args a, Settings s) {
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
      return a.size() == 1 && a[0] >= 0 && a[0] < static_cast<double>(op.choices.size()) && a[0] == std::floor(a[0]);
    case ArgumentKind::Integers:
    case ArgumentKind::Decimals:
      if (a.size() != op.ranges.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] >= op.ranges[i].low && a[i] <= op.ranges[i].high)) return false;  // NaN fails too
        if (op.kind == ArgumentKind::Integers && a[i] != std::floor(a[i])) return false;
        if (op.kind == ArgumentKind::Decimals && !(a[i] > 0)) return false;
      }
      return true;
  }
  return false;
}

}  // namespace

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = MakeOperations();
  return operations;
}

const Operation* FindOperation(std::string_view name) {
  for (const Operation& op : Operations()) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

OperationResult RunOperation(const Operation& operation, Picture& picture, const OperationArguments& arguments,
                             const OperationSettings& settings) {
  if (!ArgumentsFit(operation, arguments)) return OperationResult::BadArguments;
  return operation.run(picture, arguments, settings);
}

OperationResult RunOperation(std::string_view name, Picture& picture, const OperationArguments& arguments,
                             const OperationSettings& settings) {
  const Operation* op = FindOperation(name);
  if (op == nullptr) return OperationResult::BadArguments;
  return RunOperation(*op, picture, arguments, settings);
}

std::optional<double> ReadPositiveDecimal(std::string_view text) {
  std::string plain;
  bool point = false;
  bool digits = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      plain += c;
      digits = true;
    } else if ((c == '.' || c == ',') && !point) {
      plain += '.';
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  if (plain.front() == '.') plain.insert(plain.begin(), '0');
  if (plain.back() == '.') plain.push_back('0');
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value) || !(value > 0)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> PixelsForMillimetres(double mm, double stepMm, int pixel) {
  if (!(stepMm > 0) || pixel <= 0 || !(mm > 0)) return std::nullopt;
  const double pixels = std::round(mm / (pixel * stepMm));
  if (!std::isfinite(pixels) || pixels < 1 || pixels > kMaxPictureSide) return std::nullopt;
  return static_cast<int>(pixels);
}

}  // namespace velmar
