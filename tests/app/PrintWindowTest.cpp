#include <QFile>
#include <QTest>

#include "job/Commands.h"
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
    QCOMPARE(w.ui.errors, QStringList{QStringLiteral("Попытка открыть несуществующий COM-порт.")});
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
    QCOMPARE(w.form->printSheet->runStatus(), QStringLiteral("Работаем!"));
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
    w.form->printSheet->pressButton(PrintButton::Stop);  // while the handshake byte is awaited
    QTRY_VERIFY(!w.form->printSheet->buttonEnabled(PrintButton::Stop));
    QCOMPARE(w.form->printSheet->runStatus(), QString());
    QCOMPARE(w.form->printSheet->runCount(), QStringLiteral("0"));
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
    QCOMPARE(w.form->printSheet->progressPermille(), 812);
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
    QTRY_VERIFY(!w.form->printRun->isRunning());
    w.form->printSheet->selectLine(12);
    w.ui.nextNumber.reset();  // cancelled: nothing is sent
    const qsizetype before = machine.count();
    w.form->printSheet->pressResume();
    QCOMPARE(w.ui.numbersAsked.last().value, 12);
    QTest::qWait(50);
    QCOMPARE(machine.count(), before);

    // The log holds the runs, and the sheet opens it.
    w.form->printSheet->pressLog();
    QCOMPARE(w.ui.documentsOpened, QStringList{w.path(QStringLiteral("print.log"))});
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
    QVERIFY(w.form->printSheet->staleText().contains(QStringLiteral("прежней картинки")));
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
    QCOMPARE(w.form->printSheet->waitText(), QStringLiteral("После следующего ответа: до нажатия «Старт»"));
    w.form->actMake->trigger();
    w.form->JobLines = Lines(200, 1000);
    w.form->actPrint->trigger();
    QTRY_COMPARE(machine.count(), qsizetype(65000));
    QTRY_VERIFY(w.form->printSheet->progressText().contains(QStringLiteral("Станок молчит")));
    machine.send("!");
    QTRY_VERIFY(w.form->printSheet->waitText().startsWith(QStringLiteral("Ждём: до нажатия «Старт»")));
    // Set during the run: 30 seconds after every later answer, counting down.
    w.form->printSheet->setWaitSetting(30);
    QVERIFY(w.form->printSheet->waitText().endsWith(QStringLiteral("После следующего ответа: 30 с")));
    w.form->printSheet->pressButton(PrintButton::Start);
    QTRY_COMPARE(machine.count(), qsizetype(130000));
    machine.send("!");
    QTRY_VERIFY(w.form->printSheet->waitText().startsWith(QStringLiteral("Ждём: ещё ")));
    // 0: nobody needs to be at the window.
    w.form->printSheet->setWaitSetting(0);
    QVERIFY(w.form->printSheet->waitText().endsWith(QStringLiteral("без ожидания")));
    QTRY_COMPARE(machine.count(), qsizetype(195000));
    machine.send("!");
    QTRY_VERIFY(!w.form->printRun->isRunning());
    QCOMPARE(machine.count(), qsizetype(200000));
    QVERIFY(w.ui.errors.isEmpty());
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
