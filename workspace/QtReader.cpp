// Qt's image readers, for the kinds whose decoding Qt's plugins do well
// (PNG, GIF, WebP, compressed TIFF). The readers of those kinds check the
// file's structure around it: Qt's readers decode what they can and say
// little about what they could not.
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>

#include "workspace/PictureImage.h"
#include "workspace/PictureReaders.h"

namespace velmar {

namespace {
const char* qtFormat(PictureKind kind) {
  switch (kind) {
    case PictureKind::png: return "png";
    case PictureKind::gif: return "gif";
    case PictureKind::tiff: return "tiff";
    case PictureKind::webp: return "webp";
    default: return "";
  }
}
}  // namespace

QImage ReadThroughQt(const unsigned char* data, std::size_t size, PictureKind kind, const PictureLimits& limits) {
  const QByteArray format(qtFormat(kind));
  if (!QImageReader::supportedImageFormats().contains(format)) {
    FailPicture(std::string(PictureKindName(kind)) + " pictures cannot be read: Qt's image plugin for them is not installed",
                FileProblem::NoImagePlugin, {.kind = PictureKindName(kind)});
  }
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) PictureNotValid(kind);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(false);  // the loader applies the orientation itself, for every kind
  const QSize declared = reader.size();
  if (!declared.isValid() || declared.isEmpty()) PictureNotValid(kind);
  CheckPictureSize(declared.width(), declared.height(), limits);
  const std::int64_t imageMegabytes =
      static_cast<std::int64_t>(declared.width()) * declared.height() * 8 / (1024 * 1024) + 1;
  reader.setAllocationLimit(static_cast<int>(std::min<std::int64_t>(imageMegabytes, 1 << 30)));
  QImage image;
  if (!reader.read(&image) || image.isNull()) PictureNotValid(kind);
  CheckPictureSize(image.width(), image.height(), limits);
  return image;
}

DecodedPicture DecodedFromImage(const QImage& image) {
  DecodedPicture decoded;
  if (image.hasAlphaChannel()) {
    decoded.withAlpha = image;
  } else {
    decoded.picture = PictureFromImage(image);
  }
  return decoded;
}

}  // namespace velmar
