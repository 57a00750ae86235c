/*
 * Opens, drives and closes one serial port for a blocking exchange, and turns its failures into
 * EComPort exceptions with readable text. open resolves the given name to the real device, locks
 * it, sets 8N1 with no flow control and raised DTR and RTS, and clears stale input. write and read
 * block until every byte is on the line, or until the asked count has come. close lowers the lines
 * and raises on failure; abandon also drops pending output and never raises.
 */
#include "link/SerialLink.h"

#include <optional>
#include <string>
#include <utility>

#include "link/SerialDevice.h"
#include "link/SerialDrain.h"

namespace velmar {

namespace {

// Devices without modem lines (pseudo-terminals, some USB adapters) refuse
// DTR and RTS as an unsupported operation; that alone is harmless.
bool setModemLine(QSerialPort& port, bool (QSerialPort::*set)(bool), bool on) {
  // Calls the setter through the member pointer; on failure the error is read, then cleared so it
  // does not linger.
  if ((port.*set)(on)) return true;
  const bool harmless = port.error() == QSerialPort::UnsupportedOperationError;
  port.clearError();
  return harmless;
}

}  // namespace

QString PortAndDevice(const QString& portName, const QString& device) {
  // With no device the port name stands alone, and when both match only one is shown; name COM1
  // with device /dev/ttyS0 gives "/dev/ttyS0 (COM1)".
  if (device.isEmpty() || device == portName) return device.isEmpty() ? portName : device;
  return QStringLiteral("%1 (%2)").arg(device, portName);
}

QString PortFailureText(PortFailure failure, const QString& portName, const QString& device,
                        const PortAccess& access) {
  switch (failure) {
    case PortFailure::PropertyWhileOpen:
      return QStringLiteral("the port is open, so it cannot be changed or used for anything else");
    case PortFailure::NoSuchPort: {
      const QString which = PortAndDevice(portName, device);
      return which.isEmpty() ? QStringLiteral("no port is named") : QStringLiteral("no such port: ") + which;
    }
    case PortFailure::PortBusy:
      return QStringLiteral("the port is held by another program");
    case PortFailure::NoPermission: {
      QString text = QStringLiteral("no permission to open the port %1 (group %2, mode %3)")
                         .arg(device, access.group, QString::number(access.mode & 0777, 8));
      if (access.joiningHelps()) {
        text += QStringLiteral("; the user must be in the group %1: sudo usermod -aG %1 $USER, then log in again")
                    .arg(access.group);
      } else {
        text += QStringLiteral("; the group %1 may not read and write it: only an administrator can give access")
                    .arg(access.group);
      }
      return text;
    }
    case PortFailure::SetupComm:
      return QStringLiteral("the device could not be set up as a serial port");
    case PortFailure::SetCommState:
      return QStringLiteral("the port refused the line settings (9600 baud, 8N1)");
    case PortFailure::WriteFailed:
      return QStringLiteral("writing to the port failed");
    case PortFailure::ReadFailed:
      return QStringLiteral("reading from the port failed");
    case PortFailure::EscapeCommFunction:
      return QStringLiteral("the port's DTR and RTS lines could not be lowered");
    case PortFailure::PurgeComm:
      return QStringLiteral("the port's input could not be cleared");
  }
  // Reached only for a value outside the named cases.
  return QStringLiteral("port failure");
}

// The message is built from the facts before they are moved into the fields.
EComPort::EComPort(PortFailure failure, QString portName, QString device, PortAccess access)
    : std::runtime_error(PortFailureText(failure, portName, device, access).toStdString()),
      failure_(failure),
      portName_(std::move(portName)),
      device_(std::move(device)),
      access_(std::move(access)) {}

NoSuchLine::NoSuchLine(std::size_t line, std::size_t lastLine)
    : std::out_of_range("no line " + std::to_string(line) + ": the job has lines 0.." + std::to_string(lastLine)),
      line_(line),
      lastLine_(lastLine) {}

SerialLink::SerialLink() = default;

SerialLink::~SerialLink() { abandon(); }

void SerialLink::setPortName(const QString& portName) {
  if (port_.isOpen()) throw EComPort(PortFailure::PropertyWhileOpen, portName_, devicePath());
  portName_ = portName;
  // The port is named by the device path for now; open renames it to the resolved real path.
  port_.setPortName(DevicePathForPortName(portName));
}

void SerialLink::open(qint32 baud) {
  // Opening an open port does nothing, so the baud rate stays as it was.
  if (port_.isOpen()) return;
  if (portName_.isEmpty()) throw EComPort(PortFailure::NoSuchPort);
  // Locks go by the real device, not by the name it was reached through.
  const QString device = RealDevicePath(portName_);
  port_.setPortName(device);
  if (!port_.open(QIODevice::ReadWrite)) {
    const QSerialPort::SerialPortError error = port_.error();
    port_.clearError();
    switch (error) {
      case QSerialPort::DeviceNotFoundError:
        throw EComPort(PortFailure::NoSuchPort, portName_, devicePath());
      case QSerialPort::PermissionError:
        // A permission refusal counts as missing access only when RefusedAccess finds some;
        // otherwise another program holds the device.
        if (const std::optional<PortAccess> access = RefusedAccess(device)) {
          throw EComPort(PortFailure::NoPermission, portName_, device, *access);
        }
        throw EComPort(PortFailure::PortBusy, portName_, device);
      default:
        throw EComPort(PortFailure::SetupComm, portName_, device);
    }
  }
  // The other sender's line settings are left alone.
  if (!LockDevice(port_.handle())) {
    // A plain close, not abandon, which would also lower DTR and RTS.
    port_.close();
    port_.clearError();
    throw failure(PortFailure::PortBusy);
  }
  // Stops at the first setter that fails; DTR and RTS come last and are tolerated where
  // unsupported.
  const bool lineSet = port_.setBaudRate(baud) && port_.setDataBits(QSerialPort::Data8) &&
                       port_.setParity(QSerialPort::NoParity) && port_.setStopBits(QSerialPort::OneStop) &&
                       port_.setFlowControl(QSerialPort::NoFlowControl) &&
                       setModemLine(port_, &QSerialPort::setDataTerminalReady, true) &&
                       setModemLine(port_, &QSerialPort::setRequestToSend, true);
  if (!lineSet) {
    // abandon lowers the lines and closes, so a half-set port is not left open.
    abandon();
    throw failure(PortFailure::SetCommState);
  }
  // Whatever reached the device while nobody had it open (a late handshake
  // byte of an earlier run) is not an answer to this exchange.
  if (!port_.clear(QSerialPort::Input)) {
    abandon();
    throw failure(PortFailure::SetupComm);
  }
  port_.clearError();
}

qint64 SerialLink::write(std::string_view bytes) {
  if (!port_.isOpen()) throw failure(PortFailure::WriteFailed);
  // An empty write sends nothing and does not wait.
  if (bytes.empty()) return 0;
  const qint64 size = static_cast<qint64>(bytes.size());
  if (port_.write(bytes.data(), size) != size) throw failure(PortFailure::WriteFailed);
  // Waits with no timeout until Qt's buffer is empty, then until the device's own queue is out, so
  // a return means the bytes have left the port.
  while (port_.bytesToWrite() > 0) {
    if (!port_.waitForBytesWritten(-1)) throw failure(PortFailure::WriteFailed);
  }
  if (!DrainDeviceOutput(port_.handle())) throw failure(PortFailure::WriteFailed);
  return size;
}

QByteArray SerialLink::read(int count) {
  if (!port_.isOpen()) throw failure(PortFailure::ReadFailed);
  QByteArray bytes;
  // Loops until exactly `count` bytes are read, waiting with no timeout whenever nothing is
  // buffered; a count of 0 or less returns empty at once.
  while (bytes.size() < count) {
    if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(-1)) throw failure(PortFailure::ReadFailed);
    const QByteArray part = port_.read(count - bytes.size());
    // An empty read with no error set simply loops again.
    if (part.isEmpty() && port_.error() != QSerialPort::NoError) throw failure(PortFailure::ReadFailed);
    bytes += part;
  }
  return bytes;
}

void SerialLink::close() {
  if (!port_.isOpen()) return;
  std::optional<PortFailure> failed;
  // If lowering DTR fails, RTS is not tried.
  if (!setModemLine(port_, &QSerialPort::setDataTerminalReady, false) ||
      !setModemLine(port_, &QSerialPort::setRequestToSend, false)) {
    failed = PortFailure::EscapeCommFunction;
  }
  // A handshake byte that came too late for this run must not answer the
  // first handshake of the next one.
  if (!port_.clear(QSerialPort::Input) && !failed) failed = PortFailure::PurgeComm;
  // The port closes even after a failed step, before that failure is raised.
  port_.close();
  port_.clearError();
  if (failed) throw failure(*failed);
}

void SerialLink::abandon() noexcept {
  if (!port_.isOpen()) return;
  // Drops queued output as well as input, so nothing more goes out.
  port_.clear(QSerialPort::AllDirections);
  setModemLine(port_, &QSerialPort::setDataTerminalReady, false);
  setModemLine(port_, &QSerialPort::setRequestToSend, false);
  port_.close();
  port_.clearError();
}

// The device is resolved again from the name, so it follows wherever the name points now.
EComPort SerialLink::failure(PortFailure what) const { return EComPort(what, portName_, RealDevicePath(portName_)); }

qint64 SerialLink::pendingOutput() const {
  if (!port_.isOpen()) return 0;
  return port_.bytesToWrite() + DeviceOutputQueued(port_.handle());
}

}  // namespace velmar
