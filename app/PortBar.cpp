#include "app/PortBar.h"

#include <QStatusBar>
#include <QVBoxLayout>

#include "app/Controls.h"

namespace velmar {

PortBar::PortBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("portBar"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setFixedHeight(54);
  port_ = new QComboBox;
  port_->setObjectName(QStringLiteral("portBox"));
  port_->setEditable(true);
  port_->setFixedWidth(145);
  port_->setInsertPolicy(QComboBox::NoInsert);
  for (int i = 1; i <= 20; ++i) port_->addItem(QStringLiteral("COM%1").arg(i));
  port_->setEditText(QStringLiteral("COM1"));
  testButton_ = new QPushButton(QStringLiteral("ТЕСТ"));
  calibrationButton_ = new QPushButton(QStringLiteral("Калибровка"));
  line1000Button_ = new QPushButton(QStringLiteral("Line 1000"));
  auto* statusBar = new QStatusBar;
  statusBar->setSizeGripEnabled(false);
  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("statusText"));
  statusBar->addWidget(status_, 1);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 2, 4, 0);
  v->setSpacing(0);
  auto* h = Row({new QLabel(QStringLiteral("Порт:")), port_, testButton_, calibrationButton_, line1000Button_});
  h->setSpacing(6);
  v->addLayout(h);
  v->addWidget(statusBar);

  connect(testButton_, &QPushButton::clicked, this, [this] { emit commandPressed(Command::Test); });
  connect(calibrationButton_, &QPushButton::clicked, this, [this] { emit commandPressed(Command::Calibration); });
  connect(line1000Button_, &QPushButton::clicked, this, [this] { emit commandPressed(Command::Line1000); });
}

QString PortBar::portName() const { return port_->currentText(); }
void PortBar::setPortName(const QString& name) { port_->setEditText(name); }

QStringList PortBar::portChoices() const {
  QStringList names;
  for (int i = 0; i < port_->count(); ++i) names << port_->itemText(i);
  return names;
}

void PortBar::press(Command command) {
  switch (command) {
    case Command::Test:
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

}  // namespace velmar
