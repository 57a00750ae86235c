#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include "app/sheets/AdjustmentSheet.h"
#include "workspace/PanelRecipes.h"

namespace velmar {

// "Оттенки серого/Двоичный": grayscale, five dithers, the threshold with its
// direction, and the threshold bar (0..255, top is 255).
class BinarySheet : public AdjustmentSheet {
  Q_OBJECT

 public:
  explicit BinarySheet(QWidget* parent = nullptr);

  BinarySettings settings() const;
  // Ticks the boxes and moves the bar as the operator would.
  void setSettings(const BinarySettings& settings);
  void showValues() override;
  // After Apply: the threshold bar to the bottom (level 0), grayscale and the
  // threshold unticked, the direction back to "К белому". The dithers stay.
  void resetAfterApply() override;

  void buildPreview(Picture& view) const override;

 private:
  QCheckBox* grayScaleBox_;
  QCheckBox* floydSteinbergBox_;
  QCheckBox* matrix2x2Box_;
  QCheckBox* matrix3x3Box_;
  QCheckBox* matrix4x4Box_;
  QCheckBox* fsMatrix4x4Box_;
  QComboBox* photoDitherBox_;
  QCheckBox* serpentineBox_;
  QCheckBox* thresholdBox_;
  QButtonGroup* direction_;
  QSlider* levelBar_;
  QLabel* levelValue_;
};

}  // namespace velmar
