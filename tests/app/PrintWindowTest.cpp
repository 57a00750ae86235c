#include <QElapsedTimer>
#include <QFile>
#include <QSpinBox>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLocale>
#include <QTest>

#include "job/Commands.h"
#include "job/BurnPreview.h"
#include "job/DmplJob.h"
#include "job/Frame.h"
#include "job/RunLines.h"
#include "tests/app/WindowFixtures.h"
#include "tests/link/PtyMachine.h"

using namespace velmar;
using namespace velmar::testing;
using velmar::test::PtyMachine;

namespace {

std::shared_ptr<const JobText> Lines(int count, int length) {
  auto job = std::make_shared<JobText>();
  for (int i = 0; i < count; ++i) {
    std::string line(static_cast<std::size_t>(length - 1), static_cast<char>('a' + i % 26));
    job->addLine(line + ' ');
  }
  return job;
}



}  // namespace

class PrintWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void compileLeavesARunningPrintAlone() {
    // While a print sends the job, Compile leaves it, its memo, its figures
    // and its burn preview alone.
    PtyMachine machine;
    FakeUi ui;
    TMainForm form(&ui);
    form.image->setPicture(Picture(2000, 400));
    form.printSheet->setPasses(50);
    form.actMake->trigger();
    form.portBar->setPortName(machine.path());
    form.waitForFigures();
    const auto printed = form.JobLines;
    const QString figures = form.printSheet->figuresText();
    form.printSheet->setBurnPreviewShown(true);
    form.actPrint->trigger();
    QVERIFY(form.printRun->isRunning());
    form.printSheet->setPasses(2);
    form.actMake->trigger();
    QCOMPARE(form.JobLines, printed);
    QCOMPARE(form.printSheet->shownJob(), printed);
    QCOMPARE(form.printSheet->figuresText(), figures);
    QVERIFY(form.printSheet->burnPreviewShown());
    form.printRun->stop();
    QTRY_VERIFY(!form.printRun->isRunning());
  }

  // Closing the window while a print runs asks first.
  void closingDuringAPrintAsksFirst() {
    {
      PtyMachine machine;
      Window w;
      w.form->portBar->setPortName(machine.path());
      w.form->show();
      w.form->actMake->trigger();
      auto job = std::make_shared<JobText>();
      for (int i = 0; i < 200; ++i) job->addLine(std::string(999, 'a') + ' ');
      w.form->JobLines = job;
      w.form->actPrint->trigger();
      QVERIFY(w.form->printRun->isRunning());
      w.ui.answer = false;
      QVERIFY(!w.form->close());
      QCOMPARE(w.ui.questions.size(), 1);
      QVERIFY(w.ui.questions[0].contains(QStringLiteral("печать")));
      QVERIFY(w.form->printRun->isRunning());
      w.ui.answer = true;
      QVERIFY(w.form->close());
      QVERIFY(!w.form->printRun->isRunning());
    }
  }

  void directCommandsGoToThePortNamedInTheBox() {
    PtyMachine machine;
    Window w;
    w.form->portBar->setPortName(machine.path());
    w.form->portBar->press(PortBar::Command::Test);
    w.form->portBar->press(PortBar::Command::Line1000);
    w.form->portBar->press(PortBar::Command::Calibration);
    w.form->portBar->press(PortBar::Command::Calibration);
    QVERIFY(w.ui.errors.isEmpty());
    const QByteArray expected =
        ";:H ECN A U  U0,0 U10000,10000 U0,0 D0,0 D0,1000 U0,0UF @    "
        ";:H ECN A U  D0,0 D0,1000 U0,0UF @    "
        ";:H ECN A U  D0,0 DF0 @  "
        ";:H ECN A U  D0,0 UF0 @  ";
    QTRY_COMPARE(machine.received(), expected);
  }

  void aNameWithoutADeviceShowsTheError() {
    Window w;
    w.form->portBar->setPortName(QStringLiteral("COM9001"));  // a name no other test program uses
    w.form->portBar->press(PortBar::Command::Test);
    QCOMPARE(w.ui.errors, QStringList{QStringLiteral("Попытка открыть несуществующий COM-порт: /dev/ttyS9000 (COM9001)")});
  }

  void printWithAHandshakeAndACountingWaitEndedByStart() {
    PtyMachine machine;
    Window w;
    w.form->printRun->setSecondScale(20);  // a second of the pause clock lasts 20 ms
    w.form->portBar->setPortName(machine.path());
    w.form->actMake->trigger();  // enables Print
    QVERIFY(w.form->printSheet->buttonEnabled(PrintButton::Print));
    w.form->JobLines = Lines(80, 1000);
    w.form->actPrint->trigger();
    QVERIFY(w.ui.errors.isEmpty());
    QVERIFY(!w.form->printSheet->buttonEnabled(PrintButton::Print));
    QVERIFY(w.form->printSheet->buttonEnabled(PrintButton::Stop));

    // 65 lines go out, then the run waits for the machine's byte.
    QTRY_COMPARE(machine.count(), qsizetype(65000));
    QTest::qWait(50);
    QCOMPARE(machine.count(), qsizetype(65000));

    // Compile and export are refused while the job is being sent; direct
    // commands fail without touching the stop request.
    const auto job = w.form->JobLines;
    w.form->actMake->trigger();
    w.form->actPltSave->trigger();
    QCOMPARE(w.form->JobLines, job);
    w.form->portBar->press(PortBar::Command::Calibration);
    QCOMPARE(w.ui.errors.value(0), QStringLiteral("Нельзя менять свойство, пока порт открыт."));
    QVERIFY(!w.form->printRun->StopFlag());

    machine.send("!");
    QTRY_COMPARE(w.form->printSheet->runStatus(), QStringLiteral("Ждемс!"));
    QVERIFY(w.form->printSheet->buttonEnabled(PrintButton::Start));
    QVERIFY(!w.form->printSheet->buttonEnabled(PrintButton::Pause));
    QTRY_VERIFY(w.form->printSheet->runCount().toInt() >= 2);  // seconds being counted
    w.form->printSheet->pressButton(PrintButton::Start);
    QTRY_COMPARE(machine.count(), qsizetype(80000));
    QTRY_VERIFY(!w.form->printSheet->buttonEnabled(PrintButton::Stop));
    QVERIFY(w.form->printSheet->buttonEnabled(PrintButton::Pause));
    QVERIFY(!w.form->printSheet->buttonEnabled(PrintButton::Start));
    QVERIFY(!w.form->printSheet->buttonEnabled(PrintButton::Print));
    QCOMPARE(w.form->printSheet->runCount(), QStringLiteral("80000"));
    // The state line says what happened; the figures of the run stay.
    QCOMPARE(w.form->printSheet->runStatus(), QStringLiteral("Готово: ушло всё задание, 80\u00a0000 байт"));
    QCOMPARE(w.ui.errors.size(), 1);
  }

  void stopDuringTheHandshakeFreesThePort() {
    PtyMachine machine;
    Window w;
    w.form->portBar->setPortName(machine.path());
    w.form->actMake->trigger();
    w.form->JobLines = Lines(100, 1000);
    w.form->actPrint->trigger();
    QTRY_COMPARE(machine.count(), qsizetype(65000));
    // While the handshake byte is awaited, Stop waits for it, says so, and
    // can be pressed again not to wait.
    w.form->printSheet->pressButton(PrintButton::Stop);
    QTRY_VERIFY(w.form->printSheet->runStatus().startsWith(QStringLiteral("Остановка: ждём ответа станка")));
    QVERIFY(w.form->printSheet->buttonEnabled(PrintButton::Stop));
    QTest::qWait(50);
    QCOMPARE(machine.count(), qsizetype(65000));
    w.form->printSheet->pressButton(PrintButton::Stop);
    QTRY_VERIFY(!w.form->printSheet->buttonEnabled(PrintButton::Stop));
    QTRY_VERIFY(!w.form->printRun->isRunning());
    QCOMPARE(machine.received().right(13), QByteArray("U0,0 UF @    "));
    QCOMPARE(machine.count(), qsizetype(65013));
    QCOMPARE(w.form->printSheet->runStatus(),
             QStringLiteral("Остановлено: ушли строки до 64 (65\u00a0000 байт), затем возврат в ноль и конец "
                            "задания. Ответов станка не было."));
    QCOMPARE(w.form->printSheet->runCount(), QStringLiteral("65000"));
    for (PrintButton b : {PrintButton::Print, PrintButton::Start, PrintButton::Pause})
      QVERIFY(!w.form->printSheet->buttonEnabled(b));
    // The port is free again.
    w.form->portBar->press(PortBar::Command::Test);
    QTRY_VERIFY(machine.received().endsWith("U0,0UF @    "));
    QVERIFY(w.ui.errors.isEmpty());
  }

  void progressCaptionsStopAndResumeFromALine() {
    PtyMachine machine;
    Window w;
    w.form->printRun->setSecondScale(20);
    w.form->printRun->setLogPath(w.path(QStringLiteral("print.log")));
    w.form->portBar->setPortName(machine.path());
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->actMake->trigger();
    const auto job = Lines(80, 1000);
    w.form->JobLines = job;
    w.form->printSheet->showJob(job);
    QVERIFY(!w.form->printSheet->resumeAvailable());
    w.form->actPrint->trigger();

    // The first block is out and its answer awaited.
    QTRY_COMPARE(machine.count(), qsizetype(65000));
    QTRY_VERIFY(w.form->printSheet->progressText().startsWith(QStringLiteral("Строка 64 из 79")));
    QTRY_COMPARE(w.form->printSheet->progressPermille(), 812);
    QVERIFY(w.form->printSheet->progressText().contains(QStringLiteral("Ответов станка: 0 из 1")));
    QCOMPARE(w.form->printSheet->selectedLine(), std::optional<std::size_t>(64));  // the memo follows
    QCOMPARE(w.form->printSheet->runCountCaption(), QStringLiteral("Отправлено, байт:"));

    // The answer comes: a counting wait, and Stop acts in it at once.
    machine.send("!");
    QTRY_COMPARE(w.form->printSheet->runStatus(), QStringLiteral("Ждемс!"));
    QTRY_COMPARE(w.form->printSheet->runCountCaption(), QStringLiteral("Ждём, секунд:"));
    QTRY_VERIFY(w.form->printSheet->progressText().contains(QStringLiteral("Ответов станка: 1 из 1")));
    w.form->printSheet->pressButton(PrintButton::Stop);
    QTRY_VERIFY(machine.received().endsWith("U0,0 UF @    "));
    QTRY_VERIFY(!w.form->printRun->isRunning());
    QCOMPARE(machine.count(), qsizetype(65000 + 5 + 8));
    QVERIFY(w.form->printSheet->resumeAvailable());

    // Resume: the line after the last answered one is offered; the operator
    // takes line 70. The header line goes first, then lines 70..79.
    w.ui.nextNumber = 70;
    w.form->printSheet->pressResume();
    QCOMPARE(w.ui.numbersAsked.size(), 1);
    QCOMPARE(w.ui.numbersAsked[0].value, 65);
    QCOMPARE(w.ui.numbersAsked[0].max, 79);
    QVERIFY(w.ui.numbersAsked[0].label.contains(QStringLiteral("до 64")));
    QTRY_VERIFY(!w.form->printRun->isRunning());
    QByteArray resumed = QByteArray::fromStdString(std::string(job->line(0)));
    for (std::size_t i = 70; i < 80; ++i) resumed += QByteArray::fromStdString(std::string(job->line(i)));
    QCOMPARE(machine.received().mid(65013), resumed);
    QVERIFY(!w.form->printSheet->resumeAvailable());  // it ended
    QTRY_COMPARE(w.form->printSheet->progressPermille(), 1000);
    QVERIFY(w.ui.errors.isEmpty());

    // A line selected in the memo after a stop is offered instead.
    w.form->actPrint->trigger();
    QTRY_COMPARE(machine.count(), qsizetype(65013 + 11000 + 65000));
    w.form->printSheet->pressButton(PrintButton::Stop);
    w.form->printSheet->pressButton(PrintButton::Stop);  // without its answer
    QTRY_VERIFY(!w.form->printRun->isRunning());
    w.form->printSheet->selectLine(12);
    w.ui.nextNumber.reset();  // cancelled: nothing is sent
    const qsizetype before = machine.count();
    w.form->printSheet->pressResume();
    QCOMPARE(w.ui.numbersAsked.last().value, 12);
    QTest::qWait(50);
    QCOMPARE(machine.count(), before);

    // The log holds the runs, and the sheet shows them.
    w.form->printSheet->pressLog();
    QVERIFY(w.form->printLogView() && w.form->printLogView()->isVisible());
    QVERIFY(w.form->printLogView()->shownText().startsWith(QStringLiteral("2")));
    QVERIFY(w.form->printLogView()->shownText().contains(QStringLiteral("остановлено (Стоп)")));
    QFile log(w.path(QStringLiteral("print.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(!log.readAll().isEmpty());
  }

  void aJobFromAnEarlierPictureIsMarkedAndAskedAbout_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("passes") << "passes";
    QTest::newRow("pixel size") << "pixel";
    QTest::newRow("another picture loaded") << "load";
    QTest::newRow("an edit undone") << "undo";
  }
  void aJobFromAnEarlierPictureIsMarkedAndAskedAbout() {
    QFETCH(QString, change);
    PtyMachine machine;
    Window w;
    w.form->portBar->setPortName(machine.path());
    w.load(Varied(20, 10), QStringLiteral("a.bmp"));
    if (change == "undo") {
      // An applied edit, so that Undo has something to take back.
      w.form->showSheet(TMainForm::Sheet::Binary);
      BinarySettings gray = w.form->binarySheet->settings();
      gray.grayScale = true;
      w.form->binarySheet->setSettings(gray);
      w.settle();
      w.form->binarySheet->pressApply();
      w.settle();
    }
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->actMake->trigger();
    QVERIFY(!w.form->printSheet->jobStale());
    QVERIFY(w.form->printSheet->staleText().isEmpty());
    if (change == "passes") w.form->printSheet->setPasses(3);
    if (change == "pixel") w.form->printSheet->setPixelSize(4);
    if (change == "load") w.load(Varied(30, 12), QStringLiteral("b.bmp"));
    if (change == "undo") w.form->actUndo->trigger();
    QTRY_VERIFY(w.form->printSheet->jobStale());
    QVERIFY(w.form->printSheet->staleText().contains(QStringLiteral("прежней картинки или настроек")));
    // The memo and the figures stay: they are the operator's.
    QVERIFY(w.form->printSheet->shownJob() != nullptr);
    w.form->waitForFigures();
    QVERIFY(!w.form->printSheet->figuresText().isEmpty());

    // Print asks first; the safe answer sends nothing.
    w.ui.answer = false;
    w.form->actPrint->trigger();
    QCOMPARE(w.ui.questions.size(), 1);
    QVERIFY(w.ui.questions[0].contains(QStringLiteral("прежней картинки")));
    QTest::qWait(50);
    QCOMPARE(machine.count(), qsizetype(0));
    QVERIFY(!w.form->printRun->isRunning());

    // A new Compile clears the mark, and Print asks nothing.
    w.form->actMake->trigger();
    QVERIFY(!w.form->printSheet->jobStale());
    w.form->actPrint->trigger();
    QCOMPARE(w.ui.questions.size(), 1);
    QTRY_VERIFY(!w.form->printRun->isRunning());
    QCOMPARE(machine.received(), QByteArray::fromStdString(w.form->JobLines->joined()));
  }

  void theSameSettingsAgainAreNoChange() {
    Window w;
    w.load(Varied(20, 10));
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->actMake->trigger();
    w.form->printSheet->setPasses(3);
    QVERIFY(w.form->printSheet->jobStale());
    w.form->printSheet->setPasses(1);
    QVERIFY(!w.form->printSheet->jobStale());
    // A preview shown on another sheet and dropped again changes nothing.
    w.form->showSheet(TMainForm::Sheet::Binary);
    BinarySettings gray = w.form->binarySheet->settings();
    gray.grayScale = true;
    w.form->binarySheet->setSettings(gray);
    w.settle();
    w.form->showSheet(TMainForm::Sheet::Print);
    QVERIFY(!w.form->printSheet->jobStale());
  }

  void afterAnUnplugTheSheetSaysSoAndOffersPrintAndResume() {
    auto machine = std::make_unique<PtyMachine>();
    Window w;
    w.form->printRun->setSecondScale(20);
    w.form->portBar->setPortName(machine->path());
    w.form->actMake->trigger();
    w.form->JobLines = Lines(100, 1000);
    w.form->actPrint->trigger();
    QTRY_COMPARE(machine->count(), qsizetype(65000));
    // A byte counts as the answer only once the block has left the device.
    QTRY_COMPARE(w.form->printRun->state(), RunState::Awaiting);
    machine->send("!");
    QTRY_COMPARE(w.form->printSheet->runStatus(), QStringLiteral("Ждемс!"));
    machine->hangUp();
    QTRY_VERIFY(!w.form->printRun->isRunning());
    QTRY_COMPARE(w.ui.errors.size(), 1);
    QVERIFY2(w.form->printSheet->runStatus().startsWith(QStringLiteral("Сбой: ")),
             qPrintable(w.form->printSheet->runStatus()));
    for (PrintButton b : {PrintButton::Start, PrintButton::Pause, PrintButton::Stop})
      QVERIFY(!w.form->printSheet->buttonEnabled(b));
    QVERIFY(w.form->printSheet->buttonEnabled(PrintButton::Print));
    QVERIFY(w.form->printSheet->resumeAvailable());

    // A resume whose port does not open leaves «Продолжить…» on.
    w.ui.nextNumber = 65;
    w.form->printSheet->pressResume();
    QCOMPARE(w.ui.errors.size(), 2);
    QVERIFY(w.form->printSheet->resumeAvailable());
    QVERIFY(w.form->printSheet->buttonEnabled(PrintButton::Print));

    // With the machine back, the resume goes through.
    machine = std::make_unique<PtyMachine>();
    w.form->portBar->setPortName(machine->path());
    w.form->printSheet->pressResume();
    QTRY_VERIFY(!w.form->printRun->isRunning());
    // Line 0, then lines 65..99.
    QCOMPARE(machine->count(), qsizetype(36000));
  }

  void theWaitIsShownAndSetOnTheSheet() {
    PtyMachine machine;
    Window w;
    w.form->printRun->setSecondScale(20);
    w.form->portBar->setPortName(machine.path());
    w.form->showSheet(TMainForm::Sheet::Print);
    QCOMPARE(w.form->printSheet->waitText(), QStringLiteral("После ответа: до нажатия «Старт»"));
    w.form->actMake->trigger();
    w.form->JobLines = Lines(200, 1000);
    w.form->actPrint->trigger();
    QTRY_COMPARE(machine.count(), qsizetype(65000));
    QTRY_VERIFY(w.form->printSheet->progressText().contains(QStringLiteral("Станок молчит")));
    machine.send("!");
    QTRY_VERIFY(w.form->printSheet->waitText().startsWith(QStringLiteral("Ждём: до нажатия «Старт»")));
    // Set during the run: 30 seconds after every later answer, counting down.
    w.form->printSheet->setWaitSetting(30);
    QVERIFY(w.form->printSheet->waitText().endsWith(QStringLiteral("После ответа: 30 с")));
    w.form->printSheet->pressButton(PrintButton::Start);
    QTRY_COMPARE(machine.count(), qsizetype(130000));
    // A byte counts as the answer only once the block has left the device.
    QTRY_COMPARE(w.form->printRun->state(), RunState::Awaiting);
    machine.send("!");
    QTRY_VERIFY(w.form->printSheet->waitText().startsWith(QStringLiteral("Ждём: ещё ")));
    // 0: nobody needs to be at the window.
    w.form->printSheet->setWaitSetting(0);
    QVERIFY(w.form->printSheet->waitText().endsWith(QStringLiteral("без ожидания")));
    QTRY_COMPARE(machine.count(), qsizetype(195000));
    // A byte counts as the answer only once the block has left the device.
    QTRY_COMPARE(w.form->printRun->state(), RunState::Awaiting);
    machine.send("!");
    QTRY_VERIFY(!w.form->printRun->isRunning());
    QCOMPARE(machine.count(), qsizetype(200000));
    QVERIFY(w.ui.errors.isEmpty());
  }

  void theFiguresShowTheWholeTime() {
    Window w;
    w.load(Varied(300, 200));
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->printSheet->setPasses(4);
    w.form->actMake->trigger();
    w.form->waitForFigures();
    const QString wire = w.form->printSheet->figuresText().section(QStringLiteral("На линии не меньше "), 1).section('\n', 0, 0);
    // The first wait lasts until Start: the whole time is open.
    QVERIFY2(w.form->printSheet->figuresText().contains(
                 QStringLiteral("С ожиданиями не меньше %1: ожидания до нажатия «Старт»").arg(wire)),
             qPrintable(w.form->printSheet->figuresText()));
    w.form->printSheet->setWaitSetting(0);
    QVERIFY(w.form->printSheet->figuresText().endsWith(QStringLiteral("С ожиданиями %1").arg(wire)));
    w.form->printSheet->setWaitSetting(3600);
    QVERIFY2(w.form->printSheet->figuresText().contains(
                 QStringLiteral(" × %1 с)").arg(QLocale(QLocale::Russian).toString(3600))),
             qPrintable(w.form->printSheet->figuresText()));
  }

  void theFrameIsTracedWithThePenUp() {
    PtyMachine machine;
    Window w;
    w.form->portBar->setPortName(machine.path());
    w.form->printSheet->pressFrame();  // no job yet
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY(w.ui.errors[0].contains(QStringLiteral("Компиляция")));
    Picture picture = Varied(30, 20);
    w.load(picture);
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->printSheet->setPixelSize(3);
    w.form->actMake->trigger();
    const std::optional<JobBounds> bounds = BoundsOfRuns(*w.form->JobLines);
    QVERIFY(bounds);
    w.form->printSheet->pressFrame();
    QCOMPARE(w.ui.errors.size(), 1);
    const QByteArray expected = QByteArray::fromStdString(FrameCommand(*bounds));
    QTRY_COMPARE(machine.received(), expected);
    QVERIFY(!machine.received().contains('D'));
    // Refused while a print holds the port.
    w.form->JobLines = Lines(80, 1000);
    w.form->actPrint->trigger();
    QTRY_COMPARE(machine.count(), qsizetype(expected.size() + 65000));
    w.form->printSheet->pressFrame();
    QCOMPARE(w.ui.errors.value(1), QStringLiteral("Нельзя менять свойство, пока порт открыт."));
    w.form->printSheet->pressButton(PrintButton::Stop);
    w.form->printSheet->pressButton(PrintButton::Stop);
    QTRY_VERIFY(!w.form->printRun->isRunning());
  }

  void theOriginMovesTheRunsAndThePreviewFollows() {
    Window w;
    const Picture photo = Varied(30, 20);
    w.load(photo);
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->printSheet->setPixelSize(3);
    w.form->printSheet->setPasses(2);
    w.form->actMake->trigger();
    QVERIFY(!w.form->printSheet->jobStale());
    // Moving the origin makes the job stale, as the sliders do.
    w.form->printSheet->setOrigin({120, 45});
    QVERIFY(w.form->printSheet->jobStale());
    w.form->actMake->trigger();
    QVERIFY(w.ui.errors.isEmpty());
    QVERIFY(!w.form->printSheet->jobStale());
    // Every run moved by exactly the origin; the closing lines as always.
    std::vector<RunMoves> plain, moved;
    ForEachRun(CompileDmpl(photo, 3, 2), [&plain](const RunMoves& m) { plain.push_back(m); });
    ForEachRun(*w.form->JobLines, [&moved](const RunMoves& m) { moved.push_back(m); });
    QCOMPARE(moved.size(), plain.size());
    QVERIFY(!plain.empty());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      QCOMPARE(moved[i].y, plain[i].y + 120);
      QCOMPARE(moved[i].xs, plain[i].xs + 45);
      QCOMPARE(moved[i].xe, plain[i].xe + 45);
    }
    const JobText& job = *w.form->JobLines;
    QCOMPARE(job.line(job.lineCount() - 2), std::string_view("U0,0 "));
    // The burn preview shows the picture's own place: the same as the
    // unmoved job's.
    w.form->printSheet->setBurnPreviewShown(true);
    QVERIFY(w.form->image->shownPicture() == BurnPreview(CompileDmpl(photo, 3, 2), {3, 2, 30, 20}));
    // The frame is the moved job's box.
    const JobBounds box = *BoundsOfRuns(CompileDmpl(photo, 3, 2));
    QCOMPARE(*BoundsOfRuns(job),
             (JobBounds{box.yMin + 120, box.yMax + 120, box.xMin + 45, box.xMax + 45}));
  }

  void theOriginIsEnteredInMmWhenTheStepIsKnown() {
    Window w;
    PrintSheet* sheet = w.form->printSheet;
    auto* yMm = sheet->findChild<QDoubleSpinBox*>(QStringLiteral("originYMmBox"));
    auto* xMm = sheet->findChild<QDoubleSpinBox*>(QStringLiteral("originXMmBox"));
    QVERIFY(yMm && xMm);
    QVERIFY(!yMm->isEnabled());  // no step, no mm
    sheet->setStepMm(0.1);
    QVERIFY(yMm->isEnabled());
    yMm->setValue(2.5);
    xMm->setValue(0.04);  // rounds to the nearest whole unit
    QCOMPARE(sheet->origin(), (JobOrigin{25, 0}));
    xMm->setValue(0.06);
    QCOMPARE(sheet->origin(), (JobOrigin{25, 1}));
    // Units typed show in mm.
    sheet->setOrigin({300, 7});
    QCOMPARE(yMm->value(), 30.0);
    QCOMPARE(xMm->value(), 0.7);
  }

  void aJobPastTheMachineLimitIsRefusedBeforeCompiling_data() {
    // The black picture of 10 x 4 at P 5, N 1 from origin 100,20 reaches
    // Y 120 and X 70.
    QTest::addColumn<qint64>("limitY");
    QTest::addColumn<qint64>("limitX");
    QTest::addColumn<QString>("named");
    QTest::newRow("exactly at both") << qint64(120) << qint64(70) << QString();
    QTest::newRow("no limit") << qint64(0) << qint64(0) << QString();
    QTest::newRow("one past Y") << qint64(119) << qint64(70) << QStringLiteral("по Y: дойдёт до 120 ед. при пределе 119 ед.");
    QTest::newRow("one past X") << qint64(0) << qint64(69) << QStringLiteral("по X: дойдёт до 70 ед. при пределе 69 ед.");
  }
  void aJobPastTheMachineLimitIsRefusedBeforeCompiling() {
    QFETCH(qint64, limitY);
    QFETCH(qint64, limitX);
    QFETCH(QString, named);
    Window w;
    Picture black(10, 4);
    std::fill(black.data(), black.data() + black.byteSize(), std::uint8_t{0});
    w.load(Varied(6, 3));
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->printSheet->setPixelSize(5);
    w.form->actMake->trigger();
    const std::shared_ptr<const JobText> earlier = w.form->JobLines;
    w.load(black);
    w.form->printSheet->setOrigin({100, 20});
    w.form->printSheet->setMachineLimit({limitY, limitX});
    w.form->actMake->trigger();
    if (named.isEmpty()) {
      QVERIFY(w.ui.errors.isEmpty());
      QCOMPARE(w.form->JobLines->joined(), CompileDmpl(black, 5, 1, {100, 20}).joined());
      return;
    }
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY2(w.ui.errors[0].contains(named), qPrintable(w.ui.errors[0]));
    // Nothing was compiled: the earlier job and its memo stay as they were.
    QCOMPARE(w.form->JobLines, earlier);
    QCOMPARE(w.form->printSheet->shownJob(), earlier);
    // The export is refused the same way.
    w.form->actPltSave->trigger();
    QCOMPARE(w.ui.errors.size(), 2);
    QVERIFY(w.ui.errors[1].contains(named));
    QCOMPARE(w.form->JobLines, earlier);
  }

  void aFramePastALimitSetAfterTheCompileIsNotSent() {
    PtyMachine machine;
    Window w;
    w.form->portBar->setPortName(machine.path());
    Picture black(10, 4);
    std::fill(black.data(), black.data() + black.byteSize(), std::uint8_t{0});
    w.load(black);
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->printSheet->setPixelSize(5);
    w.form->printSheet->setOrigin({100, 20});
    w.form->actMake->trigger();
    w.form->printSheet->setMachineLimit({0, 69});
    w.form->printSheet->pressFrame();
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY2(w.ui.errors[0].contains(QStringLiteral("по X: дойдёт до 70 ед. при пределе 69 ед.")),
             qPrintable(w.ui.errors[0]));
    QTest::qWait(50);
    QCOMPARE(machine.count(), qsizetype(0));
    // At the limit it goes: the moved box.
    w.form->printSheet->setMachineLimit({0, 70});
    w.form->printSheet->pressFrame();
    QCOMPARE(w.ui.errors.size(), 1);
    QTRY_COMPARE(machine.received(), QByteArray::fromStdString(FrameCommand({105, 120, 20, 70})));
  }

  void closingDuringAPrintStopsItFirst() {
    PtyMachine machine;
    Window w;
    w.form->printRun->setLogPath(w.path(QStringLiteral("print.log")));
    w.form->portBar->setPortName(machine.path());
    w.form->actMake->trigger();
    w.form->JobLines = Lines(300, 1000);
    // A machine that reads slowly: the close comes while a line is being
    // written.
    machine.hold(true);
    w.form->actPrint->trigger();
    QTRY_VERIFY(w.form->printRun->link().port().bytesToWrite() > 0);
    w.ui.answer = true;
    QVERIFY(w.form->close());
    QVERIFY(w.ui.questions.value(0).contains(QStringLiteral("Идёт печать")));
    QVERIFY(!w.form->printRun->isRunning());
    // The line in progress completed, then the pen went home and the job
    // was closed; the log says so.
    machine.hold(false);
    const QByteArray received = machine.received();
    QVERIFY2(received.endsWith("U0,0 UF @    "), qPrintable(QString::number(received.size()) + " " + received.right(20)));
    QCOMPARE((received.size() - 13) % 1000, 0);
    QFile log(w.path(QStringLiteral("print.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("остановлено (Стоп)")));
  }

  // Start ends the wait it is pressed in at once, whatever kind: counting,
  // timed by the rules of Start, or the seconds set in «Ожидание».
  void startEndsEveryWaitAtOnce_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("counting wait") << 0;
    QTest::newRow("timed wait taught by Start") << 1;
    QTest::newRow("seconds set on the sheet") << 2;
  }
  void startEndsEveryWaitAtOnce() {
    QFETCH(int, kind);
    PtyMachine machine;
    Window w;
    w.form->portBar->setPortName(machine.path());
    if (kind == 1) {
      // Three seconds counted while idle, then Start: the waits of the run
      // last three seconds by themselves.
      w.form->printRun->setSecondScale(5);
      w.form->printSheet->setButtonEnabled(PrintButton::Pause, true);
      w.form->printSheet->pressButton(PrintButton::Pause);
      QTRY_VERIFY(w.form->printRun->PauseSeconds() >= 3);
      w.form->printRun->start();
      w.form->printRun->setSecondScale(1000);
    }
    if (kind == 2) w.form->printSheet->setWaitSetting(600);
    w.form->actMake->trigger();
    w.form->JobLines = Lines(80, 1000);
    w.form->actPrint->trigger();
    QTRY_COMPARE(machine.count(), qsizetype(65000));
    QTRY_COMPARE(w.form->printRun->state(), RunState::Awaiting);
    machine.send("!");
    QTRY_COMPARE(w.form->printRun->state(), RunState::Waiting);
    QVERIFY(w.form->printSheet->buttonEnabled(PrintButton::Start));
    w.form->printSheet->pressButton(PrintButton::Start);
    // Well before any second of the wait has passed, the rest goes out.
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(machine.count(), qsizetype(80000), 900);
    QVERIFY(clock.elapsed() < 900);
  }

  // Start in the first counting wait teaches the wait of every later answer:
  // the sheet says at once what that adds to the whole print.
  void aTaughtWaitSaysWhatItAdds() {
    PtyMachine machine;
    Window w;
    w.form->printRun->setSecondScale(20);
    w.form->portBar->setPortName(machine.path());
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->actMake->trigger();
    w.form->JobLines = Lines(300, 1000);  // four blocks
    w.form->actPrint->trigger();
    QTRY_COMPARE(machine.count(), qsizetype(65000));
    QTRY_COMPARE(w.form->printRun->state(), RunState::Awaiting);
    QVERIFY(w.form->printSheet->taughtText().isEmpty());
    machine.send("!");
    QTRY_VERIFY(w.form->printRun->PauseSeconds() >= 5);
    w.form->printSheet->pressButton(PrintButton::Start);
    const int seconds = w.form->printRun->PauseSeconds();
    QTRY_VERIFY(!w.form->printSheet->taughtText().isEmpty());
    const QString taught = w.form->printSheet->taughtText();
    QVERIFY2(taught.contains(QStringLiteral("Ещё 3 ответов × %1 с добавят к печати %2")
                                 .arg(seconds)
                                 .arg(ClockText(3 * seconds * 1000))),
             qPrintable(taught));
    w.form->printSheet->pressButton(PrintButton::Stop);
    w.form->printSheet->pressButton(PrintButton::Stop);
    QTRY_VERIFY(!w.form->printRun->isRunning());
  }

  // Nothing the sheet shows of a job pushes a control away from under the
  // pointer; the wheel turns a box only while it has the focus; Tab goes
  // through the sheet in the order it reads.
  void theSheetsControlsStayPut() {
    Window w;
    w.form->resize(808, 651);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.form->showSheet(TMainForm::Sheet::Print);
    QCoreApplication::processEvents();
    PrintSheet* sheet = w.form->printSheet;
    auto* originX = sheet->findChild<QSpinBox*>(QStringLiteral("originXBox"));
    auto* waitBox = sheet->findChild<QSpinBox*>(QStringLiteral("waitBox"));
    auto* stop = sheet->findChild<QWidget*>(QStringLiteral("stopButton"));
    QVERIFY(originX && waitBox && stop);
    const QPoint before = originX->mapTo(w.form.get(), QPoint(0, 0));
    const QPoint stopBefore = stop->mapTo(w.form.get(), QPoint(0, 0));
    sheet->setJobStale(true);
    sheet->showFigures(JobFigures{1000, 100000, 3}, 2, {40, 20});
    QCoreApplication::processEvents();
    QCOMPARE(originX->mapTo(w.form.get(), QPoint(0, 0)), before);
    QCOMPARE(stop->mapTo(w.form.get(), QPoint(0, 0)), stopBefore);

    // The wheel over an unfocused box leaves its number alone.
    const int value = waitBox->value();
    const QPoint centre = waitBox->rect().center();
    QWheelEvent wheel(centre, waitBox->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(waitBox, &wheel);
    QCOMPARE(waitBox->value(), value);
    waitBox->setFocus();
    QWheelEvent again(centre, waitBox->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(waitBox, &again);
    QCOMPARE(waitBox->value(), value + 1);
    // The memo's own scroll bar is a scroll bar, not a box: the wheel turns
    // it whether or not it has the focus.
    auto* memo = sheet->findChild<QAbstractScrollArea*>(QStringLiteral("jobMemo"));
    QVERIFY(memo);
    auto memoJob = std::make_shared<JobText>();
    for (int i = 0; i < 400; ++i) memoJob->addLine("PD" + std::to_string(i) + ";");
    sheet->showJob(memoJob);
    QCoreApplication::processEvents();
    QScrollBar* memoBar = memo->verticalScrollBar();
    QVERIFY(memoBar->maximum() > 0);
    waitBox->setFocus();
    const QPoint barCentre = memoBar->rect().center();
    QWheelEvent overBar(barCentre, memoBar->mapToGlobal(barCentre), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(memoBar, &overBar);
    QVERIFY(memoBar->value() > 0);

    // Tab from the wait goes on to the next control of the sheet, not to Stop.
    QWidget* next = waitBox->nextInFocusChain();
    while (next && (waitBox->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus)))
      next = next->nextInFocusChain();
    QCOMPARE(next ? next->objectName() : QString(), QStringLiteral("resumeButton"));
  }

  // Print from the window to a machine that answers each block the moment
  // it has come: over a hundred handshakes, the whole job goes, and the
  // sheet says so.
  void aMachineThatAnswersAtOnceGetsTheWholeJobFromTheWindow() {
    Window w;
    w.form->actMake->trigger();  // enables Print
    auto job = std::make_shared<JobText>();
    for (int i = 0; i < 8000; ++i) job->addLine(std::string(999, static_cast<char>('a' + i % 26)) + ' ');
    w.form->JobLines = job;
    const qint64 total = static_cast<qint64>(job->textBytes());
    test::QuickMachine quick(total, 65000);
    w.form->portBar->setPortName(quick.path());
    w.form->printSheet->setWaitSetting(0);
    w.form->actPrint->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->printRun->isRunning(), 60000);
    QCOMPARE(quick.received(), total);
    QVERIFY(!quick.sentEarly());
    QCOMPARE(w.form->printRun->progress().answers, qint64{123});
    QVERIFY2(w.form->printSheet->runStatus().startsWith(QStringLiteral("Готово: ушло всё задание")),
             qPrintable(w.form->printSheet->runStatus()));
    QVERIFY(w.ui.errors.isEmpty());
  }

  void theLogButtonSaysWhenThereIsNoLogYet() {
    Window w;
    w.form->printRun->setLogPath(w.path(QStringLiteral("none.log")));
    w.form->printSheet->pressLog();
    QCOMPARE(w.ui.documentsOpened.size(), 0);
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY(w.ui.errors[0].contains(QStringLiteral("пуст")));
  }
};

QTEST_MAIN(PrintWindowTest)
#include "PrintWindowTest.moc"
