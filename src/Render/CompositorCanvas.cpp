#include "Render/Compositor.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/Texture.h"
#include "Render/CanvasRenderScene.h"
#include "Render/OverlayRecords.h"

#include <cmath>
#include <stdexcept>

// The screenshot canvas pass: the background alone (the plate of a recording is moved out of sight), then the
// canvas's pictures with their crops, corners, shadow and blur rectangles, then the watermark, annotations and
// logo as for a recording, unzoomed.

namespace tavrin
{

void Compositor::renderCanvas(const CanvasRenderScene& canvas, RenderTarget& target) const
{
    m_device->run([&] {
        RenderPass pass(target, RenderPass::KeepPixels{}); // the background pass writes every pixel first
        encodeCanvas(canvas, pass);
    });
}

void Compositor::encodeCanvas(const CanvasRenderScene& canvas, RenderPass& pass) const
{
    const CompositorFrame& frame = canvas.frame;
    const QSize expected(int(std::lround(frame.outputSize.width())), int(std::lround(frame.outputSize.height())));
    if (pass.size() != expected)
        throw std::invalid_argument("Compositor: the target's size is not the canvas's output size");

    const CompositorFrame::Zoom zoom{1, QPointF(frame.captureSize.width() * 0.5, frame.captureSize.height() * 0.5)};
    pass.setProgram(pipeline(Pipeline::canvasBackground));
    pass.setRows(canvasBackgroundRecord(frame));
    pass.setTexture(0, *m_placeholder);
    pass.setTexture(1, frame.background ? *frame.background : *m_placeholder);
    pass.drawTriangle();

    const std::vector<float> blurRects = canvasBlurRects(canvas.blurRects);
    bool bound = false;
    for (size_t i = 0; i < canvas.images.size(); ++i) {
        const std::optional<CanvasImageUniforms> record = canvasPictureRecord(canvas, i);
        // A picture whose queued upload failed has no GL texture: it is left out rather than drawn black.
        if (!record || canvas.images[i].texture->glName() == 0)
            continue;
        if (!bound) {
            pass.setProgram(pipeline(Pipeline::canvasImage));
            bound = true;
        }
        pass.setRows(*record);
        pass.setRows(blurRects, 1);
        pass.setTexture(0, *canvas.images[i].texture);
        pass.drawQuad();
    }

    encodeWatermark(frame, pass);
    encodeAnnotations(frame, zoom, canvas.time, pass);
    encodeLogo(frame, pass);
}

} // namespace tavrin
