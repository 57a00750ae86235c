#pragma once

#include <QString>
#include <optional>

#include "link/SerialDrain.h"
#include "link/SerialLink.h"

namespace velmar {

// The host system's side of opening a serial device; DevicePathForPortName
// and RealDevicePath (SerialLink.h) are defined beside these, per system.

// Takes the open device (QSerialPort::handle()) for this program alone, so
// that no other sender can write into a running job. False when another
// program holds it.
bool LockDevice(SerialHandle handle);

// Why Qt refused an open as a permission error: the device's access facts
// when the user may not open it, nothing when another program holds it.
std::optional<PortAccess> RefusedAccess(const QString& devicePath);

}  // namespace velmar
