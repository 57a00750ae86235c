// The port box on Windows: the COM ports that the system lists come first,
// in the order of their numbers, and a first start takes the first of them.
// Under wine, scripts/test-windows puts a pretend machine on COM1
// (VELMAR_TEST_MACHINE_PORT).

#include <QTest>

#include "app/PortBar.h"

using namespace velmar;

class PortListWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void theSystemsPortsComeFirstByNumber() {
    const QString machine = qEnvironmentVariable("VELMAR_TEST_MACHINE_PORT");
    if (machine.isEmpty()) QSKIP("no pretend machine on a COM port (VELMAR_TEST_MACHINE_PORT)");
    const QList<SerialDevice> devices = SystemSerialDevices();
    QStringList names;
    for (const SerialDevice& device : devices) names << device.path;
    QVERIFY2(names.contains(machine), qPrintable(names.join(' ')));
    for (int i = 1; i < names.size(); ++i)
      QVERIFY2(names[i - 1].mid(3).toInt() < names[i].mid(3).toInt(), qPrintable(names.join(' ')));

    PortBar bar;
    bar.setPortName(QString());
    bar.takeFirstDevice();
    QCOMPARE(bar.portName(), names.first());
    const QStringList choices = bar.portChoices();
    QVERIFY2(choices.first().startsWith(names.first()), qPrintable(choices.join('|')));
    QCOMPARE(choices.size(), names.size() + 20);  // then COM1..COM20
  }
};

QTEST_MAIN(PortListWindowsTest)
#include "PortListWindowsTest.moc"
