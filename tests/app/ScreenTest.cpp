// The window on small and scaled screens: where it opens, what it takes
// back from the last run, and that every sheet stays whole and reachable.
// Run on a screen of 1024 x 600 and again on one of 960 x 540 (1920 x 1080
// at twice the scale).
#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QDataStream>
#include <QTranslator>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTest>

#include "app/WindowPlacement.h"
#include "tests/app/WindowFixtures.h"

using namespace velmar;
using namespace velmar::testing;

namespace {

QByteArray SplitterState(QList<int> sizes) {
  QByteArray state;
  QDataStream out(&state, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_5_0);
  out << qint32(0xff) << qint32(1) << sizes << true << qint32(3) << true << qint32(Qt::Horizontal);
  return state;
}

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A button or a check box shows its whole caption: its text, and its
// picture or box beside it, fit in it.
void CheckCaptionsWhole(QWidget* sheet, const QString& name) {
  for (QAbstractButton* b : sheet->findChildren<QAbstractButton*>()) {
    if (b->text().isEmpty() || !b->isVisibleTo(sheet)) continue;
    int needed = b->fontMetrics().horizontalAdvance(b->text()) + 8;
    if (qobject_cast<QToolButton*>(b) && !b->icon().isNull()) needed += b->iconSize().width() + 2;
    if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QToolButton*>(b)) needed = b->sizeHint().width();
    QVERIFY2(b->width() >= needed, qPrintable(name + ": \"" + b->text() + "\" " + QString::number(b->width()) +
                                              " < " + QString::number(needed)));
  }
}

void CheckEverySheetWholeAndReachable(TMainForm& form) {
  QTabBar* bar = form.sheets->findChild<QTabBar*>();
  QVERIFY(bar);
  for (int i = 0; i < form.sheets->count(); ++i) {
    if (!form.sheets->isTabVisible(i)) continue;
    const QString name = form.sheets->tabText(i);
    // On the bar without scroll arrows.
    QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(name));
    form.sheets->setCurrentIndex(i);
    QCoreApplication::processEvents();
    QWidget* tab = form.sheets->widget(i);
    auto* page = qobject_cast<QScrollArea*>(tab);
    if (!page) page = tab->findChild<QScrollArea*>(QStringLiteral("printSheetScroll"));
    QVERIFY2(page, qPrintable(name));
    QWidget* sheet = page->widget();
    // Never squeezed below what it needs; what does not fit scrolls.
    QVERIFY2(sheet->height() >= sheet->minimumSizeHint().height(), qPrintable(name));
    QCOMPARE(page->verticalScrollBar()->maximum(), qMax(0, sheet->height() - page->viewport()->height()));
    // Up and down only: a sheet cut at its right edge hides its values.
    QVERIFY2(page->horizontalScrollBar()->maximum() == 0, qPrintable(name));
    CheckCaptionsWhole(tab, name);
  }
  // The print run's state line and its four buttons stay in sight below
  // the part that scrolls.
  form.showSheet(TMainForm::Sheet::Print);
  QCoreApplication::processEvents();
  QWidget* tab = form.sheets->currentWidget();
  for (const char* name : {"printButton", "startButton", "pauseButton", "stopButton", "runStatus"}) {
    auto* w = tab->findChild<QWidget*>(QLatin1String(name));
    QVERIFY2(w, name);
    const QRect at(w->mapTo(tab, QPoint(0, 0)), w->size());
    QVERIFY2(tab->rect().contains(at), name);
    QVERIFY2(!tab->findChild<QScrollArea*>(QStringLiteral("printSheetScroll"))->isAncestorOf(w), name);
  }
}

}  // namespace

class ScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void placementRules() {
    struct Case {
      QSize design;
      QRect available;
      QRect expected;
    };
    const Case cases[] = {
        {{808, 651}, {0, 0, 1920, 1080}, {556, 214, 808, 651}},   // room: design size, centred
        {{808, 651}, {0, 0, 1024, 600}, {108, 0, 808, 600}},      // too low: as high as the area
        {{808, 651}, {0, 0, 960, 540}, {76, 0, 808, 540}},
        {{808, 651}, {0, 28, 640, 452}, {0, 28, 640, 452}},       // too small both ways
        {{808, 651}, {1920, 0, 1280, 1024}, {2156, 186, 808, 651}},  // a second screen
    };
    for (const Case& c : cases) QCOMPARE(FitFrame(c.design, c.available), c.expected);

    const QList<QRect> screens = {{0, 0, 1920, 1050}, {1920, 0, 1024, 600}};
    QVERIFY(LiesOnAScreen({100, 100, 808, 651}, screens));
    QVERIFY(LiesOnAScreen({2000, 0, 808, 600}, screens));
    QVERIFY(!LiesOnAScreen({100, -54, 808, 651}, screens));     // title above the screen
    QVERIFY(!LiesOnAScreen({1500, 100, 808, 651}, screens));    // across two screens
    QVERIFY(!LiesOnAScreen({3200, 100, 808, 651}, screens));    // a monitor no longer there
    QVERIFY(!LiesOnAScreen({2000, 0, 808, 651}, screens));      // taller than its screen
    QVERIFY(!LiesOnAScreen({}, screens));

    QCOMPARE(UsableSplitterSizes(SplitterState({613, 184})), std::optional<QList<int>>({613, 184}));
    for (const QByteArray& bad : {SplitterState({100000, 184}), SplitterState({613, 0}), SplitterState({613}),
                                  SplitterState({-5, 184}), QByteArray("\x03", 1), QByteArray()})
      QVERIFY(!UsableSplitterSizes(bad));
    QSplitter real;
    real.addWidget(new QWidget);
    real.addWidget(new QWidget);
    real.setSizes({613, 184});
    QVERIFY(UsableSplitterSizes(real.saveState()));
  }

  void theWindowFitsTheScreenAndEverySheetIsReachable() {
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QVERIFY2(Available().contains(w.form->frameGeometry()),
             qPrintable(QStringLiteral("%1x%2").arg(w.form->width()).arg(w.form->height())));
    QCOMPARE(w.form->width(), 800);  // the design width still fits
    // The design's split where the captions fit in one line; in two lines
    // the tabs take more room and the panel widens by as much.
    if (w.form->sheets->captionsInTwoLines()) {
      QVERIFY(w.form->imagePanel->width() >= 590);
    } else {
      QCOMPARE(w.form->imagePanel->width(), 613);
    }
    // Whether one line still fits depends on how many sheets there are; on
    // the smallest screen it never does.
    if (Available().height() < 560) QVERIFY(w.form->sheets->captionsInTwoLines());
    CheckEverySheetWholeAndReachable(*w.form);
  }

  // The English captions are longer: the sheets stay whole in English too.
  void everySheetIsWholeInEnglish() {
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/velmar_en.qm")));
    QCoreApplication::installTranslator(&english);
    {
      Window w;
      w.form->show();
      QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
      CheckEverySheetWholeAndReachable(*w.form);
    }
    QCoreApplication::removeTranslator(&english);
  }

  void aPrintDoesNotGrowTheWindow() {
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.form->showSheet(TMainForm::Sheet::Print);
    const QSize before = w.form->size();
    RunProgress progress;
    progress.state = RunState::Awaiting;
    progress.portOpened = true;
    progress.runBytes = 100000;
    progress.lineCount = 100;
    progress.strayBytes = 3;  // one more line of figures
    // The machine silent for long, with a stray byte: the longest words.
    progress.silentMs = 600000;
    progress.silenceTooLong = true;
    progress.mayGoOnAsAnswered = true;
    w.form->printSheet->showRun(progress);
    QCoreApplication::processEvents();
    QCOMPARE(w.form->size(), before);
    QVERIFY(Available().contains(w.form->frameGeometry()));
    CheckEverySheetWholeAndReachable(*w.form);
  }

  void aRememberedPlaceOffTheScreenIsNotUsed() {
    // Saved on a large screen at 1600 x 1228, its title above the top edge.
    QByteArray saved;
    {
      QWidget big;
      big.setGeometry(100, -54, 1600, 1228);
      saved = big.saveGeometry();
    }
    Window w;
    WindowSettings s;
    s.geometry = saved;
    s.splitter = SplitterState({100000, 184});  // hides the sheets: damaged
    w.form->applySettings(s);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QVERIFY(Available().contains(w.form->frameGeometry()));
    QVERIFY(w.form->rightPanel->width() >= 150);

    // A place that lies on the screen is kept.
    const QRect inside(Available().left() + 10, Available().top() + 5, 700, 500);
    Window again;
    again.form->setGeometry(inside);
    s.geometry = again.form->saveGeometry();
    Window third;
    third.form->applySettings(s);
    const QRect restored = third.form->geometry();
    QCOMPARE(restored.size(), inside.size());
    third.form->placeOn({Available()}, Available());
    QCOMPARE(third.form->geometry(), restored);
  }

  void framesOfAWindowManagerAreLeftRoom() {
    Window w;
    // What the platform reports before the frame is known: the design's
    // own margins are kept free for the title and the edges.
    w.form->placeOn({QRect(0, 0, 1024, 600)}, QRect(0, 0, 1024, 600));
    QCOMPARE(w.form->width(), 800);
    QCOMPARE(w.form->height(), 600 - (651 - 596 - w.form->menuBar()->sizeHint().height()));
    QCOMPARE(w.form->y(), 0);
  }
};

QTEST_MAIN(ScreenTest)
#include "ScreenTest.moc"
