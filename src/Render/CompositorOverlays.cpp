#include "Render/Compositor.h"

#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/Texture.h"
#include "Render/OverlayRecords.h"

// The overlay steps of a frame: the watermark over the plate, the annotations active at the frame's time and
// the logo. The recording's frame pass and the screenshot canvas pass both call them, in that order around the
// camera bubble and the pointer.

namespace tavrin
{

namespace
{

// Layers this transparent (in the first and last hundredths of their fades) are not drawn.
constexpr double kMinimumOpacity = 0.01;

} // namespace

void Compositor::encodeWatermark(const CompositorFrame& frame, RenderPass& pass) const
{
    const std::optional<WatermarkUniforms> record = watermarkRecord(frame);
    if (!record)
        return;
    pass.setProgram(pipeline(Pipeline::watermark));
    pass.setRows(*record);
    pass.setTexture(0, *frame.logo);
    pass.drawTriangle();
}

void Compositor::encodeAnnotations(
    const CompositorFrame& frame, const CompositorFrame::Zoom& zoom, double time, RenderPass& pass) const
{
    for (const AnnotationLayer& layer : frame.annotations) {
        const double opacity = annotationOpacity(layer, time);
        if (opacity <= kMinimumOpacity)
            continue;
        switch (layer.kind) {
        case AnnotationKind::rectangle:
        case AnnotationKind::ellipse:
        case AnnotationKind::arrow: {
            const std::optional<ShapeUniforms> record = shapeRecord(layer, frame, zoom, opacity);
            if (!record)
                break;
            const Pipeline which = layer.kind == AnnotationKind::rectangle ? Pipeline::rectangle
                : layer.kind == AnnotationKind::ellipse                    ? Pipeline::ellipse
                                                                           : Pipeline::arrow;
            pass.setProgram(pipeline(which));
            pass.setRows(*record);
            pass.drawQuad();
            break;
        }
        case AnnotationKind::text: {
            // Text stays where it was placed on the output frame: no zoom, no clipping.
            if (!layer.texture || !layer.texture->glName())
                break;
            pass.setProgram(pipeline(Pipeline::sprite));
            pass.setRows(spriteUniforms(textLayerQuad(layer, frame.outputSize), frame.outputSize, opacity));
            pass.setTexture(0, *layer.texture);
            pass.drawQuad();
            break;
        }
        case AnnotationKind::freehand:
        case AnnotationKind::image: {
            const std::shared_ptr<Texture>& texture = layer.textureAt(time);
            // A queued upload that failed left the texture without pixels.
            if (!texture || !texture->glName())
                break;
            const std::optional<QRectF> quad = texturedLayerQuad(layer, frame, zoom);
            if (!quad)
                break;
            // What is anchored to the recording ends at the plate's edge, like the recording itself.
            if (layer.anchoredToContent)
                pass.setScissor(scissorBox(frame.plateRect, pass.size()));
            pass.setProgram(pipeline(Pipeline::sprite));
            pass.setRows(spriteUniforms(*quad, frame.outputSize, opacity));
            pass.setTexture(0, *texture);
            pass.drawQuad();
            if (layer.anchoredToContent)
                pass.clearScissor();
            break;
        }
        }
    }
}

void Compositor::encodeLogo(const CompositorFrame& frame, RenderPass& pass) const
{
    const std::optional<QRectF> quad = logoQuad(frame);
    if (!quad)
        return;
    pass.setProgram(pipeline(Pipeline::sprite));
    pass.setRows(spriteUniforms(*quad, frame.outputSize, frame.settings.branding.logo.opacity));
    pass.setTexture(0, *frame.logo);
    pass.drawQuad();
}

} // namespace tavrin
