// Shows the window on the display it is given (run it under Xvfb) and saves
// what the screen shows, once per sheet: how the window looks to a person,
// at the screen's size and scale, in Russian or in English.
//   velmar_screenshots OUTDIR PREFIX ru|en
#include <iterator>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "app/Language.h"
#include "app/MainForm.h"

using namespace velmar;

namespace {
// A photo-like picture: a lit sphere on a gradient.
Picture Scene(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x - w * 0.55, dy = y - h * 0.45, r = h * 0.35;
      const double d = (dx * dx + dy * dy) / (r * r);
      int v = d < 1 ? static_cast<int>(255 * (1 - d) * 0.9 + 20) : (x * 120 / w + y * 60 / h);
      v = std::clamp(v, 0, 255);
      std::uint8_t* px = p.row(y) + 3 * x;
      px[0] = static_cast<std::uint8_t>(v * 0.8);
      px[1] = static_cast<std::uint8_t>(v * 0.9);
      px[2] = static_cast<std::uint8_t>(v);
    }
  return p;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) return 2;
  const QString out = QString::fromLocal8Bit(argv[1]), prefix = QString::fromLocal8Bit(argv[2]);
  UseLanguage(QString::fromLatin1(argv[3]));
  QDir().mkpath(out);
  TMainForm form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  form.image->setPicture(Scene(480, 320));
  form.CommittedImage = form.image->picture();
  form.fitView();
  const char* names[] = {"brightness", "rgb", "binary", "effects", "levels", "dithering", "size", "print"};
  static_assert(std::size(names) == static_cast<int>(TMainForm::Sheet::Print) + 1);
  for (int i = 0; i < form.sheets->count(); ++i) {
    if (!form.sheets->isTabVisible(i)) continue;
    form.sheets->setCurrentIndex(i);
    if (i == form.pageOf(TMainForm::Sheet::Size)) {
      // A step and a side of more than a metre, written in the window's
      // language.
      form.printSheet->setStepMm(0.1);
      form.sizeSheet->setWidthMm(1200);
    }
    if (i == form.pageOf(TMainForm::Sheet::Print)) {
      form.printSheet->setPixelSize(2);
      form.actMake->trigger();
      form.waitForFigures();
    }
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral("%1/%2-%3.png").arg(out, prefix, QString::fromLatin1(names[i])));
  }

  // The print sheet during a print whose machine has gone silent after a
  // block during which a stray byte came, and after a Stop.
  form.showSheet(TMainForm::Sheet::Print);
  RunProgress p;
  p.state = RunState::Awaiting;
  p.portOpened = true;
  p.count = 195000;
  p.bytesHanded = 195000;
  p.runBytes = 584000;
  p.lastHanded = 194;
  p.lastAnswered = 129;
  p.lineCount = 584;
  p.answers = 2;
  p.answersTotal = 9;
  p.strayBytes = 1;
  p.elapsedMs = 35 * 60000;
  p.timeLeftMs = 71 * 60000;
  p.nextWait = WaitKind::Timed;
  p.nextWaitSeconds = 38;
  p.silentMs = 4 * 60000 + 12000;
  p.silenceTooLong = true;
  p.mayGoOnAsAnswered = true;
  form.printSheet->showRun(p);
  QTest::qWait(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/%2-print-silent.png").arg(out, prefix));
  p.state = RunState::Stopped;
  p.ending = RunEnding::Stopped;
  p.stopRequests = 1;
  p.stopBytesOut = true;
  p.silenceTooLong = false;
  p.mayGoOnAsAnswered = false;
  p.answers = 3;
  p.lastAnswered = 194;
  form.printSheet->showRun(p);
  QTest::qWait(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/%2-print-stopped.png").arg(out, prefix));

  // A GRBL controller: the G-code settings, the job's figures, and a print
  // that streams, with the controller's state and position.
  form.printSheet->setMachine("grbl");
  form.actMake->trigger();
  form.waitForFigures();
  RunProgress g;
  g.state = RunState::Sending;
  g.portOpened = true;
  g.lineCount = form.JobLines->lineCount();
  g.runBytes = static_cast<std::int64_t>(form.JobLines->textBytes() + form.JobLines->lineCount());
  g.lastHanded = g.lineCount / 3;
  g.lastAnswered = g.lineCount / 3 - 9;
  g.bytesHanded = g.runBytes / 3;
  g.count = g.bytesHanded;
  g.answers = static_cast<std::int64_t>(*g.lastAnswered);
  g.answersTotal = static_cast<std::int64_t>(g.lineCount);
  g.elapsedMs = 4 * 60000 + 10000;
  g.timeLeftMs = 8 * 60000 + 30000;
  g.machineStatus = MachineStatus{"Run", 23.4, 11.9, 0};
  form.printSheet->showRun(g);
  QTest::qWait(300);
  // The sheet scrolled to its G-code settings, and on to its end.
  auto* scroll = form.printSheet->findChild<QScrollArea*>(QStringLiteral("printSheetScroll"));
  if (scroll) {
    const QWidget* group = form.printSheet->findChild<QWidget*>(QStringLiteral("gcodeGroup"));
    scroll->verticalScrollBar()->setValue(group->mapTo(scroll->widget(), QPoint(0, 0)).y() - 40);
    QTest::qWait(300);
  }
  QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/%2-print-grbl.png").arg(out, prefix));
  if (scroll) {
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::qWait(300);
  }
  QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/%2-print-grbl-end.png").arg(out, prefix));
  // Paused while the head still brakes, Start pressed: it goes on at rest.
  g.state = RunState::Held;
  g.holdBraking = true;
  g.resumeAwaited = true;
  g.machineStatus = MachineStatus{"Hold:1", 23.6, 11.9, 0};
  form.printSheet->showRun(g);
  QTest::qWait(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/%2-print-grbl-braking.png").arg(out, prefix));
  // Stopped: the hold and the reset confirmed, M5 sent but not confirmed,
  // the head not sent home.
  g.state = RunState::Stopped;
  g.holdBraking = false;
  g.resumeAwaited = false;
  g.ending = RunEnding::Stopped;
  g.stopSteps = {{"hold", true, true}, {"reset", true, true}, {"laser-off", true, false}};
  g.machineStatus = MachineStatus{"Idle", 23.7, 11.9, 0};
  form.printSheet->showRun(g);
  QTest::qWait(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/%2-print-grbl-stopped.png").arg(out, prefix));
  return 0;
}
