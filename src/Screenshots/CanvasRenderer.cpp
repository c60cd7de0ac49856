/*
 * Draws a canvas on the GPU into an image and encodes images as PNG or JPEG bytes. Rendering
 * prepares the scene on the calling thread, then submits a job to the compositor's device that
 * draws it into a target and reads the pixels back. A third function sends a made-up canvas
 * through that same path ahead of a real one and drops the image.
 */
#include "Screenshots/CanvasRenderer.h"

#include "Composition/ExportFailure.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Render/Compositor.h"
#include "Screenshots/CanvasLayout.h"
#include "Screenshots/CanvasSceneBuilder.h"
#include "Screenshots/ScreenshotCanvas.h"
#include "Support/Continuation.h"
#include "Support/Log.h"
#include "Support/PngEncoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>

namespace tavrin::CanvasRenderer {

std::optional<QByteArray> encode(const QImage& image, Format format)
{
    if (format == Format::png)
        return PngEncoder::encode(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
    writer.setQuality(kJpegQuality);
    // A write that reports success but leaves no bytes counts as a failure as well.
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QFuture<QImage> render(const ScreenshotCanvas& canvas, const QString& assetDirectory,
    const std::shared_ptr<Compositor>& compositor, int maxSide, std::optional<QUuid> showingUncropped,
    const std::optional<QHash<QString, QImage>>& pictures, const QHash<QString, std::shared_ptr<Texture>>& textures)
{
    const QRectF rect = CanvasLayout::canvasRect(canvas);
    const QSize size = CanvasLayout::exportSize(rect, 1, maxSide);
    // The builder's uploads are queued ahead of the job below, which therefore finds every texture filled; its
    // textures go with the scene once the job has drawn it.
    CanvasSceneBuilder builder(compositor->sharedDevice(), assetDirectory);
    builder.adopt(textures);
    // A given map is used even when it is empty; pictures are decoded from the folder only when
    // none was passed. This comes before build(), which makes the scene from what the builder
    // holds.
    builder.preload(pictures ? *pictures : CanvasSceneBuilder::decodePictures(canvas, assetDirectory, textures.keys()));
    const CanvasRenderScene scene = builder.build(canvas, CanvasLayout(rect, size), showingUncropped);
    // The job captures the scene and the compositor by value, because the builder and the caller's
    // references may be gone by the time it runs.
    return compositor->device().submit([compositor, scene, size] {
        const std::shared_ptr<RenderTarget> target = RenderTarget::create(compositor->device(), size);
        if (!target)
            throw ExportFailure::renderFailed(
                QStringLiteral("no render target of %1 x %2 pixels").arg(size.width()).arg(size.height()));
        compositor->renderCanvas(scene, *target);
        QImage image = target->readBack();
        if (image.isNull())
            throw ExportFailure::renderFailed(QStringLiteral("the canvas could not be read back"));
        return image;
    });
}

QFuture<void> drawAhead(const std::shared_ptr<Compositor>& compositor, QSize pictureSize, int maxSide)
{
    if (!compositor || pictureSize.isEmpty())
        return QtFuture::makeReadyFuture();
    // Names no file on disk: it only ties the canvas's picture to its entry in the map passed to
    // render(), which is why the asset folder can be empty.
    const QString asset = QStringLiteral("ahead.png");
    // Opaque, as a grab of the screen is, so that the programs a shot is drawn with are the ones made.
    QImage picture(pictureSize, QImage::Format_RGB32);
    picture.fill(QColor(96, 128, 160));
    CanvasImage image;
    image.asset = asset;
    image.pixelSize = picture.size();
    image.frame = QRectF(QPointF(0, 0), picture.size());
    ScreenshotCanvas canvas;
    canvas.add(std::move(image));
    try {
        const QFuture<QImage> drawn = render(canvas, QString(), compositor, maxSide, std::nullopt,
            QHash<QString, QImage> { { asset, picture } });
        // The future returned here carries no image and finishes after the drawing has.
        return continueWith(drawn, QCoreApplication::instance(), [](const QFuture<QImage>& done) {
            try {
                // Called for its exception alone: result() throws again what the job threw, and
                // the handler turns that into a debug message, so a failed drawing does not reach
                // the caller.
                done.result();
            } catch (const std::exception& error) {
                qCDebug(log::screenshots) << "no canvas drawn ahead:" << error.what();
            }
        });
    } catch (const std::exception& error) {
        // Covers what render() throws itself, before there is a future to carry it.
        qCDebug(log::screenshots) << "no canvas drawn ahead:" << error.what();
        return QtFuture::makeReadyFuture();
    }
}

} // namespace tavrin::CanvasRenderer
