// The picture view: fit, wheel zoom and drag to pan.
#include <QMouseEvent>
#include <QWheelEvent>

#include "app/MainForm.h"
#include "workspace/ViewNavigation.h"

namespace velmar {

void TMainForm::fitView() {
  const QRect inside = imagePanel->contentsRect();
  image->setGeometry(inside);
  ViewRect = {inside.left(), inside.top(), inside.left() + inside.width(), inside.top() + inside.height()};
}

void TMainForm::resetZoom() {
  image->setGeometry(ViewRect.left, ViewRect.top, ViewRect.right - ViewRect.left, ViewRect.bottom - ViewRect.top);
}

bool TMainForm::zoomByWheel(int wheelDelta, QPoint globalPos) {
  const QPoint inPanel = imagePanel->mapFromGlobal(globalPos);
  if (!imagePanel->contentsRect().contains(inPanel)) return false;
  const QPoint p = image->mapFromGlobal(globalPos);
  const QRect g = image->geometry();
  const QSize client = centralWidget()->size();
  const auto next = ZoomStep({g.left(), g.top(), g.width(), g.height()}, p.x(), p.y(), wheelDelta, client.width(),
                             client.height());
  if (!next) return false;
  image->setGeometry(next->left, next->top, next->width, next->height);
  return true;
}

void TMainForm::beginDrag(Qt::MouseButton, bool secondPressOfDoubleClick, int x, int y) {
  if (secondPressOfDoubleClick) return;
  Dragging = true;
  DragOffset = QPoint(x, y);
  image->setEnabled(false);
  // Every move and the release go to the window until the button is let go.
  grabMouse();
}

void TMainForm::dragTo(int x, int y) {
  if (!Dragging) return;
  if (imagePanel->contentsRect().contains(x, y)) {
    const QRect g = image->geometry();
    const ViewBounds next = DragTo({g.left(), g.top(), g.width(), g.height()}, x, y, DragOffset.x(), DragOffset.y());
    image->move(next.left, next.top);
  }
  image->repaint();
}

void TMainForm::endDrag() {
  image->setEnabled(true);
  Dragging = false;
  releaseMouse();
}

void TMainForm::wheelEvent(QWheelEvent* event) {
  bool handled = false;
  guarded([&] { handled = zoomByWheel(event->angleDelta().y(), event->globalPosition().toPoint()); });
  event->setAccepted(handled);
}

void TMainForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = imagePanel->mapFrom(this, event->position().toPoint());
  guarded([&] { dragTo(p.x(), p.y()); });
}

void TMainForm::mouseReleaseEvent(QMouseEvent* event) {
  if (Dragging) guarded([this] { endDrag(); });
  QMainWindow::mouseReleaseEvent(event);
}

}  // namespace velmar
