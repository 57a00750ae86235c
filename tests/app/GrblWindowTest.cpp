// The print sheet with a GRBL controller: the pretend controller runs as a
// program of its own on a pseudo-terminal, and the window compiles, prints,
// frames, unlocks and is refused as an operator meets it.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "job/GcodeFigures.h"
#include "job/GcodeJob.h"
#include "tests/app/PretendGrblProcess.h"
#include "tests/app/WindowFixtures.h"
#include "tests/link/PtyMachine.h"

using namespace velmar;
using namespace velmar::testing;
using velmar::test::PtyMachine;

namespace {

constexpr int kRunMs = 60000;

QStringList LinesOf(const JobText& job) {
  QStringList lines;
  for (std::size_t i = 0; i < job.lineCount(); ++i) lines << QString::fromStdString(std::string(job.line(i)));
  return lines;
}

// A window on the print sheet with a picture and a GRBL controller chosen.
void ReadyForGrbl(Window& w, const QString& port) {
  w.load(Varied(40, 24));
  w.form->showSheet(TMainForm::Sheet::Print);
  w.form->printSheet->setMachine("grbl");
  w.form->printSheet->setStepMm(0.1);
  w.form->printSheet->setPixelSize(2);
  w.form->portBar->setPortName(port);
}

// The figures of a run that has opened the port and sent part of a job.
RunProgress RunningFigures(RunState state) {
  RunProgress p;
  p.state = state;
  p.portOpened = true;
  p.machineHolds = true;
  p.runBytes = 1000;
  p.bytesHanded = 500;
  p.lineCount = 100;
  p.lastHanded = 40;
  p.lastAnswered = 35;
  p.answers = 35;
  p.answersTotal = 100;
  return p;
}

void Print(Window& w) {
  w.form->actPrint->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(!w.form->printRun->isRunning(), kRunMs);
}

// A G-code print on a controller that moves in real time, ended by an alarm
// a tenth of the way in.
void PrintUntilAnAlarm(Window& w, PretendGrblProcess& grbl) {
  ReadyForGrbl(w, grbl.path());
  w.load(Varied(200, 60));
  w.form->showSheet(TMainForm::Sheet::Print);
  w.form->actMake->trigger();
  w.form->actPrint->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(w.form->printSheet->progressPermille() > 100, kRunMs);
  grbl.control("alarm 1");
  QTRY_VERIFY_WITH_TIMEOUT(!w.form->printRun->isRunning(), kRunMs);
}

}  // namespace

class GrblWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Compile makes the G-code of the sheet's settings; the figures, the burn
  // preview and the frame are the G-code's; Print streams every line to the
  // controller without overrunning its buffer, and the run ends with the
  // controller idle. The machine is not changed under a run.
  void aGrblJobIsCompiledPrintedAndFramed() {
    PretendGrblProcess grbl;
    Window w;
    ReadyForGrbl(w, grbl.path());
    PrintSheet* sheet = w.form->printSheet;
    QCOMPARE(&w.form->printRun->protocol(), MachineByKey("grbl")->protocol);
    // The fixed test strings are DM/PL's own.
    QVERIFY(!w.form->portBar->directCommandsEnabled());
    auto* feed = sheet->findChild<QSpinBox*>(QStringLiteral("feedBox"));
    QVERIFY(feed && feed->isVisibleTo(sheet));
    feed->setValue(1500);
    w.form->actMake->trigger();
    QVERIFY2(w.ui.errors.isEmpty(), qPrintable(w.ui.errors.join(u'\n')));
    QVERIFY(w.form->JobLines);

    GcodeSettings settings = sheet->gcodeSettings();
    settings.stepMm = 0.1;
    settings.pixelSize = 2;
    const std::shared_ptr<const Picture> picture = w.form->image->sharedPicture();
    const JobText expected = CompileGcode(*picture, settings);
    QCOMPARE(LinesOf(*w.form->JobLines), LinesOf(expected));
    QVERIFY(LinesOf(expected).join(u'\n').contains(QStringLiteral("F1500")));
    w.form->waitForFigures();
    QVERIFY2(sheet->figuresText().contains(QStringLiteral("Движение контроллера")), qPrintable(sheet->figuresText()));
    sheet->setBurnPreviewShown(true);
    QVERIFY(w.form->image->showsInstead());

    auto* machineBox = sheet->findChild<QComboBox*>(QStringLiteral("machineBox"));
    w.form->actPrint->trigger();
    QVERIFY(w.form->printRun->isRunning());
    QVERIFY(!machineBox->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->printRun->isRunning(), kRunMs);
    QVERIFY2(sheet->runStatus().startsWith(QStringLiteral("Готово")), qPrintable(sheet->runStatus()));
    QVERIFY(machineBox->isEnabled());

    sheet->pressFrame();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->printRun->isRunning(), kRunMs);
    QVERIFY2(w.ui.errors.isEmpty(), qPrintable(w.ui.errors.join(u'\n')));

    const QJsonObject summary = grbl.finish();
    const QStringList received = PretendGrblProcess::Lines(summary);
    const QStringList job = LinesOf(expected);
    const QStringList frame = LinesOf(GcodeFrameJob(*GcodeBurnBox(expected)));
    const qsizetype jobAt = received.indexOf(job.first());
    QVERIFY2(jobAt >= 0, qPrintable(received.join(u'\n')));
    QCOMPARE(received.mid(jobAt, job.size()), job);
    QCOMPARE(received.mid(received.size() - frame.size()), frame);
    QCOMPARE(summary.value(QStringLiteral("errors")).toArray().size(), 0);
    QCOMPARE(summary.value(QStringLiteral("overruns")).toInt(), 0);
    QVERIFY(summary.value(QStringLiteral("most_in_rx")).toInt() <= 128);
    QVERIFY(summary.value(QStringLiteral("idle")).toBool());

    // Back to DM/PL: the G-code job is another machine's, and the fixed
    // strings come back.
    sheet->setMachine("dmpl");
    QVERIFY(sheet->jobStale());
    QVERIFY(w.form->portBar->directCommandsEnabled());
    QCOMPARE(&w.form->printRun->protocol(), MachineByKey("dmpl")->protocol);
  }

  // The figures are always the shown job's: a DM/PL compile after a G-code
  // one never shows the G-code figures, and a DM/PL job's time on the line
  // stays its own when the GRBL controller is chosen afterwards.
  void theFiguresAreTheShownJobs() {
    Window w;
    ReadyForGrbl(w, QString());
    PrintSheet* sheet = w.form->printSheet;
    w.form->actMake->trigger();
    w.form->waitForFigures();
    QVERIFY2(sheet->figuresText().contains(QStringLiteral("Движение контроллера")), qPrintable(sheet->figuresText()));

    sheet->setMachine("dmpl");
    w.form->actMake->trigger();
    QVERIFY2(w.ui.errors.isEmpty(), qPrintable(w.ui.errors.join(u'\n')));
    QVERIFY2(!sheet->figuresText().contains(QStringLiteral("Движение контроллера")), qPrintable(sheet->figuresText()));
    w.form->waitForFigures();
    const QString dmpl = sheet->figuresText();
    QVERIFY2(dmpl.contains(QStringLiteral("Ответов станка")), qPrintable(dmpl));
    sheet->setMachine("grbl");
    QCOMPARE(sheet->figuresText(), dmpl);
  }

  // A job goes only to a machine of the family it was made for: Print (also
  // after the stale-job question is answered yes) and Resume refuse the
  // other family's job, naming both, and nothing reaches the port.
  void aJobGoesOnlyToTheMachineItWasMadeFor() {
    {
      PtyMachine dmpl;
      Window w;
      ReadyForGrbl(w, dmpl.path());
      w.form->actMake->trigger();
      QVERIFY(w.form->JobLines);
      w.form->printSheet->setMachine("dmpl");
      w.ui.answer = true;
      w.form->actPrint->trigger();
      QCOMPARE(w.ui.errors.size(), 1);
      QVERIFY2(w.ui.errors[0].contains(QStringLiteral("G-код")) && w.ui.errors[0].contains(QStringLiteral("DM/PL")),
               qPrintable(w.ui.errors[0]));
      QVERIFY(!w.form->printRun->isRunning());
      QTest::qWait(200);
      QCOMPARE(dmpl.count(), qsizetype(0));
    }
    {
      PretendGrblProcess grbl;
      Window w;
      ReadyForGrbl(w, grbl.path());
      w.form->printSheet->setMachine("dmpl");
      w.form->actMake->trigger();
      QVERIFY(w.form->JobLines);
      w.form->printSheet->setMachine("grbl");
      w.form->actPrint->trigger();
      QCOMPARE(w.ui.errors.size(), 1);
      QVERIFY2(w.ui.errors[0].contains(QStringLiteral("G-код")) && w.ui.errors[0].contains(QStringLiteral("DM/PL")),
               qPrintable(w.ui.errors[0]));
      QVERIFY(!w.form->printRun->isRunning());
      QVERIFY(PretendGrblProcess::Lines(grbl.finish()).isEmpty());
    }
    // Resume: a G-code print stopped by an alarm does not go on on DM/PL.
    PretendGrblProcess grbl({QStringLiteral("--pace"), QStringLiteral("1")});
    Window w;
    PrintUntilAnAlarm(w, grbl);
    PrintSheet* sheet = w.form->printSheet;
    QVERIFY(sheet->resumeAvailable());
    PtyMachine dmpl;
    w.form->portBar->setPortName(dmpl.path());
    sheet->setMachine("dmpl");
    w.ui.nextNumber = 5;
    sheet->pressResume();
    QVERIFY(w.ui.numbersAsked.isEmpty());
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY2(w.ui.errors[0].contains(QStringLiteral("G-код")) && w.ui.errors[0].contains(QStringLiteral("DM/PL")),
             qPrintable(w.ui.errors[0]));
    QVERIFY(!w.form->printRun->isRunning());
    QTest::qWait(200);
    QCOMPARE(dmpl.count(), qsizetype(0));
  }

  // The frame is no print: the job it was traced from can still be printed
  // without compiling it again.
  void printStaysOnAfterTheFrame() {
    PretendGrblProcess grbl;
    Window w;
    ReadyForGrbl(w, grbl.path());
    PrintSheet* sheet = w.form->printSheet;
    w.form->actMake->trigger();
    QVERIFY(sheet->buttonEnabled(PrintButton::Print));
    sheet->pressFrame();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->printRun->isRunning(), kRunMs);
    QVERIFY2(w.ui.errors.isEmpty(), qPrintable(w.ui.errors.join(u'\n')));
    QVERIFY(sheet->buttonEnabled(PrintButton::Print));
    sheet->pressUnlock();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->printRun->isRunning(), kRunMs);
    QVERIFY(sheet->buttonEnabled(PrintButton::Print));
    Print(w);
    QVERIFY2(sheet->runStatus().startsWith(QStringLiteral("Готово")), qPrintable(sheet->runStatus()));
    // The print took the job.
    QVERIFY(!sheet->buttonEnabled(PrintButton::Print));
    const QStringList received = PretendGrblProcess::Lines(grbl.finish());
    QVERIFY(received.contains(LinesOf(*w.form->JobLines).last()));
  }

  // «Как после ответа» takes a stray byte for the machine's answer: offered
  // only by a machine that answers with one byte, never by a controller
  // that answers every line.
  void goOnIsOfferedOnlyWhereTheMachineCanDoIt_data() {
    QTest::addColumn<QString>("machine");
    QTest::addColumn<bool>("offered");
    QTest::newRow("DM/PL") << QStringLiteral("dmpl") << true;
    QTest::newRow("GRBL") << QStringLiteral("grbl") << false;
  }
  void goOnIsOfferedOnlyWhereTheMachineCanDoIt() {
    QFETCH(QString, machine);
    QFETCH(bool, offered);
    Window w;
    PrintSheet* sheet = w.form->printSheet;
    sheet->setMachine(machine.toStdString());
    RunProgress p = RunningFigures(RunState::Awaiting);
    p.silenceTooLong = true;
    p.silentMs = 90000;
    p.mayGoOnAsAnswered = true;
    sheet->showRun(p);
    QCOMPARE(sheet->goOnAvailable(), offered);
    QCOMPARE(sheet->silenceText().contains(QStringLiteral("Как после ответа")), offered);
  }

  // A hold still braking, a Start that waits for the rest, answers lost on
  // the line, and a stop worded by what the controller confirmed of it.
  void theSheetSaysOnlyWhatTheControllerConfirmed() {
    Window w;
    PrintSheet* sheet = w.form->printSheet;
    sheet->setMachine("grbl");
    RunProgress p = RunningFigures(RunState::Held);
    p.holdBraking = true;
    sheet->showRun(p);
    QVERIFY2(sheet->runStatus().contains(QStringLiteral("тормозит")) &&
                 !sheet->runStatus().contains(QStringLiteral("станок стоит")),
             qPrintable(sheet->runStatus()));
    p.resumeAwaited = true;
    sheet->showRun(p);
    QVERIFY2(sheet->runStatus().contains(QStringLiteral("тормозит")) &&
                 sheet->runStatus().contains(QStringLiteral("«Старт» нажат")),
             qPrintable(sheet->runStatus()));
    p.holdBraking = p.resumeAwaited = false;
    sheet->showRun(p);
    QVERIFY2(sheet->runStatus().contains(QStringLiteral("станок стоит")), qPrintable(sheet->runStatus()));

    p = RunningFigures(RunState::Sending);
    p.lostAnswers = 3;
    p.lostByLine = 37;
    sheet->showRun(p);
    QVERIFY2(sheet->progressText().contains(QStringLiteral("потерялись")) &&
                 sheet->progressText().contains(QStringLiteral("37")),
             qPrintable(sheet->progressText()));

    // The hold and the reset confirmed, M5 sent and not answered, the head
    // never sent home: only the first two are said to be done.
    const std::vector<StepReport> steps = {
        {"hold", true, true}, {"reset", true, true}, {"laser-off", true, false}, {"home", false, false}};
    for (const RunState end : {RunState::Stopped, RunState::Failed}) {
      p = RunningFigures(end);
      p.ending = end == RunState::Stopped ? RunEnding::Stopped : RunEnding::Failed;
      if (end == RunState::Failed) p.fault = MachineFault{MachineFault::Kind::Alarm, 1, 30};
      p.stopSteps = steps;
      sheet->showRun(p);
      const QString status = sheet->runStatus();
      const qsizetype unconfirmed = status.indexOf(QStringLiteral("не подтвердил"));
      QVERIFY2(unconfirmed > 0, qPrintable(status));
      const QString done = status.left(unconfirmed);
      QVERIFY2(done.contains(QStringLiteral("остановка подачи")) && done.contains(QStringLiteral("сброс")) &&
                   !done.contains(QStringLiteral("M5")) && !done.contains(QStringLiteral("лазер")),
               qPrintable(status));
      QVERIFY2(status.mid(unconfirmed).contains(QStringLiteral("M5")), qPrintable(status));
      QVERIFY2(!status.contains(QStringLiteral("G0")) && !status.contains(QStringLiteral("в ноль")), qPrintable(status));
    }
    // Nothing confirmed: nothing is said to be done.
    p = RunningFigures(RunState::Stopped);
    p.ending = RunEnding::Stopped;
    p.stopSteps = {{"hold", true, false}, {"reset", true, false}, {"laser-off", false, false}, {"home", false, false}};
    sheet->showRun(p);
    QVERIFY2(sheet->runStatus().contains(QStringLiteral("ничего не подтвердил")) &&
                 !sheet->runStatus().contains(QStringLiteral("лазер")),
             qPrintable(sheet->runStatus()));
  }

  // A limit set after compiling still holds for the frame: the job's
  // travel, run-ups included, past it sends nothing.
  void aFramePastALimitSetAfterCompilingIsNotSent() {
    Window w;
    ReadyForGrbl(w, QStringLiteral("/dev/velmar-no-such-port"));
    w.form->actMake->trigger();
    QVERIFY2(w.ui.errors.isEmpty(), qPrintable(w.ui.errors.join(u'\n')));
    w.form->printSheet->setMachineLimit(MachineLimit{5, 5});
    w.form->printSheet->pressFrame();
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY2(w.ui.errors[0].contains(QStringLiteral("Рамка не отправлена")), qPrintable(w.ui.errors[0]));
    QVERIFY(!w.form->printRun->isRunning());
  }

  // Without the step the millimetres of G-code are unknown: nothing is
  // compiled, and the operator is told what is missing.
  void gcodeNeedsTheStep() {
    Window w;
    ReadyForGrbl(w, QString());
    w.form->printSheet->setStepMm(0);
    w.form->actMake->trigger();
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY2(w.ui.errors[0].contains(QStringLiteral("«Шаг, мм»")), qPrintable(w.ui.errors[0]));
    QVERIFY(!w.form->JobLines);
  }

  // A controller in an alarm: the job is refused before a line of it goes,
  // the sheet says how out; «Снять тревогу ($X)» unlocks it and the job goes.
  void anAlarmedControllerIsRefusedAndUnlockedFromTheSheet() {
    PretendGrblProcess grbl({QStringLiteral("--alarm-at-start")});
    Window w;
    ReadyForGrbl(w, grbl.path());
    w.form->actMake->trigger();
    Print(w);
    PrintSheet* sheet = w.form->printSheet;
    QVERIFY2(sheet->runStatus().contains(QStringLiteral("Станок не начал")) &&
                 sheet->runStatus().contains(QStringLiteral("($X)")),
             qPrintable(sheet->runStatus()));
    sheet->pressUnlock();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->printRun->isRunning(), kRunMs);
    Print(w);
    QVERIFY2(sheet->runStatus().startsWith(QStringLiteral("Готово")), qPrintable(sheet->runStatus()));
    const QJsonObject summary = grbl.finish();
    const QStringList received = PretendGrblProcess::Lines(summary);
    const qsizetype unlock = received.indexOf(QStringLiteral("$X"));
    QVERIFY(unlock >= 0);
    // Nothing of the job before the unlock.
    for (qsizetype i = 0; i < unlock; ++i) QVERIFY2(!received[i].startsWith(u'G'), qPrintable(received[i]));
    QVERIFY(received.contains(LinesOf(*w.form->JobLines).last()));
    QCOMPARE(summary.value(QStringLiteral("errors")).toArray().size(), 0);
  }

  // A controller whose full power is not the job's would burn every grey
  // otherwise than previewed: the job is refused, the sheet takes the
  // controller's $30 (and its acceleration, $120, for the run-ups), and the
  // job compiled again goes.
  void aControllerLendsItsFullPowerAndAcceleration() {
    PretendGrblProcess grbl(
        {QStringLiteral("--set"), QStringLiteral("30=255"), QStringLiteral("--set"), QStringLiteral("120=800")});
    Window w;
    ReadyForGrbl(w, grbl.path());
    PrintSheet* sheet = w.form->printSheet;
    w.form->actMake->trigger();
    Print(w);
    QVERIFY2(sheet->runStatus().contains(QStringLiteral("$30=255")), qPrintable(sheet->runStatus()));
    QCOMPARE(sheet->gcodeSettings().fullPower, 255);
    QCOMPARE(sheet->gcodeSettings().highPower, 255);
    QCOMPARE(sheet->gcodeSettings().accelMmS2, 800.0);
    QVERIFY(sheet->jobStale());
    w.form->actMake->trigger();
    QVERIFY(!sheet->jobStale());
    Print(w);
    QVERIFY2(sheet->runStatus().startsWith(QStringLiteral("Готово")), qPrintable(sheet->runStatus()));
    const QStringList received = PretendGrblProcess::Lines(grbl.finish());
    QVERIFY(received.join(u'\n').contains(QStringLiteral("S255")));
    QVERIFY(!received.join(u'\n').contains(QStringLiteral("S1000")));
  }

  // An alarm in the middle of a print ends it: the sheet names the alarm in
  // the window's words, and nothing more of the job goes.
  void anAlarmDuringThePrintEndsItInTheWindowsWords() {
    PretendGrblProcess grbl({QStringLiteral("--pace"), QStringLiteral("1")});
    Window w;
    PrintUntilAnAlarm(w, grbl);
    const QString status = w.form->printSheet->runStatus();
    QVERIFY2(status.contains(QStringLiteral("Станок остановил печать")) && status.contains(QStringLiteral("тревога 1")),
             qPrintable(status));
    // Unlocking is the way on: the print can still go on from its line.
    PrintSheet* sheet = w.form->printSheet;
    QVERIFY(sheet->resumeAvailable());
    const std::size_t resumeAt = w.form->printRun->resumeLine();
    sheet->pressUnlock();
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->printRun->isRunning(), kRunMs);
    QVERIFY(sheet->resumeAvailable());
    QCOMPARE(w.form->printRun->lastJob(), w.form->JobLines);
    QCOMPARE(w.form->printRun->resumeLine(), resumeAt);
    const QStringList received = PretendGrblProcess::Lines(grbl.finish());
    QVERIFY(!received.contains(LinesOf(*w.form->JobLines).at(w.form->JobLines->lineCount() - 3)));
  }
};

QTEST_MAIN(GrblWindowTest)
#include "GrblWindowTest.moc"
