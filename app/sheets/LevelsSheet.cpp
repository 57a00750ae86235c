/*
 * Builds a panel of three vertical bars, 0..255, headed bottom, middle and top, with Apply below.
 * No member keeps the bars or their value labels; outside code can reach the bars only by their
 * object names bottomBar, middleBar and topBar.
 */
#include "app/sheets/LevelsSheet.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "app/Controls.h"

namespace velmar {

LevelsSheet::LevelsSheet(QWidget* parent) : AdjustmentSheet(parent) {
  auto* grid = new QGridLayout;
  struct Column {
    const char* name;
    const char* heading;
    int position;
  };
  const Column columns[] = {{"bottom", QT_TR_NOOP("Нижний"), 255}, {"middle", QT_TR_NOOP("Средний"), 127}, {"top", QT_TR_NOOP("Верхний"), 0}};
  int i = 0;
  for (const Column& c : columns) {
    QSlider* bar = VerticalBar(0, 255, c.position);
    bar->setObjectName(QStringLiteral("%1Bar").arg(QLatin1String(c.name)));
    BarColumn(grid, i++, Caption(tr(c.heading)), Caption(QStringLiteral("255")), bar,
              Caption(QStringLiteral("0")), Caption(QStringLiteral("0")));
    // Of the three columns, only the bottom one starts at 255, so it is the only bar whose moves
    // do not emit changed.
    if (c.position != 255) connect(bar, &QSlider::valueChanged, this, &AdjustmentSheet::changed);
  }
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(3, 3, 3, 3);
  v->addLayout(grid, 1);
  v->addWidget(makeApplyButton());
}

}  // namespace velmar
