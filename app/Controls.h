#pragma once

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QString>
#include <QToolButton>
#include <initializer_list>

class QAction;
class QScrollArea;

namespace velmar {

// Small builders shared by the sheets and bars of the window.

// A vertical track bar has its minimum at the top, as the operators know
// it; the sheets turn the position round where the top is the largest value.
QSlider* VerticalBar(int min, int max, int position);
QSlider* HorizontalBar(int min, int max, int position, int tickEvery);
QLabel* Caption(const QString& text, Qt::Alignment align = Qt::AlignHCenter);

// Widgets side by side; nullptr stands for a stretch.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretchAtEnd = true);

// One column of a sheet with vertical bars: heading, caption above, the
// bar, caption below, value label.
void BarColumn(QGridLayout* grid, int column, QLabel* heading, QLabel* above, QSlider* bar, QLabel* below,
               QLabel* value);

// A picture button that follows its action's picture, tooltip and (with
// ButtonCaption::Text) caption, but keeps an enabled state of its own: the
// print run disables buttons, never the actions.
enum class ButtonCaption { None, Text };

// The boxes and bars under `root` take the mouse wheel only while they have
// the focus; otherwise it scrolls the page they are on. (A wheel turned to
// scroll a sheet must not change a number on its way.)
void WheelOnlyWhenFocused(QWidget* root);
// A sheet taller than the room it has (a small screen, a large font, the
// print sheet while it prints) scrolls inside it instead of making the
// window grow past the screen. Its boxes take the wheel only when focused,
// and the area is as wide as the sheet's narrowest width beside the scroll
// bar, so that it scrolls up and down only.
QScrollArea* Scrolling(QWidget* sheet, const QString& objectName);
QToolButton* PictureButton(QAction* action, const QString& objectName, int width, int height,
                           ButtonCaption caption = ButtonCaption::None);

}  // namespace velmar
