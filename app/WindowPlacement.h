#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

namespace velmar {

// Where the window opens. Kept apart from the window so that it can be
// worked out for screens that are not there.

// The window's frame at its design size where the screen's available area
// holds it, otherwise as large as that area allows; centred on the area.
QRect FitFrame(QSize designFrame, const QRect& available);

// True when the frame lies whole on the available area of one of the
// screens: a size and place remembered from another monitor, or from a
// larger screen, is not used.
bool LiesOnAScreen(const QRect& frame, const QList<QRect>& availableAreas);

// The two sizes of a splitter state (QSplitter::saveState), when it is one
// that the window can use: a picture and a sheet panel of a sensible width.
// Anything else (foreign bytes, a panel squeezed to nothing, sizes of a
// window far larger than any screen) gives nothing.
std::optional<QList<int>> UsableSplitterSizes(const QByteArray& state);

// True when the bytes look like a window geometry (QWidget::saveGeometry).
bool LooksLikeGeometry(const QByteArray& geometry);

}  // namespace velmar
