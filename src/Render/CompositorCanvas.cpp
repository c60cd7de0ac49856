#include "Render/Compositor.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/Texture.h"
#include "Render/CanvasRenderScene.h"
#include "Render/OverlayRecords.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// The screenshot canvas pass: the background alone (the plate of a recording is moved out of sight), then the
// canvas's pictures with their crops, corners, shadow and blur rectangles, then the watermark, annotations and
// logo as for a recording, unzoomed.

namespace tavrin
{

namespace {

// The whole pixels an opaque picture covers whole, away from its edge and corners (a pixel more inside, for the
// edge's smoothing): its record's picture rectangle (row 1) and corner radius (row 2). Empty when there are none.
QRect interiorOf(const CanvasImageUniforms& record)
{
    const double inset = std::ceil(std::max(0.0f, record[10])) + 1;
    const double left = std::ceil(record[4] + inset);
    const double top = std::ceil(record[5] + inset);
    const double right = std::floor(record[4] + record[6] - inset);
    const double bottom = std::floor(record[5] + record[7] - inset);
    if (!(right > left && bottom > top) || std::abs(left) > 1e7 || std::abs(top) > 1e7)
        return {};
    return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

// The record with another quad (row 0): the part of the picture's quad one draw covers.
CanvasImageUniforms withQuad(CanvasImageUniforms record, const QRectF& quad)
{
    record[0] = float(quad.x());
    record[1] = float(quad.y());
    record[2] = float(quad.width());
    record[3] = float(quad.height());
    return record;
}

} // namespace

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
    for (size_t i = 0; i < canvas.images.size(); ++i) {
        const std::optional<CanvasImageUniforms> record = canvasPictureRecord(canvas, i);
        // A picture whose queued upload failed has no GL texture: it is left out rather than drawn black.
        if (!record || canvas.images[i].texture->glName() == 0)
            continue;
        const Texture& texture = *canvas.images[i].texture;
        // An opaque picture on a canvas without blur rectangles is the texture alone inside its edge: that interior
        // is drawn by the plain program, and only the ring around it (edge, corners, shadow) by the full one, which
        // would cost a software renderer most of the frame over the whole picture. The ring's four strips and the
        // interior meet on whole pixels, so each pixel is drawn once.
        const QRect interior = texture.opaque() && canvas.blurRects.empty() ? interiorOf(*record) : QRect();
        const QRectF quad((*record)[0], (*record)[1], (*record)[2], (*record)[3]);
        pass.setProgram(pipeline(Pipeline::canvasImage));
        pass.setRows(blurRects, 1);
        pass.setTexture(0, texture);
        if (interior.isEmpty() || !quad.contains(QRectF(interior))) {
            pass.setRows(*record);
            pass.drawQuad();
            continue;
        }
        const QRectF inside(interior);
        const QRectF ring[] = {
            QRectF(QPointF(quad.left(), quad.top()), QPointF(quad.right(), inside.top())),
            QRectF(QPointF(quad.left(), inside.bottom()), QPointF(quad.right(), quad.bottom())),
            QRectF(QPointF(quad.left(), inside.top()), QPointF(inside.left(), inside.bottom())),
            QRectF(QPointF(inside.right(), inside.top()), QPointF(quad.right(), inside.bottom())),
        };
        for (const QRectF& strip : ring)
            if (strip.width() > 0 && strip.height() > 0) {
                pass.setRows(withQuad(*record, strip));
                pass.drawQuad();
            }
        pass.setProgram(pipeline(Pipeline::canvasImageInterior));
        pass.setRows(withQuad(*record, inside));
        pass.setTexture(0, texture);
        pass.drawQuad();
    }

    encodeWatermark(frame, pass);
    encodeAnnotations(frame, zoom, canvas.time, pass);
    encodeLogo(frame, pass);
}

} // namespace tavrin
