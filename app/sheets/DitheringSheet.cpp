/*
 * Builds the dithering panel: three vertical bars whose positions become the amounts used by the
 * preview and by Apply, each with a value label under it. values() converts bar positions through
 * FromTop255, setValues converts amounts back with the same function, and showValues writes the
 * converted amounts into the labels. Every bar movement, whether by hand, through setValues or
 * through resetAfterApply, emits changed.
 */
#include "app/sheets/DitheringSheet.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "app/Controls.h"
#include "workspace/PanelRecipes.h"

namespace velmar {

DitheringSheet::DitheringSheet(QWidget* parent) : AdjustmentSheet(parent) {
  // The levels dither's MIN, MAX and DITHER, each 255 at the top.
  const BarRange min = OperationRange("levels", 0), max = OperationRange("levels", 1), dither = OperationRange("levels", 2);
  minBar_ = VerticalBar(min.low, min.high, 255);
  maxBar_ = VerticalBar(max.low, max.high, 0);
  ditherBar_ = VerticalBar(dither.low, dither.high, 0);
  minBar_->setObjectName(QStringLiteral("minBar"));
  maxBar_->setObjectName(QStringLiteral("maxBar"));
  ditherBar_->setObjectName(QStringLiteral("ditherBar"));
  minValue_ = Caption(QStringLiteral("0"));
  maxValue_ = Caption(QStringLiteral("0"));
  ditherValue_ = Caption(QStringLiteral("0"));
  minValue_->setObjectName(QStringLiteral("minValue"));
  maxValue_->setObjectName(QStringLiteral("maxValue"));
  ditherValue_->setObjectName(QStringLiteral("ditherValue"));
  auto* grid = new QGridLayout;
  BarColumn(grid, 0, Caption(tr("Min")), Caption(QStringLiteral("255")), minBar_,
            Caption(QStringLiteral("0")), minValue_);
  BarColumn(grid, 1, Caption(tr("Max")), Caption(QStringLiteral("255")), maxBar_,
            Caption(QStringLiteral("0")), maxValue_);
  BarColumn(grid, 2, Caption(tr("Dither")), Caption(QStringLiteral("255")), ditherBar_,
            Caption(QStringLiteral("0")), ditherValue_);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(3, 3, 3, 3);
  v->addLayout(grid, 1);
  v->addWidget(makeApplyButton());

  // These are connected only after the starting positions are set, so building the sheet emits no
  // changed. Later, setValues and resetAfterApply emit up to three, one for each bar that actually
  // moves.
  for (QSlider* s : {ditherBar_, minBar_, maxBar_}) connect(s, &QSlider::valueChanged, this, &AdjustmentSheet::changed);
}

DitheringSheet::Values DitheringSheet::values() const {
  return {FromTop255(minBar_->value()), FromTop255(maxBar_->value()), FromTop255(ditherBar_->value())};
}

void DitheringSheet::setValues(const Values& values) {
  minBar_->setValue(FromTop255(values.min));
  maxBar_->setValue(FromTop255(values.max));
  ditherBar_->setValue(FromTop255(values.dither));
}

void DitheringSheet::showValues() {
  const Values v = values();
  ditherValue_->setText(QString::number(v.dither));
  minValue_->setText(QString::number(v.min));
  maxValue_->setText(QString::number(v.max));
}

void DitheringSheet::resetAfterApply() {
  ditherBar_->setValue(0);
  minBar_->setValue(255);
  maxBar_->setValue(0);
}

void DitheringSheet::buildPreview(Picture& view) const { PreviewDithering(view, values().min, values().max, values().dither); }

}  // namespace velmar
