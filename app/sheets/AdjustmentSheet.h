#pragma once

#include <QPushButton>
#include <QWidget>

#include <string_view>

#include "imaging/Picture.h"

namespace velmar {

// The range of argument `index` of an operation of the list (Operations.h),
// for the control that sets it: the sheets take their ranges from there.
struct BarRange {
  int low;
  int high;
};
BarRange OperationRange(std::string_view operation, std::size_t index = 0);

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
  // The picture on screen changed (a load, a step back or forward, an
  // edit): figures that describe it follow it.
  virtual void describe(const Picture& shown) { (void)shown; }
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
