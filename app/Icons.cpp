/*
 * Paints the window's toolbar pictures in code instead of loading them. draw() hands a painter on
 * a transparent antialiased 24 x 24 pixmap to a painting function and wraps the result as an icon.
 * page, arrowHead, horizontalArrow and curvedArrow are shared shapes those functions combine. The
 * constructor stores each finished picture in icons_ under its Index, and themed() prefers the
 * desktop theme and Qt's style, falling back to these pictures.
 */
#include "app/Icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QtMath>
#include <functional>

namespace velmar {

namespace {

// Each call paints on a fresh pixmap. end() finishes painting before the pixmap is turned into an
// icon.
QIcon draw(const std::function<void(QPainter&)>& paint) {
  QPixmap pm(IconList::kSize, IconList::kSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p);
  p.end();
  return QIcon(pm);
}

// Text lines start 3 px below the top and repeat every 2.5 px while they stay 1 px clear of the
// bottom. A 16 px page at top 3.5 gets lines at 6.5, 9, 11.5, 14 and 16.5.
void page(QPainter& p, QRectF r) {
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.setPen(QPen(QColor(150, 150, 150), 1));
  for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 2.5) p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// The two back corners lie size pixels behind the tip, 0.5 radians to either side of angleDeg.
// With y pointing down, 0 degrees points right and 90 points down.
void arrowHead(QPainter& p, QPointF tip, qreal angleDeg, qreal size, const QColor& c) {
  const qreal a = qDegreesToRadians(angleDeg);
  QPolygonF head;
  head << tip << tip - QPointF(size * qCos(a - 0.5), size * qSin(a - 0.5))
       << tip - QPointF(size * qCos(a + 0.5), size * qSin(a + 0.5));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPolygon(head);
}

void horizontalArrow(QPainter& p, qreal y, qreal x0, qreal x1, const QColor& c) {
  p.setPen(QPen(c, 2));
  // The shaft stops 3 px short of the tip, on whichever side the arrow points, so its square end
  // hides under the head. From 9 to 22 it is drawn to 19.
  p.drawLine(QPointF(x0, y), QPointF(x1 + (x1 > x0 ? -3 : 3), y));
  arrowHead(p, QPointF(x1, y), x1 > x0 ? 0 : 180, 5, c);
}

// The two curves mirror each other about x = 12.
void curvedArrow(QPainter& p, bool toRight) {
  const QColor c(30, 90, 200);
  QPainterPath path;
  if (toRight) {
    path.moveTo(4, 18);
    path.cubicTo(4, 6, 16, 4, 19, 11);
  } else {
    path.moveTo(20, 18);
    path.cubicTo(20, 6, 8, 4, 5, 11);
  }
  p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  // The heads sit just past each curve's end and are tilted 70 or 110 degrees, so they point down
  // along the curve.
  arrowHead(p, toRight ? QPointF(20, 14) : QPointF(4, 14), toRight ? 70 : 110, 7, c);
}

}  // namespace

QIcon IconList::themed(const char* themeName, int standard, int index) const {
  const QString name = QString::fromLatin1(themeName);
  // A theme icon wins whenever the theme has the name.
  if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  if (standard >= 0) {
    // standard is a QStyle::StandardPixmap value passed as an int, so a negative value can mean
    // none.
    const QIcon qt = QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(standard));
    if (!qt.isNull()) return qt;
  }
  // An index the constructor did not fill yields a null icon.
  return icon(index);
}

IconList::IconList() {
  icons_[PageOut] = draw([](QPainter& p) {
    page(p, QRectF(2.5, 3.5, 11, 16));
    horizontalArrow(p, 12, 9, 22, QColor(30, 90, 200));
  });
  icons_[StartArrow] = draw([](QPainter& p) {
    p.setPen(QPen(QColor(0, 100, 0), 1));
    p.setBrush(QColor(40, 170, 40));
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    QPolygonF a;
    a << QPointF(6, 9.5) << QPointF(12, 9.5) << QPointF(12, 6) << QPointF(18.5, 12) << QPointF(12, 18)
      << QPointF(12, 14.5) << QPointF(6, 14.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(a);
  });
  icons_[Star] = draw([](QPainter& p) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
      // Ten points alternate between radius 11 and 4.6, 36 degrees apart, starting straight up
      // from the centre (12, 12.5). This gives five tips.
      const qreal r = (i % 2 == 0) ? 11 : 4.6;
      const qreal a = qDegreesToRadians(-90.0 + 36.0 * i);
      star << QPointF(12 + r * qCos(a), 12.5 + r * qSin(a));
    }
    p.setPen(QPen(QColor(170, 120, 0), 1));
    p.setBrush(QColor(255, 215, 0));
    p.drawPolygon(star);
  });
  icons_[UndoArrow] = draw([](QPainter& p) { curvedArrow(p, false); });
  icons_[RedoArrow] = draw([](QPainter& p) { curvedArrow(p, true); });
  icons_[RedCross] = draw([](QPainter& p) {
    p.setPen(QPen(QColor(200, 20, 20), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(19, 19));
    p.drawLine(QPointF(19, 5), QPointF(5, 19));
  });
  icons_[Folder] = draw([](QPainter& p) {
    p.setPen(QPen(QColor(140, 100, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    QPolygonF back;
    back << QPointF(2, 6) << QPointF(9, 6) << QPointF(11, 8) << QPointF(21, 8) << QPointF(21, 19) << QPointF(2, 19);
    p.drawPolygon(back);
    p.setBrush(QColor(250, 220, 120));
    QPolygonF front;
    front << QPointF(2, 19) << QPointF(5, 11) << QPointF(23, 11) << QPointF(21, 19);
    p.drawPolygon(front);
  });
  icons_[Diskette] = draw([](QPainter& p) {
    p.setPen(QPen(QColor(20, 20, 60), 1));
    p.setBrush(QColor(50, 70, 150));
    p.drawRect(QRectF(3.5, 3.5, 17, 17));
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(QRectF(7, 3.5, 10, 6));
    p.setBrush(QColor(30, 30, 30));
    p.drawRect(QRectF(13.5, 4.5, 2, 4));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 12.5, 12, 8));
  });
  icons_[Printer] = draw([](QPainter& p) {
    page(p, QRectF(7, 2.5, 10, 8));
    p.setPen(QPen(QColor(50, 50, 50), 1));
    p.setBrush(QColor(170, 170, 180));
    p.drawRoundedRect(QRectF(2.5, 9.5, 19, 9), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 15.5, 11, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 200, 40));
    p.drawEllipse(QRectF(17, 11.5, 2.5, 2.5));
  });
  icons_[PagesArrow] = draw([](QPainter& p) {
    page(p, QRectF(1.5, 4.5, 8, 11));
    page(p, QRectF(14.5, 8.5, 8, 11));
    horizontalArrow(p, 12, 7, 17, QColor(30, 90, 200));
  });
  icons_[PagesBothWays] = draw([](QPainter& p) {
    page(p, QRectF(1.5, 1.5, 6, 8));
    page(p, QRectF(3.5, 3.5, 6, 8));
    page(p, QRectF(14.5, 12.5, 6, 8));
    page(p, QRectF(16.5, 14.5, 6, 8));
    horizontalArrow(p, 8, 10, 21, QColor(30, 90, 200));
    // Drawn right to left from 14 to 3, so this arrow's head points left.
    horizontalArrow(p, 16, 14, 3, QColor(200, 90, 30));
  });
}

}  // namespace velmar
