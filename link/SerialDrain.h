#pragma once

#include <QSerialPort>
#include <utility>

namespace velmar {

// The open port's native handle: a descriptor here, a HANDLE on Windows.
using SerialHandle = decltype(std::declval<QSerialPort&>().handle());

// What the serial device itself holds, below Qt's own buffers. `handle` is
// the open port's native handle (QSerialPort::handle()).

// Bytes written to the device that it has not put on the line yet (its
// output queue); 0 when it cannot tell.
qint64 DeviceOutputQueued(SerialHandle handle);

// Blocks until the device's output queue is on the line. False on failure.
bool DrainDeviceOutput(SerialHandle handle);

}  // namespace velmar
