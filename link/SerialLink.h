#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace velmar {

// What went wrong with the port. The layer reports the code and its facts;
// the window and the command line put them into words.
enum class PortFailure : std::uint8_t {
  PropertyWhileOpen,   // the port was to change while open (or while a run holds it)
  NoSuchPort,          // no device by that name, or no name at all
  PortBusy,            // another program holds the device
  NoPermission,        // the user may not open the device: see access()
  SetupComm,           // the device opened but could not be set up as a port
  SetCommState,        // the device refused the line settings
  WriteFailed,
  ReadFailed,
  EscapeCommFunction,  // DTR and RTS could not be lowered on closing
  PurgeComm,           // the input could not be dropped on closing
};

// Who may open a device that refused us: its permission bits and group.
struct PortAccess {
  unsigned mode = 0;
  QString group;
  // Joining the group helps only when the group itself may read and write.
  bool joiningHelps() const { return (mode & 0060u) == 0060u && !group.isEmpty(); }
};

// Every failure of the serial layer: the code, the port name as the operator
// gave it and the device it stands for (where known), and for NoPermission
// who may open the device. what() is the command line's English.
class EComPort : public std::runtime_error {
 public:
  explicit EComPort(PortFailure failure, QString portName = {}, QString device = {}, PortAccess access = {});
  PortFailure failure() const { return failure_; }
  const QString& portName() const { return portName_; }
  const QString& device() const { return device_; }
  const PortAccess& access() const { return access_; }

 private:
  PortFailure failure_;
  QString portName_;
  QString device_;
  PortAccess access_;
};

// The English words for a port failure (what() holds them in UTF-8).
QString PortFailureText(PortFailure failure, const QString& portName = {}, const QString& device = {},
                        const PortAccess& access = {});

// "device (name)" where a name stands for another device, else the device.
QString PortAndDevice(const QString& portName, const QString& device);

// A print from a line the job does not have. what() is English.
class NoSuchLine : public std::out_of_range {
 public:
  NoSuchLine(std::size_t line, std::size_t lastLine);
  std::size_t line() const { return line_; }
  std::size_t lastLine() const { return lastLine_; }

 private:
  std::size_t line_;
  std::size_t lastLine_;
};

// The device a port name opens: "COMn" (any case, n >= 1) is /dev/ttyS(n-1),
// a name beginning with "/" is a path used as typed, any other name is looked
// up in /dev ("ttyUSB0" -> "/dev/ttyUSB0"). On Windows every name goes to Qt
// as typed ("COM10" too: Qt adds the device-namespace prefix).
QString DevicePathForPortName(const QString& portName);

// The device a port name really opens: DevicePathForPortName() with every
// symbolic link resolved, so that /dev/serial/by-id/... and /dev/ttyUSB0, or
// COM1 and /dev/ttyS0, lock the same device. A path that does not exist is
// returned unresolved (opening it then says so).
QString RealDevicePath(const QString& portName);

// The engraver's serial port: 9600 baud, 8N1, no flow control, raw bytes,
// DTR and RTS on while open. The port is opened exclusively, and the device
// stays locked (flock) for as long as it is open, so that no second sender,
// root included and whatever name it uses, reaches the same machine. Write
// and Read here block until done; the print run drives port() asynchronously
// instead.
class SerialLink {
 public:
  SerialLink();
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Refused while the port is open, even for the same name.
  void setPortName(const QString& portName);
  QString portName() const { return portName_; }
  QString devicePath() const { return DevicePathForPortName(portName_); }

  // Does nothing when already open. On a failing setting the device is closed
  // again before the error is raised. Opens the real device (RealDevicePath)
  // at `baud` (the engraver's 9600 unless told otherwise), 8N1.
  void open(qint32 baud = 9600);
  bool isOpen() const { return port_.isOpen(); }

  // Returns once every byte has left the driver's transmit queue.
  qint64 write(std::string_view bytes);
  // Returns exactly `count` bytes, waiting as long as that takes.
  QByteArray read(int count);

  // Lowers DTR and RTS, drops whatever was received and not yet read, and
  // closes. Output the driver still holds is left to drain: Write reported it
  // as sent. The device is closed even when a step fails; the first failure
  // is raised afterwards. Does nothing when closed.
  void close();
  // Closes after a failure or on shutdown: also drops unsent output and
  // raises nothing.
  void abandon() noexcept;

  // Bytes written but not yet sent on the line (ours and the driver's).
  qint64 pendingOutput() const;

  QSerialPort& port() { return port_; }

  // A failure of this port, with its name and device.
  EComPort failure(PortFailure what) const;

 private:
  QSerialPort port_;
  QString portName_;
};

}  // namespace velmar
