#include "Render/Compositor.h"

// The overlay steps of a frame: the watermark over the plate, the annotations active at the frame's time and
// the logo. The recording's frame pass and the screenshot canvas pass both call them, in that order around the
// camera bubble and the pointer. They draw nothing yet: the frame does not carry annotation layers so far, and
// the watermark and logo are placed by the composition layout.

namespace tavrin
{

void Compositor::encodeWatermark(const CompositorFrame& /*frame*/, RenderPass& /*pass*/) const { }

void Compositor::encodeAnnotations(
    const CompositorFrame& /*frame*/, const CompositorFrame::Zoom& /*zoom*/, RenderPass& /*pass*/) const
{
}

void Compositor::encodeLogo(const CompositorFrame& /*frame*/, RenderPass& /*pass*/) const { }

} // namespace tavrin
