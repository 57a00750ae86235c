#pragma once

#include <QLabel>
#include <QSlider>

#include "app/sheets/AdjustmentSheet.h"

namespace velmar {

// "Яркость/контраст": two vertical bars, -100..100, top is +100.
class BrightnessContrastSheet : public AdjustmentSheet {
  Q_OBJECT

 public:
  struct Values {
    int brightness = 0;  // the amounts the routines get
    int contrast = 0;
  };

  explicit BrightnessContrastSheet(QWidget* parent = nullptr);

  Values values() const;
  // Moves the bars as the operator would (each move reports "changed").
  void setValues(const Values& values);
  // Writes the amounts into the value labels.
  void showValues() override;
  // After Apply: both bars back to 0.
  void resetAfterApply() override;

  void buildPreview(Picture& view) const override;

 private:
  QSlider* brightnessBar_;
  QSlider* contrastBar_;
  QLabel* brightnessValue_;
  QLabel* contrastValue_;
};

}  // namespace velmar
