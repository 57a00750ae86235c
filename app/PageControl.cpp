#include "app/PageControl.h"

#include <QFont>
#include <QFontMetrics>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace velmar {

namespace {

// A caption in two lines: after its slash, or at the space nearest its
// middle; a single word stays one line.
QString TwoLines(const QString& caption) {
  const int slash = caption.indexOf(QLatin1Char('/'));
  if (slash > 0 && slash + 1 < caption.size()) return caption.left(slash + 1) + QLatin1Char('\n') + caption.mid(slash + 1);
  int best = -1;
  for (int i = 0; i < caption.size(); ++i)
    if (caption[i] == QLatin1Char(' ') && (best < 0 || qAbs(i - caption.size() / 2) < qAbs(best - caption.size() / 2)))
      best = i;
  if (best <= 0) return caption;
  return caption.left(best) + QLatin1Char('\n') + caption.mid(best + 1);
}

}  // namespace

class CompactTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

  // The length of the bar with every visible caption in one line or in two,
  // in the given font; the padding of the tabs apart.
  int captionsLength(bool twoLines, const QFontMetrics& metrics) const {
    int length = 0;
    for (int i = 0; i < count(); ++i) {
      if (!isTabVisible(i)) continue;
      int longest = 0;
      for (const QString& line : (twoLines ? TwoLines(tabText(i)) : tabText(i)).split(QLatin1Char('\n')))
        longest = qMax(longest, metrics.horizontalAdvance(line));
      length += longest;
    }
    return length;
  }
  int padding() const {
    int tabs = 0;
    for (int i = 0; i < count(); ++i) tabs += isTabVisible(i) ? 1 : 0;
    return tabs * 12;
  }
  bool twoLines() const { return twoLines_; }
  void setTwoLines(bool on) {
    if (on == twoLines_) return;
    twoLines_ = on;
    // Makes the bar lay its tabs out again with the new sizes.
    if (count() > 0) setTabText(0, tabText(0));
  }

 protected:
  QSize tabSizeHint(int index) const override {
    QSize size = QTabBar::tabSizeHint(index);
    if (!vertical()) return size;
    const QStringList lines = caption(index).split(QLatin1Char('\n'));
    int longest = 0;
    for (const QString& line : lines) longest = qMax(longest, fontMetrics().horizontalAdvance(line));
    size.setHeight(longest + 12);
    size.setWidth(size.width() + (lines.size() - 1) * fontMetrics().lineSpacing());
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
      const QString text = caption(i);
      option.text.clear();
      painter.drawControl(QStyle::CE_TabBarTabShape, option);
      painter.save();
      const QRect r = tabRect(i);
      painter.translate(r.center());
      painter.rotate(shape() == QTabBar::RoundedEast ? 90 : -90);
      const QRect box(-r.height() / 2, -r.width() / 2, r.height(), r.width());
      painter.setPen(palette().color(isTabEnabled(i) ? QPalette::WindowText : QPalette::PlaceholderText));
      painter.drawText(box, Qt::AlignCenter, text);
      painter.restore();
    }
  }

 private:
  bool vertical() const { return shape() == QTabBar::RoundedEast || shape() == QTabBar::RoundedWest; }
  QString caption(int index) const { return twoLines_ ? TwoLines(tabText(index)) : tabText(index); }

  bool twoLines_ = false;
};

PageControl::PageControl(QWidget* parent) : QTabWidget(parent), bar_(new CompactTabBar(this)) { setTabBar(bar_); }

bool PageControl::captionsInTwoLines() const { return bar_->twoLines(); }

// On a short panel (a small screen, a large scale) the captions go into two
// lines, so that every tab stays on the bar without scroll arrows.
void PageControl::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  const bool vertical = tabPosition() == QTabWidget::East || tabPosition() == QTabWidget::West;
  if (!vertical) return;
  // Measured in the page control's own font; the bar may carry a smaller one.
  QFont font = this->font();
  const int room = height() - bar_->padding();
  const bool twoLines = bar_->captionsLength(false, QFontMetrics(font)) > room;
  // More sheets than even two lines leave room for (a large scale on a
  // short screen): the captions get a smaller font rather than scroll arrows.
  const int length = bar_->captionsLength(twoLines, QFontMetrics(font));
  if (twoLines && length > room && room > 0) {
    const double scale = qMax(0.6, static_cast<double>(room) / length);
    if (font.pointSizeF() > 0) {
      font.setPointSizeF(font.pointSizeF() * scale);
    } else if (font.pixelSize() > 0) {
      font.setPixelSize(qMax(1, static_cast<int>(font.pixelSize() * scale)));
    }
  }
  if (bar_->font() != font) bar_->setFont(font);
  bar_->setTwoLines(twoLines);
}

}  // namespace velmar
