/*
 * Helpers that lay out a frame, draw it through the shared compositor and compare single pixels of
 * the result with expected bytes. Settings go into layoutFrame, its frame goes into render, and
 * the image read back goes into pixelNear, with bgraOf giving the expected value. Textures and
 * render targets are both made on the device of compositor(), so what a frame holds and what it is
 * drawn into belong together. Without a compositor or a target the helpers throw rather than
 * return something empty.
 */
#include "RenderTestKit.h"

#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/Texture.h"
#include "Render/RenderEngine.h"

#include <QPainter>

#include <cmath>

namespace tavrin::rendertest
{

Compositor& compositor()
{
    const std::shared_ptr<Compositor> shared = RenderEngine::shared();
    if (!shared)
        throw std::runtime_error("no compositor on this machine");
    // The local pointer is released on return, so the reference relies on another owner keeping
    // the compositor alive.
    return *shared;
}

std::shared_ptr<Texture> solidTexture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return Compositor::makeTexture(image, compositor().device(), false);
}

std::shared_ptr<Texture> quadrantTexture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    // Odd sizes give the spare pixel to the right and bottom: a width of 5 splits into 2 and 3.
    // The four rectangles must cover everything, as a new QImage is uninitialised.
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, kQuadrants[0]);
    painter.fillRect(w, 0, size.width() - w, h, kQuadrants[1]);
    painter.fillRect(0, h, w, size.height() - h, kQuadrants[2]);
    painter.fillRect(w, h, size.width() - w, size.height() - h, kQuadrants[3]);
    // Painting has to be finished before the image's pixels are read.
    painter.end();
    return Compositor::makeTexture(image, compositor().device(), false);
}

RenderSettings bareSettings()
{
    RenderSettings settings = RenderSettings::plain();
    settings.cursor.enabled = false;
    settings.camera.enabled = false;
    settings.zoom.enabled = false;
    return settings;
}

CompositorFrame layoutFrame(QSize output, QSizeF capture, const RenderSettings& settings, QColor video)
{
    const double W = output.width();
    const double H = output.height();
    const double cw = capture.width();
    const double ch = capture.height();
    const double m = std::min(W, H);
    const double pad = m * std::max(settings.padding, 0.0);
    const double aw = std::max(W - 2 * pad, 1.0);
    const double ah = std::max(H - 2 * pad, 1.0);
    const double g = settings.titleBar != TitleBarStyle::none ? 0.024 : 0;
    // The title bar takes its share of the height before the scale is chosen. For 1920 × 1080,
    // padding 0.1, a 1600 × 1000 capture and a bar, the room is 1704 × 864 and the scale
    // min(1.065, 864 / 1038.4) = 0.832, so the plate is 1331 × 832.
    const double plateScale = std::min(aw / (cw > 1 ? cw : 1), ah / (cw > 1 ? ch + cw * g : 1));
    const double pw = std::round(cw * plateScale);
    const double ph = std::round(ch * plateScale);

    CompositorFrame frame;
    frame.settings = settings;
    frame.outputSize = QSizeF(W, H);
    // Without padding the corner and shadow fields keep their defaults, whatever the settings say.
    if (settings.padding > 0.001) {
        frame.cornerRadius = std::min(pw, ph) * settings.cornerRadius;
        frame.shadowBlur = m * settings.shadow.radius;
        frame.shadowOffsetY = m * settings.shadow.offsetY;
    }
    frame.titleBarHeight = g > 0 ? std::max(std::round(g * pw), 14.0) : 0;
    // The plate excludes the bar, but both are centred as one block: in the example above the bar
    // is 32 high and the plate starts at y = 32 + 108 = 140.
    frame.plateRect = QRectF(
        std::round((W - pw) * 0.5), frame.titleBarHeight + std::round((H - (ph + frame.titleBarHeight)) * 0.5), pw, ph);
    frame.plateScale = plateScale;
    frame.captureSize = capture;
    frame.zoom = {1, QPointF(cw * 0.5, ch * 0.5)};
    const CameraRenderSettings& camera = settings.camera;
    if (camera.enabled && camera.size > 0.01) {
        const double side = std::round(camera.size * m);
        const double margin = std::round(camera.margin * m);
        const bool left = camera.corner == CameraCorner::bottomLeading || camera.corner == CameraCorner::topLeading;
        const bool top = camera.corner == CameraCorner::topLeading || camera.corner == CameraCorner::topTrailing;
        frame.cameraRect = QRectF(left ? margin : W - side - margin, top ? margin : H - side - margin, side, side);
    }
    frame.video = solidTexture(capture.toSize(), video);
    return frame;
}

QImage render(const CompositorFrame& frame)
{
    const QSize size(int(std::lround(frame.outputSize.width())), int(std::lround(frame.outputSize.height())));
    auto target = RenderTarget::create(compositor().device(), size);
    if (!target)
        throw std::runtime_error("no render target");
    compositor().render(frame, *target);
    return target->readBack();
}

std::array<int, 4> bgraAt(const QImage& image, int x, int y)
{
    // Four bytes per pixel are assumed and nothing checks the range, so x and y must lie inside
    // the image.
    const uchar* pixel = image.constScanLine(y) + x * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

std::array<int, 4> bgraAt(const QImage& image, QPointF p)
{
    return bgraAt(image, int(std::floor(p.x())), int(std::floor(p.y())));
}

std::array<int, 4> bgraOf(QColor colour)
{
    const double a = colour.alphaF();
    // QColor(200, 100, 40, 128) gives {20, 50, 100, 128}: alpha scales the colours but is itself
    // kept.
    return {int(std::lround(colour.blue() * a)), int(std::lround(colour.green() * a)),
        int(std::lround(colour.red() * a)), colour.alpha()};
}

::testing::AssertionResult pixelNear(const QImage& image, QPointF p, std::array<int, 4> expected, int tolerance)
{
    const auto actual = bgraAt(image, p);
    for (int i = 0; i < 4; ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                << "pixel (" << p.x() << ", " << p.y() << ") is BGRA (" << actual[0] << ", " << actual[1] << ", "
                << actual[2] << ", " << actual[3] << "), expected (" << expected[0] << ", " << expected[1] << ", "
                << expected[2] << ", " << expected[3] << ") within " << tolerance;
    return ::testing::AssertionSuccess();
}

} // namespace tavrin::rendertest
