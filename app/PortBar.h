#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace velmar {

// Under the picture: the port box, the three direct-command buttons and the
// status line.
class PortBar : public QFrame {
  Q_OBJECT

 public:
  enum class Command { Test, Calibration, Line1000 };

  explicit PortBar(QWidget* parent = nullptr);

  // The name in the box, as typed or chosen.
  QString portName() const;
  void setPortName(const QString& name);
  // The names the box offers.
  QStringList portChoices() const;

  QString statusText() const { return status_->text(); }
  void setStatusText(const QString& text) { status_->setText(text); }

  // Clicks a command button as the operator does.
  void press(Command command);

 signals:
  void commandPressed(Command command);

 private:
  QComboBox* port_;
  QPushButton* testButton_;
  QPushButton* calibrationButton_;
  QPushButton* line1000Button_;
  QLabel* status_;
};

}  // namespace velmar
