#include "workspace/EngravingSize.h"

#include "workspace/Operations.h"

namespace velmar {

// The same reading and rounding as velmar-cli's --step and --size-mm, so
// that the window and the command line give one picture for one size.
std::optional<double> ParsePositiveDecimal(const QString& text) {
  return ReadPositiveDecimal(text.trimmed().toStdString());
}

std::optional<EngravingSize> PixelsForMm(double widthMm, double heightMm, int pixel, double stepMm) {
  const auto w = PixelsForMillimetres(widthMm, stepMm, pixel);
  const auto h = PixelsForMillimetres(heightMm, stepMm, pixel);
  if (!w || !h) return std::nullopt;
  return MmForPixels(*w, *h, pixel, stepMm);
}

EngravingSize MmForPixels(int width, int height, int pixel, double stepMm) {
  EngravingSize s;
  s.width = width;
  s.height = height;
  const double pixelMm = pixel * stepMm;
  if (pixelMm > 0) {
    s.widthMm = width * pixelMm;
    s.heightMm = height * pixelMm;
    s.linesPerMm = 1.0 / pixelMm;
    s.dotsPerInch = 25.4 / pixelMm;
  }
  return s;
}

double KeepRatio(double side, int pictureSide, int pictureOther) {
  if (pictureSide <= 0) return side;
  return side * pictureOther / pictureSide;
}

}  // namespace velmar
