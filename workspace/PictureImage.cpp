/*
 * Moves pixels between Qt images and the 24-bit Picture, whose rows hold blue, green and red bytes
 * in the memory order of QImage::Format_BGR888. PictureFromImage copies the rows straight across
 * when the layout already matches, and otherwise brings the image to that format through
 * ConvertPixelFormat first. PictureOnWhite and AlphaIsUniform both go through ARGB32 to read each
 * pixel's alpha. ImageFromPicture copies the rows back into a new image, while ImageViewOf wraps
 * the picture's own buffer without copying.
 */
#include "workspace/PictureImage.h"

#include <QSysInfo>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "fileio/FileError.h"

namespace velmar {

namespace {
const char kNot24Bit[] = "The picture cannot be brought to 24 bits per pixel";

// Every PixelFormat maps to kPictureFormat; the return after the switch covers a value outside the
// enum.
QImage::Format qtFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::pf24bit:
      return kPictureFormat;
  }
  return kPictureFormat;
}
}  // namespace

// Null bitmaps are reset and count as success. The result is moved in only after both checks pass,
// so on a false return the bitmap is unchanged. The catch turns std::bad_alloc or any other
// exception into false.
bool ConvertPixelFormat(QImage& Bitmap, PixelFormat Format) {
  try {
    const QImage::Format wanted = qtFormat(Format);
    if (Bitmap.isNull()) {
      Bitmap = QImage();
      return true;
    }
    QImage converted = Bitmap.convertToFormat(wanted);
    if (converted.isNull() || converted.format() != wanted) return false;
    Bitmap = std::move(converted);
    return true;
  } catch (...) {
    return false;
  }
}

// Converts in place; convertTo returns nothing, so success is judged by the format afterwards. A
// null bitmap is left as it is.
void ForcePixelFormat(QImage& Bitmap, PixelFormat Format) {
  const QImage::Format wanted = qtFormat(Format);
  if (Bitmap.isNull() || Bitmap.format() == wanted) return;
  Bitmap.convertTo(wanted);
  if (Bitmap.format() != wanted) throw FileError(kNot24Bit, {}, FileProblem::Not24Bit);
}

Picture PictureFromImage(const QImage& image) {
  // Null or zero-sized images give an empty Picture rather than an error.
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return Picture();
  if (QSysInfo::ByteOrder == QSysInfo::LittleEndian && image.format() == QImage::Format_RGB32) {
    // What Qt's BMP reader gives for 16-, 24- and 32-bit files: B, G, R and
    // a filler byte in memory (on little-endian machines). Dropping the filler is the whole conversion,
    // and doing it here saves a second full-size image on every load.
    Picture picture(image.width(), image.height());
    const int w = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
      const uchar* in = image.constScanLine(y);
      std::uint8_t* out = picture.row(y);
      // Source pixels are 4 bytes and picture pixels 3: at x = 2 the loop reads bytes 8 to 10 of
      // the scanline and writes bytes 6 to 8 of the row.
      for (int x = 0; x < w; ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    }
    return picture;
  }
  // A local copy, so that converting it never changes the caller's const image.
  QImage source = image;
  if (source.format() != kPictureFormat) {
    if (!ConvertPixelFormat(source, PixelFormat::pf24bit)) throw FileError(kNot24Bit, {}, FileProblem::Not24Bit);
  }
  Picture picture(source.width(), source.height());
  // Copied row by row because QImage scanlines are padded to a multiple of 4 bytes and Picture has
  // its own stride. A width of 5 gives 15 bytes per row against a 16-byte scanline.
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * 3u;
  for (int y = 0; y < picture.height(); ++y) {
    std::memcpy(picture.row(y), source.constScanLine(y), rowBytes);
  }
  return picture;
}

Picture PictureOnWhite(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return Picture();
  // Non-premultiplied ARGB32, so qRed, qGreen and qBlue give the unpremultiplied colour the blend
  // expects.
  const QImage argb = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull()) throw FileError(kNot24Bit, {}, FileProblem::Not24Bit);
  Picture picture(argb.width(), argb.height());
  const int w = picture.width();
  for (int y = 0; y < picture.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    std::uint8_t* out = picture.row(y);
    for (int x = 0; x < w; ++x, out += 3) {
      const QRgb c = in[x];
      // The +127 rounds to the nearest value. a = 0 gives (0 + 65152) / 255 = 255, which is white.
      // a = 255 gives (255c + 127) / 255 = c. a = 128 with c = 0 gives 32512 / 255 = 127.
      const unsigned a = static_cast<unsigned>(qAlpha(c)), white = 255u * (255u - a) + 127u;
      out[0] = static_cast<std::uint8_t>((static_cast<unsigned>(qBlue(c)) * a + white) / 255u);
      out[1] = static_cast<std::uint8_t>((static_cast<unsigned>(qGreen(c)) * a + white) / 255u);
      out[2] = static_cast<std::uint8_t>((static_cast<unsigned>(qRed(c)) * a + white) / 255u);
    }
  }
  return picture;
}

bool AlphaIsUniform(const QImage& image) {
  // Images without alpha, and null images, count as uniform.
  if (!image.hasAlphaChannel() || image.isNull()) return true;
  const QImage argb = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
  // The first pixel's alpha is the reference every other pixel is compared with.
  const int first = qAlpha(reinterpret_cast<const QRgb*>(argb.constScanLine(0))[0]);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(in[x]) != first) return false;
  }
  return true;
}

QImage ImageFromPicture(const Picture& picture) {
  if (picture.empty()) return QImage();
  QImage image(picture.width(), picture.height(), kPictureFormat);
  // A null image right after construction means its pixels could not be allocated.
  if (image.isNull()) throw std::bad_alloc();
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * 3u;
  for (int y = 0; y < picture.height(); ++y) {
    std::memcpy(image.scanLine(y), picture.row(y), rowBytes);
  }
  return image;
}

QImage ImageViewOf(const Picture& picture) {
  if (picture.empty()) return QImage();
  // The image does not own the buffer and reads it through the picture's own stride as bytes per
  // line.
  return QImage(picture.data(), picture.width(), picture.height(),
                static_cast<qsizetype>(picture.stride()), kPictureFormat);
}

}  // namespace velmar
