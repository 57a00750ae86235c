#include "app/WindowPlacement.h"

#include <QDataStream>

namespace velmar {

QRect FitFrame(QSize designFrame, const QRect& available) {
  QRect frame(QPoint(0, 0), designFrame.boundedTo(available.size()));
  frame.moveCenter(available.center());
  return frame;
}

bool LiesOnAScreen(const QRect& frame, const QList<QRect>& availableAreas) {
  if (!frame.isValid()) return false;
  for (const QRect& area : availableAreas)
    if (area.contains(frame)) return true;
  return false;
}

std::optional<QList<int>> UsableSplitterSizes(const QByteArray& state) {
  // QSplitter's own layout: a marker, a version, then the sizes.
  QDataStream in(state);
  in.setVersion(QDataStream::Qt_5_0);
  qint32 marker = 0, version = 0;
  QList<int> sizes;
  in >> marker >> version >> sizes;
  if (in.status() != QDataStream::Ok || marker != 0xff || version < 0 || version > 1 || sizes.size() != 2) return std::nullopt;
  // No screen is wider than this; a larger size is damage, and the sheets
  // must keep a width of their own.
  constexpr int kWidest = 16384, kLeast = 20;
  for (int size : sizes)
    if (size < kLeast || size > kWidest) return std::nullopt;
  return sizes;
}

bool LooksLikeGeometry(const QByteArray& geometry) {
  QDataStream in(geometry);
  in.setVersion(QDataStream::Qt_4_0);
  quint32 magic = 0;
  in >> magic;
  return in.status() == QDataStream::Ok && magic == 0x1D9D0CB;
}

}  // namespace velmar
