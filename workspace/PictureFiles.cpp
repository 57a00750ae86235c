// The loader's front: tells the kinds apart, hands the bytes to the kind's
// reader (JpegReader.cpp, BmpFile.cpp, PngReader.cpp, GifReader.cpp,
// TiffReader.cpp, WebpReader.cpp, SvgReader.cpp), then lays a real alpha
// channel on white and applies the orientation tag, the same two steps for
// every kind. Saving picks the writer by the name's extension.
#include "workspace/PictureFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageWriter>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fileio/AtomicFile.h"
#include "workspace/BmpFile.h"
#include "workspace/FileNames.h"
#include "workspace/JpegWriter.h"
#include "workspace/PictureImage.h"
#include "workspace/PictureReaders.h"
#include "workspace/PictureSource.h"

namespace velmar {

namespace {

// The first words of a read error once it names a file (ReadPictureFile).
const char kCannotReadPicture[] = "Cannot read picture";

// Room for headers, palettes and metadata on top of the pixels.
constexpr std::uint64_t kFileSlack = 64ull << 20;

// BMP is read through the source itself, but every other reader needs the whole file as one
// buffer. `copy` keeps any buffer ContentInMemory has to make, so `all` stays valid only until
// decode returns. A source it cannot hold throws as an invalid picture of the detected kind.
DecodedPicture decode(const ByteSource& source, PictureKind kind, const ReadOptions& options) {
  if (kind == PictureKind::bmp) return ReadBmp(source, options.limits);
  // The other kinds are decoded from memory: the file's bytes are read in
  // whole and released before the picture is handed on.
  std::unique_ptr<unsigned char[]> copy;
  const unsigned char* all = ContentInMemory(source, copy);
  if (all == nullptr) PictureNotValid(kind);
  const auto size = static_cast<std::size_t>(source.size());
  switch (kind) {
    case PictureKind::jpeg: return ReadJpeg(all, size, options.limits);
    case PictureKind::png: return ReadPng(all, size, options.limits);
    case PictureKind::gif: return ReadGif(all, size, options.limits);
    case PictureKind::tiff: return ReadTiff(all, size, options.limits);
    case PictureKind::webp: return ReadWebp(all, size, options.limits);
    case PictureKind::svg: return ReadSvg(all, size, options);
    case PictureKind::bmp: break;
  }
  // Reached only for a kind the switch does not return for; PictureNotValid always throws, so no
  // value is needed here.
  PictureNotValid(kind);
}

PictureRead readFrom(const ByteSource& source, const ReadOptions& options) {
  // At most 1024 head bytes decide the kind, and a shorter source gives n as its size. A failed
  // read is reported as an invalid BMP, the kind unknown content is read as.
  unsigned char head[1024];
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), sizeof head));
  if (!source.readAt(0, head, n)) PictureNotValid(PictureKind::bmp);
  PictureRead read;
  // Only these bytes are searched for <svg>, so an SVG whose element starts past them is not taken
  // for one.
  read.kind = PictureKindOf(head, n);
  DecodedPicture decoded = decode(source, read.kind, options);
  // The two steps after every reader.
  if (!decoded.withAlpha.isNull()) {
    read.picture = PictureOnWhite(decoded.withAlpha);
    decoded.withAlpha = QImage();
    read.alphaFlattened = true;
  } else {
    read.picture = std::move(decoded.picture);
  }
  // Orientation runs after flattening, on whichever picture was kept, and the applied value is
  // reported with the picture.
  ApplyOrientation(read.picture, decoded.orientation);
  read.orientation = decoded.orientation;
  read.damage = std::move(decoded.damage);
  read.leftOut = std::move(decoded.leftOut);
  return read;
}

// A damaged picture refused, with the message of its kind: the damage
// alone for bytes in memory, the file and the damage for a file.
FileError DamageError(const PictureDamage& damage, const std::string& name) {
  const std::string reason = DescribeDamage(damage);
  // With no name (bytes in memory) the message is the reason alone, while a file gets "Cannot read
  // picture" and its name. The damage kind travels as the numeric code.
  return FileError(name.empty() ? reason : FileMessage(kCannotReadPicture, name, reason), name, FileProblem::Damaged,
                   {.words = damage.detail,
                    .code = static_cast<std::int64_t>(damage.kind),
                    .value = damage.value,
                    .other = damage.other});
}

// Runs before any writing starts, so an empty picture leaves an existing file as it was.
void refuseEmpty(const Picture& picture, const std::string& name) {
  if (picture.empty())
    throw FileError(FileMessage("Cannot write file", name, "There is no picture to save"), name, FileAction::Write, 0,
                    FileProblem::NoPicture);
}

// QFile::encodeName gives the system's 8-bit form of the name, the form the std::string overloads
// take.
std::string systemName(const QString& name) { return QFile::encodeName(name).toStdString(); }

}  // namespace

// Built once, on the first call. The saved flag is true for BMP, JPEG and PNG, the three writers
// SavePictureFile picks from.
const std::vector<PictureFormat>& PictureFormats() {
  static const std::vector<PictureFormat> formats = {
      {PictureKind::bmp, "BMP", {"bmp"}, true},
      {PictureKind::jpeg, "JPEG", {"jpg", "jpeg"}, true},
      {PictureKind::png, "PNG", {"png"}, true},
      {PictureKind::gif, "GIF", {"gif"}, false},
      {PictureKind::tiff, "TIFF", {"tif", "tiff"}, false},
      {PictureKind::webp, "WebP", {"webp"}, false},
      {PictureKind::svg, "SVG", {"svg"}, false},
  };
  return formats;
}

const char* PictureKindName(PictureKind kind) {
  for (const PictureFormat& format : PictureFormats()) {
    if (format.kind == kind) return format.name;
  }
  return "";
}

void FailPicture(const std::string& message, FileProblem problem, FileFacts facts) {
  throw FileError(message, {}, problem, std::move(facts));
}

// BMP keeps its own wording. FailPicture throws, so the second call is reached only for the other
// kinds, e.g. "PNG image is not valid".
void PictureNotValid(PictureKind kind) {
  if (kind == PictureKind::bmp) FailPicture("Bitmap image is not valid", FileProblem::NotValidPicture, {.kind = "BMP"});
  FailPicture(std::string(PictureKindName(kind)) + " image is not valid", FileProblem::NotValidPicture,
              {.kind = PictureKindName(kind)});
}

// Commas go between names and the join word only before the last: with "or" and seven formats, i =
// 6 gets " or " and the text ends "WebP or SVG".
std::string PictureFormatNames(const char* lastJoin) {
  const std::vector<PictureFormat>& formats = PictureFormats();
  std::string names;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) names += i + 1 == formats.size() ? std::string(" ") + lastJoin + " " : std::string(", ");
    names += formats[i].name;
  }
  return names;
}

// && stops at the first failing test, so the product is formed only for sides up to maxSide and
// stays far inside 64 bits. With the defaults, 20000 x 20000 (400,000,000 pixels) fits and 20001 x
// 20000 does not.
bool PictureSizeFits(std::int64_t width, std::int64_t height, const PictureLimits& limits) {
  return width >= 1 && height >= 1 && width <= limits.maxSide && height <= limits.maxSide &&
         width * height <= limits.maxPixels;
}

void CheckPictureSize(std::int64_t width, std::int64_t height, const PictureLimits& limits) {
  // Only the upper limits are tested here, and a side of 0 passes. The sizes and both limits
  // travel in the facts beside the English message.
  if (width <= limits.maxSide && height <= limits.maxSide && width * height <= limits.maxPixels) return;
  FailPicture("The picture is too large to load: " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels (the limit is " + std::to_string(limits.maxPixels) + " pixels, " +
                  std::to_string(limits.maxSide) + " a side)",
              FileProblem::PictureTooLarge,
              {.value = width, .other = height, .limit = limits.maxPixels, .sideLimit = limits.maxSide});
}

std::uint64_t MaxPictureFileBytes(const PictureLimits& limits) {
  // Four bytes a pixel plus 64 MiB: the default 400,000,000 pixels give 1,600,000,000 + 67,108,864
  // bytes. A negative maxPixels counts as 0, which leaves the slack alone.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(limits.maxPixels, 0)) * 4 + kFileSlack;
}

// Each test checks the length before comparing, so a short head is never read past `size`. Content
// matching no signature, empty input included, is reported as BMP and left to the BMP reader to
// refuse.
PictureKind PictureKindOf(const void* head, std::size_t size) {
  const auto* d = static_cast<const unsigned char*>(head);
  auto startsWith = [&](const char* text, std::size_t at = 0) {
    const std::size_t n = std::strlen(text);
    return size >= at + n && std::memcmp(d + at, text, n) == 0;
  };
  if (size >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return PictureKind::jpeg;
  if (startsWith("\x89PNG\r\n\x1A\n")) return PictureKind::png;
  if (startsWith("GIF87a") || startsWith("GIF89a")) return PictureKind::gif;
  // "II" then 42 as a little-endian 16-bit number, or "MM" then 42 big-endian.
  if (size >= 4 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) || (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42))) {
    return PictureKind::tiff;
  }
  if (startsWith("RIFF") && startsWith("WEBP", 8)) return PictureKind::webp;
  // XML text (after a byte-order mark and blanks) whose first element is <svg>.
  std::size_t i = startsWith("\xEF\xBB\xBF") ? 3 : 0;
  while (i < size && (d[i] == ' ' || d[i] == '\t' || d[i] == '\r' || d[i] == '\n')) ++i;
  if (i < size && d[i] == '<') {
    const std::string text(reinterpret_cast<const char*>(d + i), size - i);
    // rfind(x, 0) == 0 tests that the text starts with x. After an XML declaration, a comment or a
    // DOCTYPE, any "<svg" in the head counts.
    if (text.rfind("<svg", 0) == 0) return PictureKind::svg;
    if (text.rfind("<?xml", 0) == 0 || text.rfind("<!--", 0) == 0 || text.rfind("<!DOCTYPE", 0) == 0) {
      if (text.find("<svg") != std::string::npos) return PictureKind::svg;
    }
  }
  return PictureKind::bmp;
}

std::string DescribeDamage(const PictureDamage& d) {
  // jpegData's number and words come from libjpeg and are worded by jpeg::FailureText. A value
  // outside the switch falls through to the general sentence.
  switch (d.kind) {
    case PictureDamage::Kind::jpegData:
      return jpeg::FailureText(d.detail, d.value);
    case PictureDamage::Kind::jpegNoHuffmanTable:
      return "The JPEG file has no Huffman table of its own (the standard tables were used)";
    case PictureDamage::Kind::bmpHeaderSize:
      return "The BMP info header is " + std::to_string(d.value) + " bytes long, which no BMP version has";
    case PictureDamage::Kind::bmpBitsCompression:
      return "The BMP header gives " + std::to_string(d.value) + " bits per pixel with compression " +
             std::to_string(d.other) + ", which cannot hold them";
    case PictureDamage::Kind::bmpPaletteSize:
      return "The BMP header declares " + std::to_string(d.value) + " palette colours, more than " +
             std::to_string(d.other) + " bits per pixel can address";
    case PictureDamage::Kind::dataEndsEarly:
      return "The " + d.detail + " file ends before its picture does (the rest is left white)";
    case PictureDamage::Kind::corruptData:
      return "The " + d.detail + " data breaks its format's rules at byte " + std::to_string(d.value);
    case PictureDamage::Kind::badChecksum:
      return "The PNG chunk " + d.detail + " does not match its checksum";
    case PictureDamage::Kind::xmlError:
      return "The SVG is not well-formed XML: " + d.detail + " (line " + std::to_string(d.value) + ")";
  }
  return "The picture is damaged";
}

PictureRead ReadPictureBytes(const void* data, std::size_t size, const ReadOptions& options) {
  // MemorySource carries no file name, so errors leave here with the reason alone.
  return readFrom(MemorySource(data, size), options);
}

PictureRead ReadPictureFile(const std::string& fileName, const ReadOptions& options) {
  const std::unique_ptr<ByteSource> file = OpenPictureFile(fileName, options.limits);
  try {
    return readFrom(*file, options);
  } catch (const FileError& e) {
    // An error that already names a file is passed on as it is. Any other error gets this file's
    // name and "Cannot read picture" before its reason.
    if (!e.fileName().empty()) throw;
    throw e.about(FileMessage(kCannotReadPicture, fileName, e.what()), fileName);
  }
}

PictureRead ReadPictureFile(const QString& fileName, const ReadOptions& options) {
  return ReadPictureFile(systemName(fileName), options);
}

Picture LoadPictureBytes(const void* data, std::size_t size, const PictureLimits& limits) {
  // With lineMm 0 an SVG is drawn at its own size and no callback runs first. Only the first
  // damage found is reported.
  PictureRead read = ReadPictureBytes(data, size, {limits, 0, {}});
  if (!read.damage.empty()) throw DamageError(read.damage.front(), {});
  return std::move(read.picture);
}

Picture LoadPictureFile(const std::string& fileName, const PictureLimits& limits) {
  PictureRead read = ReadPictureFile(fileName, {limits, 0, {}});
  if (!read.damage.empty()) throw DamageError(read.damage.front(), fileName);
  return std::move(read.picture);
}

Picture LoadPictureFile(const QString& fileName, const PictureLimits& limits) {
  return LoadPictureFile(systemName(fileName), limits);
}

void SaveJpegFile(const Picture& picture, const std::string& name) {
  refuseEmpty(picture, name);
  WriteFileAtomically(name, [&picture](FileSink& out) { WriteJpeg(picture, out); });
}

void SaveBmpFile(const Picture& picture, const std::string& name) {
  refuseEmpty(picture, name);
  WriteFileAtomically(name, [&picture](FileSink& out) { WriteBmp(picture, out); });
}

void SavePngFile(const Picture& picture, const std::string& name) {
  refuseEmpty(picture, name);
  // PNG is encoded into memory first, so an encoder failure throws before the file is touched and
  // only finished bytes reach the atomic write.
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(ImageViewOf(picture))) {
      const std::string words = writer.errorString().toStdString();
      throw FileError(FileMessage("Cannot write file", name, words), name, FileProblem::EncoderFailed,
                      {.kind = "PNG", .words = words});
    }
  }
  WriteFileAtomically(name, [&bytes](FileSink& out) { out.write(bytes.constData(), static_cast<std::size_t>(bytes.size())); });
}

std::string SavePictureFile(const Picture& picture, const std::string& chosenName) {
  // JPEG and PNG keep the chosen name. Any other name goes through PictureFileName, and the BMP is
  // written under the name that gives, which is returned and may differ from the chosen one.
  const std::string_view extension = NameExtension(chosenName);
  if (IsJpegExtension(extension)) {
    SaveJpegFile(picture, chosenName);
    return chosenName;
  }
  if (IsPngExtension(extension)) {
    SavePngFile(picture, chosenName);
    return chosenName;
  }
  const std::string name = PictureFileName(chosenName);
  SaveBmpFile(picture, name);
  return name;
}

QString SavePictureFile(const Picture& picture, const QString& chosenName) {
  // The name goes out as system bytes and the name written comes back through QFile::decodeName,
  // so the caller sees the name actually used.
  return QFile::decodeName(QByteArray::fromStdString(SavePictureFile(picture, systemName(chosenName))));
}

}  // namespace velmar
