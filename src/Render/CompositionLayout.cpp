/*
 * Computes where things land in an output frame, as plain arithmetic on doubles with no state
 * beyond the layout's own fields. A caller first gets a frame size from outputSizeFor, then passes
 * it to make, which fits the plate and title bar; the point mappings and the camera and logo
 * rectangles work from that result. Capture points pass through unit coordinates, so the mappings
 * depend on the plate's rounded rectangle and not on plateScale. Degenerate sizes are replaced by
 * small positive ones before they divide anything.
 */
#include "Render/CompositionLayout.h"

#include "Project/RenderSettings.h"
#include "Zoom/ZoomTrack.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavrin {

namespace {

// Compares the sides one by one because QRectF's own == allows a tolerance. After normalizing, a
// rectangle at x 10 with width -10 equals one at x 0 with width 10.
bool sameRect(const QRectF& a, const QRectF& b)
{
    const QRectF p = a.normalized();
    const QRectF q = b.normalized();
    return p.x() == q.x() && p.y() == q.y() && p.width() == q.width() && p.height() == q.height();
}

// The largest even whole number not above a value (at least 2); also safe for values too large for an int.
double evenAtLeastTwo(double value)
{
    // Written as a negation so that NaN gives 2 as well.
    if (!(value >= 2))
        return 2;
    return std::floor(value / 2) * 2;
}

// A whole side as the rounding asks: made even, or kept (at least 2 either way).
double side(double value, CompositionLayout::SideRounding rounding)
{
    if (rounding == CompositionLayout::SideRounding::even)
        return evenAtLeastTwo(value);
    // Expects a value that is already whole: nothing is rounded here.
    return value >= 2 ? value : 2;
}

// Capture coordinate over capture extent, unless the extent is degenerate (1 pixel or less).
double unit(double value, double extent) { return extent > 1 ? value / extent : value; }
// Must keep the same threshold as unit(), or capturePoint would no longer undo outputPoint.
double fromUnit(double value, double extent) { return extent > 1 ? value * extent : value; }

// Horizontal and vertical fractions of the free space for each of the nine anchors.
std::pair<double, double> anchorFractions(TextAnchor anchor)
{
    switch (anchor) {
    case TextAnchor::topLeading:
        return {0, 0};
    case TextAnchor::top:
        return {0.5, 0};
    case TextAnchor::topTrailing:
        return {1, 0};
    case TextAnchor::leading:
        return {0, 0.5};
    case TextAnchor::center:
        return {0.5, 0.5};
    case TextAnchor::trailing:
        return {1, 0.5};
    case TextAnchor::bottomLeading:
        return {0, 1};
    case TextAnchor::bottom:
        return {0.5, 1};
    case TextAnchor::bottomTrailing:
        return {1, 1};
    }
    // Reached only by a value outside the enumerators, which is placed top left.
    return {0, 0};
}

} // namespace

bool CompositionLayout::operator==(const CompositionLayout& other) const
{
    // The sizes are compared by side for the same reason as in sameRect: QSizeF's == is not exact.
    return outputSize.width() == other.outputSize.width() && outputSize.height() == other.outputSize.height()
        && sameRect(plateRect, other.plateRect) && titleBarHeight == other.titleBarHeight
        && cornerRadius == other.cornerRadius && shadowBlur == other.shadowBlur
        && shadowOffsetY == other.shadowOffsetY && plateScale == other.plateScale;
}

QSizeF CompositionLayout::outputSizeFor(
    QSizeF captureSize, AspectPreset aspect, int targetHeight, SideRounding rounding)
{
    double ratio = 1;
    switch (aspect) {
    case AspectPreset::original:
        // A capture of no height counts as one pixel high, so its ratio is its width; the size
        // limit below then brings the frame back to a usable size.
        ratio = captureSize.height() > 1 ? captureSize.width() / captureSize.height() : captureSize.width();
        break;
    case AspectPreset::wide:
        ratio = 16.0 / 9.0;
        break;
    case AspectPreset::vertical:
        ratio = 9.0 / 16.0;
        break;
    case AspectPreset::square:
        ratio = 1;
        break;
    case AspectPreset::classic:
        ratio = 4.0 / 3.0;
        break;
    }
    double height = targetHeight > 1 ? targetHeight : 2;
    double width = std::round(ratio * height);
    // A frame larger than any GPU draws (a thin strip of the screen, or a capture of no height) is made smaller
    // at the same shape instead.
    const double longer = std::max(width, height);
    if (longer > kMaxOutputSide) {
        // Both sides are scaled by the same earlier maximum. A 1920 x 0 capture at target 1080
        // starts as 2073600 x 1080 and becomes 16384 x 9, then 16384 x 8 when made even.
        width = std::round(width * kMaxOutputSide / longer);
        height = std::round(height * kMaxOutputSide / longer);
    }
    return { side(width, rounding), side(height, rounding) };
}

CompositionLayout CompositionLayout::make(QSizeF captureSize, const RenderSettings& settings, QSizeF outputSize)
{
    const double W = outputSize.width();
    const double H = outputSize.height();
    const double cw = captureSize.width();
    const double ch = captureSize.height();
    const double m = std::min(W, H);
    // Negative padding counts as none. Padding of half the shorter side or more would leave no
    // room, so the space for the plate is held at 1 pixel or more.
    const double pad = m * std::max(settings.padding, 0.0);
    const double aw = std::max(W - 2 * pad, 1.0);
    const double ah = std::max(H - 2 * pad, 1.0);
    // The title bar's height is budgeted as a fraction of the plate's width.
    const double g = settings.titleBar != TitleBarStyle::none ? 0.024 : 0;
    // The bar is added in capture pixels, so one scale fits plate and bar together.
    const double contentHeight = ch + cw * g;

    CompositionLayout layout;
    layout.outputSize = outputSize;
    // The tighter direction decides. A 1920 x 1080 capture in a frame of that size, with padding
    // 0.1 and a title bar, has 1704 x 864 to fill with 1920 x 1126.08: the height gives about
    // 0.7673, hence a plate of 1473 x 829.
    layout.plateScale = std::min(aw / (cw > 1 ? cw : 1), ah / (contentHeight > 1 ? contentHeight : 1));
    const double pw = std::round(cw * layout.plateScale);
    const double ph = std::round(ch * layout.plateScale);
    // Without padding the plate meets the frame's edges: no rounding and no shadow.
    if (settings.padding > 0.001) {
        // The radius is a fraction of the plate's shorter side, while the shadow's lengths are
        // fractions of the frame's.
        layout.cornerRadius = std::min(pw, ph) * settings.cornerRadius;
        layout.shadowBlur = m * settings.shadow.radius;
        layout.shadowOffsetY = m * settings.shadow.offsetY;
    }
    // Taken from the rounded plate width and at least 14 pixels: 1473 gives 35, but 500 gives 14
    // instead of 12.
    layout.titleBarHeight = g > 0 ? std::max(std::round(g * pw), 14.0) : 0;
    // Bar and plate are centred as one block, then the plate is moved down by the bar. In the
    // example above, x is 224 and y is 35 + 108 = 143.
    layout.plateRect = QRectF(std::round((W - pw) * 0.5),
                              layout.titleBarHeight + std::round((H - (ph + layout.titleBarHeight)) * 0.5), pw, ph);
    return layout;
}

QPointF CompositionLayout::outputPoint(QPointF capturePoint, QSizeF captureSize, const ZoomSample& zoom) const
{
    return outputPoint(plateRect, capturePoint, captureSize, zoom.scale, zoom.center);
}

QPointF CompositionLayout::outputPoint(const QRectF& plate, QPointF capturePoint, QSizeF captureSize, double scale,
                                       QPointF center)
{
    const double ux = unit(capturePoint.x(), captureSize.width());
    const double uy = unit(capturePoint.y(), captureSize.height());
    const double zx = unit(center.x(), captureSize.width());
    const double zy = unit(center.y(), captureSize.height());
    // The offset from the zoom centre is scaled, then 0.5 moves that centre to the middle of the
    // plate. At scale 2 around (960, 540), the point (1440, 540) lands on the right edge of the
    // example plate: 224 + (2 * 0.25 + 0.5) * 1473 = 1697. Nothing is clamped, so points out of
    // view fall outside the plate.
    return {plate.x() + (scale * (ux - zx) + 0.5) * plate.width(),
            plate.y() + (scale * (uy - zy) + 0.5) * plate.height()};
}

QPointF CompositionLayout::capturePoint(QPointF outputPoint, QSizeF captureSize, const ZoomSample& zoom) const
{
    const double k = zoom.scale;
    // A plate side of 1 pixel or less divides by 1, which avoids a division by zero.
    const double vx = (outputPoint.x() - plateRect.x()) / (plateRect.width() > 1 ? plateRect.width() : 1);
    const double vy = (outputPoint.y() - plateRect.y()) / (plateRect.height() > 1 ? plateRect.height() : 1);
    const double zx = unit(zoom.center.x(), captureSize.width());
    const double zy = unit(zoom.center.y(), captureSize.height());
    // Undoes the steps in reverse order and needs a scale other than 0. The right edge at scale 2
    // gives 0.5 + 0.5 / 2 = 0.75, which is 1440 of 1920 again.
    return {fromUnit(zx + (vx - 0.5) / k, captureSize.width()), fromUnit(zy + (vy - 0.5) / k, captureSize.height())};
}

std::optional<QRectF> CompositionLayout::cameraRect(const CameraRenderSettings& settings) const
{
    if (!settings.enabled || settings.size <= 0.01)
        return std::nullopt;
    const double W = outputSize.width();
    const double H = outputSize.height();
    const double m = std::min(W, H);
    // Both lengths are fractions of the frame's shorter side, so the bubble keeps its proportion
    // in wide and tall frames. The local name hides the side() helper.
    const double side = std::round(settings.size * m);
    const double margin = std::round(settings.margin * m);
    QPointF origin;
    switch (settings.corner) {
    case CameraCorner::bottomLeading:
        origin = {margin, H - side - margin};
        break;
    case CameraCorner::bottomTrailing:
        origin = {W - side - margin, H - side - margin};
        break;
    case CameraCorner::topLeading:
        origin = {margin, margin};
        break;
    case CameraCorner::topTrailing:
        origin = {W - side - margin, margin};
        break;
    }
    return QRectF(origin, QSizeF(side, side));
}

std::optional<QRectF> CompositionLayout::logoRect(const LogoSettings& settings, double imageAspect) const
{
    // The negated test also turns away a NaN aspect, and it keeps the division by the aspect below
    // valid.
    if (!settings.enabled || !(imageAspect > 0.001))
        return std::nullopt;
    const double W = outputSize.width();
    const double H = outputSize.height();
    double height = settings.size * H;
    double width = imageAspect * height;
    if (width > W * 0.45) {
        width = W * 0.45;
        // The height follows the capped width to keep the image's shape: in a 1920 x 1080 frame,
        // aspect 10 at size 0.2 goes from 2160 x 216 to 864 x 86.4.
        height = width / imageAspect;
    }
    const double margin = std::round(std::min(W, H) * 0.035);
    const auto [fx, fy] = anchorFractions(settings.anchor);
    // The anchor shares out what is left between the margins. That 864 wide logo with margin 38
    // has 980 free, so a trailing anchor puts it at 1018. A logo larger than the space has none to
    // share and starts at the margin.
    const double x = std::round(margin + std::max(W - 2 * margin - width, 0.0) * fx);
    const double y = std::round(margin + std::max(H - 2 * margin - height, 0.0) * fy);
    return QRectF(x, y, width, height);
}

} // namespace tavrin
