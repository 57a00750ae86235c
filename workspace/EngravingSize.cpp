/*
 * Turns operator-typed decimal text into numbers and converts between millimetres and whole pixels
 * at a machine pitch in both directions. An unset pitch gives zero pixels or zero millimetres
 * instead of dividing by zero. No state is shared, so the functions may be called in any order.
 */
#include "workspace/EngravingSize.h"

#include <charconv>
#include <cmath>
#include <string>

namespace velmar {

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
  // digits is true here, so plain is not empty; a bare point gets a zero, turning ",5" into "0.5"
  // and "7." into "7.0".
  if (plain.front() == '.') plain.insert(plain.begin(), '0');
  if (plain.back() == '.') plain.push_back('0');
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // Rejects digit strings too long for a double and values such as "0,000".
  if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value) || !(value > 0)) {
    return std::nullopt;
  }
  return value;
}

std::int64_t PixelsForMillimetres(double mm, MachinePitch pitch) {
  if (!pitch.isSet() || !(mm > 0)) return 0;
  // Example: 10 mm at pixel 4 and stepMm 0.0125 is 10 / 0.05 = 200 pixels; 0.02 mm rounds to 0 and
  // gives 0.
  const double pixels = std::round(mm / pitch.pixelMm());
  if (!(pixels >= 1)) return 0;
  if (!(pixels < static_cast<double>(kFarBeyondAnyPicture))) return kFarBeyondAnyPicture;
  return static_cast<std::int64_t>(pixels);
}

PixelCount PixelsForMm(double widthMm, double heightMm, MachinePitch pitch) {
  return {PixelsForMillimetres(widthMm, pitch), PixelsForMillimetres(heightMm, pitch)};
}

EngravingSize MmForPixels(int width, int height, MachinePitch pitch) {
  EngravingSize s;
  s.width = width;
  s.height = height;
  const double pixelMm = pitch.pixelMm();
  if (pitch.isSet()) {
    s.widthMm = width * pixelMm;
    s.heightMm = height * pixelMm;
    s.linesPerMm = 1.0 / pixelMm;
    s.dotsPerInch = 25.4 / pixelMm;
  }
  return s;
}

double KeepRatio(double side, int pictureSide, int pictureOther) {
  // Example: side 30 on a 200 by 100 picture gives 30 x 100 / 200 = 15.
  if (pictureSide <= 0) return side;
  return side * pictureOther / pictureSide;
}

}  // namespace velmar
