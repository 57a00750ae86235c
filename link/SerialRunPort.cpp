#include "link/RunPort.h"

#include <QMetaObject>
#include <QSerialPort>

namespace velmar {

SerialRunPort::SerialRunPort(SerialLink& link) : link_(link) {
  QSerialPort& port = link_.port();
  QObject::connect(&port, &QSerialPort::readyRead, &port, [this] {
    if (events_.readable) events_.readable();
  });
  QObject::connect(&port, &QSerialPort::bytesWritten, &port, [this] {
    if (events_.written) events_.written();
  });
  QObject::connect(&port, &QSerialPort::errorOccurred, &port, [this](QSerialPort::SerialPortError error) {
    if (!notifying_ || !link_.isOpen()) return;
    PortTrouble trouble;
    switch (error) {
      case QSerialPort::WriteError: trouble = PortTrouble::WriteFailed; break;
      case QSerialPort::ReadError: trouble = PortTrouble::ReadFailed; break;
      // The device went away (or the driver gave up on it).
      case QSerialPort::ResourceError: trouble = PortTrouble::DeviceLost; break;
      default: return;
    }
    notifying_ = false;
    // The port reports from inside its own notifiers; the run closes it
    // from a clean turn of the event loop.
    QMetaObject::invokeMethod(
        &link_.port(), [this, trouble, opened = opens_] {
          if (opened == opens_ && events_.failed) events_.failed(trouble);
        },
        Qt::QueuedConnection);
  });
}

void SerialRunPort::open(const QString& portName, std::int32_t baud) {
  link_.setPortName(portName);
  link_.open(baud);
  ++opens_;
  notifying_ = true;
}

bool SerialRunPort::write(std::string_view bytes) {
  if (bytes.empty()) return true;
  const auto size = static_cast<qint64>(bytes.size());
  return link_.port().write(bytes.data(), size) == size;
}

// What Qt still holds goes to the system first: closing drops Qt's own
// buffer, while the system's queue still goes out on the line.
void SerialRunPort::close() {
  if (link_.isOpen()) link_.port().flush();
  link_.close();
}

QString SerialRunPort::device() const { return RealDevicePath(link_.portName()); }

}  // namespace velmar
