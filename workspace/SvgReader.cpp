// SVG: drawn with Qt's renderer from a copy of the document that holds only
// what the file holds itself. Qt's renderer opens the file an <image> names
// (the SVG itself, a pipe, anything on the disk); here every reference to
// something outside the file is named and left out before it sees the
// document. A picture embedded as a data: address is decoded by our own
// readers, by its bytes, and embedded again as a PNG; an embedded SVG is
// cleaned the same way as the file, a few levels deep.
#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "workspace/PictureImage.h"
#include "workspace/PictureReaders.h"
#include "workspace/PictureSource.h"

namespace velmar {

namespace {

// Embedded SVGs inside embedded SVGs: deeper ones are left out.
constexpr int kMaxSvgNesting = 3;

struct CleanSvg {
  QByteArray bytes;
  std::vector<std::string> leftOut;
  std::vector<PictureDamage> damage;
};

bool isHref(QStringView qualifiedName) {
  return qualifiedName == QLatin1String("href") || qualifiedName.endsWith(QLatin1String(":href"));
}

QStringView localName(QStringView qualifiedName) {
  const qsizetype colon = qualifiedName.lastIndexOf(QLatin1Char(':'));
  return colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1);
}

// How a reference is named in the warning: as written, a long data:
// address cut short.
std::string nameOf(const QString& reference) {
  const QString trimmed = reference.trimmed();
  if (trimmed.size() > 80) return (trimmed.left(77) + QStringLiteral("...")).toStdString();
  return trimmed.toStdString();
}

CleanSvg clean(const QByteArray& document, int depth, const PictureLimits& limits);

// Qt's renderer hands a data: picture to whichever image plug-in claims its
// bytes, its SVG plug-in included, which then loads that SVG with all it
// names outside itself. So nothing of a data: address reaches the renderer
// as written: it gets a PNG that our own readers decoded, or an SVG cleaned
// here. Anything else is left out.
std::optional<QString> embedded(const QString& address, int depth, const PictureLimits& limits, CleanSvg* out) {
  const qsizetype comma = address.indexOf(QLatin1Char(','));
  if (comma < 0) return std::nullopt;
  const bool base64 = address.left(comma).trimmed().endsWith(QLatin1String(";base64"), Qt::CaseInsensitive);
  QByteArray content = QByteArray::fromPercentEncoding(address.mid(comma + 1).toUtf8());
  if (base64) content = QByteArray::fromBase64(content);
  const auto* bytes = reinterpret_cast<const unsigned char*>(content.constData());
  const auto size = static_cast<std::size_t>(content.size());
  // The whole content is looked at: an SVG may come after any length of
  // declaration and comments.
  const PictureKind kind = PictureKindOf(bytes, size);
  if (kind == PictureKind::svg) {
    if (depth >= kMaxSvgNesting) return std::nullopt;
    CleanSvg inner = clean(content, depth + 1, limits);
    out->leftOut.insert(out->leftOut.end(), inner.leftOut.begin(), inner.leftOut.end());
    out->damage.insert(out->damage.end(), inner.damage.begin(), inner.damage.end());
    return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(inner.bytes.toBase64());
  }
  // Bytes of no kind we know are no BMP either.
  if (kind == PictureKind::bmp && !content.startsWith("BM")) return std::nullopt;
  DecodedPicture decoded;
  try {
    switch (kind) {
      case PictureKind::bmp: decoded = ReadBmp(MemorySource(bytes, size), limits); break;
      case PictureKind::jpeg: decoded = ReadJpeg(bytes, size, limits); break;
      case PictureKind::png: decoded = ReadPng(bytes, size, limits); break;
      case PictureKind::gif: decoded = ReadGif(bytes, size, limits); break;
      case PictureKind::tiff: decoded = ReadTiff(bytes, size, limits); break;
      case PictureKind::webp: decoded = ReadWebp(bytes, size, limits); break;
      case PictureKind::svg: break;
    }
  } catch (const FileError&) {
    return std::nullopt;
  }
  QImage image;
  if (decoded.withAlpha.isNull()) {
    ApplyOrientation(decoded.picture, decoded.orientation);
    image = ImageViewOf(decoded.picture);
  } else {
    image = OrientedImage(std::move(decoded.withAlpha), decoded.orientation);
  }
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return std::nullopt;
  }
  out->damage.insert(out->damage.end(), decoded.damage.begin(), decoded.damage.end());
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

CleanSvg clean(const QByteArray& document, int depth, const PictureLimits& limits) {
  CleanSvg out;
  QXmlStreamReader in(document);
  in.setNamespaceProcessing(false);
  QXmlStreamWriter w(&out.bytes);
  while (!in.atEnd()) {
    switch (in.readNext()) {
      case QXmlStreamReader::StartDocument:
        w.writeStartDocument(in.documentVersion().isEmpty() ? QStringLiteral("1.0") : in.documentVersion().toString());
        break;
      case QXmlStreamReader::DTD:
        // Entities are expanded by the reader as it goes; one declared to
        // come from outside is never fetched.
        for (const QXmlStreamEntityDeclaration& e : in.entityDeclarations()) {
          if (!e.systemId().isEmpty()) out.leftOut.push_back(nameOf(e.systemId().toString()));
        }
        break;
      case QXmlStreamReader::StartElement: {
        const QString element = in.qualifiedName().toString();
        QXmlStreamAttributes kept;
        bool dropElement = false;
        for (const QXmlStreamAttribute& a : in.attributes()) {
          const QString value = a.value().toString();
          if (!isHref(a.qualifiedName())) {
            kept.append(a.qualifiedName().toString(), value);
            continue;
          }
          const QString target = value.trimmed();
          if (target.startsWith(QLatin1Char('#'))) {  // a part of this document
            kept.append(a.qualifiedName().toString(), value);
          } else if (target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
            const std::optional<QString> picture = embedded(target, depth, limits, &out);
            if (picture) {
              kept.append(a.qualifiedName().toString(), *picture);
            } else {
              out.leftOut.push_back(nameOf(target));
              dropElement = true;
            }
          } else {
            out.leftOut.push_back(nameOf(target));
            // A picture from outside goes as a whole; a reference from any
            // other element loses only the reference.
            if (localName(element) == QLatin1String("image")) dropElement = true;
          }
        }
        if (dropElement) {
          in.skipCurrentElement();
          break;
        }
        w.writeStartElement(element);
        w.writeAttributes(kept);
        break;
      }
      case QXmlStreamReader::EndElement:
        w.writeEndElement();
        break;
      case QXmlStreamReader::Characters:
        if (in.isCDATA()) {
          w.writeCDATA(in.text().toString());
        } else {
          w.writeCharacters(in.text().toString());
        }
        break;
      default:  // comments, processing instructions, unresolved entities
        break;
    }
  }
  if (in.hasError()) {
    out.damage.push_back({PictureDamage::Kind::xmlError, in.lineNumber(), 0, in.errorString().toStdString()});
  }
  w.writeEndDocument();
  return out;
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

// The size of the cleaned document, drawn by `renderer`.
SvgSize renderSize(const QSvgRenderer& renderer, const QByteArray& bytes, double lineMm) {
  if (!renderer.isValid()) PictureNotValid(PictureKind::svg);
  const QSize own = renderer.defaultSize();
  if (own.isEmpty()) FailPicture("SVG image has no size", FileProblem::SvgWithoutSize, {.kind = "SVG"});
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

}  // namespace

SvgSize SvgRenderSize(const void* data, std::size_t size, double lineMm) {
  const CleanSvg svg =
      clean(QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size)), 0, {});
  const QSvgRenderer renderer(svg.bytes);
  return renderSize(renderer, svg.bytes, lineMm);
}

DecodedPicture ReadSvg(const unsigned char* data, std::size_t size, const ReadOptions& options) {
  CleanSvg svg = clean(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), 0, options.limits);
  if (options.beforeDrawingSvg) options.beforeDrawingSvg();
  QSvgRenderer renderer(svg.bytes);
  const SvgSize s = renderSize(renderer, svg.bytes, options.lineMm);
  CheckPictureSize(s.width, s.height, options.limits);
  QImage image(s.width, s.height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) throw std::bad_alloc();
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, s.width, s.height));
  }
  DecodedPicture decoded;
  decoded.withAlpha = std::move(image);
  decoded.damage = std::move(svg.damage);
  decoded.leftOut = std::move(svg.leftOut);
  return decoded;
}

}  // namespace velmar
