#include "workspace/EngravingSize.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace velmar {

std::optional<double> ParsePositiveDecimal(const QString& text) {
  QString t = text.trimmed();
  // Digits and at most one separator, nothing else: "0,025" must never be
  // read as 25 by a locale that takes the comma for a thousands mark.
  int separators = 0;
  for (QChar& c : t) {
    if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
      c = QLatin1Char('.');
      ++separators;
    } else if (!c.isDigit()) {
      return std::nullopt;
    }
  }
  if (t.isEmpty() || separators > 1 || t == QLatin1String(".")) return std::nullopt;
  bool ok = false;
  const double v = QLocale::c().toDouble(t, &ok);
  if (!ok || !std::isfinite(v) || v <= 0) return std::nullopt;
  return v;
}

namespace {
int pixelsFor(double mm, double pixelMm) {
  // Far beyond any picture the loader takes; kept from overflowing an int.
  return static_cast<int>(std::clamp(std::round(mm / pixelMm), 1.0, 1e9));
}
}  // namespace

std::optional<EngravingSize> PixelsForMm(double widthMm, double heightMm, int pixel, double stepMm) {
  if (!(widthMm > 0) || !(heightMm > 0) || pixel < 1 || !(stepMm > 0)) return std::nullopt;
  const double pixelMm = pixel * stepMm;
  return MmForPixels(pixelsFor(widthMm, pixelMm), pixelsFor(heightMm, pixelMm), pixel, stepMm);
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
