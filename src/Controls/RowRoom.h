#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace tavrin {

// How far a main window opened after another stands down and right of it.
inline constexpr int kCascadeStep = 32;
// The room kept around a window for the window manager's frame until a shown window tells its real size.
inline constexpr QMargins kFrameAllowance { 2, 32, 2, 2 };

// The room a main window's content has in a screen's work area: the area less the window manager's frame around the
// window, the window's bars above its content (bars, their height) and two cascade steps, so that windows opened one
// after another at their least size still stand apart.
QSize contentRoom(const QRect& area, const QMargins& frame, int bars);

// The least size of a window's row of panes where the screen may leave less room than the row asks: wanted cut to the
// room (the screen wins), never below what the row's panes need. The stretching pane's least width gives way first:
// to what the room leaves beside the other panes (beside, their widths with the dividers), down to what its own
// content needs, and never above its own least (stretchingLeast). Sets the stretching pane's minimum width and
// returns the row's. Main thread only.
QSize leastWithinRoom(
    QWidget* row, QWidget* stretching, int stretchingLeast, int beside, const QSize& wanted, const QSize& room);

} // namespace tavrin
