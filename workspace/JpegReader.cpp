#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "workspace/ByteOrder.h"
#include "workspace/JpegCodec.h"
#include "workspace/PictureReaders.h"

namespace velmar {

namespace {

// A progressive JPEG may hold any number of scans, and every scan costs a
// pass over the whole picture; real files have about ten. A few hundred
// tiny scans are how a small file keeps the decoder busy for minutes.
constexpr int kMaxJpegScans = 500;

[[noreturn]] void failJpeg(const std::string& words, int code) {
  FailPicture(jpeg::FailureText(words, code), FileProblem::DecoderFailed, {.kind = "JPEG", .words = words, .code = code});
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
  auto* errors = reinterpret_cast<jpeg::Errors*>(cinfo->err);
  const int code = errors->pub.msg_code;
  if (isDamage(code) && errors->damageCount < jpeg::kMaxDamage) {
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
  jpeg::Errors* errors;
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

void keepJpegDamage(const jpeg::Errors& errors, JpegResult* result) {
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
  jpeg::Errors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jpeg::OnError;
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

int exifOrientation(const unsigned char* segment, std::size_t n) {
  if (n < 6 || std::memcmp(segment, "Exif\0\0", 6) != 0) return 1;
  return TiffOrientation(segment + 6, n - 6);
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
    const std::size_t length = Be16(d + i + 2);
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


}  // namespace

DecodedPicture ReadJpeg(const unsigned char* data, std::size_t size, const PictureLimits& limits) {
  DecodedPicture decoded;
  JpegResult result;
  decodeJpeg(data, size, limits, &decoded.picture, &result);
  switch (result.outcome) {
    case JpegOutcome::ok: {
      const JpegMarkers markers = scanJpegMarkers(data, size);
      decoded.damage = std::move(result.damage);
      if (markers.huffmanFrame && !markers.huffmanTables) {
        decoded.damage.push_back({PictureDamage::Kind::jpegNoHuffmanTable, 0, 0, {}});
      }
      decoded.orientation = markers.orientation;
      return decoded;
    }
    case JpegOutcome::tooLarge:
      CheckPictureSize(result.width, result.height, limits);
      break;
    case JpegOutcome::tooManyScans:
      FailPicture("JPEG file has too many scans (more than " + std::to_string(kMaxJpegScans) + ")",
                  FileProblem::TooManyScans, {.limit = kMaxJpegScans});
    case JpegOutcome::decoderError:
      break;
  }
  failJpeg(result.text, result.code);
}

}  // namespace velmar
