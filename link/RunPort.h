#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <string_view>

#include "link/SerialLink.h"

namespace velmar {

// The port as the print run uses it: bytes handed to it go out in order
// behind what it holds already; what the machine sends is read when the
// port says it is there. The window and the command line use a serial port
// (SerialRunPort); tests use a simulated line.
// What went wrong with an open port, as it reports it.
enum class PortTrouble : std::uint8_t {
  WriteFailed,
  ReadFailed,
  DeviceLost,  // the device went away (pulled out): reading and writing are over
};

class RunPort {
 public:
  struct Events {
    std::function<void()> readable;  // bytes from the machine can be read
    std::function<void()> written;   // some of ours went to the system
    std::function<void(PortTrouble)> failed;
  };

  virtual ~RunPort() = default;
  void setEvents(Events events) { events_ = std::move(events); }

  // Raises EComPort when the port cannot be named, opened or set up.
  virtual void open(const QString& portName, std::int32_t baud) = 0;
  virtual bool isOpen() const = 0;
  // Hands bytes on; false when the port refuses them.
  virtual bool write(std::string_view bytes) = 0;
  // Bytes handed but not yet on the line: ours and the system's queue.
  virtual std::int64_t pendingOutput() const = 0;
  // Everything read from the machine since the last call.
  virtual QByteArray readAll() = 0;
  // Closes the port; what the system still holds may go out after. Raises
  // EComPort when a closing step fails (the port is closed anyway).
  virtual void close() = 0;
  // Closes after a failure: drops what is pending; never raises.
  virtual void abandon() noexcept = 0;
  // A failure of this port, with its name and device.
  virtual EComPort failure(PortFailure what) const = 0;
  // The device the port name stands for (for the log).
  virtual QString device() const = 0;

 protected:
  Events events_;
};

// The serial port of a SerialLink, driven asynchronously.
class SerialRunPort final : public RunPort {
 public:
  explicit SerialRunPort(SerialLink& link);
  void open(const QString& portName, std::int32_t baud) override;
  bool isOpen() const override { return link_.isOpen(); }
  bool write(std::string_view bytes) override;
  std::int64_t pendingOutput() const override { return link_.pendingOutput(); }
  QByteArray readAll() override { return link_.port().readAll(); }
  void close() override;
  void abandon() noexcept override { link_.abandon(); }
  EComPort failure(PortFailure what) const override { return link_.failure(what); }
  QString device() const override;

 private:
  SerialLink& link_;
  bool notifying_ = false;  // errors reported once per open
  std::uint64_t opens_ = 0;  // a report is for the open it came from
};

}  // namespace velmar
