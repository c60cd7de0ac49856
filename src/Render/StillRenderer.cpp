#include "Render/StillRenderer.h"

#include "Composition/CameraTrack.h"
#include "Composition/CutComposition.h"
#include "Composition/ExportFailure.h"
#include "Composition/FrameSource.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Project/RecordingProject.h"
#include "Render/Compositor.h"

#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace tavrin {
namespace {

// A time this much past the end still shows the last frame (the end itself is a time of the output).
constexpr double kEndSlack = 0.000001;

} // namespace

std::array<std::uint8_t, 4> StillRenderer::Frame::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw std::out_of_range("StillRenderer::Frame::pixel outside the frame");
    const std::size_t i = (std::size_t(y) * width + x) * 4;
    return { pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3] };
}

QImage StillRenderer::Frame::image() const
{
    if (width <= 0 || height <= 0)
        return {};
    return QImage(pixels.data(), width, height, width * 4, QImage::Format_ARGB32_Premultiplied).copy();
}

StillRenderer::Frame StillRenderer::renderNow(const RecordingProject& project,
    const std::shared_ptr<Compositor>& compositor, double time, int outputHeight, const QImage& backgroundImage)
{
    if (!compositor)
        throw std::invalid_argument("StillRenderer needs a compositor");
    Frame frame;
    frame.scene = RenderScene::make(project, outputHeight, backgroundImage, compositor->sharedDevice());
    frame.width = int(frame.scene.layout.outputSize.width());
    frame.height = int(frame.scene.layout.outputSize.height());
    const std::shared_ptr<RenderTarget> target
        = RenderTarget::create(compositor->device(), QSize(frame.width, frame.height));
    if (!target)
        throw ExportFailure::renderFailed(QStringLiteral("no %1x%2 target").arg(frame.width).arg(frame.height));

    // The readers let their files go when they leave this scope, whatever happens.
    FrameSource video(CutComposition::makeNow(project), compositor->sharedDevice());
    const std::optional<CameraTrack> camera = CameraTrack::openNow(project, compositor->sharedDevice());

    // Past its last frame a frame source shows that frame again; a still of a time after the output's end is
    // no frame of the output.
    if (!(time <= frame.scene.duration + kEndSlack))
        throw ExportFailure::renderFailed(
            QStringLiteral("%1 s is past the end (%2 s)").arg(time).arg(frame.scene.duration));
    std::shared_ptr<Texture> picture = video.texture(time);
    if (!picture)
        throw ExportFailure::renderFailed(QStringLiteral("no video frame at %1 s").arg(time));
    std::shared_ptr<Texture> cameraPicture = camera && time >= 0 ? camera->texture(time) : nullptr;

    compositor->render(frame.scene.frame(time, std::move(picture), std::move(cameraPicture)), *target);
    frame.pixels.assign(std::size_t(frame.width) * frame.height * 4, 0);
    target->readBack(frame.pixels.data(), qsizetype(frame.width) * 4);
    return frame;
}

QFuture<StillRenderer::Frame> StillRenderer::render(const RecordingProject& project,
    std::shared_ptr<Compositor> compositor, double time, int outputHeight, const QImage& backgroundImage)
{
    return QtConcurrent::run([project, compositor = std::move(compositor), time, outputHeight, backgroundImage] {
        return renderNow(project, compositor, time, outputHeight, backgroundImage);
    });
}

} // namespace tavrin
