#include "workspace/PanelRecipes.h"

#include "workspace/Operations.h"

namespace velmar {

// The routines run through the list of operations, as the command line's
// do; the panels' controls take their ranges from the same entries. A
// setting outside them is a slip that is reported (OperationFailed), never
// passed over.

namespace {
void Run(std::string_view name, Picture& view, const OperationArguments& arguments = {},
         const OperationSettings& settings = {}) {
  RunOrThrow(OperationNamed(name), view, arguments, settings);
}
}  // namespace

void PreviewBrightnessContrast(Picture& view, int brightness, int contrast) {
  if (brightness != 0) Run("brightness", view, {static_cast<double>(brightness)});
  if (contrast != 0) Run("contrast", view, {static_cast<double>(contrast)});
}

void PreviewRGB(Picture& view, int red, int green, int blue) {
  Run("rgb", view, {static_cast<double>(red), static_cast<double>(green), static_cast<double>(blue)});
}

void PreviewBinary(Picture& view, const BinarySettings& s) {
  if (s.grayScale) Run("gray", view);
  if (s.floydSteinberg) Run("fs", view);
  if (s.matrix2x2) Run("matrix2", view);
  if (s.matrix3x3) Run("matrix3", view);
  if (s.matrix4x4) Run("matrix4", view);
  if (s.fsMatrix4x4) Run("fsmatrix4", view);
  // The photo dither is one choice beside the five boxes, in the
  // operations' order of kinds (1 is the first).
  if (s.photoDither >= 1) {
    OperationSettings settings;
    settings.serpentine = s.serpentine;
    Run("dither", view, {static_cast<double>(s.photoDither - 1)}, settings);
  }
  if (s.binarize) Run("binary", view, {static_cast<double>(s.level), static_cast<double>(s.mode)});
}

void PreviewEffects(Picture& view, const EffectSettings& s) {
  if (s.blur) Run("blur", view);
  if (s.noiseBlur) Run("noise-blur", view);
  if (s.gaussianBlur) Run("gauss", view, {static_cast<double>(s.gaussCount)});
  if (s.fog) Run("fog", view);
  if (s.colorDepth) Run("depth", view, {static_cast<double>(s.colorDepthLevel)});
  if (s.pixelize) Run("pixelize", view);
  if (s.sepia) Run("sepia", view, {static_cast<double>(s.sepiaDepth)});
}

void PreviewDithering(Picture& view, int min, int max, int dither) {
  Run("levels", view, {static_cast<double>(min), static_cast<double>(max), static_cast<double>(dither)});
}

}  // namespace velmar
