// The picture view: fit, wheel zoom and drag to pan.
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "app/MainForm.h"
#include "workspace/ViewNavigation.h"

namespace velmar {

// ViewRect keeps the fitted place as exclusive right and bottom edges (left + width), and
// resetZoom turns them back into a width and height.
void TMainForm::fitView() {
  const QRect inside = imagePanel->contentsRect();
  image->setGeometry(inside);
  ViewRect = {inside.left(), inside.top(), inside.left() + inside.width(), inside.top() + inside.height()};
}

void TMainForm::resetZoom() {
  image->setGeometry(ViewRect.left, ViewRect.top, ViewRect.right - ViewRect.left, ViewRect.bottom - ViewRect.top);
}

// Returns false when the pointer is outside the panel's contents or ZoomStep gives no new place.
// wheelEvent then leaves the event unaccepted, so Qt passes it on to the parent. The zoom point is
// in the image's own coordinates and the central widget's size bounds the result.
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
  // The second press of a double click starts no drag, so beginDrag runs only once for the pair of
  // presses.
  if (secondPressOfDoubleClick) return;
  Dragging = true;
  DragOffset = QPoint(x, y);
  // The image stays disabled until endDrag; the grab below must be released there too.
  image->setEnabled(false);
  // Every move and the release go to the window until the button is let go.
  grabMouse();
}

void TMainForm::dragTo(int x, int y) {
  if (!Dragging) return;
  // A point outside the panel's contents leaves the image where it is, but it is still repainted.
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

namespace {
// The picture pixel under a point of the view (the picture drawn in r),
// clamped to the picture's edges; `up` rounds toward the far edge.
int PixelAlong(int at, int start, int length, int pictureLength, bool up) {
  // Maps a view coordinate to a picture coordinate in three steps: clamp the offset to 0…length,
  // scale it by pictureLength / length, then round down or, with `up`, round up. Example: length
  // 300 showing 1000 pixels, offset 101: 101000 / 300 gives 336 down and 337 up. The product is
  // taken in long long so that it cannot overflow int.
  if (length <= 0) return 0;
  const long long offset = std::clamp<long long>(at - start, 0, length);
  const long long scaled = offset * pictureLength;
  return static_cast<int>(up ? (scaled + length - 1) / length : scaled / length);
}
}  // namespace

void TMainForm::beginCropFrame(int x, int y) {
  if (CommittedImage.empty()) return;
  cropFraming_ = true;
  cropStart_ = cropEnd_ = QPoint(x, y);
  // The band is made once, as a child of the image, and reused by later frames; its corners are in
  // image coordinates.
  if (!cropBand_) cropBand_ = new QRubberBand(QRubberBand::Rectangle, image);
  cropBand_->setGeometry(QRect(cropStart_, cropEnd_).normalized());
  cropBand_->show();
  grabMouse();
}

void TMainForm::moveCropFrame(int x, int y) {
  if (!cropFraming_) return;
  cropEnd_ = QPoint(x, y);
  cropBand_->setGeometry(QRect(cropStart_, cropEnd_).normalized());
}

bool TMainForm::endCropFrame() {
  // Framing always ends here, even when no crop follows, so the grab is released and the action is
  // unchecked on every path.
  if (!cropFraming_) return false;
  cropFraming_ = false;
  releaseMouse();
  cropBand_->hide();
  actCropByFrame->setChecked(false);
  // A click, or a slip of the hand, is no frame.
  if (std::abs(cropEnd_.x() - cropStart_.x()) < 3 || std::abs(cropEnd_.y() - cropStart_.y()) < 3) return false;
  const QRect r = image->pictureRect();
  const Picture& p = image->picture();
  // The near edges round down and the far edges round up, so every picture pixel the frame touches
  // lies inside the crop.
  const int x0 = PixelAlong(std::min(cropStart_.x(), cropEnd_.x()), r.left(), r.width(), p.width(), false);
  const int x1 = PixelAlong(std::max(cropStart_.x(), cropEnd_.x()), r.left(), r.width(), p.width(), true);
  const int y0 = PixelAlong(std::min(cropStart_.y(), cropEnd_.y()), r.top(), r.height(), p.height(), false);
  const int y1 = PixelAlong(std::max(cropStart_.y(), cropEnd_.y()), r.top(), r.height(), p.height(), true);
  // A frame drawn wholly beyond one side of the picture clamps both of its edges to the same value
  // and so gives nothing.
  if (x1 <= x0 || y1 <= y0) return false;
  return cropTo(x0, y0, x1 - x0, y1 - y0);
}

void TMainForm::mouseMoveEvent(QMouseEvent* event) {
  // Crop framing comes first, in image coordinates; dragging gets panel coordinates, matching the
  // test in dragTo.
  if (cropFraming_) {
    const QPoint q = image->mapFrom(this, event->position().toPoint());
    guarded([&] { moveCropFrame(q.x(), q.y()); });
    return;
  }
  const QPoint p = imagePanel->mapFrom(this, event->position().toPoint());
  guarded([&] { dragTo(p.x(), p.y()); });
}

void TMainForm::mouseReleaseEvent(QMouseEvent* event) {
  // Either mode is ended before the base class sees the release.
  if (cropFraming_) guarded([this] { endCropFrame(); });
  if (Dragging) guarded([this] { endDrag(); });
  QMainWindow::mouseReleaseEvent(event);
}

}  // namespace velmar
