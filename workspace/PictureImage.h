#pragma once

#include <QImage>

#include "imaging/Picture.h"

namespace velmar {

// The one place where Qt images and the 24-bit picture meet.

// Pixel formats a bitmap can be asked for. The program only ever asks for
// 24 bits per pixel; the loader brings every decoded picture to it.
enum class PixelFormat { pf24bit };

// The Qt image format whose memory layout is that of a picture row.
inline constexpr QImage::Format kPictureFormat = QImage::Format_BGR888;

// Redraws the bitmap in the wanted format (any source format: palette, 1-,
// 4-, 8-, 16-, 32-bit, with or without alpha). Never throws: a failure
// (such as no memory for the new pixels) gives false and leaves the bitmap
// as it was.
bool ConvertPixelFormat(QImage& Bitmap, PixelFormat Format);

// Sets the bitmap's format; a bitmap already in that format is not touched.
// Unlike ConvertPixelFormat a failure is reported by throwing FileError.
void ForcePixelFormat(QImage& Bitmap, PixelFormat Format);

// A picture with the pixels of the image, whatever its format. Throws
// FileError when the image cannot be brought to 24 bits per pixel.
Picture PictureFromImage(const QImage& image);

// The image laid on white by its alpha channel: what the machine leaves
// unburned shows through where the image is transparent. Each channel is
// (c a + 255 (255 - a) + 127) / 255 with the unpremultiplied colour c.
Picture PictureOnWhite(const QImage& image);

// True when every pixel of the image has the same alpha (or it has none).
bool AlphaIsUniform(const QImage& image);

// A deep copy of the picture as a Qt image (for writing files).
QImage ImageFromPicture(const Picture& picture);

// A Qt image that shares the picture's pixels; valid while the picture is
// neither resized nor destroyed.
QImage ImageViewOf(const Picture& picture);

}  // namespace velmar
