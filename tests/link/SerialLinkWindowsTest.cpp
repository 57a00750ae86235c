// The serial link on Windows: port names go to the system as typed, the
// system's own list names the COM ports that are there, a port opens, and a
// missing one is refused by its name.
//
// The ports come from the test's surroundings: VELMAR_TEST_MACHINE_PORT
// names a COM port with a pretend machine behind it (scripts/test-windows
// maps COM1 in wine's registry to a pseudo-terminal on the Linux side).
// What wine cannot show is left to a real Windows machine: modem lines and a
// stream to the machine (a pseudo-terminal has no modem lines, and Qt's
// event wait on a port needs them), and a port that another program holds
// (wine lets a second handle open a serial device). The POSIX build tests
// the streaming against the same kind of pretend machine directly.

#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTest>
#include <functional>

#include "link/SerialLink.h"

using namespace velmar;

namespace {

QString FailureName(const std::function<void()>& action, EComPort* caught = nullptr) {
  try {
    action();
  } catch (const EComPort& e) {
    if (caught) *caught = e;
    switch (e.failure()) {
      case PortFailure::NoSuchPort: return "NoSuchPort";
      case PortFailure::PortBusy: return "PortBusy";
      case PortFailure::PropertyWhileOpen: return "PropertyWhileOpen";
      case PortFailure::SetupComm: return "SetupComm";
      case PortFailure::SetCommState: return "SetCommState";
      default: return QString("failure %1: %2").arg(static_cast<int>(e.failure())).arg(e.what());
    }
  }
  return "<no error>";
}

}  // namespace

class SerialLinkWindowsTest : public QObject {
  Q_OBJECT

  QString machinePort_;

 private slots:
  void initTestCase() { machinePort_ = qEnvironmentVariable("VELMAR_TEST_MACHINE_PORT"); }

  void portNamesGoAsTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("first of the list") << "COM1";
    QTest::newRow("two digits: Qt adds the device namespace") << "COM12";
    QTest::newRow("lower case") << "com3";
    QTest::newRow("typed with the namespace") << "\\\\.\\COM4";
  }
  void portNamesGoAsTyped() {
    QFETCH(QString, name);
    QCOMPARE(DevicePathForPortName(name), name);
    QCOMPARE(RealDevicePath(name), name);
    SerialLink link;
    link.setPortName(name);
    QCOMPARE(link.devicePath(), name);
  }

  void theSystemListsThePretendMachine() {
    if (machinePort_.isEmpty()) QSKIP("no pretend machine on a COM port (VELMAR_TEST_MACHINE_PORT)");
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names << info.portName();
    QVERIFY2(names.contains(machinePort_), qPrintable(names.join(' ')));
  }

  // The device behind the name opens; the line settings then go to it, and
  // wine refuses part of them on a pseudo-terminal (it has no modem lines):
  // the set-up fails as on a port that refuses them, the port is closed
  // again, not left half open, and the next exchange opens it anew.
  void thePretendMachineOpensAndItsSetUpFailureClosesIt() {
    if (machinePort_.isEmpty()) QSKIP("no pretend machine on a COM port (VELMAR_TEST_MACHINE_PORT)");
    QSerialPort port(machinePort_);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    port.close();
    SerialLink link;
    link.setPortName(machinePort_);
    for (int attempt = 0; attempt < 2; ++attempt) {
      QCOMPARE(FailureName([&] { link.open(); }), QString("SetCommState"));
      QVERIFY(!link.isOpen());
      QCOMPARE(FailureName([&] { link.setPortName(machinePort_); }), QString("<no error>"));
    }
  }

  void aMissingPortIsNamed() {
    SerialLink link;
    link.setPortName("COM200");  // past what wine gives the Linux side's serial lines
    EComPort error(PortFailure::SetupComm);
    QCOMPARE(FailureName([&] { link.open(); }, &error), QString("NoSuchPort"));
    QCOMPARE(error.portName(), QString("COM200"));
    QCOMPARE(QString::fromUtf8(error.what()), QString("no such port: COM200"));
    QVERIFY(!link.isOpen());
  }
};

QTEST_GUILESS_MAIN(SerialLinkWindowsTest)
#include "SerialLinkWindowsTest.moc"
