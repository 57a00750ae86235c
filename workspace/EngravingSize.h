#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmar {

// From the size an engraving should have in millimetres to the picture's
// pixels. One pixel is burned as `pixel` machine units of `stepMm` each, so
// a pixel is pixel x stepMm long and
//   pixels = round(mm / (pixel x stepMm)).

// The machine's pitch: a type of its own, so that the pixel size and the
// step cannot trade places in a call.
struct MachinePitch {
  int pixel = 0;      // machine units per picture pixel
  double stepMm = 0;  // mm per machine unit
  bool isSet() const { return pixel > 0 && stepMm > 0; }
  double pixelMm() const { return pixel * stepMm; }
};

// Reads a positive decimal number: digits with at most one "." or "," as
// the decimal point ("0,025" and "0.025" are the same). Anything else (a
// sign, an exponent, blanks, a second point, zero) gives nothing. The one
// reader of decimals that operators type, in the window and on the
// command line.
std::optional<double> ReadPositiveDecimal(std::string_view text);

// The pixels a length in mm takes at the pitch, rounded to the nearest
// whole pixel; 0 when the pitch is not set, the length is not positive or
// the result is below one pixel. Far beyond every picture it stops at
// kFarBeyondAnyPicture. Whether the result is a picture the program can
// make is PictureSizeFits's question.
inline constexpr std::int64_t kFarBeyondAnyPicture = 1'000'000'000;
std::int64_t PixelsForMillimetres(double mm, MachinePitch pitch);

struct PixelCount {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool positive() const { return width >= 1 && height >= 1; }
};
PixelCount PixelsForMm(double widthMm, double heightMm, MachinePitch pitch);

struct EngravingSize {
  int width = 0;            // pixels
  int height = 0;
  double widthMm = 0;       // what those pixels really burn
  double heightMm = 0;
  double linesPerMm = 0;    // 1 / (pixel x step)
  double dotsPerInch = 0;   // 25.4 x lines per mm
};

// What a picture of width x height pixels burns at the pitch.
EngravingSize MmForPixels(int width, int height, MachinePitch pitch);

// The other side for a locked ratio: side x other / this, for the
// picture's proportions (pixels or mm alike).
double KeepRatio(double side, int pictureSide, int pictureOther);

}  // namespace velmar
