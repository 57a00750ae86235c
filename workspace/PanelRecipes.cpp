#include "workspace/PanelRecipes.h"

#include "workspace/Operations.h"

namespace velmar {

// The routines come from the list of operations by name, as the command
// line's do; the panels' controls keep to the operations' ranges.

void PreviewBrightnessContrast(Picture& view, int brightness, int contrast) {
  if (brightness != 0) RunOperation("brightness", view, {static_cast<double>(brightness)});
  if (contrast != 0) RunOperation("contrast", view, {static_cast<double>(contrast)});
}

void PreviewRGB(Picture& view, int red, int green, int blue) {
  RunOperation("rgb", view, {static_cast<double>(red), static_cast<double>(green), static_cast<double>(blue)});
}

void PreviewBinary(Picture& view, const BinarySettings& s) {
  if (s.grayScale) RunOperation("gray", view);
  if (s.floydSteinberg) RunOperation("fs", view);
  if (s.matrix2x2) RunOperation("matrix2", view);
  if (s.matrix3x3) RunOperation("matrix3", view);
  if (s.matrix4x4) RunOperation("matrix4", view);
  if (s.fsMatrix4x4) RunOperation("fsmatrix4", view);
  // The photo dither is one choice beside the five boxes, in the
  // operations' order of kinds (1 is the first).
  if (s.photoDither >= 1) {
    OperationSettings settings;
    settings.serpentine = s.serpentine;
    RunOperation("dither", view, {static_cast<double>(s.photoDither - 1)}, settings);
  }
  if (s.binarize) RunOperation("binary", view, {static_cast<double>(s.level), static_cast<double>(s.mode)});
}

void PreviewEffects(Picture& view, const EffectSettings& s) {
  if (s.blur) RunOperation("blur", view);
  if (s.noiseBlur) RunOperation("noise-blur", view);
  if (s.gaussianBlur) RunOperation("gauss", view, {static_cast<double>(s.gaussCount)});
  if (s.fog) RunOperation("fog", view);
  if (s.colorDepth) RunOperation("depth", view, {static_cast<double>(s.colorDepthLevel)});
  if (s.pixelize) RunOperation("pixelize", view);
  if (s.sepia) RunOperation("sepia", view, {static_cast<double>(s.sepiaDepth)});
}

void PreviewDithering(Picture& view, int min, int max, int dither) {
  RunOperation("levels", view, {static_cast<double>(min), static_cast<double>(max), static_cast<double>(dither)});
}

}  // namespace velmar
