// The orientation tag, read from the TIFF structure that carries it in every
// kind of file, and applied to the picture: one step after any reader.
#include <QTransform>

#include "imaging/Geometry.h"
#include "workspace/PictureReaders.h"
#include "workspace/TiffDirectory.h"

namespace velmar {

// Bytes that do not read as a TIFF directory give 1, the value that leaves the picture as it is,
// so broken metadata never stops a load.
int TiffOrientation(const unsigned char* tiff, std::size_t size) {
  TiffDirectory directory;
  if (!directory.read(tiff, size)) return 1;
  return TiffOrientation(directory);
}

int TiffOrientation(const TiffDirectory& directory) {
  // 274 is the TIFF orientation tag, 1 when absent; a value outside 1..8, such as 0 or 9, also
  // becomes 1.
  const std::uint32_t v = directory.value(274, 1);
  return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
}

// For 5 and 7 the two steps must run in this order: a left-right mirror before the clockwise turn
// gives the result of 7, not 5.
void ApplyOrientation(Picture& picture, int orientation) {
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

// The same eight cases for a QImage: QTransform's 90 degrees turns clockwise on screen, 270
// counterclockwise, and mirroring both ways makes the half turn.
QImage OrientedImage(QImage image, int orientation) {
  const auto turned = [](const QImage& i, qreal degrees) { return i.transformed(QTransform().rotate(degrees)); };
  switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return turned(image, 90).mirrored(true, false);
    case 6: return turned(image, 90);
    case 7: return turned(image, 90).mirrored(false, true);
    case 8: return turned(image, 270);
    default: return image;
  }
}

}  // namespace velmar
