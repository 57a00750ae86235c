#include "app/PageControl.h"

#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace velmar {

namespace {

class CompactTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int index) const override {
    QSize size = QTabBar::tabSizeHint(index);
    if (vertical()) size.setHeight(fontMetrics().horizontalAdvance(tabText(index)) + 12);
    return size;
  }

  void paintEvent(QPaintEvent* event) override {
    if (!vertical()) {
      QTabBar::paintEvent(event);
      return;
    }
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
      if (!isTabVisible(i)) continue;
      QStyleOptionTab option;
      initStyleOption(&option, i);
      const QString caption = option.text;
      option.text.clear();
      painter.drawControl(QStyle::CE_TabBarTabShape, option);
      painter.save();
      const QRect r = tabRect(i);
      painter.translate(r.center());
      painter.rotate(shape() == QTabBar::RoundedEast ? 90 : -90);
      const QRect text(-r.height() / 2, -r.width() / 2, r.height(), r.width());
      painter.setPen(palette().color(isTabEnabled(i) ? QPalette::WindowText : QPalette::PlaceholderText));
      painter.drawText(text, Qt::AlignCenter, caption);
      painter.restore();
    }
  }

 private:
  bool vertical() const { return shape() == QTabBar::RoundedEast || shape() == QTabBar::RoundedWest; }
};

}  // namespace

PageControl::PageControl(QWidget* parent) : QTabWidget(parent) { setTabBar(new CompactTabBar(this)); }

}  // namespace velmar
