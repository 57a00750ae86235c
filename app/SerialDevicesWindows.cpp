#include <QSerialPortInfo>
#include <algorithm>

#include "app/PortBar.h"

namespace velmar {

namespace {
// COM2 before COM10: the number, where the name has one.
int PortNumber(const QString& name) {
  bool ok = false;
  const int n = name.mid(3).toInt(&ok);
  return name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) && ok ? n : 1 << 30;
}
}  // namespace

// Every port that Windows lists is a serial device, named as the box takes
// it (COM3), in the order of their numbers.
QList<SerialDevice> SystemSerialDevices() {
  QList<SerialDevice> devices;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    devices.append({info.portName(), info.description(), info.manufacturer()});
  std::stable_sort(devices.begin(), devices.end(), [](const SerialDevice& a, const SerialDevice& b) {
    return PortNumber(a.path) < PortNumber(b.path);
  });
  return devices;
}

}  // namespace velmar
