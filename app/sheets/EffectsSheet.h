#pragma once

#include <QCheckBox>
#include <QSlider>

#include "app/sheets/AdjustmentSheet.h"
#include "workspace/PanelRecipes.h"

namespace velmar {

// "Эффекты": seven boxes, three of them with a horizontal bar.
class EffectsSheet : public AdjustmentSheet {
  Q_OBJECT

 public:
  explicit EffectsSheet(QWidget* parent = nullptr);

  EffectSettings settings() const;
  void setSettings(const EffectSettings& settings);
  // After Apply: every box unticked, then every bar to 0.
  void resetAfterApply() override;

  void buildPreview(Picture& view) const override;

 private:
  QCheckBox* blurBox_;
  QCheckBox* noiseBlurBox_;
  QCheckBox* gaussianBlurBox_;
  QSlider* gaussCountBar_;
  QCheckBox* fogBox_;
  QCheckBox* colorDepthBox_;
  QSlider* colorDepthBar_;
  QCheckBox* pixelizeBox_;
  QCheckBox* sepiaBox_;
  QSlider* sepiaDepthBar_;
};

}  // namespace velmar
