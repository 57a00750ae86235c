#pragma once

// The readers behind ReadPictureFile, one per kind of file, each in its own
// file. A reader turns the bytes into pixels as the file stores them and
// says what it found on the way; the two steps that every picture goes
// through afterwards (alpha laid on white, the orientation tag applied)
// belong to the loader, not to the readers.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/FileError.h"
#include "imaging/Picture.h"
#include "workspace/PictureFiles.h"
#include "workspace/PictureSource.h"

namespace velmar {

class TiffDirectory;

struct DecodedPicture {
  Picture picture;  // 24 bits, as stored; empty when `withAlpha` holds the pixels
  QImage withAlpha;  // the pixels with a transparency that counts, not yet laid on white
  int orientation = 1;  // the file's orientation tag (1: as stored)
  std::vector<PictureDamage> damage;
  std::vector<std::string> leftOut;  // outside references an SVG made, never opened
};

DecodedPicture ReadJpeg(const unsigned char* data, std::size_t size, const PictureLimits& limits);
DecodedPicture ReadBmp(const ByteSource& source, const PictureLimits& limits);
DecodedPicture ReadPng(const unsigned char* data, std::size_t size, const PictureLimits& limits);
DecodedPicture ReadGif(const unsigned char* data, std::size_t size, const PictureLimits& limits);
DecodedPicture ReadTiff(const unsigned char* data, std::size_t size, const PictureLimits& limits);
DecodedPicture ReadWebp(const unsigned char* data, std::size_t size, const PictureLimits& limits);
DecodedPicture ReadSvg(const unsigned char* data, std::size_t size, const ReadOptions& options);

// ---- shared by the readers

const char* PictureKindName(PictureKind kind);

// Errors about the content carry no file name; the loader adds it.
[[noreturn]] void FailPicture(const std::string& message, FileProblem problem, FileFacts facts = {});
// "<kind> image is not valid".
[[noreturn]] void PictureNotValid(PictureKind kind);

namespace jpeg {
// libjpeg's words for a failure, and its number for looking it up:
// "<words> (JPEG error #<code>)", the number alone when there are no words.
std::string FailureText(const std::string& words, std::int64_t code);
}  // namespace jpeg

// Decodes PNG, GIF (its first frame), WebP or TIFF through Qt's reader for
// exactly that format, the size taken from the header and checked before the
// pixels are allocated, and no orientation applied. Refuses an image Qt
// cannot read as not valid.
QImage ReadThroughQt(const unsigned char* data, std::size_t size, PictureKind kind, const PictureLimits& limits);

// The decoded image as the reader hands it on: with its alpha channel when
// it has one (every pixel then counts as Qt gives it), else as 24 bits.
DecodedPicture DecodedFromImage(const QImage& image);

// The Orientation entry (tag 274) of the first directory of a TIFF
// structure (a TIFF file, or the block after "Exif\0\0" in a JPEG, PNG or
// WebP file); 1 when it has none or no valid one.
int TiffOrientation(const unsigned char* tiff, std::size_t size);
// The same from a directory already read.
int TiffOrientation(const TiffDirectory& directory);

// Turns the picture the way the orientation tag says it was taken.
void ApplyOrientation(Picture& picture, int orientation);
// The same turns for an image that keeps its alpha channel (a picture
// embedded in an SVG, drawn over what lies beneath it).
QImage OrientedImage(QImage image, int orientation);

}  // namespace velmar
