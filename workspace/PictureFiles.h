#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "fileio/FileError.h"
#include "imaging/Picture.h"
#include "workspace/FileNames.h"

namespace velmar {

// The largest picture the loader accepts. A 20000 x 20000 picture takes
// 1.2 GB as a 24-bit picture; anything larger is refused from its header,
// before a byte is allocated. BMP files of the kinds that go through Qt's
// reader (palettes, RLE, 16 bits, unusual masks) stop earlier, at 16384 x
// 16384 pixels, where Qt does.
inline constexpr std::int64_t kMaxPicturePixels = 20000LL * 20000LL;
inline constexpr int kMaxPictureSide = 65535;

struct PictureLimits {
  std::int64_t maxPixels = kMaxPicturePixels;
  int maxSide = kMaxPictureSide;
};

// The largest file that can hold a picture within the limits: four bytes a
// pixel (an uncompressed 32-bit BMP, more than any JPEG of that size needs)
// and room for headers and metadata. Larger files are refused unread.
std::uint64_t MaxPictureFileBytes(const PictureLimits& limits);

// Reads a picture file and brings it to the 24-bit picture. The format comes
// from the content: a file that starts with FF D8 FF is a JPEG, anything else
// is read as a Windows BMP, whatever the name says. Only regular files are
// read (a pipe or a device is refused without waiting on it). Throws
// FileError naming the file: Cannot open file "name". <reason> when the file
// cannot be opened or is no regular file, Cannot read picture "name".
// <reason> when its content is refused ("Bitmap image is not valid", a
// libjpeg message with its number, the size limit).
Picture LoadPictureFile(const QString& fileName, const PictureLimits& limits = {});

// The same from bytes in memory (the loader's fuzzing entry point). Errors
// are FileError without a file name, the message being the reason alone.
Picture LoadPictureBytes(const void* data, std::size_t size, const PictureLimits& limits = {});

// Writes the picture under the rules of the save command and returns the
// name actually written (PictureFileName): ".jpg" or ".jpeg" (in any letter
// case) gives a JPEG of quality 100, any other name BMP data. The file is
// replaced only when it was written completely. Throws FileError naming the
// file and the system's reason when it cannot be created or written.
QString SavePictureFile(const Picture& picture, const QString& chosenName);

// Encoders behind SavePictureFile, for callers that already know the format.
void SaveJpegFile(const Picture& picture, const QString& fileName);
void SaveBmpFile(const Picture& picture, const QString& fileName);

// The status bar text after a load:   "name", W на H точек.
QString PictureStatusText(const QString& fileName, int width, int height);

// What CurrentFileName holds before the first load.
inline const QString kNoFileLoaded = QStringLiteral("Файл не загружен");

}  // namespace velmar
