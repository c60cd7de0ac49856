/*
 * Computes where the overlays' bars, badges, panels and camera bubble go, from sizes and
 * rectangles the caller passes in, with no state kept between calls. The recurring pattern is to
 * work out an ideal position first and then push it back inside the bounds with a min and a max,
 * where the later of the two wins if both cannot hold. The area badge builds on two simpler steps:
 * areaBadgeCentre proposes a centre, badgeRect turns it into a padded rectangle inside the bounds,
 * and areaBadgeRect tries other centres when the result meets the Start bar.
 */
#include "Overlays/OverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace tavrin::OverlayGeometry {

namespace {

constexpr double kBarGap = 18; // between the Start bar and its rectangle
constexpr double kBarEdge = 12; // between the Start bar and the view's edges
constexpr double kBadgeEdge = 8;
constexpr double kBadgeBarGap = 4; // at least between the area's size badge and the Start bar

// Half away from zero, as the sizes people read are rounded.
double rounded(double value)
{
    return std::round(value);
}

} // namespace

// Edges are rounded outwards, not the size: x 10.4 with width 5.2 ends at 15.6, so the result runs
// from 10 to 16 and is 6 wide.
QRectF integral(const QRectF& rect)
{
    // A rectangle with zero width and height comes back untouched, even with a fractional origin.
    if (rect.isNull())
        return rect;
    const QRectF r = rect.normalized();
    const double left = std::floor(r.left());
    const double top = std::floor(r.top());
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

QRectF startBarRect(const QSizeF& bar, const Placement& placement, const QRectF& bounds)
{
    const QRectF& r = placement.rect;
    const double w = bar.width();
    const double h = bar.height();
    double x = r.center().x() - w / 2;
    double y = 0;
    if (placement.kind == Placement::Kind::centered) {
        y = r.center().y() - h / 2;
    } else {
        y = r.bottom() + kBarGap;
        // With bounds ending at 1000, a rectangle ending at 930 and a bar 44 high, the bar would
        // run from 948 to 992, past the limit of 988, so it goes above instead.
        if (y + h > bounds.bottom() - kBarEdge)
            y = r.top() - kBarGap - h;
        if (y < bounds.top() + kBarEdge)
            y = r.bottom() - kBarGap - h;
    }
    // Separate max and min calls stay defined when the lower limit exceeds the upper one, as on a
    // view narrower than the bar; std::clamp requires them in order.
    x = std::max(x, bounds.left() + kBarEdge);
    x = std::min(x, bounds.right() - w - kBarEdge);
    y = std::min(y, bounds.bottom() - h - kBarEdge);
    y = std::max(y, bounds.top() + kBarEdge);
    return integral(QRectF(x, y, w, h));
}

QRectF badgeRect(const QSizeF& text, const QPointF& centre, const QRectF& bounds)
{
    QRectF badge(centre.x() - text.width() / 2 - 10, centre.y() - text.height() / 2 - 6, text.width() + 20,
        text.height() + 12);
    double x = std::max(badge.x(), bounds.left() + kBadgeEdge);
    x = std::min(x, bounds.right() - badge.width() - kBadgeEdge);
    double y = std::min(badge.y(), bounds.bottom() - badge.height() - kBadgeEdge);
    y = std::max(y, bounds.top() + kBadgeEdge);
    badge.moveTo(x, y);
    return badge;
}

QString pixelSizeText(const QSizeF& size, double scale)
{
    return QStringLiteral("%1 \u00d7 %2")
        .arg(qint64(rounded(size.width() * scale)))
        .arg(qint64(rounded(size.height() * scale)));
}

QPointF areaBadgeCentre(const QRectF& area, const QRectF& bounds)
{
    // With bounds starting at 0, an area top of 23 puts the centre at 3, while a top of 22 fails
    // the test and puts it inside at 42.
    const double y = area.top() - 22 > bounds.top() ? area.top() - 20 : area.top() + 20;
    return QPointF(area.center().x(), y);
}

QRectF areaBadgeRect(const QSizeF& text, const QRectF& area, const QRectF& bounds, const std::optional<QRectF>& bar)
{
    const QRectF first = badgeRect(text, areaBadgeCentre(area, bounds), bounds);
    if (!bar)
        return first;
    // The bar is a child widget drawn over the view: a badge beneath it would be partly hidden.
    const QRectF clear = bar->adjusted(-kBadgeBarGap, -kBadgeBarGap, kBadgeBarGap, kBadgeBarGap);
    if (!first.intersects(clear))
        return first;
    const double x = area.center().x();
    const double halfWidth = first.width() / 2;
    // The last two centres lie half a badge outside the cleared zone, so the badge's edge just
    // touches it; intersects() does not count touching edges as an overlap.
    const QPointF others[] = {
        { x, area.bottom() + 20 },
        { x, area.top() + 20 },
        { x, area.bottom() - 20 },
        { clear.left() - halfWidth, bar->center().y() },
        { clear.right() + halfWidth, bar->center().y() },
    };
    for (const QPointF& centre : others) {
        // The test is made on the badge after it was pushed into the bounds, since that push can
        // move a clear place back onto the bar.
        const QRectF badge = badgeRect(text, centre, bounds);
        if (!badge.intersects(clear))
            return badge;
    }
    return first;
}

QPointF panelOrigin(const QSizeF& panel, const QRectF& available, std::optional<double> insetFromBottom)
{
    const double x = available.center().x() - panel.width() / 2;
    const double y = insetFromBottom ? available.bottom() - *insetFromBottom - panel.height()
                                     : available.center().y() - panel.height() / 2;
    return QPointF(x, y);
}

std::optional<QRectF> cameraBubbleFrame(
    const QRectF& target, const CameraRenderSettings& settings, const QList<ScreenArea>& screens)
{
    QRectF r = target.normalized();
    if (!screens.isEmpty()) {
        const QPointF centre = r.center();
        // The first screen stands in when the target's centre lies on none of them, for example in
        // a gap between monitors.
        const ScreenArea* chosen = &screens.first();
        for (const ScreenArea& screen : screens) {
            // Qt's contains() takes the right and bottom edges in; the platform's test leaves them out.
            const QRectF& f = screen.frame;
            if (centre.x() >= f.left() && centre.x() < f.right() && centre.y() >= f.top() && centre.y() < f.bottom()) {
                chosen = &screen;
                break;
            }
        }
        // This also yields an empty rectangle when the target and the available area do not
        // overlap, which the next check turns into no bubble.
        r = r.intersected(chosen->available);
    }
    if (r.isEmpty())
        return std::nullopt;
    const double shorter = std::min(r.width(), r.height());
    double side = settings.size * shorter;
    // With size 0.2, a shorter side of 900 gives 180, one of 500 gives 100 and is raised to 120,
    // and one of 2000 gives 400 and is cut to 240.
    side = side <= 120 ? 120 : rounded(std::min(side, 240.0));
    double inset = shorter * settings.margin;
    inset = rounded(inset <= 16 ? 16 : inset);
    const bool leading = settings.corner == CameraCorner::bottomLeading || settings.corner == CameraCorner::topLeading;
    const bool bottom = settings.corner == CameraCorner::bottomLeading || settings.corner == CameraCorner::bottomTrailing;
    const double x = leading ? r.left() + inset : r.right() - inset - side;
    const double y = bottom ? r.bottom() - inset - side : r.top() + inset;
    return QRectF(x, y, side, side);
}

double cameraBubbleRadius(CameraShape shape, double side)
{
    return shape == CameraShape::circle ? side * 0.5 : side * 0.18;
}

} // namespace tavrin::OverlayGeometry
