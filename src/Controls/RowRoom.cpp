/*
 * Measures the room for a window's content and fits a row of panes into it.
 */
#include "Controls/RowRoom.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace tavrin {

QSize contentRoom(const QRect& area, const QMargins& frame, int bars)
{
    return area.size()
        - QSize(frame.left() + frame.right() + 2 * kCascadeStep, frame.top() + frame.bottom() + bars + 2 * kCascadeStep);
}

QSize leastWithinRoom(
    QWidget* row, QWidget* stretching, int stretchingLeast, int beside, const QSize& wanted, const QSize& room)
{
    // Set before the row's layout is asked for its minimum below, which counts this width. With
    // 500 left, a least of 600 and a hint of 300, the pane gets 500.
    stretching->setMinimumWidth(
        std::max(stretching->minimumSizeHint().width(), std::min(room.width() - beside, stretchingLeast)));
    return wanted.boundedTo(room).expandedTo(row->layout()->minimumSize());
}

} // namespace tavrin
