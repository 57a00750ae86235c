// The serial layer and the direct commands, against a pseudo-terminal that
// plays the machine.

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "link/DirectCommands.h"
#include "link/PrintRun.h"
#include "link/SerialLink.h"
#include "PtyMachine.h"

using namespace velmar;
using velmar::test::PtyMachine;

namespace {

// The direct commands need no view; a run that never starts calls none.
struct SilentView : PrintView {
  void showStage(RunStage) override {}
  void showStatus(RunStatus) override {}
  void showCount(CountKind, qint64) override {}
  void runFinished(RunOutcome) override {}
  void showError(const QString&) override {}
};

// Test programs run side by side; each names its missing port its own way,
// or they would meet in the serial port's lock file.
const QString kNoSuchPort = QStringLiteral("ttyVelmarNoSuchPortSerialLinkTest%1").arg(::getpid());

QString MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EComPort& e) {
    return e.message();
  }
  return QStringLiteral("<no error>");
}

// Waits until `count` bytes sit in the device's input queue, without
// handling events (which would let the port fetch them).
bool UnreadWithoutEvents(PtyMachine& machine, int count) {
  for (int i = 0; i < 2000 && machine.unreadAtDevice() < count; ++i) ::usleep(1000);
  return machine.unreadAtDevice() == count;
}

}  // namespace

class SerialLinkTest : public QObject {
  Q_OBJECT

 private slots:
  void portNamesMapToDevices_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    QTest::newRow("first of the list") << "COM1" << "/dev/ttyS0";
    QTest::newRow("last of the list") << "COM20" << "/dev/ttyS19";
    QTest::newRow("typed, not in the list") << "COM25" << "/dev/ttyS24";
    QTest::newRow("lower case") << "com3" << "/dev/ttyS2";
    QTest::newRow("COM0 is no serial number") << "COM0" << "/dev/COM0";
    QTest::newRow("COM with letters") << "COMX" << "/dev/COMX";
    QTest::newRow("USB adapter") << "ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("modem-class adapter") << "ttyACM0" << "/dev/ttyACM0";
    QTest::newRow("path as typed") << "/dev/pts/7" << "/dev/pts/7";
  }
  void portNamesMapToDevices() {
    QFETCH(QString, name);
    QFETCH(QString, device);
    QCOMPARE(DevicePathForPortName(name), device);
  }

  void refusedOpenMessages_data() {
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("permission");  // else the busy text alone
    QTest::addColumn<bool>("suggestJoining");
    QTest::newRow("group may read and write") << 0660u << "dialout" << EACCES << true << true;
    QTest::newRow("group may read, write and more") << 0670u << "uucp" << EPERM << true << true;
    QTest::newRow("owner only") << 0600u << "root" << EACCES << true << false;
    QTest::newRow("group may only read") << 0640u << "dialout" << EACCES << true << false;
    QTest::newRow("group may only write") << 0620u << "tty" << EACCES << true << false;
    QTest::newRow("held by another program") << 0660u << "dialout" << EBUSY << false << false;
    QTest::newRow("held, owner only") << 0600u << "root" << EBUSY << false << false;
  }
  void refusedOpenMessages() {
    QFETCH(uint, mode);
    QFETCH(QString, group);
    QFETCH(int, error);
    QFETCH(bool, permission);
    QFETCH(bool, suggestJoining);
    const QString message = OpenRefusedMessage("/dev/ttyUSB0", mode, group, error);
    if (!permission) {
      QCOMPARE(message, QString("Порт занят другой программой"));
      return;
    }
    QVERIFY2(!message.contains("Порт занят"), qPrintable(message));
    QVERIFY2(message.contains("/dev/ttyUSB0") && message.contains(group), qPrintable(message));
    QCOMPARE(message.contains("usermod -aG " + group), suggestJoining);
    QCOMPARE(message.contains("usermod"), suggestJoining);
  }

  void permissionRefusedForReal_data() {
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("suggestJoining");
    QTest::newRow("owner only") << 0600u << false;
    QTest::newRow("group may read and write") << 0660u << true;
  }
  // The device as a user who is neither its owner nor in its group sees it.
  void permissionRefusedForReal() {
    QFETCH(uint, mode);
    QFETCH(bool, suggestJoining);
    if (::geteuid() != 0) QSKIP("needs root, to open the device as another user");
    PtyMachine machine;
    const QByteArray path = machine.path().toLocal8Bit();
    QCOMPARE(::chmod(path.constData(), mode), 0);
    struct stat info {};
    QCOMPARE(::stat(path.constData(), &info), 0);
    const group* owner = ::getgrgid(info.st_gid);
    QVERIFY(owner != nullptr);
    const QString groupName = QString::fromLocal8Bit(owner->gr_name);
    int pipeEnds[2];
    QCOMPARE(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      const gid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
      SerialLink link;
      link.setPortName(machine.path());
      const QByteArray message = MessageOf([&] { link.open(); }).toUtf8();
      const bool written = ::write(pipeEnds[1], message.constData(), static_cast<size_t>(message.size())) ==
                           message.size();
      ::_exit(written ? 0 : 4);
    }
    ::close(pipeEnds[1]);
    QByteArray message;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) message.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QString text = QString::fromUtf8(message);
    QVERIFY2(text.startsWith("Нет прав на доступ к порту " + machine.path()), qPrintable(text));
    QVERIFY2(text.contains(groupName), qPrintable(text));
    QCOMPARE(text.contains("usermod -aG " + groupName), suggestJoining);
  }

  void errorsCarryUtf8Text() {
    const EComPort error(ComPortText::NoSuchPort);
    QCOMPARE(QByteArray(error.what()), QString("Попытка открыть несуществующий COM-порт").toUtf8());
    QCOMPARE(error.message(), QString("Попытка открыть несуществующий COM-порт"));
  }

  void commandStringsAreExact_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("Test") << QByteArray::fromStdString(TestCommand())
                          << QByteArray(";:H ECN A U  U0,0 U10000,10000 U0,0 D0,0 D0,1000 U0,0UF @    ");
    QTest::newRow("Line 1000") << QByteArray::fromStdString(Line1000Command())
                               << QByteArray(";:H ECN A U  D0,0 D0,1000 U0,0UF @    ");
    QTest::newRow("Calibration, flag clear") << QByteArray::fromStdString(CalibrationCommand(false))
                                             << QByteArray(";:H ECN A U  D0,0 DF0 @  ");
    QTest::newRow("Calibration, flag set") << QByteArray::fromStdString(CalibrationCommand(true))
                                           << QByteArray(";:H ECN A U  D0,0 UF0 @  ");
  }
  void commandStringsAreExact() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expected);
    QCOMPARE(command, expected);
  }

  void commandStringLengths() {
    QCOMPARE(TestCommand().size(), std::size_t{61});
    QCOMPARE(Line1000Command().size(), std::size_t{38});
    QCOMPARE(CalibrationCommand(false).size(), std::size_t{25});
    QCOMPARE(CalibrationCommand(true).size(), std::size_t{25});
  }

  void buttonsSendTheirStringsAndNothingElse() {
    PtyMachine machine;
    SilentView view;
    PrintRun run(view);
    run.sendTest(machine.path());
    QVERIFY(!run.link().isOpen());
    run.sendLine1000(machine.path());
    QVERIFY(!run.link().isOpen());
    QTest::qWait(20);
    QCOMPARE(machine.received(), QByteArray::fromStdString(TestCommand() + Line1000Command()));
  }

  void calibrationAlternates() {
    PtyMachine machine;
    SilentView view;
    PrintRun run(view);
    QCOMPARE(run.StopFlag(), false);
    run.sendCalibration(machine.path());
    QCOMPARE(run.StopFlag(), true);
    run.sendCalibration(machine.path());
    QCOMPARE(run.StopFlag(), false);
    run.sendCalibration(machine.path());
    QTest::qWait(20);
    QCOMPARE(machine.received(), QByteArray(";:H ECN A U  D0,0 DF0 @  "
                                            ";:H ECN A U  D0,0 UF0 @  "
                                            ";:H ECN A U  D0,0 DF0 @  "));
  }

  void calibrationInvertsTheFlagEvenWhenNothingIsSent() {
    SilentView view;
    PrintRun run(view);
    const QString message = MessageOf([&] { run.sendCalibration(kNoSuchPort); });
    QCOMPARE(message, QString("Попытка открыть несуществующий COM-порт"));
    QCOMPARE(run.StopFlag(), true);
  }

  void openFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("holdIt");
    QTest::addColumn<QString>("message");
    QTest::newRow("held by another program") << QString() << true << "Порт занят другой программой";
    QTest::newRow("no such device") << kNoSuchPort << false
                                    << "Попытка открыть несуществующий COM-порт";
    QTest::newRow("no such path") << QStringLiteral("/dev/velmar/none%1").arg(::getpid()) << false << "Попытка открыть несуществующий COM-порт";
    QTest::newRow("empty name") << "" << false << "Попытка открыть несуществующий COM-порт";
    QTest::newRow("not a serial device") << "/dev/null" << false << "Ошибка функции SetupComm";
  }
  void openFailures() {
    QFETCH(QString, name);
    QFETCH(bool, holdIt);
    QFETCH(QString, message);
    PtyMachine machine;
    if (name.isEmpty() && holdIt) name = machine.path();
    QSerialPort other;
    if (holdIt) {
      other.setPortName(machine.path());
      QVERIFY(other.open(QIODevice::ReadWrite));
    }
    SilentView view;
    PrintRun run(view);
    QCOMPARE(MessageOf([&] { run.sendTest(name); }), message);
    QVERIFY(!run.link().isOpen());
    if (holdIt) {
      // Once the other program lets go, the next click gets through.
      other.close();
      run.sendTest(name);
      QTest::qWait(20);
      QCOMPARE(machine.received(), QByteArray::fromStdString(TestCommand()));
    } else {
      QTest::qWait(20);
      QCOMPARE(machine.count(), 0);
    }
  }

  void portNameIsRefusedWhileOpen() {
    PtyMachine machine;
    SerialLink link;
    link.setPortName(machine.path());
    link.open();
    link.open();  // already open: nothing happens
    QCOMPARE(MessageOf([&] { link.setPortName(machine.path()); }),
             QString("Нельзя менять свойство, пока порт открыт"));
    QCOMPARE(MessageOf([&] { link.setPortName("COM3"); }), QString("Нельзя менять свойство, пока порт открыт"));
    QCOMPARE(link.portName(), machine.path());
    link.close();
    link.close();  // already closed: nothing happens
    link.setPortName("COM3");
    QCOMPARE(link.devicePath(), QString("/dev/ttyS2"));
  }

  void writeAndReadBlockUntilDone() {
    PtyMachine machine;
    SerialLink link;
    link.setPortName(machine.path());
    link.open();
    QCOMPARE(link.write(""), qint64{0});
    QCOMPARE(link.write("U0,0 "), qint64{5});
    machine.send("abc");
    QCOMPARE(link.read(1), QByteArray("a"));
    QCOMPARE(link.read(2), QByteArray("bc"));
    link.close();
    QTest::qWait(20);
    QCOMPARE(machine.received(), QByteArray("U0,0 "));
  }

  void closeDropsUnreadInput() {
    PtyMachine machine;
    SerialLink link;
    link.setPortName(machine.path());
    link.open();
    machine.send("x");
    QTRY_COMPARE_WITH_TIMEOUT(link.port().bytesAvailable() + 0, qint64{1}, 2000);
    // A byte that reaches the device and is never fetched: without handling
    // events nobody reads it before the close.
    machine.send("y");
    QVERIFY(UnreadWithoutEvents(machine, 1));
    link.close();
    QCOMPARE(machine.unreadAtDevice(), 0);
    // Nor does the next open find anything.
    machine.send("z");
    QVERIFY(UnreadWithoutEvents(machine, 1));
    link.open();
    QTest::qWait(30);
    QCOMPARE(link.port().bytesAvailable(), qint64{0});
    link.close();
  }

  void openResolvesLinksAndLocksTheDevice() {
    PtyMachine machine;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString alias = dir.filePath("by-id-velmar-engraver");
    QVERIFY(QFile::link(machine.path(), alias));
    QCOMPARE(RealDevicePath(alias), machine.path());

    SerialLink first;
    first.setPortName(machine.path());
    first.open();
    // The same device under another name, from the same program (and as
    // root, which the device's exclusive mode does not stop).
    SerialLink second;
    second.setPortName(alias);
    QCOMPARE(MessageOf([&] { second.open(); }), QString("Порт занят другой программой"));
    QVERIFY(!second.isOpen());
    // Any other opener of the device finds it locked for as long as it is open.
    const int other = ::open(machine.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
    first.close();
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    // A sender that locks the device without Qt's lock file keeps us out too.
    QCOMPARE(MessageOf([&] { second.open(); }), QString("Порт занят другой программой"));
    ::close(other);
    // A program that keeps to the serial lock files (as Qt does) and holds
    // the device by its plain name keeps out an open through the link.
    QSerialPort lockFileUser;
    lockFileUser.setPortName(machine.path());
    QVERIFY(lockFileUser.open(QIODevice::ReadWrite));
    QCOMPARE(MessageOf([&] { second.open(); }), QString("Порт занят другой программой"));
    lockFileUser.close();
    second.open();
    second.write("U0,0 ");
    second.close();
    QTRY_COMPARE(machine.received(), QByteArray("U0,0 "));
  }

  void failedOperationsAfterHangUp() {
    auto machine = std::make_unique<PtyMachine>();
    SerialLink link;
    link.setPortName(machine->path());
    link.open();
    machine->hangUp();
    QCOMPARE(MessageOf([&] { link.write("U0,0 "); }), QString("Ошибка записи в порт"));
    link.abandon();
    QVERIFY(!link.isOpen());
  }
};

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "SerialLinkTest.moc"
