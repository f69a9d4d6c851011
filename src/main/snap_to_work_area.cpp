#include "main/snap_to_work_area.h"

#include <cstdlib>

QPoint SnapToWorkArea(QPoint proposed, QSize size, const QRect& workArea, bool maximized) {
    if (maximized) return proposed;
    const int left = workArea.left();
    const int top = workArea.top();
    // QRect's right() is inclusive; the edges here are exclusive, as the desktop reports them.
    const int rightMost = workArea.left() + workArea.width() - size.width();
    const int bottomMost = workArea.top() + workArea.height() - size.height();
    int x = proposed.x();
    int y = proposed.y();
    if (std::abs(left - x) <= kSnapDistance) x = left;
    if (std::abs(rightMost - x) <= kSnapDistance) x = rightMost;
    if (std::abs(top - y) <= kSnapDistance) y = top;
    if (std::abs(bottomMost - y) <= kSnapDistance) y = bottomMost;
    return {x, y};
}
