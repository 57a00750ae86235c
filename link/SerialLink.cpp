#include "link/SerialLink.h"

#include <cerrno>

#include "link/SerialDevice.h"
#include "link/SerialDrain.h"

namespace velmar {

namespace {

// Devices without modem lines (pseudo-terminals, some USB adapters) refuse
// DTR and RTS as an unsupported operation; that alone is harmless.
bool setModemLine(QSerialPort& port, bool (QSerialPort::*set)(bool), bool on) {
  if ((port.*set)(on)) return true;
  const bool harmless = port.error() == QSerialPort::UnsupportedOperationError;
  port.clearError();
  return harmless;
}

}  // namespace

QString OpenRefusedMessage(const QString& devicePath, unsigned mode, const QString& group, int error) {
  if (error != EACCES && error != EPERM) return QString::fromUtf8(ComPortText::PortBusy);
  QString text = QStringLiteral("Нет прав на доступ к порту %1 (группа %2, права %3)")
                     .arg(devicePath, group, QString::number(mode & 0777, 8));
  // Joining the group helps only when the group itself may read and write.
  const unsigned groupReadWrite = 0060;
  if ((mode & groupReadWrite) == groupReadWrite && !group.isEmpty()) {
    text += QStringLiteral("\nПользователь должен входить в группу %1: sudo usermod -aG %1 $USER, "
                           "затем войти в систему заново")
                .arg(group);
  } else {
    text += QStringLiteral("\nГруппа %1 не может читать и писать этот порт: доступ к нему может дать "
                           "только администратор")
                .arg(group);
  }
  return text;
}

SerialLink::SerialLink() = default;

SerialLink::~SerialLink() { abandon(); }

void SerialLink::setPortName(const QString& portName) {
  if (port_.isOpen()) throw EComPort(ComPortText::PropertyWhileOpen);
  portName_ = portName;
  port_.setPortName(DevicePathForPortName(portName));
}

void SerialLink::open() {
  if (port_.isOpen()) return;
  if (portName_.isEmpty()) throw EComPort(ComPortText::NoSuchPort);
  // Locks go by the real device, not by the name it was reached through.
  const QString device = RealDevicePath(portName_);
  port_.setPortName(device);
  if (!port_.open(QIODevice::ReadWrite)) {
    const QSerialPort::SerialPortError error = port_.error();
    port_.clearError();
    switch (error) {
      case QSerialPort::DeviceNotFoundError:
        throw EComPort(ComPortText::NoSuchPort);
      case QSerialPort::PermissionError:
        throw EComPort(RefusedOpenMessage(device));
      default:
        throw EComPort(ComPortText::SetupComm);
    }
  }
  // The other sender's line settings are left alone.
  if (!LockDevice(port_.handle())) {
    port_.close();
    port_.clearError();
    throw EComPort(ComPortText::PortBusy);
  }
  const bool lineSet = port_.setBaudRate(QSerialPort::Baud9600) && port_.setDataBits(QSerialPort::Data8) &&
                       port_.setParity(QSerialPort::NoParity) && port_.setStopBits(QSerialPort::OneStop) &&
                       port_.setFlowControl(QSerialPort::NoFlowControl) &&
                       setModemLine(port_, &QSerialPort::setDataTerminalReady, true) &&
                       setModemLine(port_, &QSerialPort::setRequestToSend, true);
  if (!lineSet) {
    abandon();
    throw EComPort(ComPortText::SetCommState);
  }
  // Whatever reached the device while nobody had it open (a late handshake
  // byte of an earlier run) is not an answer to this exchange.
  if (!port_.clear(QSerialPort::Input)) {
    abandon();
    throw EComPort(ComPortText::SetupComm);
  }
  port_.clearError();
}

qint64 SerialLink::write(std::string_view bytes) {
  if (!port_.isOpen()) throw EComPort(ComPortText::WriteFailed);
  if (bytes.empty()) return 0;
  const qint64 size = static_cast<qint64>(bytes.size());
  if (port_.write(bytes.data(), size) != size) throw EComPort(ComPortText::WriteFailed);
  while (port_.bytesToWrite() > 0) {
    if (!port_.waitForBytesWritten(-1)) throw EComPort(ComPortText::WriteFailed);
  }
  if (!DrainDeviceOutput(port_.handle())) throw EComPort(ComPortText::WriteFailed);
  return size;
}

QByteArray SerialLink::read(int count) {
  if (!port_.isOpen()) throw EComPort(ComPortText::ReadFailed);
  QByteArray bytes;
  while (bytes.size() < count) {
    if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(-1)) throw EComPort(ComPortText::ReadFailed);
    const QByteArray part = port_.read(count - bytes.size());
    if (part.isEmpty() && port_.error() != QSerialPort::NoError) throw EComPort(ComPortText::ReadFailed);
    bytes += part;
  }
  return bytes;
}

void SerialLink::close() {
  if (!port_.isOpen()) return;
  const char* failure = nullptr;
  if (!setModemLine(port_, &QSerialPort::setDataTerminalReady, false) ||
      !setModemLine(port_, &QSerialPort::setRequestToSend, false)) {
    failure = ComPortText::EscapeCommFunction;
  }
  // A handshake byte that came too late for this run must not answer the
  // first handshake of the next one.
  if (!port_.clear(QSerialPort::Input) && !failure) failure = ComPortText::PurgeComm;
  port_.close();
  port_.clearError();
  if (failure) throw EComPort(failure);
}

void SerialLink::abandon() noexcept {
  if (!port_.isOpen()) return;
  port_.clear(QSerialPort::AllDirections);
  setModemLine(port_, &QSerialPort::setDataTerminalReady, false);
  setModemLine(port_, &QSerialPort::setRequestToSend, false);
  port_.close();
  port_.clearError();
}

qint64 SerialLink::pendingOutput() const {
  if (!port_.isOpen()) return 0;
  return port_.bytesToWrite() + DeviceOutputQueued(port_.handle());
}

}  // namespace velmar
