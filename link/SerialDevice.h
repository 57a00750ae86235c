#pragma once

#include <QString>

#include "link/SerialDrain.h"

namespace velmar {

// The host system's side of opening a serial device; DevicePathForPortName
// and RealDevicePath (SerialLink.h) are defined beside these, per system.

// Takes the open device (QSerialPort::handle()) for this program alone, so
// that no other sender can write into a running job. False when another
// program holds it.
bool LockDevice(SerialHandle handle);

// The message for an open that Qt refused as a permission error.
QString RefusedOpenMessage(const QString& devicePath);

}  // namespace velmar
