/*
 * Builds the effects panel: seven checkboxes, three of them followed by a bar that sets their
 * amount, stacked in one column above Apply. settings() reads every box and bar into an
 * EffectSettings, setSettings writes one back, and buildPreview passes settings() to
 * PreviewEffects. Every toggle or bar move emits changed, so setSettings and resetAfterApply can
 * emit it several times, once for each control whose state actually differs.
 */
#include "app/sheets/EffectsSheet.h"

#include <QVBoxLayout>

#include "app/Controls.h"
#include "workspace/PanelRecipes.h"

namespace velmar {

EffectsSheet::EffectsSheet(QWidget* parent) : AdjustmentSheet(parent) {
  blurBox_ = new QCheckBox(tr("Размытие"));
  noiseBlurBox_ = new QCheckBox(tr("Шумное размытие"));
  gaussianBlurBox_ = new QCheckBox(tr("Гаусс размытие"));
  // Each bar takes its limits from its operation's range and starts at 0, the same position
  // resetAfterApply returns it to.
  const BarRange gauss = OperationRange("gauss");
  gaussCountBar_ = HorizontalBar(gauss.low, gauss.high, 0, 1);
  fogBox_ = new QCheckBox(tr("Туман"));
  colorDepthBox_ = new QCheckBox(tr("Глубина цвета"));
  const BarRange depth = OperationRange("depth");
  colorDepthBar_ = HorizontalBar(depth.low, depth.high, 0, 10);
  pixelizeBox_ = new QCheckBox(tr("Пикселизация"));
  sepiaBox_ = new QCheckBox(tr("Сепия"));
  const BarRange sepia = OperationRange("sepia");
  sepiaDepthBar_ = HorizontalBar(sepia.low, sepia.high, 0, 10);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(3, 3, 3, 3);
  // The list order is the top-to-bottom order on screen, with each bar directly under the box it
  // belongs to.
  for (QWidget* w : std::initializer_list<QWidget*>{blurBox_, noiseBlurBox_, gaussianBlurBox_, gaussCountBar_,
                                                     fogBox_, colorDepthBox_, colorDepthBar_, pixelizeBox_,
                                                     sepiaBox_, sepiaDepthBar_})
    v->addWidget(w);
  v->addStretch(1);
  v->addWidget(makeApplyButton());

  for (QCheckBox* c : {blurBox_, noiseBlurBox_, gaussianBlurBox_, fogBox_, colorDepthBox_, pixelizeBox_, sepiaBox_})
    connect(c, &QCheckBox::toggled, this, &AdjustmentSheet::changed);
  for (QSlider* s : {gaussCountBar_, colorDepthBar_, sepiaDepthBar_})
    connect(s, &QSlider::valueChanged, this, &AdjustmentSheet::changed);
}

EffectSettings EffectsSheet::settings() const {
  EffectSettings s;
  s.blur = blurBox_->isChecked();
  s.noiseBlur = noiseBlurBox_->isChecked();
  s.gaussianBlur = gaussianBlurBox_->isChecked();
  // Bar values are read whether or not their box is ticked. What an unticked effect's amount does
  // is decided by the code that consumes EffectSettings.
  s.gaussCount = gaussCountBar_->value();
  s.fog = fogBox_->isChecked();
  s.colorDepth = colorDepthBox_->isChecked();
  s.colorDepthLevel = colorDepthBar_->value();
  s.pixelize = pixelizeBox_->isChecked();
  s.sepia = sepiaBox_->isChecked();
  s.sepiaDepth = sepiaDepthBar_->value();
  return s;
}

void EffectsSheet::setSettings(const EffectSettings& s) {
  blurBox_->setChecked(s.blur);
  noiseBlurBox_->setChecked(s.noiseBlur);
  gaussianBlurBox_->setChecked(s.gaussianBlur);
  gaussCountBar_->setValue(s.gaussCount);
  fogBox_->setChecked(s.fog);
  colorDepthBox_->setChecked(s.colorDepth);
  colorDepthBar_->setValue(s.colorDepthLevel);
  pixelizeBox_->setChecked(s.pixelize);
  sepiaBox_->setChecked(s.sepia);
  sepiaDepthBar_->setValue(s.sepiaDepth);
}

// Qt only emits toggled or valueChanged when a state really changes, so a sheet already at its
// reset state emits nothing here.
void EffectsSheet::resetAfterApply() {
  for (QCheckBox* box : {blurBox_, noiseBlurBox_, gaussianBlurBox_, fogBox_, colorDepthBox_, pixelizeBox_, sepiaBox_})
    box->setChecked(false);
  gaussCountBar_->setValue(0);
  colorDepthBar_->setValue(0);
  sepiaDepthBar_->setValue(0);
}

void EffectsSheet::buildPreview(Picture& view) const { PreviewEffects(view, settings()); }

}  // namespace velmar
