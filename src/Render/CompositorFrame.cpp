#include "Render/CompositorFrame.h"

namespace tavrin
{

CompositorFrame::Zoom CompositorFrame::effectiveZoom() const
{
    if (settings.zoom.enabled)
        return zoom;
    return {1, QPointF(captureSize.width() * 0.5, captureSize.height() * 0.5)};
}

QPointF CompositorFrame::outputPoint(QPointF capturePoint, const Zoom& zoom) const
{
    // A capture dimension of 1 pixel or less is taken as already unit (it cannot be divided by).
    const auto unit = [](double value, double extent) { return extent > 1 ? value / extent : value; };
    const double ux = unit(capturePoint.x(), captureSize.width());
    const double uy = unit(capturePoint.y(), captureSize.height());
    const double cx = unit(zoom.centre.x(), captureSize.width());
    const double cy = unit(zoom.centre.y(), captureSize.height());
    return {plateRect.x() + (zoom.scale * (ux - cx) + 0.5) * plateRect.width(),
        plateRect.y() + (zoom.scale * (uy - cy) + 0.5) * plateRect.height()};
}

} // namespace tavrin
