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
};

QTEST_MAIN(PrintWindowTest)
#include "PrintWindowTest.moc"
