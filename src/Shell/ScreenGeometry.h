#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>

class QScreen;

namespace tavrin {

// The screens as every overlay needs them. Qt's screen coordinates already have a top-left origin at the
// primary screen's corner; flipped() converts to and from the bottom-left coordinates of positions kept in
// the design's form (y = H − y), with H = primaryHeight(). Display ids are the capture's (DisplayInfo::id):
// a screen and a display belong together when the screen's name is the RandR monitor's name. Main thread.
namespace ScreenGeometry {

// Height of the screen whose frame starts at (0, 0); else of the main screen; else 0.
double primaryHeight(const QList<QRectF>& frames, const std::optional<QRectF>& mainFrame);
// The same over the attached screens, the application's primary screen being the main one.
double primaryHeight();

// The attached screen showing that display; none when no screen does (or no X display runs).
QScreen* screen(uint32_t displayID);
// The display a screen shows; none when the desktop lists no monitor of that name.
std::optional<uint32_t> displayID(const QScreen* screen);

// A point or rectangle between top-left and bottom-left coordinates (the same formula both ways).
QPointF flipped(const QPointF& point, double primaryHeight);
QRectF flipped(const QRectF& rect, double primaryHeight);

} // namespace ScreenGeometry

} // namespace tavrin
