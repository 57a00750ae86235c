#pragma once

#include <QtGlobal>

namespace velmar {

// What the serial device itself holds, below Qt's own buffers. `handle` is
// the open port's native handle (QSerialPort::handle()).

// Bytes written to the device that it has not put on the line yet (its
// output queue); 0 when it cannot tell.
qint64 DeviceOutputQueued(qintptr handle);

// Blocks until the device's output queue is on the line. False on failure.
bool DrainDeviceOutput(qintptr handle);

// Reads and drops what the device has received and nobody has fetched yet;
// returns how many bytes that was.
qint64 DropDeviceInput(qintptr handle);

}  // namespace velmar
