#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "fileio/AtomicFile.h"
#include "fileio/FileError.h"
#include "workspace/JpegCodec.h"
#include "workspace/JpegWriter.h"
#include "workspace/PictureReaders.h"

namespace velmar {

namespace {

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
  jpeg::Errors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jpeg::OnError;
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
    throw FileError(FileMessage("Cannot write file", out.fileName(), jpeg::FailureText(result.text, result.code)),
                    out.fileName(), FileProblem::EncoderFailed,
                    {.kind = "JPEG", .words = result.text, .code = result.code});
  }
}

// A damaged picture refused, with the message of its kind: the damage
}  // namespace

void WriteJpeg(const Picture& picture, FileSink& out) { writeJpeg(picture, out); }

}  // namespace velmar
