// How soon the final preview is on screen after a track bar is dragged
// across its whole range on a 12-megapixel picture. Run with
// QT_QPA_PLATFORM=offscreen.
//
// The drag: a timer moves the bar as a hand would, to where it should be at
// that moment (across the range in 1.5 s), as often as the event loop lets
// it; every position passed on the way is a change event of its own. For
// each panel the program reports the cost of one preview, how many change
// events came and how many previews were built, and the time from the last
// change event to the first paint of the final preview.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "app/MainForm.h"
#include "bench/BenchPictures.h"
#include "workspace/PictureFiles.h"
#include "workspace/PictureImage.h"

namespace {

class OpenFile : public velmar::UiServices {
 public:
  QString name;
  bool executeOpen(QWidget*, velmar::FileDialog& d) override {
    d.fileName = name;
    return true;
  }
  bool executeSave(QWidget*, velmar::FileDialog&) override { return false; }
  void showError(QWidget*, const QString&, const QString& m) override {
    std::fprintf(stderr, "error: %s\n", qPrintable(m));
  }
  bool ask(QWidget*, const QString&, const QString&) override { return true; }
  velmar::SaveAnswer askToSave(QWidget*, const QString&, const QString&) override { return velmar::SaveAnswer::Discard; }
  std::optional<int> askNumber(QWidget*, const QString&, const QString&, int, int, int) override { return {}; }
  bool openDocument(const QString&) override { return false; }
};

// Counts previews (paints of the view) and notes the time of each.
class PaintProbe : public QObject {
 public:
  QElapsedTimer* clock = nullptr;
  qint64 lastPaint = -1;
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      lastPaint = clock->nsecsElapsed();
    }
    return false;
  }
};

void drag(velmar::TMainForm& form, QSlider* bar, const char* what, int from, int to) {
  // One preview's cost, built on its own.
  QElapsedTimer one;
  bar->setValue(from + 1);
  one.start();
  form.flushPreview();
  const double previewMs = one.nsecsElapsed() / 1e6;
  bar->setValue(from);
  form.flushPreview();
  QApplication::processEvents();

  QElapsedTimer clock;
  PaintProbe probe;
  probe.clock = &clock;
  form.image->installEventFilter(&probe);
  int changes = 0;
  qint64 lastChange = 0;
  QTimer hand;
  hand.setInterval(4);
  const qint64 duration = 1500LL * 1000 * 1000;
  QObject::connect(&hand, &QTimer::timeout, [&] {
    const qint64 t = clock.nsecsElapsed();
    const int v = t >= duration ? to : from + static_cast<int>((to - from) * t / duration);
    // Every position the hand passed since the last turn arrives as its own
    // change event, as the mouse moves queued meanwhile would.
    while (bar->value() != v) {
      bar->setValue(bar->value() + (v > bar->value() ? 1 : -1));
      ++changes;
      lastChange = clock.nsecsElapsed();
    }
    if (v == to) hand.stop();
  });
  clock.start();
  hand.start();
  while (hand.isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Let the last preview be built and painted.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  form.image->removeEventFilter(&probe);
  std::printf("%-28s one preview %6.1f ms | %3d changes, %3d paints | last change -> final preview on screen %6.1f ms"
              " (%.2f previews)\n",
              what, previewMs, changes, probe.paints, (probe.lastPaint - lastChange) / 1e6,
              (probe.lastPaint - lastChange) / 1e6 / previewMs);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString file = QStringLiteral("/tmp/velmar-responsiveness.bmp");
  velmar::SaveBmpFile(velmar::bench::PhotoLike(4000, 3000), file.toStdString());
  OpenFile ui;
  ui.name = file;
  velmar::TMainForm form(&ui);
  form.show();
  QApplication::processEvents();
  form.actLoadFile->trigger();
  QApplication::processEvents();

  // The bars are dragged as the operator's hand would drag them.
  auto bar = [](QWidget* sheet, const char* name) { return sheet->findChild<QSlider*>(QString::fromLatin1(name)); };
  drag(form, bar(form.brightnessSheet, "brightnessBar"), "brightness", -100, 100);
  form.brightnessSheet->setValues({0, 0});
  form.showSheet(velmar::TMainForm::Sheet::Binary);
  velmar::BinarySettings dithered = form.binarySheet->settings();
  dithered.floydSteinberg = true;
  form.binarySheet->setSettings(dithered);
  form.flushPreview();
  drag(form, bar(form.binarySheet, "levelBar"), "threshold after FS dither", 0, 255);
  form.showSheet(velmar::TMainForm::Sheet::Dithering);
  form.flushPreview();
  drag(form, bar(form.ditheringSheet, "ditherBar"), "level dither", 0, 255);
  QFile::remove(file);
  return 0;
}
