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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "link/DirectCommands.h"
#include "link/PrintRun.h"
#include "link/SerialDrain.h"
#include "link/SerialLink.h"
#include "PtyMachine.h"

using namespace velmar;
using velmar::test::PtyMachine;

namespace {

// The direct commands need no view; a run that never starts calls none.
struct SilentView : PrintView {
  void showRun(const RunProgress&) override {}
  void runFinished(RunOutcome) override {}
  void showError(const EComPort&) override {}
};

// Test programs run side by side; each names its missing port its own way,
// or they would meet in the serial port's lock file.
const QString kNoSuchPort = QStringLiteral("ttyVelmarNoSuchPortSerialLinkTest%1").arg(::getpid());

// Turns each failure into its enumerator's name, so that a failed QCOMPARE prints a readable word
// rather than a number; any value outside the listed cases gives "?".
QString FailureName(PortFailure failure) {
  switch (failure) {
    case PortFailure::PropertyWhileOpen: return "PropertyWhileOpen";
    case PortFailure::NoSuchPort: return "NoSuchPort";
    case PortFailure::PortBusy: return "PortBusy";
    case PortFailure::NoPermission: return "NoPermission";
    case PortFailure::SetupComm: return "SetupComm";
    case PortFailure::SetCommState: return "SetCommState";
    case PortFailure::WriteFailed: return "WriteFailed";
    case PortFailure::ReadFailed: return "ReadFailed";
    case PortFailure::EscapeCommFunction: return "EscapeCommFunction";
    case PortFailure::PurgeComm: return "PurgeComm";
  }
  return "?";
}

// The failure an action raises, by name, and its English words.
QString FailureOf(const std::function<void()>& action, QString* words = nullptr) {
  // Only EComPort is caught: any other exception leaves the test function. An action that throws
  // nothing gives "<no error>", which no failure name can equal.
  try {
    action();
  } catch (const EComPort& e) {
    if (words) *words = QString::fromUtf8(e.what());
    return FailureName(e.failure());
  }
  return QStringLiteral("<no error>");
}

// Waits until `count` bytes sit in the device's input queue, without
// handling events (which would let the port fetch them).
bool UnreadWithoutEvents(PtyMachine& machine, int count) {
  // Sleeps in 1 ms steps, at most 2000 of them, so the wait lasts at least about two seconds
  // before giving up; a failed ioctl gives -1, which keeps the loop waiting. Success needs exactly
  // `count` bytes queued: one byte more fails too.
  for (int i = 0; i < 2000 && machine.unreadAtDevice() < count; ++i) ::usleep(1000);
  return machine.unreadAtDevice() == count;
}

}  // namespace

class SerialLinkTest : public QObject {
  Q_OBJECT

 private slots:
  // What the device holds below Qt's buffers. A pseudo-terminal reports no
  // output queue, so the output queue is measured on a socket pair, whose
  // kernel queue the same request reads: bytes the other end has not taken
  // count until it takes them.
  void theDevicesOutputQueueIsMeasured() {
    int pair[2];
    // One end's writes stay in the kernel's queue until the other end reads them, which gives the
    // measure a known count to find.
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    QCOMPARE(DeviceOutputQueued(pair[0]), qint64(0));
    const char bytes[1000] = {};
    QCOMPARE(::write(pair[0], bytes, sizeof bytes), ssize_t(sizeof bytes));
    // The check asks for at least the 1000 bytes written, not exactly 1000.
    QVERIFY2(DeviceOutputQueued(pair[0]) >= qint64(sizeof bytes), QByteArray::number(DeviceOutputQueued(pair[0])));
    char into[sizeof bytes];
    // A single read at the other end takes all 1000 bytes, after which the writing end must report
    // an empty queue again.
    QCOMPARE(::read(pair[1], into, sizeof into), ssize_t(sizeof bytes));
    QCOMPARE(DeviceOutputQueued(pair[0]), qint64(0));
    ::close(pair[0]);
    ::close(pair[1]);
  }

  // The rows fix the mapping: COMn with n from 1 up maps to /dev/ttySn-1 (COM25 gives /dev/ttyS24,
  // com3 gives /dev/ttyS2), while COM0, COM with letters and other bare names just get /dev/ in
  // front, and a path starting with / passes unchanged.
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

  // The group digit of the mode decides: 6 (0660) and 7 (0670) let the group read and write, so
  // joining is suggested; 4 (0640) only reads, 2 (0620) only writes, and 0600 gives the group
  // nothing. An empty group name never gets the suggestion.
  void refusedAccessIsWorded_data() {
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("suggestJoining");
    QTest::newRow("group may read and write") << 0660u << "dialout" << true;
    QTest::newRow("group may read, write and more") << 0670u << "uucp" << true;
    QTest::newRow("owner only") << 0600u << "root" << false;
    QTest::newRow("group may only read") << 0640u << "dialout" << false;
    QTest::newRow("group may only write") << 0620u << "tty" << false;
    QTest::newRow("no group name") << 0660u << "" << false;
  }
  // Joining the group is suggested only where it would help.
  void refusedAccessIsWorded() {
    QFETCH(uint, mode);
    QFETCH(QString, group);
    QFETCH(bool, suggestJoining);
    const PortAccess access{mode, group};
    QCOMPARE(access.joiningHelps(), suggestJoining);
    const EComPort error(PortFailure::NoPermission, "ttyUSB0", "/dev/ttyUSB0", access);
    QCOMPARE(error.access().mode, mode);
    const QString words = QString::fromUtf8(error.what());
    // The mode is printed in octal, so 0660u appears as "660" in the words.
    QVERIFY2(words.startsWith("no permission to open the port /dev/ttyUSB0 (group " + group + ", mode " +
                              QString::number(mode, 8) + ")"),
             qPrintable(words));
    QCOMPARE(words.contains("usermod -aG " + group + " $USER"), suggestJoining);
    // Checked on its own as well, so that no usermod hint of any form slips into the words when
    // joining would not help.
    QCOMPARE(words.contains("usermod"), suggestJoining);
  }

  void failuresCarryTheirFactsAndEnglishWords_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("words");
    // The failure is stored as an int in its column and cast back to PortFailure in the test
    // function.
    const auto row = [](const char* tag, PortFailure f, const QString& name, const QString& device, const QString& words) {
      QTest::newRow(tag) << static_cast<int>(f) << name << device << words;
    };
    row("no such COM name", PortFailure::NoSuchPort, "COM5", "/dev/ttyS4", "no such port: /dev/ttyS4 (COM5)");
    row("no such path", PortFailure::NoSuchPort, "/dev/ttyUSB7", "/dev/ttyUSB7", "no such port: /dev/ttyUSB7");
    // With neither name nor device, the words carry no device part at all.
    row("no name at all", PortFailure::NoSuchPort, "", "", "no port is named");
    row("busy", PortFailure::PortBusy, "COM1", "/dev/ttyS0", "the port is held by another program");
    row("write", PortFailure::WriteFailed, "COM1", "/dev/ttyS0", "writing to the port failed");
    row("read", PortFailure::ReadFailed, "COM1", "/dev/ttyS0", "reading from the port failed");
  }
  void failuresCarryTheirFactsAndEnglishWords() {
    QFETCH(int, failure);
    QFETCH(QString, name);
    QFETCH(QString, device);
    QFETCH(QString, words);
    const EComPort error(static_cast<PortFailure>(failure), name, device);
    QCOMPARE(static_cast<int>(error.failure()), failure);
    QCOMPARE(error.portName(), name);
    QCOMPARE(error.device(), device);
    QCOMPARE(QString::fromUtf8(error.what()), words);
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
    // Only root can switch the child below to another user id; any other user skips the test.
    if (::geteuid() != 0) QSKIP("needs root, to open the device as another user");
    PtyMachine machine;
    const QByteArray path = machine.path().toLocal8Bit();
    // The slave device gets the row's mode, so the group bits decide what the message suggests.
    QCOMPARE(::chmod(path.constData(), mode), 0);
    struct stat info {};
    QCOMPARE(::stat(path.constData(), &info), 0);
    // The group name is read from the device's own group id, because the message must name that
    // group.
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
      // Supplementary groups and the group id are dropped before the user id, since once the user
      // id is given up the process may no longer change the other two. Exit code 3 marks a failed
      // drop; the parent accepts only 0.
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
      SerialLink link;
      link.setPortName(machine.path());
      QString words;
      const QString failure = FailureOf([&] { link.open(); }, &words);
      // The child's result reaches the parent as "failure|words" text over the pipe, since the
      // parent makes all the checks; exit code 4 marks a short write.
      const QByteArray message = (failure + "|" + words).toUtf8();
      const bool written = ::write(pipeEnds[1], message.constData(), static_cast<size_t>(message.size())) ==
                           message.size();
      ::_exit(written ? 0 : 4);
    }
    ::close(pipeEnds[1]);
    // The parent has closed its own write end, so the read loop ends at end of file once the
    // child's write end closes when it exits.
    QByteArray message;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) message.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QString text = QString::fromUtf8(message);
    // The words must start with the failure name and the slave's path, then name the device's
    // group.
    QVERIFY2(text.startsWith("NoPermission|no permission to open the port " + machine.path()), qPrintable(text));
    QVERIFY2(text.contains(groupName), qPrintable(text));
    QCOMPARE(text.contains("usermod -aG " + groupName), suggestJoining);
  }

  void commandStringsAreExact_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");
    // Each expected string is compared byte for byte, trailing spaces included.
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
    // Both calibration strings are 25 bytes, differing only in DF0 against UF0.
    QCOMPARE(CalibrationCommand(false).size(), std::size_t{25});
    QCOMPARE(CalibrationCommand(true).size(), std::size_t{25});
  }

  void buttonsSendTheirStringsAndNothingElse() {
    PtyMachine machine;
    SilentView view;
    PrintRun run(view);
    // Each button opens the port, writes its string and closes again, so the link is closed after
    // every call.
    run.sendTest(machine.path());
    QVERIFY(!run.link().isOpen());
    run.sendLine1000(machine.path());
    QVERIFY(!run.link().isOpen());
    // Gives the bytes time to cross the pair before received() reads them.
    QTest::qWait(20);
    QCOMPARE(machine.received(), QByteArray::fromStdString(TestCommand() + Line1000Command()));
  }

  void calibrationAlternates() {
    PtyMachine machine;
    SilentView view;
    PrintRun run(view);
    // The flag starts clear and each call inverts it: the first call sends the flag-clear string
    // (DF0), the second the flag-set one (UF0), the third DF0 again, as the received bytes show.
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
    // The open fails, yet the flag is still inverted from false to true.
    QCOMPARE(FailureOf([&] { run.sendCalibration(kNoSuchPort); }), QString("NoSuchPort"));
    QCOMPARE(run.StopFlag(), true);
  }

  void openFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("holdIt");
    QTest::addColumn<QString>("failure");
    // The held row's empty name is replaced by the machine's path below; the "empty name" row is
    // not held, so its name stays empty and fails as NoSuchPort, while /dev/null opens but fails
    // as SetupComm.
    QTest::newRow("held by another program") << QString() << true << "PortBusy";
    QTest::newRow("no such device") << kNoSuchPort << false << "NoSuchPort";
    QTest::newRow("no such path") << QStringLiteral("/dev/velmar/none%1").arg(::getpid()) << false << "NoSuchPort";
    QTest::newRow("empty name") << "" << false << "NoSuchPort";
    QTest::newRow("not a serial device") << "/dev/null" << false << "SetupComm";
  }
  void openFailures() {
    QFETCH(QString, name);
    QFETCH(bool, holdIt);
    QFETCH(QString, failure);
    PtyMachine machine;
    if (name.isEmpty() && holdIt) name = machine.path();
    QSerialPort other;
    if (holdIt) {
      other.setPortName(machine.path());
      // A second QSerialPort holds the device, so the run's own open must be refused as PortBusy.
      QVERIFY(other.open(QIODevice::ReadWrite));
    }
    SilentView view;
    PrintRun run(view);
    QString words;
    QCOMPARE(FailureOf([&] { run.sendTest(name); }, &words), failure);
    // The operator learns which device was meant.
    if (failure == "NoSuchPort" && !name.isEmpty()) QVERIFY2(words.contains(DevicePathForPortName(name)), qPrintable(words));
    QVERIFY(!run.link().isOpen());
    if (holdIt) {
      // Once the other program lets go, the next click gets through.
      other.close();
      run.sendTest(name);
      QTest::qWait(20);
      QCOMPARE(machine.received(), QByteArray::fromStdString(TestCommand()));
    } else {
      QTest::qWait(20);
      // A failed open must have sent nothing at all.
      QCOMPARE(machine.count(), 0);
    }
  }

  void portNameIsRefusedWhileOpen() {
    PtyMachine machine;
    SerialLink link;
    link.setPortName(machine.path());
    link.open();
    // A second open of an open link and a second close of a closed one are both no-ops.
    link.open();  // already open: nothing happens
    // Even the same name is refused while open, and the name stays unchanged afterwards.
    QCOMPARE(FailureOf([&] { link.setPortName(machine.path()); }), QString("PropertyWhileOpen"));
    QCOMPARE(FailureOf([&] { link.setPortName("COM3"); }), QString("PropertyWhileOpen"));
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
    // write returns the count of bytes written, 0 for an empty string; each read returns exactly
    // the count asked for.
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
    // Waits up to 2000 ms with events handled, so the port fetches "x" into Qt's buffer.
    QTRY_COMPARE_WITH_TIMEOUT(link.port().bytesAvailable() + 0, qint64{1}, 2000);
    // A byte that reaches the device and is never fetched: without handling
    // events nobody reads it before the close.
    machine.send("y");
    // "y" stays in the slave's kernel input queue, which the holder end measures.
    QVERIFY(UnreadWithoutEvents(machine, 1));
    link.close();
    // Closing clears the device's queue as well as Qt's buffer.
    QCOMPARE(machine.unreadAtDevice(), 0);
    // Nor does the next open find anything.
    machine.send("z");
    QVERIFY(UnreadWithoutEvents(machine, 1));
    link.open();
    QTest::qWait(30);
    // "z" came while the port was closed and is not delivered after the open either.
    QCOMPARE(link.port().bytesAvailable(), qint64{0});
    link.close();
  }

  void openResolvesLinksAndLocksTheDevice() {
    PtyMachine machine;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString alias = dir.filePath("by-id-velmar-engraver");
    QVERIFY(QFile::link(machine.path(), alias));
    // The link in the temporary directory resolves to the pseudo-terminal's own path.
    QCOMPARE(RealDevicePath(alias), machine.path());

    SerialLink first;
    first.setPortName(machine.path());
    first.open();
    // The same device under another name, from the same program (and as
    // root, which the device's exclusive mode does not stop).
    SerialLink second;
    second.setPortName(alias);
    // The alias names the same device, and the open is refused although the first holder is in the
    // same process.
    QCOMPARE(FailureOf([&] { second.open(); }), QString("PortBusy"));
    QVERIFY(!second.isOpen());
    // Any other opener of the device finds it locked for as long as it is open.
    const int other = ::open(machine.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(other >= 0);
    // While the first link is open, a non-blocking exclusive flock on another descriptor fails
    // with -1; after the close it succeeds with 0.
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
    first.close();
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    // A sender that locks the device without Qt's lock file keeps us out too.
    QCOMPARE(FailureOf([&] { second.open(); }), QString("PortBusy"));
    ::close(other);
    // A program that keeps to the serial lock files (as Qt does) and holds
    // the device by its plain name keeps out an open through the link.
    QSerialPort lockFileUser;
    lockFileUser.setPortName(machine.path());
    QVERIFY(lockFileUser.open(QIODevice::ReadWrite));
    // A QSerialPort holding the device by its plain path still keeps the alias out.
    QCOMPARE(FailureOf([&] { second.open(); }), QString("PortBusy"));
    lockFileUser.close();
    // With every other holder gone, the alias opens and its bytes reach the machine; QTRY_COMPARE
    // polls until they have arrived.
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
    // Closing both ends of the pair makes the next write fail as WriteFailed.
    machine->hangUp();
    QCOMPARE(FailureOf([&] { link.write("U0,0 "); }), QString("WriteFailed"));
    // abandon then leaves the link closed without throwing.
    link.abandon();
    QVERIFY(!link.isOpen());
  }
};

// A QCoreApplication is enough here: the socket notifier and qWait need an event loop but no GUI.
QTEST_GUILESS_MAIN(SerialLinkTest)
#include "SerialLinkTest.moc"
