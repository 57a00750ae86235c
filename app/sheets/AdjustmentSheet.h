#pragma once

#include <QPushButton>
#include <QWidget>

#include "imaging/Picture.h"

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

  // What a sheet says about itself, so that the window wires every sheet
  // the same way.
  // Its live preview, built on a fresh copy of the committed picture when
  // the sheet is shown and whenever one of its controls changes; a sheet
  // without one leaves the view alone.
  virtual bool hasPreview() const { return true; }
  virtual void buildPreview(Picture& view) const { (void)view; }
  // Writes the value labels from the controls.
  virtual void showValues() {}
  // Puts the controls back after Apply has committed.
  virtual void resetAfterApply() {}
  // The sheet comes on top, or the picture it works on changed.
  virtual void showing(const Picture& committed) { (void)committed; }
  // What Apply does to the committed picture before committing it; false:
  // it commits the preview as shown.
  virtual bool editsOnApply() const { return false; }
  virtual void applyEdit(Picture& picture) const { (void)picture; }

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
