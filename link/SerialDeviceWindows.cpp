#include "link/SerialDevice.h"
#include "link/SerialLink.h"

namespace velmar {

// Windows names its serial devices COM1, COM2, ... and Qt opens them by
// that name (adding the device-namespace prefix that COM10 and above need),
// so the name goes as typed.
QString DevicePathForPortName(const QString& portName) { return portName; }

QString RealDevicePath(const QString& portName) { return DevicePathForPortName(portName); }

// Windows opens a communications device for one handle only: holding it open
// is the lock.
bool LockDevice(SerialHandle) { return true; }

// A port that cannot be opened for want of access is one that another
// program has open.
std::optional<PortAccess> RefusedAccess(const QString&) { return std::nullopt; }

}  // namespace velmar
