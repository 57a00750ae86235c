/*
 * Checks the main window's picture view: the wheel zooms one step about the pointer, any mouse
 * button pans, a double click goes back to the fitted view, and a resize or a splitter move fits
 * the picture again. Each test gets a fresh TMainForm with a 64 x 48 picture, shown and exposed,
 * whose image widget starts fitted at 1,1 with 611 x 540 pixels, and cleanup destroys it.
 * turnWheel sends a real QWheelEvent so that the form's own event handling runs, while other steps
 * call zoomByWheel, beginDrag and dragTo directly.
 */
#include <QTest>
#include <QWheelEvent>

#include "app/MainForm.h"
#include "tests/TestPictures.h"
#include "tests/app/FakeUi.h"

using namespace velmar;
using velmar::testing::FakeUi;

namespace {

// A wheel event as the platform sends it, at a point of the view.
bool turnWheel(TMainForm& form, QWidget* over, QPoint at, int delta) {
  const QPointF global = over->mapToGlobal(QPointF(at));
  QWheelEvent e(QPointF(at), global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                false);
  // Starts unaccepted, so the returned flag shows only whether a handler accepted the event.
  e.setAccepted(false);
  QApplication::sendEvent(over, &e);
  Q_UNUSED(form);
  return e.isAccepted();
}

}  // namespace

class ViewTest : public QObject {
  Q_OBJECT

  FakeUi ui;
  // Held by pointer so that init can build a new form for each test and cleanup can destroy it
  // before the next.
  std::unique_ptr<TMainForm> form;

 private slots:
  void init() {
    form = std::make_unique<TMainForm>(&ui);
    form->image->setPicture(Picture(64, 48));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The fitted geometry that the zoom, pan and home checks below measure against.
    QCOMPARE(form->image->geometry(), QRect(1, 1, 611, 540));
  }
  void cleanup() { form.reset(); }

  // The expected rectangles show one step per event: 611 x 540 grows to 672 x 594 or shrinks to
  // 550 x 486, about a tenth, and the origin moves so that the pointer near the picture's middle
  // stays put.
  void wheelZoomsOneStepAboutThePointer_data() {
    QTest::addColumn<int>("delta");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("in") << 120 << QRect(-30, -26, 672, 594);
    QTest::newRow("out") << -120 << QRect(32, 28, 550, 486);
    // Deltas of 30 and 240 give the same rectangle as 120, so the size of the turn does not change
    // the step.
    QTest::newRow("small rotation") << 30 << QRect(-30, -26, 672, 594);
    QTest::newRow("large rotation") << 240 << QRect(-30, -26, 672, 594);
  }
  void wheelZoomsOneStepAboutThePointer() {
    QFETCH(int, delta);
    QFETCH(QRect, expected);
    QVERIFY(turnWheel(*form, form->image, QPoint(305, 270), delta));
    QCOMPARE(form->image->geometry(), expected);
  }

  // A point over the right panel or the port bar, or a zero delta, is refused with false and the
  // geometry stays fitted.
  void wheelOutsideThePictureStaysUnhandled() {
    QVERIFY(!form->zoomByWheel(120, form->rightPanel->mapToGlobal(QPoint(20, 20))));
    QVERIFY(!form->zoomByWheel(120, form->portBar->mapToGlobal(QPoint(20, 20))));
    QCOMPARE(form->image->geometry(), QRect(1, 1, 611, 540));
    QVERIFY(!form->zoomByWheel(0, form->image->mapToGlobal(QPoint(20, 20))));
  }

  void growthStopsAtSixteenTimesTheClient() {
    const QSize client = form->centralWidget()->size();
    // Already at sixteen times the client height, so a further zoom in is refused and the height
    // does not change.
    form->image->setGeometry(0, 0, 100, 16 * client.height());
    QVERIFY(!form->zoomByWheel(120, form->imagePanel->mapToGlobal(QPoint(10, 10))));
    QCOMPARE(form->image->height(), 16 * client.height());
  }

  void everyButtonPans_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
  }
  void everyButtonPans() {
    QFETCH(Qt::MouseButton, button);
    // The press starts a drag, disables the image and records the press point as the offset.
    QTest::mousePress(form->image, button, {}, QPoint(100, 80));
    QVERIFY(form->Dragging);
    QVERIFY(!form->image->isEnabled());
    QCOMPARE(form->DragOffset, QPoint(100, 80));
    form->dragTo(300, 200);
    // Dragging to 300,200 with an offset of 100,80 puts the picture's corner at 200,120.
    QCOMPARE(form->image->geometry(), QRect(200, 120, 611, 540));
    // Outside the panel the picture stays where it is.
    form->dragTo(-5, 200);
    form->dragTo(300, 900);
    QCOMPARE(form->image->geometry(), QRect(200, 120, 611, 540));
    QTest::mouseRelease(form.get(), button, {}, QPoint(300, 200));
    QVERIFY(!form->Dragging);
    QVERIFY(form->image->isEnabled());
    form->dragTo(10, 10);  // no drag: nothing moves
    QCOMPARE(form->image->geometry(), QRect(200, 120, 611, 540));
  }

  void doubleClickGoesHomeWithoutStartingAPan() {
    QVERIFY(turnWheel(*form, form->image, QPoint(305, 270), 120));
    // The true flag marks the second press of a double click, which must not start a pan.
    form->beginDrag(Qt::LeftButton, true, 10, 10);  // the second press of a double click
    QVERIFY(!form->Dragging);
    QTest::mouseDClick(form->image, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(form.get(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!form->Dragging);
    QCOMPARE(form->image->geometry(), QRect(1, 1, 611, 540));
  }

  void resizeAfterZoomFitsAgain() {
    QVERIFY(turnWheel(*form, form->image, QPoint(305, 270), 120));
    form->resize(form->width() + 40, form->height() + 30);
    // Waits for the layout: the panel grows by the 40 pixels added to the window, to 653.
    QTRY_COMPARE(form->imagePanel->width(), 653);
    QCOMPARE(form->image->geometry(), form->imagePanel->contentsRect());
    // ViewRect's right and bottom lie one past the panel's contents rectangle.
    QCOMPARE(form->ViewRect.right, form->imagePanel->contentsRect().right() + 1);
    QCOMPARE(form->ViewRect.bottom, form->imagePanel->contentsRect().bottom() + 1);
    // Moving the splitter fits as well.
    QVERIFY(turnWheel(*form, form->image, QPoint(10, 10), -120));
    // Zoomed out first, so the check shows that the splitter move, not the zoom, brings back the
    // fitted geometry.
    form->splitter->setSizes({600, 237});
    QCOMPARE(form->image->geometry(), form->imagePanel->contentsRect());
  }
};

QTEST_MAIN(ViewTest)
#include "ViewTest.moc"
