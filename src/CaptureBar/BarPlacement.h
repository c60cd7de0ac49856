#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tavrin {

// Where the capture bar's window goes and how wide the bar is, as plain functions of the screens. Rectangles are
// Qt's global top-left coordinates. The saved origin keeps the bar's lower-left corner in bottom-left
// coordinates (y up from the bottom of the screen at (0, 0), ScreenGeometry::flipped), written as "{x, y}".
namespace BarPlacement {

// The window's transparent margin around the bar, where its shadow is drawn.
inline constexpr double margin = 14;
// The lower edge of a bar without a usable saved origin, above the bottom of the main screen's work area.
inline constexpr double aboveBottom = 72;

// The bar's width for the main screen's work-area width (none without a screen): 46 % of it, at least 820 and at
// most 1180, always an even whole number.
int barWidth(std::optional<double> visibleWidth);

// The work-area width the documentation pictures draw the bar for, whatever screen the automation runs on: a
// 2560-point desktop's, whose bar (the widest, 1178 points) has room for every chip's whole title. On narrower
// ones (the offscreen platform's screen is 800 points wide) the chips share the row and cut their titles short.
inline constexpr double pictureScreenWidth = 2560;

// "{x, y}" with the shortest numbers that read back exactly.
QString originText(QPointF origin);
// The point in such a text; text that cannot be read gives (0, 0).
QPointF parseOrigin(const QString& text);

// The saved origin of a window frame, and the frame a saved origin gives to a window of that size.
QPointF originOf(const QRectF& frame, double primaryHeight);
QRectF frameAt(QPointF origin, QSizeF size, double primaryHeight);

// Where a window of that size shows: at the saved origin when that frame meets a work area; otherwise centred on
// the main work area with its lower edge `aboveBottom` above its bottom; otherwise (no main screen) where it is.
QPointF restoredTopLeft(const std::optional<QString>& saved, QSizeF size, const QList<QRectF>& workAreas,
    const std::optional<QRectF>& mainWorkArea, double primaryHeight, QPointF current);

// The frame of a resize that keeps the bar in place: a change of size keeps the horizontal centre (the left edge
// rounded to a whole pixel, halves away from zero) and the top edge when growsDownward, else the bottom edge.
// A request of the current size (a move), or any request while not keepsPlace, passes unchanged.
QRectF anchored(const QRectF& requested, const QRectF& current, bool keepsPlace, bool growsDownward);

} // namespace BarPlacement

} // namespace tavrin
