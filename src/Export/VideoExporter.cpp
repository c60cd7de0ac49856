#include "Export/VideoExporter.h"

#include "Composition/CameraTrack.h"
#include "Composition/CutComposition.h"
#include "Export/ExportAudio.h"
#include "Composition/ExportFailure.h"
#include "Export/ExportJob.h"
#include "Export/ExportMuxer.h"
#include "Composition/FrameSource.h"
#include "Export/VideoEncoder.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Render/Compositor.h"
#include "Render/RenderScene.h"
#include "Support/Log.h"

#include <QPromise>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tavrin {
namespace {

constexpr int kProgressInterval = 8; // frames between two progress reports
// Pixel buffers in turn: one being drawn into, one waiting for the encoder, one being converted.
constexpr int kPixelBuffers = 3;

// Rendered pixels of one frame, BGRA rows without padding. Shared with the render job that fills it and with the
// encoder, so a job still running when the export ends never writes into freed memory.
using PixelBuffer = std::shared_ptr<std::vector<std::uint8_t>>;

// A frame being drawn and read back on the render thread.
struct FrameInFlight {
    std::int64_t index = -1;
    PixelBuffer pixels;
    QFuture<void> done;
};

// Waits for a frame's render job; its failures become renderFailed.
void waitForRendering(FrameInFlight& frame)
{
    try {
        frame.done.waitForFinished();
    } catch (const std::exception& error) {
        throw ExportFailure::renderFailed(QString::fromLocal8Bit(error.what()));
    }
}

void exportNow(QPromise<void>& promise, const RecordingProject& project, const ExportSettings& settings,
    const QString& destination, const std::shared_ptr<Compositor>& compositor, const QImage& backgroundImage,
    const VideoExporter::ProgressHandler& progress)
{
    const std::shared_ptr<GpuDevice>& device = requireCompositor(compositor.get()).sharedDevice();
    auto report = [&](double fraction, const char* stage) {
        if (progress && !promise.isCanceled())
            progress(ExportProgress { fraction, QString::fromLatin1(stage) });
    };

    // Everything fixed for the whole export.
    const int height = outputHeight(settings.videoQuality, project.metadata.pixelSize.height());
    const RenderScene scene = RenderScene::make(project, height, backgroundImage, device);
    const QSize size(int(scene.layout.outputSize.width()), int(scene.layout.outputSize.height()));
    const int frameRate = settings.outputFrameRate(project.metadata.frameRate);
    const int frames = VideoExporter::frameCount(project.outputDuration(), frameRate);

    // The muxer goes first and is destroyed last: the sound's thread writes into it until it is stopped.
    ExportMuxer muxer(destination);
    VideoEncoder encoder(
        { size, frameRate, settings.videoCodec,
            videoBitrate(size.width(), size.height(), frameRate, settings.videoCodec, settings.compression) },
        muxer);
    const CutComposition composition = CutComposition::makeNow(project);
    std::unique_ptr<ExportAudio> audio = ExportAudio::prepare(project, composition, settings, muxer);
    muxer.start();

    FrameSource picture(composition, device);
    const std::optional<CameraTrack> camera = CameraTrack::openNow(project, device);
    const std::shared_ptr<RenderTarget> target = RenderTarget::create(*device, size);
    if (!target)
        throw ExportFailure::noPixelBufferPool(
            QStringLiteral("no %1×%2 render target").arg(size.width()).arg(size.height()));
    const std::ptrdiff_t bytesPerRow = std::ptrdiff_t(size.width()) * 4;
    std::array<PixelBuffer, kPixelBuffers> buffers;
    for (PixelBuffer& buffer : buffers)
        buffer = std::make_shared<std::vector<std::uint8_t>>(std::size_t(bytesPerRow) * std::size_t(size.height()));
    encoder.start();
    if (audio)
        audio->start();

    // Three stages run side by side: this thread decodes the recording's frame i + 1 while the render thread
    // draws and reads back frame i (the upload of frame i + 1 queues behind that drawing) and the encoder's
    // thread converts and encodes frame i - 1.
    std::optional<FrameInFlight> inFlight;
    auto handOver = [&] {
        waitForRendering(*inFlight);
        const std::int64_t index = inFlight->index;
        encoder.submit(std::move(inFlight->pixels), index);
        inFlight.reset();
        if (audio) {
            audio->allowUntil(double(index + 1) / frameRate);
            audio->throwIfFailed();
        }
        if (index % kProgressInterval == 0)
            report(double(index) / frames, "Rendering");
    };
    try {
        for (int i = 0; i < frames; ++i) {
            if (promise.isCanceled())
                break;
            encoder.throwIfFailed();
            const double time = double(i) / frameRate;
            std::shared_ptr<Texture> video = picture.texture(time);
            if (inFlight)
                handOver();
            if (!video)
                break; // the picture is over: the file ends with the last frame drawn
            std::shared_ptr<Texture> cameraFrame = camera ? camera->texture(time) : nullptr;
            encoder.waitUntilConverted(i - kPixelBuffers); // the buffer's last frame has been read
            FrameInFlight next { i, buffers[std::size_t(i % kPixelBuffers)], {} };
            next.done = device->submit([compositor, target, pixels = next.pixels, bytesPerRow,
                                           frame = scene.frame(time, std::move(video), std::move(cameraFrame))] {
                compositor->render(frame, *target);
                target->readBack(pixels->data(), bytesPerRow);
            });
            inFlight = std::move(next);
        }
        if (promise.isCanceled()) {
            if (inFlight)
                inFlight->done.waitForFinished();
            return; // the encoder, the sound and the muxer are dropped: the temporary file goes
        }
        if (inFlight)
            handOver();
    } catch (...) {
        if (inFlight)
            inFlight->done.waitForFinished();
        throw;
    }
    picture.cancelReading();
    if (camera)
        camera->source->cancelReading();
    encoder.finish();
    if (audio)
        audio->finish();
    muxer.finish();
    report(1, "Done");
}

} // namespace

int VideoExporter::frameCount(double duration, int frameRate)
{
    const double count = std::round(duration * frameRate);
    if (!(count >= 1))
        return 1;
    return count >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(count);
}

QFuture<void> VideoExporter::exportMovie(const RecordingProject& project, const ExportSettings& settings,
    const QString& destination, std::shared_ptr<Compositor> compositor, const QImage& backgroundImage,
    ProgressHandler progress)
{
    return runExportJob([project, settings, destination, compositor = std::move(compositor), backgroundImage,
                            progress = std::move(progress)](QPromise<void>& promise) {
        exportNow(promise, project, settings, destination, compositor, backgroundImage, progress);
    });
}

} // namespace tavrin
