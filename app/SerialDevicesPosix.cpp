#include <QFileInfo>
#include <QSerialPortInfo>

#include "app/PortBar.h"

namespace velmar {

// USB adapters, modem-class adapters and the on-board lines, by their paths.
QList<SerialDevice> SystemSerialDevices() {
  QList<SerialDevice> devices;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const QString path = info.systemLocation();
    const bool serial = path.startsWith(QLatin1String("/dev/ttyUSB")) || path.startsWith(QLatin1String("/dev/ttyACM")) ||
                        path.startsWith(QLatin1String("/dev/ttyS"));
    if (!serial || !QFileInfo::exists(path)) continue;
    devices.append({path, info.description(), info.manufacturer()});
  }
  return devices;
}

}  // namespace velmar
