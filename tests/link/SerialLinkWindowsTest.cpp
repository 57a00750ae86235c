// The serial link on Windows: port names go to the system as typed, the
// system's own list names the COM ports that are there, and opening one, a
// missing one and one that another program holds behave as the operator is
// told.
//
// The ports come from the test's surroundings: VELMAR_TEST_MACHINE_PORT
// names a COM port with a pretend machine behind it (scripts/test-windows
// maps COM1 in wine's registry to a pseudo-terminal on the Linux side).
// Streaming a job over it is not tested here: Qt's event wait on a port needs
// modem lines, which a pseudo-terminal under wine lacks; the POSIX build
// tests the streaming against the same pretend machine directly.

#include <QSerialPortInfo>
#include <QTest>
#include <functional>

#include <windows.h>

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
      default: return "another failure";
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

  // Opened for this program alone: while it is open its name cannot change,
  // and closing lets the next exchange open it again.
  void thePretendMachineOpensAndCloses() {
    if (machinePort_.isEmpty()) QSKIP("no pretend machine on a COM port (VELMAR_TEST_MACHINE_PORT)");
    SerialLink link;
    link.setPortName(machinePort_);
    link.open();
    QVERIFY(link.isOpen());
    QCOMPARE(FailureName([&] { link.setPortName(machinePort_); }), QString("PropertyWhileOpen"));
    link.close();
    QVERIFY(!link.isOpen());
    link.open();
    QVERIFY(link.isOpen());
    link.close();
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

  // Windows opens a communications device for one handle at a time: a port
  // that another program has open is busy, and free again once it lets go.
  void aPortHeldByAnotherProgramIsBusy() {
    if (machinePort_.isEmpty()) QSKIP("no pretend machine on a COM port (VELMAR_TEST_MACHINE_PORT)");
    const std::wstring device = L"\\\\.\\" + machinePort_.toStdWString();
    const HANDLE other = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(other != INVALID_HANDLE_VALUE);
    SerialLink link;
    link.setPortName(machinePort_);
    QCOMPARE(FailureName([&] { link.open(); }), QString("PortBusy"));
    QVERIFY(!link.isOpen());
    ::CloseHandle(other);
    link.open();
    QVERIFY(link.isOpen());
    link.close();
  }
};

QTEST_GUILESS_MAIN(SerialLinkWindowsTest)
#include "SerialLinkWindowsTest.moc"
