/*
 * Builds the strip under the picture: an editable port box, three command buttons that only emit
 * commandPressed, and a status label. The box's list holds the system's serial devices first, then
 * the fixed names COM1..COM20. Each time the list opens, refreshDevices rebuilds only the device
 * part at the front. A device line carries its path as item data, and choose puts that path in the
 * box instead of the whole line.
 */
#include "app/PortBar.h"

#include <QEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/Controls.h"

namespace velmar {

namespace {

// The COM names always stay as the last kComNames items; refreshDevices and takeFirstDevice rely
// on this to tell device lines apart from them.
constexpr int kComNames = 20;

// The port box asks for the devices each time its list opens.
class PortBox : public QComboBox {
 public:
  std::function<void()> aboutToOpen;

  // Runs the callback before the base class opens the popup, so the list shown already holds the
  // fresh devices.
  void showPopup() override {
    if (aboutToOpen) aboutToOpen();
    QComboBox::showPopup();
  }
};

QString DeviceLine(const SerialDevice& device) {
  QString line = device.path;
  QStringList about;
  if (!device.description.isEmpty()) about << device.description;
  // A manufacturer equal to the description is left out: path "/dev/ttyUSB0", with description and
  // manufacturer both "USB Serial", gives "/dev/ttyUSB0 — USB Serial".
  if (!device.manufacturer.isEmpty() && device.manufacturer != device.description) about << device.manufacturer;
  if (!about.isEmpty()) line += QStringLiteral(" — ") + about.join(QStringLiteral(", "));
  return line;
}

}  // namespace

PortBar::PortBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("portBar"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setFixedHeight(54);
  auto* box = new PortBox;
  box->aboutToOpen = [this] { refreshDevices(); };
  port_ = box;
  // The system's device list is the source until setDeviceSource replaces it.
  devices_ = SystemSerialDevices;
  port_->setObjectName(QStringLiteral("portBox"));
  port_->setEditable(true);
  port_->setFixedWidth(145);
  port_->setInsertPolicy(QComboBox::NoInsert);
  // The devices that are there come first; they are asked for when the list
  // opens (or the window starts without a remembered port).
  for (int i = 1; i <= kComNames; ++i) port_->addItem(QStringLiteral("COM%1").arg(i));
  // No device line is in the list yet, so the box starts on the first fixed name.
  port_->setEditText(QStringLiteral("COM1"));
  testButton_ = new QPushButton(tr("ТЕСТ"));
  testButton_->setToolTip(tr("Станок пройдёт с поднятым пером в 10000,10000 и обратно, прожжёт линию от 0,0 до 0,1000 "
                             "и вернётся в 0,0"));
  calibrationButton_ = new QPushButton(tr("Калибровка"));
  line1000Button_ = new QPushButton(tr("Line 1000"));
  line1000Button_->setToolTip(tr("Станок прожжёт линию от 0,0 до 0,1000 и вернётся в 0,0"));
  // The calibration tooltip says which of its two strings goes next; asked
  // for when it is shown, as a print changes the state as well.
  calibrationButton_->installEventFilter(this);
  calibrationButton_->setToolTip(calibrationToolTip());
  auto* statusBar = new QStatusBar;
  statusBar->setSizeGripEnabled(false);
  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("statusText"));
  statusBar->addWidget(status_, 1);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 2, 4, 0);
  v->setSpacing(0);
  auto* h = Row({new QLabel(tr("Порт:")), port_, testButton_, calibrationButton_, line1000Button_});
  h->setSpacing(6);
  v->addLayout(h);
  v->addWidget(statusBar);

  // A device line puts only the device's path in the box.
  connect(port_, &QComboBox::activated, this, [this](int index) { choose(index); });
  connect(testButton_, &QPushButton::clicked, this, [this] { emit commandPressed(Command::Test); });
  connect(calibrationButton_, &QPushButton::clicked, this, [this] { emit commandPressed(Command::Calibration); });
  connect(line1000Button_, &QPushButton::clicked, this, [this] { emit commandPressed(Command::Line1000); });
}

void PortBar::setCalibrationState(std::function<bool()> penDownNext) { penDownNext_ = std::move(penDownNext); }

QString PortBar::calibrationToolTip() const {
  if (penDownNext_ && !penDownNext_())
    return tr("Калибровка: станок поднимет перо в 0,0 (F0 @); следующее нажатие снова опустит его");
  return tr("Калибровка: станок опустит перо в 0,0 (F0 @); следующее нажатие поднимет его");
}

bool PortBar::eventFilter(QObject* watched, QEvent* event) {
  // Rebuilds the tooltip just before Qt shows it; passing the event on to the base lets the
  // tooltip still appear.
  if (watched == calibrationButton_ && event->type() == QEvent::ToolTip) calibrationButton_->setToolTip(calibrationToolTip());
  return QFrame::eventFilter(watched, event);
}

QString PortBar::portName() const { return port_->currentText(); }
void PortBar::setPortName(const QString& name) { port_->setEditText(name); }

QStringList PortBar::portChoices() const {
  QStringList names;
  for (int i = 0; i < port_->count(); ++i) names << port_->itemText(i);
  return names;
}

void PortBar::setDeviceSource(SerialDeviceSource source) {
  devices_ = std::move(source);
}

void PortBar::refreshDevices() {
  // Kept because removing and inserting items can change an editable box's text; it is put back at
  // the end.
  const QString typed = port_->currentText();
  const QList<SerialDevice> devices = devices_ ? devices_() : QList<SerialDevice>();
  while (port_->count() > kComNames) port_->removeItem(0);
  for (int i = 0; i < devices.size(); ++i) port_->insertItem(i, DeviceLine(devices[i]), devices[i].path);
  port_->setEditText(typed);
}

void PortBar::takeFirstDevice() {
  refreshDevices();
  // More than kComNames items means at least one device line is present, and index 0 is the first
  // device.
  if (port_->count() > kComNames) choose(0);
}

void PortBar::choose(int index) {
  if (index < 0 || index >= port_->count()) return;
  const QVariant path = port_->itemData(index);
  // A device line gives its path; a COM line has no item data and gives its own text.
  port_->setEditText(path.isValid() ? path.toString() : port_->itemText(index));
}

QString PortBar::toolTip(Command command) const {
  switch (command) {
    case Command::Test:
      return testButton_->toolTip();
    case Command::Calibration:
      // Computed fresh rather than read from the button, whose stored tooltip is only updated when
      // it is about to show.
      return calibrationToolTip();
    case Command::Line1000:
      return line1000Button_->toolTip();
  }
  return {};
}

void PortBar::press(Command command) {
  switch (command) {
    case Command::Test:
      // QAbstractButton::click does nothing on a disabled button, so a disabled command emits no
      // signal here either.
      testButton_->click();
      break;
    case Command::Calibration:
      calibrationButton_->click();
      break;
    case Command::Line1000:
      line1000Button_->click();
      break;
  }
}

void PortBar::setDirectCommandsEnabled(bool enabled) {
  for (QPushButton* b : {testButton_, calibrationButton_, line1000Button_}) b->setEnabled(enabled);
}

// The three buttons are only ever enabled or disabled together, so the test button stands for all
// of them.
bool PortBar::directCommandsEnabled() const { return testButton_->isEnabled(); }

}  // namespace velmar
