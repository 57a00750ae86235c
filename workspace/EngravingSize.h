#pragma once

#include <QString>
#include <optional>

namespace velmar {

// From the size an engraving should have in millimetres to the picture's
// pixels. One pixel is burned as `pixel` machine units of `stepMm` each, so
// a pixel is pixel x stepMm long and
//   pixels = round(mm / (pixel x stepMm)).

// A decimal number as the operator types it, with a comma or a point
// ("0,025" and "0.025" are the same); nothing when the text is not a plain
// positive number (empty, zero, negative, two separators, letters).
std::optional<double> ParsePositiveDecimal(const QString& text);

struct EngravingSize {
  int width = 0;            // pixels
  int height = 0;
  double widthMm = 0;       // what those pixels really burn
  double heightMm = 0;
  double linesPerMm = 0;    // 1 / (pixel x step)
  double dotsPerInch = 0;   // 25.4 x lines per mm
};

// The pixels for a size in mm; nothing when the pixel size or the step is
// not positive, or a side comes out below one pixel or beyond the largest
// picture side.
std::optional<EngravingSize> PixelsForMm(double widthMm, double heightMm, int pixel, double stepMm);

// What a picture of width x height pixels burns at that pixel size and step.
EngravingSize MmForPixels(int width, int height, int pixel, double stepMm);

// The other side for a locked ratio: side x other / this, for the
// picture's proportions (pixels or mm alike).
double KeepRatio(double side, int pictureSide, int pictureOther);

}  // namespace velmar
