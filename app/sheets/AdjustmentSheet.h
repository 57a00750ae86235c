#pragma once

#include <QPushButton>
#include <QWidget>

namespace velmar {

// What every adjustment sheet offers the window: "changed" when one of its
// controls moves (the window builds a preview), "applyPressed" when its
// Apply button is pressed (the window commits the preview, then asks the
// sheet to put its controls back).
class AdjustmentSheet : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // Presses Apply as the operator does.
  void pressApply() { applyButton_->click(); }

 signals:
  void changed();
  void applyPressed();

 protected:
  // The sheet's "Применить" button.
  QPushButton* makeApplyButton();

 private:
  QPushButton* applyButton_ = nullptr;
};

}  // namespace velmar
