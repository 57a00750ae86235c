/*
 * Builds the sheet with two vertical bars, brightness and contrast, whose ranges come from the
 * first argument of the operations of the same names. A move on either bar emits changed. The
 * value shown and used is the bar's position passed through Negated, and setValues applies the
 * same function in reverse, so the values round-trip through the bars.
 */
#include "app/sheets/BrightnessContrastSheet.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "app/Controls.h"
#include "workspace/PanelRecipes.h"

namespace velmar {

BrightnessContrastSheet::BrightnessContrastSheet(QWidget* parent) : AdjustmentSheet(parent) {
  // Both ranges use argument index 0, the default of OperationRange.
  const BarRange brightness = OperationRange("brightness"), contrast = OperationRange("contrast");
  brightnessBar_ = VerticalBar(brightness.low, brightness.high, 0);
  brightnessBar_->setObjectName(QStringLiteral("brightnessBar"));
  contrastBar_ = VerticalBar(contrast.low, contrast.high, 0);
  contrastBar_->setObjectName(QStringLiteral("contrastBar"));
  brightnessValue_ = Caption(QStringLiteral("0"));
  brightnessValue_->setObjectName(QStringLiteral("brightnessValue"));
  contrastValue_ = Caption(QStringLiteral("0"));
  contrastValue_->setObjectName(QStringLiteral("contrastValue"));

  auto* grid = new QGridLayout;
  BarColumn(grid, 0, Caption(tr("Яркость")), Caption(QStringLiteral("255")), brightnessBar_,
            Caption(QStringLiteral("-255")), brightnessValue_);
  BarColumn(grid, 1, Caption(tr("Контраст")), Caption(QStringLiteral("100")), contrastBar_,
            Caption(QStringLiteral("-100")), contrastValue_);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(3, 3, 3, 3);
  v->addLayout(grid, 1);
  v->addWidget(makeApplyButton());

  for (QSlider* bar : {brightnessBar_, contrastBar_})
    connect(bar, &QSlider::valueChanged, this, &AdjustmentSheet::changed);
}

BrightnessContrastSheet::Values BrightnessContrastSheet::values() const {
  // Values are read through Negated, and setValues writes through it, so the two stay consistent.
  return {Negated(brightnessBar_->value()), Negated(contrastBar_->value())};
}

void BrightnessContrastSheet::setValues(const Values& values) {
  brightnessBar_->setValue(Negated(values.brightness));
  contrastBar_->setValue(Negated(values.contrast));
}

void BrightnessContrastSheet::showValues() {
  const Values v = values();
  brightnessValue_->setText(QString::number(v.brightness));
  contrastValue_->setText(QString::number(v.contrast));
}

void BrightnessContrastSheet::resetAfterApply() {
  // Both bars go back to position 0, and each bar that moves emits changed.
  brightnessBar_->setValue(0);
  contrastBar_->setValue(0);
}

// Both bar values are reread at call time and handed to PreviewBrightnessContrast together.
void BrightnessContrastSheet::buildPreview(Picture& view) const { PreviewBrightnessContrast(view, values().brightness, values().contrast); }

}  // namespace velmar
