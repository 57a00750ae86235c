#include "workspace/PictureFiles.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "fileio/AtomicFile.h"
#include "fileio/InputFile.h"
#include "workspace/BmpFile.h"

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
[[noreturn]] void fail(const std::string& message) { throw FileError(message, {}); }

// libjpeg's words for the failure, and its number for looking it up.
std::string JpegFailureText(const std::string& words, int code) {
  const std::string number = "JPEG error #" + std::to_string(code);
  return words.empty() ? number : words + " (" + number + ")";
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

const char* notRegularReason(FileKind kind) {
  switch (kind) {
    case FileKind::Pipe: return "It is a pipe, not a file";
    case FileKind::Device: return "It is a device, not a file";
    case FileKind::Socket: return "It is a socket, not a file";
    default: return "It is not a regular file";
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
      throw FileError(FileMessage(kCannotOpen, name_, notRegularReason(kind)), name_);
    }
    const std::uint64_t largest = MaxPictureFileBytes(limits);
    if (size_ > largest) {
      file_.close();
      throw FileError(FileMessage(kCannotReadPicture, name_,
                                  "The file is too large for a picture: " + std::to_string(size_) +
                                      " bytes (the limit is " + std::to_string(largest) + " bytes)"),
                      name_);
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

struct JpegErrors {
  jpeg_error_mgr pub;  // first, so that cinfo->err points at the whole
  std::jmp_buf jump;
  int code;
  bool tooManyScans;
  char text[JMSG_LENGTH_MAX];  // libjpeg's own words for the failure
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

// Warnings that mean part of the picture is missing or damaged: libjpeg
// would fill it in with grey or noise and report success. Those files are
// refused like any other broken file. Harmless oddities (extra bytes between
// markers, an unknown JFIF revision) still load.
bool isDamage(int code) {
  switch (code) {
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
  if (isDamage(errors->pub.msg_code)) {
    keepJpegFailure(cinfo);
    std::longjmp(errors->jump, 1);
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
};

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
  JpegScanLimit scanLimit;
  scanLimit.pub.progress_monitor = onJpegProgress;
  scanLimit.errors = &errors;

  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    result->outcome = errors.tooManyScans ? JpegOutcome::tooManyScans : JpegOutcome::decoderError;
    result->code = errors.code;
    result->text = errors.text;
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
}

Picture loadJpeg(const unsigned char* data, std::size_t size, const PictureLimits& limits) {
  Picture picture;
  JpegResult result;
  decodeJpeg(data, size, limits, &picture, &result);
  switch (result.outcome) {
    case JpegOutcome::ok:
      return picture;
    case JpegOutcome::tooLarge:
      CheckPictureSize(result.width, result.height, limits);
      break;
    case JpegOutcome::tooManyScans:
      fail("JPEG file has too many scans (more than " + std::to_string(kMaxJpegScans) + ")");
    case JpegOutcome::decoderError:
      break;
  }
  fail(JpegFailureText(result.text, result.code));
}


Picture loadJpegFrom(const ByteSource& source, const PictureLimits& limits) {
  if (const unsigned char* all = source.bytes()) return loadJpeg(all, static_cast<std::size_t>(source.size()), limits);
  // The compressed file in memory, released before the picture is handed on.
  const auto size = static_cast<std::size_t>(source.size());
  const auto copy = std::make_unique_for_overwrite<unsigned char[]>(size);
  if (!source.readAt(0, copy.get(), size)) fail(JpegFailureText("Premature end of JPEG file", JWRN_JPEG_EOF));
  return loadJpeg(copy.get(), size, limits);
}

Picture loadFrom(const ByteSource& source, const PictureLimits& limits) {
  unsigned char signature[3] = {0, 0, 0};
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), sizeof signature));
  if (!source.readAt(0, signature, n)) fail("Bitmap image is not valid");
  if (startsAsJpeg(signature, n)) return loadJpegFrom(source, limits);
  return LoadBmp(source, limits);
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
                    out.fileName());
  }
}

void refuseEmpty(const Picture& picture, const std::string& name) {
  if (picture.empty()) throw FileError(FileMessage("Cannot write file", name, "There is no picture to save"), name);
}

}  // namespace

void CheckPictureSize(std::int64_t width, std::int64_t height, const PictureLimits& limits) {
  if (width <= limits.maxSide && height <= limits.maxSide && width * height <= limits.maxPixels) return;
  fail("The picture is too large to load: " + std::to_string(width) + " x " + std::to_string(height) +
       " pixels (the limit is " + std::to_string(limits.maxPixels) + " pixels, " +
       std::to_string(limits.maxSide) + " a side)");
}

std::uint64_t MaxPictureFileBytes(const PictureLimits& limits) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(limits.maxPixels, 0)) * 4 + kFileSlack;
}

Picture LoadPictureBytes(const void* data, std::size_t size, const PictureLimits& limits) {
  return loadFrom(MemorySource(data, size), limits);
}

Picture LoadPictureFile(const QString& fileName, const PictureLimits& limits) {
  const FileSource file(fileName, limits);
  try {
    return loadFrom(file, limits);
  } catch (const FileError& e) {
    if (!e.fileName().empty()) throw;
    const std::string name = fileName.toStdString();
    throw FileError(FileMessage(kCannotReadPicture, name, e.what()), name);
  }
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

QString SavePictureFile(const Picture& picture, const QString& chosenName) {
  if (IsJpegExtension(FileExtension(chosenName))) {
    SaveJpegFile(picture, chosenName);
    return chosenName;
  }
  const QString name = PictureFileName(chosenName);
  SaveBmpFile(picture, name);
  return name;
}

QString PictureStatusText(const QString& fileName, int width, int height) {
  return QStringLiteral("  \"") + fileName + QStringLiteral("\", ") + QString::number(width) +
         QStringLiteral(" на ") + QString::number(height) + QStringLiteral(" точек.");
}

}  // namespace velmar
