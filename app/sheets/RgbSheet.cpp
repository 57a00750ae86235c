/*
 * Builds a sheet of three vertical bars for red, green and blue, laid out in a grid above the
 * apply button. Moving any bar emits changed; values() reads the bars through Negated, setValues
 * writes them through it, showValues copies the read values into the captions, and buildPreview
 * passes them to PreviewRGB.
 */
#include "app/sheets/RgbSheet.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "app/Controls.h"
#include "workspace/PanelRecipes.h"

namespace velmar {

RgbSheet::RgbSheet(QWidget* parent) : AdjustmentSheet(parent) {
  auto* grid = new QGridLayout;
  // References to the member pointers, so the loop fills redBar_, redValue_ and the rest in place.
  struct Channel {
    QSlider*& bar;
    QLabel*& value;
    const char* name;
    const char* heading;
  };
  const Channel channels[] = {{redBar_, redValue_, "R", QT_TR_NOOP("R")},
                              {greenBar_, greenValue_, "G", QT_TR_NOOP("G")},
                              {blueBar_, blueValue_, "B", QT_TR_NOOP("B")}};
  int column = 0;
  for (const Channel& c : channels) {
    // The column also indexes the "rgb" ranges: 0 red, 1 green, 2 blue.
    const BarRange range = OperationRange("rgb", static_cast<std::size_t>(column));
    c.bar = VerticalBar(range.low, range.high, 0);
    // The name "R" gives "RBar" here and "RValue" below.
    c.bar->setObjectName(QStringLiteral("%1Bar").arg(QLatin1String(c.name)));
    c.value = Caption(QStringLiteral("0"));
    c.value->setObjectName(QStringLiteral("%1Value").arg(QLatin1String(c.name)));
    // column++ moves each channel to its own grid column and to the next range index.
    BarColumn(grid, column++, Caption(tr(c.heading)), Caption(QStringLiteral("100")), c.bar,
              Caption(QStringLiteral("-100")), c.value);
    connect(c.bar, &QSlider::valueChanged, this, &AdjustmentSheet::changed);
  }
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(3, 3, 3, 3);
  v->addLayout(grid, 1);
  v->addWidget(makeApplyButton());
}

RgbSheet::Values RgbSheet::values() const {
  return {Negated(redBar_->value()), Negated(greenBar_->value()), Negated(blueBar_->value())};
}

void RgbSheet::setValues(const Values& values) {
  redBar_->setValue(Negated(values.red));
  greenBar_->setValue(Negated(values.green));
  blueBar_->setValue(Negated(values.blue));
}

void RgbSheet::showValues() {
  const Values v = values();
  redValue_->setText(QString::number(v.red));
  greenValue_->setText(QString::number(v.green));
  blueValue_->setText(QString::number(v.blue));
}

// Puts every bar back to 0 after an apply.
void RgbSheet::resetAfterApply() {
  redBar_->setValue(0);
  greenBar_->setValue(0);
  blueBar_->setValue(0);
}

void RgbSheet::buildPreview(Picture& view) const { PreviewRGB(view, values().red, values().green, values().blue); }

}  // namespace velmar
