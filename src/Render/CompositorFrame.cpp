/*
 * Picks the zoom a frame is drawn with, and maps capture points into the output under whichever
 * zoom the caller passes.
 */
#include "Render/CompositorFrame.h"

#include "Render/CompositionLayout.h"

namespace tavrin
{

CompositorFrame::Zoom CompositorFrame::effectiveZoom() const
{
    if (settings.zoom.enabled)
        return zoom;
    // With zoom off the stored zoom is ignored: a 1920×1080 capture gives scale 1 about (960,
    // 540).
    return {1, QPointF(captureSize.width() * 0.5, captureSize.height() * 0.5)};
}

QPointF CompositorFrame::outputPoint(QPointF capturePoint, const Zoom& zoom) const
{
    return CompositionLayout::outputPoint(plateRect, capturePoint, captureSize, zoom.scale, zoom.centre);
}

} // namespace tavrin
