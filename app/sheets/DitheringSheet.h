#pragma once

#include <QLabel>
#include <QSlider>

#include "app/sheets/AdjustmentSheet.h"

namespace velmar {

// "Dithering": the level dither's Min, Max and Dither bars, 0..255, top is 255.
class DitheringSheet : public AdjustmentSheet {
  Q_OBJECT

 public:
  struct Values {
    int min = 0, max = 255, dither = 255;  // what the routine gets
  };

  explicit DitheringSheet(QWidget* parent = nullptr);

  Values values() const;
  void setValues(const Values& values);
  void showValues() override;
  // After Apply: Dither to the bottom, Min to the bottom, Max to the top.
  void resetAfterApply() override;

  void buildPreview(Picture& view) const override;

 private:
  QSlider* minBar_;
  QSlider* maxBar_;
  QSlider* ditherBar_;
  QLabel* minValue_;
  QLabel* maxValue_;
  QLabel* ditherValue_;
};

}  // namespace velmar
