#pragma once

#include "Project/RenderSettings.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tavrin {

// Where the overlays put things, as pure functions. Every rectangle here has Qt's top-left origin with y
// growing downwards: a view's own coordinates (origin at its screen's top-left corner) or global points
// (origin at the primary screen's top-left corner). "Above" means a smaller y.
namespace OverlayGeometry {

// How the Start bar is placed on a rectangle: centred on it, or under it (with fallbacks, see startBarRect).
struct Placement {
    enum class Kind { below, centered };
    Kind kind = Kind::centered;
    QRectF rect;

    static Placement below(const QRectF& rect) { return { Kind::below, rect }; }
    static Placement centered(const QRectF& rect) { return { Kind::centered, rect }; }
};

// The smallest rectangle with whole-number edges that holds rect.
QRectF integral(const QRectF& rect);

// The Start bar of size bar on a view of the given bounds: centred horizontally on the placement's rectangle;
// below it 18 points under the rectangle, else 18 above it, else 18 inside its lower edge; then kept 12
// points inside every edge of the bounds (left before right, bottom before top, so the right and top limits
// win on a view smaller than the bar). Integral.
QRectF startBarRect(const QSizeF& bar, const Placement& placement, const QRectF& bounds);

// A text badge: the text of size text padded 10 points across and 6 down, centred on centre, kept 8 points
// inside the bounds (the right and top limits win).
QRectF badgeRect(const QSizeF& text, const QPointF& centre, const QRectF& bounds);

// "2880 × 1800": a size in points times the scale, each rounded half away from zero.
QString pixelSizeText(const QSizeF& size, double scale);

// Centre of the area picker's size badge: 20 points above the area while its top is more than 22 points below
// the top of the bounds, else 20 points inside its top edge.
QPointF areaBadgeCentre(const QRectF& area, const QRectF& bounds);

// The area picker's size badge for a text of size text (as badgeRect): centred on areaBadgeCentre. When that badge
// would overlap the Start bar (bar, while it shows) or come within 4 points of it, the badge takes the first place
// clear of it of: under the area, inside its top edge, inside its bottom edge, left of the bar, right of the bar.
// With no place clear of the bar it stays at areaBadgeCentre.
QRectF areaBadgeRect(const QSizeF& text, const QRectF& area, const QRectF& bounds, const std::optional<QRectF>& bar);

// A floating panel of the given size on a screen's available area: centred across; its lower edge
// insetFromBottom above the area's bottom, or centred vertically without an inset. Not rounded.
QPointF panelOrigin(const QSizeF& panel, const QRectF& available, std::optional<double> insetFromBottom);

// One screen as the camera bubble sees it, global points.
struct ScreenArea {
    QRectF frame;
    QRectF available; // without panels and docks
};

// The camera bubble shown while recording, in global points: the target limited to the available area of the
// screen that holds the target's centre (else the main screen, which is the first of screens); side = size ×
// the shorter side, between 120 and 240, rounded; inset = margin × the shorter side, at least 16, rounded; in
// the corner the settings name. Nothing when the limited target is empty.
std::optional<QRectF> cameraBubbleFrame(
    const QRectF& target, const CameraRenderSettings& settings, const QList<ScreenArea>& screens);
// The bubble's corner radius: half the side for a circle, 18 % of it for a rounded square.
double cameraBubbleRadius(CameraShape shape, double side);

} // namespace OverlayGeometry

} // namespace tavrin
