/*
 * Builds the small widgets and layouts the window's sheets are made of, and keeps the mouse wheel
 * off unfocused controls. Each builder creates a new widget or layout without a parent and returns
 * it, and the caller takes it over by putting it into a layout. WheelOnlyWhenFocused installs one
 * shared WheelGuard filter on the spin boxes, sliders and combo boxes under a root. Unfocused,
 * those controls pass their wheel events to the vertical scroll bar of the nearest enclosing
 * scroll area. Scrolling wraps a sheet in a frameless scroll area and applies that guard to the
 * sheet.
 */
#include "app/Controls.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <QAction>

#include "app/Icons.h"

namespace velmar {

QSlider* VerticalBar(int min, int max, int position) {
  auto* s = new QSlider(Qt::Vertical);
  s->setRange(min, max);
  s->setValue(position);
  // Inverting both appearance and controls puts the minimum at the top, and the arrow keys and the
  // wheel still move the handle the way they point.
  s->setInvertedAppearance(true);
  s->setInvertedControls(true);
  s->setTickPosition(QSlider::NoTicks);
  return s;
}

QSlider* HorizontalBar(int min, int max, int position, int tickEvery) {
  auto* s = new QSlider(Qt::Horizontal);
  s->setRange(min, max);
  s->setValue(position);
  s->setTickPosition(QSlider::TicksBelow);
  s->setTickInterval(tickEvery);
  return s;
}

QLabel* Caption(const QString& text, Qt::Alignment align) {
  auto* l = new QLabel(text);
  l->setAlignment(align | Qt::AlignVCenter);
  return l;
}

// Zero margins let the row sit flush inside the layout that takes it. With {a, nullptr, b} and
// stretchAtEnd, the row is a, stretch, b, stretch, and the two stretches share the spare width
// equally.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretchAtEnd) {
  auto* h = new QHBoxLayout;
  h->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : widgets) {
    if (w) h->addWidget(w);
    else h->addStretch(1);
  }
  if (stretchAtEnd) h->addStretch(1);
  return h;
}

void BarColumn(QGridLayout* grid, int column, QLabel* heading, QLabel* above, QSlider* bar, QLabel* below,
               QLabel* value) {
  // Rows are fixed: 0 heading, 1 caption above, 2 bar, 3 caption below, 4 value. A missing heading
  // still advances r, so a column without one lines up with the columns that have one.
  int r = 0;
  if (heading) grid->addWidget(heading, r, column, Qt::AlignHCenter);
  ++r;
  grid->addWidget(above, r++, column, Qt::AlignHCenter);
  grid->addWidget(bar, r++, column, Qt::AlignHCenter);
  grid->addWidget(below, r++, column, Qt::AlignHCenter);
  grid->addWidget(value, r++, column, Qt::AlignHCenter);
  // Only row 2 stretches, so the bars take all the extra height and the labels keep their natural
  // height.
  grid->setRowStretch(2, 1);
}

// The picture, tooltip and text are read from the action once, here. A click triggers the action.
// The button's enabled state is never tied to the action.
QToolButton* PictureButton(QAction* action, const QString& objectName, int width, int height,
                           ButtonCaption caption) {
  auto* b = new QToolButton;
  b->setObjectName(objectName);
  b->setIcon(action->icon());
  b->setIconSize(QSize(IconList::kSize, IconList::kSize));
  b->setFixedSize(width, height);
  b->setToolTip(action->toolTip());
  if (caption == ButtonCaption::Text) {
    b->setText(action->text());
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  } else {
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  QObject::connect(b, &QToolButton::clicked, action, &QAction::trigger);
  return b;
}

namespace {

class WheelGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every event other than a wheel goes on to the widget untouched.
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // A focused control keeps its wheel.
    if (!widget || widget->hasFocus()) return false;
    // The page's own scroll bar turns instead, if there is one.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
        QCoreApplication::sendEvent(area->verticalScrollBar(), event);
        // The wheel turns the page's scroll bar instead of the control.
        return true;
      }
    }
    // Unfocused with no scroll area above it, the wheel is still swallowed, so the control's value
    // does not change.
    return true;
  }
};

}  // namespace

void WheelOnlyWhenFocused(QWidget* root) {
  // One filter serves every guarded widget. Parenting it to root deletes it together with root.
  auto* guard = new WheelGuard(root);
  // Only widgets that already exist under root are walked, so a control added later has no guard.
  for (QWidget* w : root->findChildren<QWidget*>()) {
    // A scroll bar (a list's own, say) scrolls: it is no number to guard,
    // and handing its wheel to the list it belongs to would come back to it.
    if (qobject_cast<QScrollBar*>(w)) continue;
    if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w)) {
      // StrongFocus lets a click or Tab give the control focus, which is the state the guard
      // checks before it lets the wheel through.
      w->setFocusPolicy(Qt::StrongFocus);
      w->installEventFilter(guard);
    }
  }
}

QScrollArea* Scrolling(QWidget* sheet, const QString& objectName) {
  auto* area = new QScrollArea;
  area->setObjectName(objectName);
  area->setFrameShape(QFrame::NoFrame);
  // A resizable widget is stretched to the area's width, so the sheet fills it.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setWidget(sheet);
  WheelOnlyWhenFocused(sheet);
  // Leaves room for the vertical bar beside the sheet's explicit minimum width. A 400 px minimum
  // and a 17 px bar hint give 417, so the sheet does not need to scroll sideways while the bar
  // shows.
  area->setMinimumWidth(sheet->minimumWidth() + area->verticalScrollBar()->sizeHint().width());
  return area;
}

}  // namespace velmar
