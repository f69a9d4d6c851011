#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Edges of the work area pull a window that comes within this many pixels.
inline constexpr int kSnapDistance = 20;

// The position a window of `size` proposed at `proposed` takes: flush with an edge of the work
// area within kSnapDistance, the right or bottom edge winning over the left or top one.
// A maximized window keeps its position.
QPoint SnapToWorkArea(QPoint proposed, QSize size, const QRect& workArea, bool maximized);
