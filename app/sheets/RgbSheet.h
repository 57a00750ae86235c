#pragma once

#include <QLabel>
#include <QSlider>

#include "app/sheets/AdjustmentSheet.h"

namespace velmar {

// "RGB": one vertical bar per channel, -100..100, top is +100.
class RgbSheet : public AdjustmentSheet {
  Q_OBJECT

 public:
  struct Values {
    int red = 0, green = 0, blue = 0;  // the shifts the routine gets
  };

  explicit RgbSheet(QWidget* parent = nullptr);

  Values values() const;
  void setValues(const Values& values);
  void showValues() override;
  // After Apply: the three bars back to 0.
  void resetAfterApply() override;

  void buildPreview(Picture& view) const override;

 private:
  QSlider* redBar_;
  QSlider* greenBar_;
  QSlider* blueBar_;
  QLabel* redValue_;
  QLabel* greenValue_;
  QLabel* blueValue_;
};

}  // namespace velmar
