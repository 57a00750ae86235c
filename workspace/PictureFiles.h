#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// The one size check of every picture the program makes or reads: at least
// one pixel a side, at most maxSide a side and maxPixels in all. The loader,
// the size sheet and the command line's resizing all ask here, before any
// work, so that a picture the program makes can always be loaded again.
bool PictureSizeFits(std::int64_t width, std::int64_t height, const PictureLimits& limits = {});

// Refuses a picture above the limits with the message the user sees (a
// FileError without a file name, PictureTooLarge with the sizes and limits).
void CheckPictureSize(std::int64_t width, std::int64_t height, const PictureLimits& limits);

// The largest file that can hold a picture within the limits: four bytes a
// pixel (an uncompressed 32-bit BMP, more than any JPEG of that size needs)
// and room for headers and metadata. Larger files are refused unread.
std::uint64_t MaxPictureFileBytes(const PictureLimits& limits);

// The kinds of picture file the loader reads, told apart by their content.
enum class PictureKind { bmp, jpeg, png, gif, tiff, webp, svg };

// Every kind the loader reads, in the order the dialogs and the help list
// them: its name and the extensions its files usually have (the content
// decides, the extensions only help the open dialog find them).
struct PictureFormat {
  PictureKind kind;
  const char* name;                     // "JPEG"
  std::vector<const char*> extensions;  // without the period: "jpg", "jpeg"
  bool saved;                           // SavePictureFile writes it (by the name's extension)
};
const std::vector<PictureFormat>& PictureFormats();

// "BMP, JPEG, PNG, GIF, TIFF, WebP and SVG" (or "... or SVG"): the names for
// a help text.
std::string PictureFormatNames(const char* lastJoin = "and");

// The kind the first bytes of a file announce: FF D8 FF a JPEG, the PNG,
// GIF, TIFF and WebP signatures, XML text with an <svg> element an SVG, and
// anything else is read as a Windows BMP.
PictureKind PictureKindOf(const void* head, std::size_t size);

// Damage found in a picture that could still be decoded. The facts only:
// the window and the command line put them into words.
struct PictureDamage {
  enum class Kind : std::uint8_t {
    jpegData,            // a corrupt-data warning of libjpeg: value its number, detail its words
    jpegNoHuffmanTable,  // Huffman-coded scans but no table in the file (libjpeg then uses the standard ones)
    bmpHeaderSize,       // value: an info header size that no BMP version has
    bmpBitsCompression,  // value: bits per pixel, other: the compression, which cannot hold them
    bmpPaletteSize,      // value: palette entries declared, other: bits per pixel (too few to address them)
    dataEndsEarly,       // detail: the kind ("GIF"); the file ends before the picture's data does
    corruptData,         // detail: the kind; value: the byte where the data breaks its format's rules
    badChecksum,         // detail: the PNG chunk whose checksum does not match its bytes
    xmlError,            // detail: the XML reader's words; value: the line
  };
  Kind kind = Kind::jpegData;
  std::int64_t value = 0;
  std::int64_t other = 0;
  std::string detail;
};

// One line of English naming the damage (the command line, and the error
// of a load that refuses damaged pictures).
std::string DescribeDamage(const PictureDamage& damage);

struct PictureRead {
  Picture picture;
  PictureKind kind = PictureKind::bmp;
  std::vector<PictureDamage> damage;  // empty for a sound file
  bool alphaFlattened = false;        // a real alpha channel was laid on white
  int orientation = 1;                // the orientation tag that was applied (1: none)
  // What an SVG refers to outside itself (file names, addresses), as
  // written in it: never opened, never drawn.
  std::vector<std::string> leftOut;
};

struct ReadOptions {
  PictureLimits limits;
  // One burned line in mm (pixel size x machine step). An SVG is rendered
  // so that one pixel is one line; 0 renders it at its own size.
  double lineMm = 0;
  // Called once before an SVG is drawn (drawing text needs Qt's GUI
  // application object, which a command-line program makes only then).
  std::function<void()> beforeDrawingSvg;
};

// Reads a picture file and brings it to the 24-bit picture, reporting damage
// instead of refusing it. The kind comes from the content (PictureKindOf),
// whatever the name says. Each kind has its reader (JPEG, BMP, PNG, GIF,
// TIFF, WebP, SVG); after any of them come the same two steps: a real alpha
// channel (PNG, GIF, TIFF, WebP, SVG; a BMP whose header declares an alpha
// mask and whose alpha is not the same everywhere) is laid on white, and
// the orientation tag (JPEG, TIFF, PNG, WebP) is applied. Errors as
// LoadPictureFile. `fileName` is the system's name: the bytes on Linux, so
// that a name that is no UTF-8 still opens; the QString form is for names
// the window's dialogs give.
PictureRead ReadPictureFile(const std::string& fileName, const ReadOptions& options = {});
PictureRead ReadPictureFile(const QString& fileName, const ReadOptions& options = {});
PictureRead ReadPictureBytes(const void* data, std::size_t size, const ReadOptions& options = {});

// The size an SVG is rendered at: its own size (Qt's default size), or, with
// lineMm > 0, its width and height in mm divided by lineMm, rounded. Lengths
// in px or without a unit count 96 to the inch. Throws FileError for an SVG
// Qt cannot read. Nothing outside the SVG is opened to find it.
struct SvgSize {
  int width = 0;
  int height = 0;
  double widthMm = 0;
  double heightMm = 0;
};
SvgSize SvgRenderSize(const void* data, std::size_t size, double lineMm);

// Reads a picture file as ReadPictureFile does and refuses a damaged one
// (the command line's default). Only regular files are read (a pipe or a device is refused without waiting on it). Throws
// FileError naming the file: Cannot open file "name". <reason> when the file
// cannot be opened or is no regular file, Cannot read picture "name".
// <reason> when its content is refused ("Bitmap image is not valid", a
// libjpeg message with its number, the size limit, the damage).
Picture LoadPictureFile(const std::string& fileName, const PictureLimits& limits = {});
Picture LoadPictureFile(const QString& fileName, const PictureLimits& limits = {});

// The same from bytes in memory (the loader's fuzzing entry point). Errors
// are FileError without a file name, the message being the reason alone.
Picture LoadPictureBytes(const void* data, std::size_t size, const PictureLimits& limits = {});

// Writes the picture under the rules of the save command and returns the
// name actually written (PictureFileName): ".jpg" or ".jpeg" (in any letter
// case) gives a JPEG of quality 100, ".png" a PNG, any other name BMP data. The file is
// replaced only when it was written completely. Throws FileError naming the
// file and the system's reason when it cannot be created or written.
// Names as for ReadPictureFile.
std::string SavePictureFile(const Picture& picture, const std::string& chosenName);
QString SavePictureFile(const Picture& picture, const QString& chosenName);

// Encoders behind SavePictureFile, for callers that already know the format.
void SaveJpegFile(const Picture& picture, const std::string& fileName);
void SaveBmpFile(const Picture& picture, const std::string& fileName);
void SavePngFile(const Picture& picture, const std::string& fileName);


}  // namespace velmar
