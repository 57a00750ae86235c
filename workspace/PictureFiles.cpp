#include "workspace/PictureFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cmath>
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "fileio/AtomicFile.h"
#include "fileio/InputFile.h"
#include "imaging/Geometry.h"
#include "workspace/BmpFile.h"
#include "workspace/PictureImage.h"

namespace velmar {

namespace {

const char kCannotOpen[] = "Cannot open file";
const char kCannotRead[] = "Cannot read file";
const char kCannotReadPicture[] = "Cannot read picture";

// A progressive JPEG may hold any number of scans, and every scan costs a
// pass over the whole picture; real files have about ten. A few hundred
// tiny scans are how a small file keeps the decoder busy for minutes.
constexpr int kMaxJpegScans = 500;

// Room for headers, palettes and metadata on top of the pixels.
constexpr std::uint64_t kFileSlack = 64ull << 20;

// Errors about the content carry no file name here; LoadPictureFile adds it.
[[noreturn]] void fail(const std::string& message, FileProblem problem, FileFacts facts = {}) {
  throw FileError(message, {}, problem, std::move(facts));
}

// libjpeg's words for the failure, and its number for looking it up.
std::string JpegFailureText(const std::string& words, int code) {
  const std::string number = "JPEG error #" + std::to_string(code);
  return words.empty() ? number : words + " (" + number + ")";
}

[[noreturn]] void failJpeg(const std::string& words, int code) {
  fail(JpegFailureText(words, code), FileProblem::DecoderFailed, {.kind = "JPEG", .words = words, .code = code});
}

bool startsAsJpeg(const unsigned char* data, std::size_t size) {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// ---------------------------------------------------------------- sources

class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool readAt(std::uint64_t offset, void* into, std::size_t count) const override {
    if (offset > size_ || count > size_ - offset) return false;
    if (count != 0) std::memcpy(into, data_ + offset, count);
    return true;
  }
  const unsigned char* bytes() const override { return data_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

struct NotRegular {
  const char* reason;
  FileProblem problem;
};

NotRegular notRegular(FileKind kind) {
  switch (kind) {
    case FileKind::Pipe: return {"It is a pipe, not a file", FileProblem::Pipe};
    case FileKind::Device: return {"It is a device, not a file", FileProblem::Device};
    case FileKind::Socket: return {"It is a socket, not a file", FileProblem::Socket};
    default: return {"It is not a regular file", FileProblem::NotRegularFile};
  }
}

// An open picture file. Opened without blocking and checked before a byte is
// read: a pipe would keep the loader waiting for ever, a device such as
// /dev/zero would be read until memory runs out.
class FileSource final : public ByteSource {
 public:
  FileSource(const QString& fileName, const PictureLimits& limits) : name_(fileName.toStdString()) {
    if (const int error = file_.open(fileName.toUtf8().toStdString())) ThrowSystemError(kCannotOpen, name_, error);
    FileKind kind{};
    if (const int error = file_.describe(kind, size_)) fail(error);
    if (kind == FileKind::Directory) fail(EISDIR);
    if (kind != FileKind::Regular) {
      file_.close();
      const NotRegular what = notRegular(kind);
      throw FileError(FileMessage(kCannotOpen, name_, what.reason), name_, what.problem);
    }
    const std::uint64_t largest = MaxPictureFileBytes(limits);
    if (size_ > largest) {
      file_.close();
      throw FileError(FileMessage(kCannotReadPicture, name_,
                                  "The file is too large for a picture: " + std::to_string(size_) +
                                      " bytes (the limit is " + std::to_string(largest) + " bytes)"),
                      name_, FileProblem::FileTooLarge,
                      {.value = static_cast<std::int64_t>(size_), .limit = static_cast<std::int64_t>(largest)});
    }
  }

  std::uint64_t size() const override { return size_; }

  bool readAt(std::uint64_t offset, void* into, std::size_t count) const override {
    auto* to = static_cast<unsigned char*>(into);
    while (count > 0) {
      const std::int64_t n = file_.readAt(offset, to, count);
      if (n < 0) ThrowSystemError(kCannotRead, name_, errno);
      if (n == 0) return false;  // shorter than it was: somebody cut it meanwhile
      to += n;
      offset += static_cast<std::uint64_t>(n);
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // One system call for many rows: each row into its place, the padding
  // between rows into a scrap.
  bool readRows(std::uint64_t offset, std::size_t stride, std::size_t rowBytes, std::uint8_t* const* rows,
                std::size_t count) const override {
    unsigned char scrap[4];
    const std::size_t pad = stride - rowBytes;
    if (pad > sizeof scrap) return ByteSource::readRows(offset, stride, rowBytes, rows, count);
    std::vector<IoPiece> pieces;
    pieces.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
      pieces.push_back({rows[i], rowBytes});
      if (pad != 0 && i + 1 < count) pieces.push_back({scrap, pad});
    }
    std::size_t next = 0;
    while (next < pieces.size()) {
      const std::int64_t got = file_.readPiecesAt(offset, pieces.data() + next, pieces.size() - next);
      if (got < 0) ThrowSystemError(kCannotRead, name_, errno);
      if (got == 0) return false;
      offset += static_cast<std::uint64_t>(got);
      auto done = static_cast<std::size_t>(got);
      while (next < pieces.size() && done >= pieces[next].size) {
        done -= pieces[next].size;
        ++next;
      }
      if (next < pieces.size()) {
        pieces[next].data = static_cast<char*>(pieces[next].data) + done;
        pieces[next].size -= done;
      }
    }
    return true;
  }

 private:
  [[noreturn]] void fail(int error) {
    file_.close();
    ThrowSystemError(kCannotOpen, name_, error);
  }

  std::string name_;
  InputFile file_;
  std::uint64_t size_ = 0;
};

// ---------------------------------------------------------------- JPEG

// The corrupt-data warnings kept for the caller, each number once.
constexpr int kMaxJpegDamage = 4;

struct JpegErrors {
  jpeg_error_mgr pub;  // first, so that cinfo->err points at the whole
  std::jmp_buf jump;
  int code;
  bool tooManyScans;
  char text[JMSG_LENGTH_MAX];  // libjpeg's own words for the failure
  int damageCount;
  int damageCode[kMaxJpegDamage];
  char damageText[kMaxJpegDamage][JMSG_LENGTH_MAX];
};

void keepJpegFailure(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  errors->code = errors->pub.msg_code;
  (*errors->pub.format_message)(cinfo, errors->text);
}

void onJpegError(j_common_ptr cinfo) {
  keepJpegFailure(cinfo);
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Warnings that mean the data is damaged: libjpeg fills what it lost with
// grey or noise and reports success, so each is kept and handed on with the
// picture. Harmless oddities (an unknown JFIF revision, a thumbnail it
// cannot read) are not damage.
bool isDamage(int code) {
  switch (code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

void onJpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace output
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  const int code = errors->pub.msg_code;
  if (isDamage(code) && errors->damageCount < kMaxJpegDamage) {
    bool seen = false;
    for (int i = 0; i < errors->damageCount; ++i) seen = seen || errors->damageCode[i] == code;
    if (!seen) {
      errors->damageCode[errors->damageCount] = code;
      (*errors->pub.format_message)(cinfo, errors->damageText[errors->damageCount]);
      ++errors->damageCount;
    }
  }
  ++errors->pub.num_warnings;
}

struct JpegScanLimit {
  jpeg_progress_mgr pub;
  JpegErrors* errors;
};

void onJpegProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxJpegScans) {
    auto* limit = reinterpret_cast<JpegScanLimit*>(cinfo->progress);
    limit->errors->tooManyScans = true;
    std::longjmp(limit->errors->jump, 1);
  }
}

std::uint8_t mulDiv255(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// Adobe's convention, used by practically every CMYK JPEG: the samples are
// stored inverted, so 255 means no ink. Without the Adobe marker they are
// taken as plain ink amounts.
void cmykRowToBgr(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[0] = mulDiv255(y, k);
    out[1] = mulDiv255(m, k);
    out[2] = mulDiv255(c, k);
  }
}

enum class JpegOutcome { ok, decoderError, tooManyScans, tooLarge };

struct JpegResult {
  JpegOutcome outcome = JpegOutcome::ok;
  int code = 0;
  std::string text;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<PictureDamage> damage;
};

void keepJpegDamage(const JpegErrors& errors, JpegResult* result) {
  for (int i = 0; i < errors.damageCount; ++i) {
    result->damage.push_back({PictureDamage::Kind::jpegData, errors.damageCode[i], 0, errors.damageText[i]});
  }
}

// Decodes into *out. Everything between setjmp and the end of the decode is
// plain C calls and objects without destructors, so a longjmp from libjpeg
// skips nothing; the picture lives in the caller's frame.
void decodeJpeg(const unsigned char* data, std::size_t size, const PictureLimits& limits, Picture* out,
                JpegResult* result) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);  // so that destroying a half-made decoder is a no-op
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = onJpegError;
  errors.pub.emit_message = onJpegMessage;
  errors.code = 0;
  errors.tooManyScans = false;
  errors.text[0] = '\0';
  errors.damageCount = 0;
  JpegScanLimit scanLimit;
  scanLimit.pub.progress_monitor = onJpegProgress;
  scanLimit.errors = &errors;

  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    result->outcome = errors.tooManyScans ? JpegOutcome::tooManyScans : JpegOutcome::decoderError;
    result->code = errors.code;
    result->text = errors.text;
    keepJpegDamage(errors, result);
    return;
  }

  jpeg_create_decompress(&cinfo);
  cinfo.progress = &scanLimit.pub;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);

  result->width = cinfo.image_width;
  result->height = cinfo.image_height;
  if (cinfo.image_width > static_cast<JDIMENSION>(limits.maxSide) ||
      cinfo.image_height > static_cast<JDIMENSION>(limits.maxSide) ||
      static_cast<std::int64_t>(cinfo.image_width) * cinfo.image_height > limits.maxPixels) {
    jpeg_destroy_decompress(&cinfo);
    result->outcome = JpegOutcome::tooLarge;
    return;
  }

  // Full size, accurate integer DCT and fancy upsampling are libjpeg's
  // defaults; asked for explicitly so that nothing else can change them.
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // Blue, green, red is the picture's own byte order: libjpeg writes the
  // pixels straight into the rows, with no swap afterwards.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);

  const JDIMENSION width = cinfo.output_width;
  const JDIMENSION height = cinfo.output_height;
  try {
    out->resize(static_cast<int>(width), static_cast<int>(height));
  } catch (...) {
    jpeg_destroy_decompress(&cinfo);
    throw;
  }

  if (cmyk) {
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 width * 4, 1);
    const bool inverted = cinfo.saw_Adobe_marker != 0;
    while (cinfo.output_scanline < height) {
      const JDIMENSION y = cinfo.output_scanline;
      if (jpeg_read_scanlines(&cinfo, line, 1) != 1) continue;
      cmykRowToBgr(line[0], out->row(static_cast<int>(y)), width, inverted);
    }
  } else {
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW rows[kBatch];
    while (cinfo.output_scanline < height) {
      const JDIMENSION y = cinfo.output_scanline;
      const JDIMENSION n = std::min(kBatch, height - y);
      for (JDIMENSION i = 0; i < n; ++i) rows[i] = out->row(static_cast<int>(y + i));
      jpeg_read_scanlines(&cinfo, rows, n);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  result->outcome = JpegOutcome::ok;
  keepJpegDamage(errors, result);
}

// What the markers before the first scan say that libjpeg does not act on:
// the orientation tag of the Exif block, and whether a Huffman-coded frame
// brings tables of its own (without them libjpeg quietly uses the standard
// ones, which decode another encoder's data into noise).
struct JpegMarkers {
  int orientation = 1;
  bool huffmanFrame = false;
  bool huffmanTables = false;
};

std::uint32_t exifNumber(const unsigned char* p, int bytes, bool bigEndian) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[bigEndian ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
  return v;
}

int exifOrientation(const unsigned char* seg, std::size_t n) {
  if (n < 14 || std::memcmp(seg, "Exif\0\0", 6) != 0) return 1;
  const unsigned char* tiff = seg + 6;
  const std::size_t size = n - 6;
  bool big;
  if (tiff[0] == 'I' && tiff[1] == 'I') big = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M') big = true;
  else return 1;
  const std::uint32_t ifd = exifNumber(tiff + 4, 4, big);
  if (ifd > size || size - ifd < 2) return 1;
  const std::uint32_t count = exifNumber(tiff + ifd, 2, big);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = ifd + 2 + 12 * static_cast<std::size_t>(i);
    if (at + 12 > size) break;
    const unsigned char* entry = tiff + at;
    if (exifNumber(entry, 2, big) != 0x0112) continue;
    if (exifNumber(entry + 2, 2, big) != 3) return 1;  // a SHORT, or nothing
    const std::uint32_t v = exifNumber(entry + 8, 2, big);
    return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
  }
  return 1;
}

JpegMarkers scanJpegMarkers(const unsigned char* d, std::size_t n) {
  JpegMarkers m;
  std::size_t i = 2;
  while (i + 4 <= n) {
    if (d[i] != 0xFF) break;
    const unsigned marker = d[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t length = (static_cast<std::size_t>(d[i + 2]) << 8) | d[i + 3];
    if (length < 2 || i + 2 + length > n) break;
    const unsigned char* segment = d + i + 4;
    if (marker == 0xC4) m.huffmanTables = true;
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC3 || marker == 0xC5 || marker == 0xC6 ||
        marker == 0xC7) {
      m.huffmanFrame = true;
    }
    if (marker == 0xE1 && m.orientation == 1) m.orientation = exifOrientation(segment, length - 2);
    i += 2 + length;
  }
  return m;
}

// Turns the decoded picture the way the orientation tag says it was taken.
void applyOrientation(Picture& picture, int orientation) {
  switch (orientation) {
    case 2: MirrorLeftRight(picture); break;
    case 3: Rotate180(picture); break;
    case 4: MirrorTopBottom(picture); break;
    case 5: RotateClockwise(picture); MirrorLeftRight(picture); break;  // transposed
    case 6: RotateClockwise(picture); break;
    case 7: RotateClockwise(picture); MirrorTopBottom(picture); break;  // transversed
    case 8: RotateCounterClockwise(picture); break;
    default: break;
  }
}

Picture loadJpeg(const unsigned char* data, std::size_t size, const PictureLimits& limits, PictureRead* read) {
  Picture picture;
  JpegResult result;
  decodeJpeg(data, size, limits, &picture, &result);
  switch (result.outcome) {
    case JpegOutcome::ok: {
      const JpegMarkers markers = scanJpegMarkers(data, size);
      read->damage = std::move(result.damage);
      if (markers.huffmanFrame && !markers.huffmanTables) {
        read->damage.push_back({PictureDamage::Kind::jpegNoHuffmanTable, 0, 0, {}});
      }
      applyOrientation(picture, markers.orientation);
      read->orientation = markers.orientation;
      return picture;
    }
    case JpegOutcome::tooLarge:
      CheckPictureSize(result.width, result.height, limits);
      break;
    case JpegOutcome::tooManyScans:
      fail("JPEG file has too many scans (more than " + std::to_string(kMaxJpegScans) + ")",
           FileProblem::TooManyScans, {.limit = kMaxJpegScans});
    case JpegOutcome::decoderError:
      break;
  }
  failJpeg(result.text, result.code);
}

// ---------------------------------------------------------------- Qt's readers

const char* kindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::bmp: return "BMP";
    case PictureKind::jpeg: return "JPEG";
    case PictureKind::png: return "PNG";
    case PictureKind::gif: return "GIF";
    case PictureKind::tiff: return "TIFF";
    case PictureKind::webp: return "WebP";
    case PictureKind::svg: return "SVG";
  }
  return "";
}

const char* qtFormat(PictureKind kind) {
  switch (kind) {
    case PictureKind::png: return "png";
    case PictureKind::gif: return "gif";
    case PictureKind::tiff: return "tiff";
    case PictureKind::webp: return "webp";
    default: return "";
  }
}

[[noreturn]] void notValid(PictureKind kind) {
  fail(std::string(kindName(kind)) + " image is not valid", FileProblem::NotValidPicture, {.kind = kindName(kind)});
}

// PNG, GIF (its first frame), TIFF (its first page) and WebP through Qt's
// reader for exactly that format, the size taken from the header and
// checked before the pixels are allocated.
Picture loadThroughQt(const unsigned char* data, std::size_t size, PictureKind kind, const PictureLimits& limits,
                      PictureRead* read) {
  const QByteArray format(qtFormat(kind));
  if (!QImageReader::supportedImageFormats().contains(format)) {
    fail(std::string(kindName(kind)) + " pictures cannot be read: Qt's image plugin for them is not installed",
         FileProblem::NoImagePlugin, {.kind = kindName(kind)});
  }
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) notValid(kind);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(false);
  const QSize declared = reader.size();
  if (!declared.isValid() || declared.isEmpty()) notValid(kind);
  CheckPictureSize(declared.width(), declared.height(), limits);
  const std::int64_t imageMegabytes =
      static_cast<std::int64_t>(declared.width()) * declared.height() * 8 / (1024 * 1024) + 1;
  reader.setAllocationLimit(static_cast<int>(std::min<std::int64_t>(imageMegabytes, 1 << 30)));
  QImage image;
  if (!reader.read(&image) || image.isNull()) notValid(kind);
  CheckPictureSize(image.width(), image.height(), limits);
  if (image.hasAlphaChannel()) {
    read->alphaFlattened = true;
    return PictureOnWhite(image);
  }
  return PictureFromImage(image);
}

// The number and unit of an SVG length in mm; nothing for a percentage or
// no length at all.
std::optional<double> svgLengthMm(QStringView text) {
  const QString t = text.trimmed().toString();
  if (t.isEmpty() || t.endsWith(QLatin1Char('%'))) return std::nullopt;
  qsizetype end = 0;
  while (end < t.size() && (t[end].isDigit() || t[end] == QLatin1Char('.') || t[end] == QLatin1Char('-') ||
                            t[end] == QLatin1Char('+') || t[end] == QLatin1Char('e') || t[end] == QLatin1Char('E'))) {
    ++end;
  }
  bool ok = false;
  const double v = t.left(end).toDouble(&ok);
  if (!ok || !(v > 0)) return std::nullopt;
  const QString unit = t.mid(end).trimmed().toLower();
  if (unit == QLatin1String("mm")) return v;
  if (unit == QLatin1String("cm")) return v * 10;
  if (unit == QLatin1String("in")) return v * 25.4;
  if (unit == QLatin1String("pt")) return v * 25.4 / 72;
  if (unit == QLatin1String("pc")) return v * 25.4 / 6;
  if (unit.isEmpty() || unit == QLatin1String("px")) return v * 25.4 / 96;
  return std::nullopt;
}

Picture loadSvg(const unsigned char* data, std::size_t size, double lineMm, const PictureLimits& limits,
                PictureRead* read) {
  const SvgSize s = SvgRenderSize(data, size, lineMm);
  CheckPictureSize(s.width, s.height, limits);
  QSvgRenderer renderer(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  if (!renderer.isValid()) notValid(PictureKind::svg);
  // Painted straight onto white: transparency comes out laid on white.
  QImage image(s.width, s.height, QImage::Format_RGB32);
  if (image.isNull()) throw std::bad_alloc();
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, s.width, s.height));
  }
  read->alphaFlattened = true;
  return PictureFromImage(image);
}

void loadFrom(const ByteSource& source, const ReadOptions& options, PictureRead* read) {
  unsigned char head[1024];
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), sizeof head));
  if (!source.readAt(0, head, n)) fail("Bitmap image is not valid", FileProblem::NotValidPicture, {.kind = "BMP"});
  read->kind = PictureKindOf(head, n);
  if (read->kind == PictureKind::bmp) {
    read->picture = LoadBmp(source, options.limits, &read->damage, &read->alphaFlattened);
    return;
  }
  // The other kinds are decoded from memory: the file's bytes are read in
  // whole and released before the picture is handed on.
  std::unique_ptr<unsigned char[]> copy;
  const unsigned char* all = source.bytes();
  const auto size = static_cast<std::size_t>(source.size());
  if (all == nullptr) {
    copy = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(size, 1));
    if (!source.readAt(0, copy.get(), size)) {
      if (read->kind == PictureKind::jpeg) failJpeg("Premature end of JPEG file", JWRN_JPEG_EOF);
      notValid(read->kind);
    }
    all = copy.get();
  }
  switch (read->kind) {
    case PictureKind::jpeg:
      read->picture = loadJpeg(all, size, options.limits, read);
      return;
    case PictureKind::svg:
      read->picture = loadSvg(all, size, options.lineMm, options.limits, read);
      return;
    default:
      read->picture = loadThroughQt(all, size, read->kind, options.limits, read);
      return;
  }
}

// ---------------------------------------------------------------- JPEG out

// libjpeg's output goes to the file sink. A failing write is kept and
// turned into libjpeg's write error, so that the encoder unwinds by its own
// rules; the kept error is thrown once libjpeg is out of the way.
struct SinkDestination {
  jpeg_destination_mgr pub;  // first, so that cinfo->dest points at the whole
  FileSink* sink;
  std::exception_ptr failure;
  JOCTET buffer[64 * 1024];
};

void sinkInit(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<SinkDestination*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = sizeof d->buffer;
}

bool sinkWrite(j_compress_ptr cinfo, std::size_t bytes) {
  auto* d = reinterpret_cast<SinkDestination*>(cinfo->dest);
  try {
    d->sink->write(d->buffer, bytes);
  } catch (...) {
    d->failure = std::current_exception();
  }
  return !d->failure;
}

boolean sinkEmpty(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<SinkDestination*>(cinfo->dest);
  if (!sinkWrite(cinfo, sizeof d->buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
  sinkInit(cinfo);
  return TRUE;
}

void sinkTerm(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<SinkDestination*>(cinfo->dest);
  if (!sinkWrite(cinfo, sizeof d->buffer - d->pub.free_in_buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct JpegWriteResult {
  bool ok = false;
  int code = 0;
  std::string text;
};

// Everything between setjmp and the end is plain C calls and objects without
// destructors; the destination with its kept error lives in the caller.
void encodeJpeg(const Picture* picture, SinkDestination* destination, JpegWriteResult* result) {
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = onJpegError;
  errors.pub.emit_message = [](j_common_ptr, int) {};
  errors.code = 0;
  errors.tooManyScans = false;
  errors.text[0] = '\0';

  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    result->ok = false;
    result->code = errors.code;
    result->text = errors.text;
    return;
  }
  jpeg_create_compress(&cinfo);
  destination->pub.init_destination = sinkInit;
  destination->pub.empty_output_buffer = sinkEmpty;
  destination->pub.term_destination = sinkTerm;
  cinfo.dest = &destination->pub;
  cinfo.image_width = static_cast<JDIMENSION>(picture->width());
  cinfo.image_height = static_cast<JDIMENSION>(picture->height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;  // the picture's byte order; the same pixels as RGB input
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  constexpr JDIMENSION kBatch = 16;
  JSAMPROW rows[kBatch];
  const JDIMENSION height = cinfo.image_height;
  while (cinfo.next_scanline < height) {
    const JDIMENSION y = cinfo.next_scanline;
    const JDIMENSION n = std::min(kBatch, height - y);
    for (JDIMENSION i = 0; i < n; ++i) {
      rows[i] = const_cast<JSAMPROW>(picture->row(static_cast<int>(y + i)));
    }
    jpeg_write_scanlines(&cinfo, rows, n);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  result->ok = true;
}

void writeJpeg(const Picture& picture, FileSink& out) {
  auto destination = std::make_unique<SinkDestination>();
  destination->sink = &out;
  JpegWriteResult result;
  encodeJpeg(&picture, destination.get(), &result);
  if (destination->failure) std::rethrow_exception(destination->failure);
  if (!result.ok) {
    throw FileError(FileMessage("Cannot write file", out.fileName(), JpegFailureText(result.text, result.code)),
                    out.fileName(), FileProblem::EncoderFailed,
                    {.kind = "JPEG", .words = result.text, .code = result.code});
  }
}

// A damaged picture refused, with the message of its kind: the damage
// alone for bytes in memory, the file and the damage for a file.
FileError DamageError(const PictureDamage& damage, const std::string& name) {
  const std::string reason = DescribeDamage(damage);
  return FileError(name.empty() ? reason : FileMessage(kCannotReadPicture, name, reason), name, FileProblem::Damaged,
                   {.words = damage.detail,
                    .code = static_cast<std::int64_t>(damage.kind),
                    .value = damage.value,
                    .other = damage.other});
}

void refuseEmpty(const Picture& picture, const std::string& name) {
  if (picture.empty())
    throw FileError(FileMessage("Cannot write file", name, "There is no picture to save"), name, FileAction::Write, 0,
                    FileProblem::NoPicture);
}

}  // namespace

void CheckPictureSize(std::int64_t width, std::int64_t height, const PictureLimits& limits) {
  if (width <= limits.maxSide && height <= limits.maxSide && width * height <= limits.maxPixels) return;
  fail("The picture is too large to load: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels (the limit is " + std::to_string(limits.maxPixels) + " pixels, " +
           std::to_string(limits.maxSide) + " a side)",
       FileProblem::PictureTooLarge,
       {.value = width, .other = height, .limit = limits.maxPixels, .sideLimit = limits.maxSide});
}

std::uint64_t MaxPictureFileBytes(const PictureLimits& limits) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(limits.maxPixels, 0)) * 4 + kFileSlack;
}

PictureKind PictureKindOf(const void* head, std::size_t size) {
  const auto* d = static_cast<const unsigned char*>(head);
  auto startsWith = [&](const char* text, std::size_t at = 0) {
    const std::size_t n = std::strlen(text);
    return size >= at + n && std::memcmp(d + at, text, n) == 0;
  };
  if (startsAsJpeg(d, size)) return PictureKind::jpeg;
  if (startsWith("\x89PNG\r\n\x1A\n")) return PictureKind::png;
  if (startsWith("GIF87a") || startsWith("GIF89a")) return PictureKind::gif;
  if (size >= 4 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) || (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42))) {
    return PictureKind::tiff;
  }
  if (startsWith("RIFF") && startsWith("WEBP", 8)) return PictureKind::webp;
  // XML text (after a byte-order mark and blanks) whose first element is <svg>.
  std::size_t i = startsWith("\xEF\xBB\xBF") ? 3 : 0;
  while (i < size && (d[i] == ' ' || d[i] == '\t' || d[i] == '\r' || d[i] == '\n')) ++i;
  if (i < size && d[i] == '<') {
    const std::string text(reinterpret_cast<const char*>(d + i), size - i);
    if (text.rfind("<svg", 0) == 0) return PictureKind::svg;
    if (text.rfind("<?xml", 0) == 0 || text.rfind("<!--", 0) == 0 || text.rfind("<!DOCTYPE", 0) == 0) {
      if (text.find("<svg") != std::string::npos) return PictureKind::svg;
    }
  }
  return PictureKind::bmp;
}

SvgSize SvgRenderSize(const void* data, std::size_t size, double lineMm) {
  const QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
  QSvgRenderer renderer(bytes);
  if (!renderer.isValid()) notValid(PictureKind::svg);
  const QSize own = renderer.defaultSize();
  if (own.isEmpty()) fail("SVG image has no size", FileProblem::SvgWithoutSize, {.kind = "SVG"});
  SvgSize s;
  s.widthMm = own.width() * 25.4 / 96;
  s.heightMm = own.height() * 25.4 / 96;
  // Lengths with a unit are taken from the root element itself: Qt turns
  // mm into its pixels at 90 to the inch, the rest of the world at 96.
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
  if (xml.isStartElement() && xml.name() == QLatin1String("svg")) {
    const auto w = svgLengthMm(xml.attributes().value(QLatin1String("width")));
    const auto h = svgLengthMm(xml.attributes().value(QLatin1String("height")));
    if (w && h) {
      s.widthMm = *w;
      s.heightMm = *h;
    } else if (w) {
      s.heightMm = *w * own.height() / own.width();
      s.widthMm = *w;
    } else if (h) {
      s.widthMm = *h * own.width() / own.height();
      s.heightMm = *h;
    }
  }
  if (lineMm > 0) {
    const double w = std::round(s.widthMm / lineMm), h = std::round(s.heightMm / lineMm);
    // Far beyond every limit: refused as such, not wrapped into an int.
    constexpr double kFar = 1e9;
    s.width = static_cast<int>(std::clamp(w, 1.0, kFar));
    s.height = static_cast<int>(std::clamp(h, 1.0, kFar));
  } else {
    s.width = own.width();
    s.height = own.height();
  }
  return s;
}

std::string DescribeDamage(const PictureDamage& d) {
  switch (d.kind) {
    case PictureDamage::Kind::jpegData:
      return JpegFailureText(d.detail, static_cast<int>(d.value));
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
  }
  return "The picture is damaged";
}

PictureRead ReadPictureBytes(const void* data, std::size_t size, const ReadOptions& options) {
  PictureRead read;
  loadFrom(MemorySource(data, size), options, &read);
  return read;
}

PictureRead ReadPictureFile(const QString& fileName, const ReadOptions& options) {
  const FileSource file(fileName, options.limits);
  try {
    PictureRead read;
    loadFrom(file, options, &read);
    return read;
  } catch (const FileError& e) {
    if (!e.fileName().empty()) throw;
    const std::string name = fileName.toStdString();
    throw e.about(FileMessage(kCannotReadPicture, name, e.what()), name);
  }
}

Picture LoadPictureBytes(const void* data, std::size_t size, const PictureLimits& limits) {
  PictureRead read = ReadPictureBytes(data, size, {limits, 0});
  if (!read.damage.empty()) throw DamageError(read.damage.front(), {});
  return std::move(read.picture);
}

Picture LoadPictureFile(const QString& fileName, const PictureLimits& limits) {
  PictureRead read = ReadPictureFile(fileName, {limits, 0});
  if (!read.damage.empty()) {
    const std::string name = fileName.toStdString();
    throw DamageError(read.damage.front(), name);
  }
  return std::move(read.picture);
}

void SaveJpegFile(const Picture& picture, const QString& fileName) {
  const std::string name = QFile::encodeName(fileName).toStdString();
  refuseEmpty(picture, name);
  WriteFileAtomically(name, [&picture](FileSink& out) { writeJpeg(picture, out); });
}

void SaveBmpFile(const Picture& picture, const QString& fileName) {
  const std::string name = QFile::encodeName(fileName).toStdString();
  refuseEmpty(picture, name);
  WriteFileAtomically(name, [&picture](FileSink& out) { WriteBmp(picture, out); });
}

void SavePngFile(const Picture& picture, const QString& fileName) {
  const std::string name = QFile::encodeName(fileName).toStdString();
  refuseEmpty(picture, name);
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

QString SavePictureFile(const Picture& picture, const QString& chosenName) {
  const QString extension = FileExtension(chosenName);
  if (IsJpegExtension(extension)) {
    SaveJpegFile(picture, chosenName);
    return chosenName;
  }
  if (IsPngExtension(extension)) {
    SavePngFile(picture, chosenName);
    return chosenName;
  }
  const QString name = PictureFileName(chosenName);
  SaveBmpFile(picture, name);
  return name;
}

}  // namespace velmar
