#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/Picture.h"
#include "workspace/PictureFiles.h"
#include "workspace/PictureReaders.h"
#include "workspace/PictureSource.h"

namespace velmar {

class FileSink;

// Reads a Windows BMP. The common kind (uncompressed 24 or 32 bits, rows
// top-down or bottom-up, BI_BITFIELDS only with the plain masks) is read
// straight into the picture's rows; every other kind goes through Qt's
// reader with the whole file in memory. Errors are FileError without a file
// name: "Bitmap image is not valid", or the size limit. A header that
// contradicts itself but still decodes is named in the damage; an alpha
// channel counts (withAlpha) only where the header declares an alpha mask
// and the alpha is not the same everywhere.
DecodedPicture ReadBmp(const ByteSource& source, const PictureLimits& limits);

// Writes the picture as an uncompressed bottom-up 24-bit BMP with a 40-byte
// header: the bytes Qt's writer gives for the same picture.
void WriteBmp(const Picture& picture, FileSink& out);

namespace detail {
// For tests: read every BMP through Qt's reader, so that the direct path
// and Qt's reader are held to the same results.
extern bool gBmpThroughQt;
}  // namespace detail

}  // namespace velmar
