#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QList>
#include <QStringList>
#include <functional>

namespace velmar {

// A serial device the system reports.
struct SerialDevice {
  QString path;  // /dev/ttyUSB0, or COM3 on Windows
  QString description;
  QString manufacturer;
};
// Where the port box learns which devices are there.
using SerialDeviceSource = std::function<QList<SerialDevice>()>;
// The serial devices present, from Qt's port list: on Linux the USB, ACM and
// on-board devices by path, on Windows the COM ports by name, in order.
QList<SerialDevice> SystemSerialDevices();

// Under the picture: the port box, the three direct-command buttons and the
// status line. The box offers the serial devices that are there (asked for
// again each time its list opens) and then COM1..COM20; any name can also
// be typed.
class PortBar : public QFrame {
  Q_OBJECT

 public:
  enum class Command { Test, Calibration, Line1000 };

  explicit PortBar(QWidget* parent = nullptr);

  // The name in the box, as typed or chosen.
  QString portName() const;
  void setPortName(const QString& name);
  // The lines the box offers.
  QStringList portChoices() const;
  // The devices are asked for when the list opens, not before.
  void setDeviceSource(SerialDeviceSource source);
  // Asks the device source again; the name in the box stays.
  void refreshDevices();
  // Puts the first device that is there in the box, if there is one (a
  // first start, with no port remembered).
  void takeFirstDevice();
  // Chooses the line at index, as a click in the open list does.
  void choose(int index);

  QString statusText() const { return status_->text(); }
  void setStatusText(const QString& text) { status_->setText(text); }

  // Which calibration string goes next: true for the one that puts the pen
  // down. Its button's tooltip says so.
  void setCalibrationState(std::function<bool()> penDownNext);
  QString calibrationToolTip() const;
  QString toolTip(Command command) const;

  // Clicks a command button as the operator does.
  void press(Command command);
  // The three buttons send DM/PL text: off for another machine.
  void setDirectCommandsEnabled(bool enabled);
  bool directCommandsEnabled() const;

 signals:
  void commandPressed(Command command);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool()> penDownNext_;
  SerialDeviceSource devices_;
  QComboBox* port_;
  QPushButton* testButton_;
  QPushButton* calibrationButton_;
  QPushButton* line1000Button_;
  QLabel* status_;
};

}  // namespace velmar
