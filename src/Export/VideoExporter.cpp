#include "Export/VideoExporter.h"

#include "Composition/CameraTrack.h"
#include "Composition/CutComposition.h"
#include "Composition/ExportFailure.h"
#include "Composition/FrameSource.h"
#include "Export/ExportAudio.h"
#include "Export/ExportJob.h"
#include "Export/ExportMuxer.h"
#include "Export/VideoEncoder.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Render/Compositor.h"
#include "Render/RenderScene.h"
#include "Render/Yuv420Conversion.h"
#include "Support/Log.h"

#include <QPromise>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavrin {
namespace {

constexpr int kProgressInterval = 8; // frames between two progress reports

// A frame's planar 4:2:0 picture (Yuv420Conversion::layout()). Shared with the render job that fills it and with the
// encoder, so a job still running when the export ends never writes into freed memory.
using PixelBuffer = std::shared_ptr<std::vector<std::uint8_t>>;

// Runs a step of the export's drawing; its failures become renderFailed.
template <typename Step> void rendering(Step&& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        throw ExportFailure::renderFailed(QString::fromLocal8Bit(error.what()));
    }
}

// Waits for a job that is no longer needed, whatever became of it.
void settle(QFuture<void>& job) noexcept
{
    try {
        job.waitForFinished();
    } catch (...) {
    }
}

// The render thread's part of an export. A frame goes through four steps, each in a later job than the one
// before: it is drawn; converted to 4:2:0 on the GPU (when it is converted there); the read-back of its planes
// (or of the drawn frame) is started; the read-back is finished into its buffer, a read-back frame converted to
// 4:2:0 on the way. One job takes the steps of four frames, a frame further along at each step, so no step
// waits for the GPU work of the step before it (that work ran in the renderer's own threads meanwhile, while
// this thread uploaded the next frame). The targets go round in threes so that a step never draws into what a
// later step of an earlier frame still reads.
class FramePipeline {
public:
    static constexpr int kDepth = 3; // jobs between a frame's drawing and its buffer being filled
    static constexpr int kRing = 3; // targets of each kind in turn

    FramePipeline(std::shared_ptr<Compositor> compositor, QSize size, Yuv420Conversion::Place place)
        : m_state(std::make_shared<State>())
    {
        GpuDevice& device = compositor->device();
        m_state->compositor = std::move(compositor);
        m_state->size = size;
        if (Yuv420Conversion::onGpu(device, place))
            rendering([&] { m_state->conversion.emplace(*m_state->compositor); });
        for (Stage& stage : m_state->ring) {
            stage.frame = RenderTarget::create(device, size);
            if (m_state->conversion)
                stage.planes = Yuv420Conversion::makeTargets(device, size);
            if (!stage.frame || (m_state->conversion && !stage.planes))
                throw ExportFailure::noPixelBufferPool(
                    QStringLiteral("no %1×%2 render target").arg(size.width()).arg(size.height()));
        }
    }

    // Queues job `step`: it draws frame `step` when `frame` is given, and takes the later steps of the frames
    // before it; `filled` is frame step - kDepth's buffer (ignored before there is such a frame). `drawn` is
    // the number of frames drawn before this job.
    QFuture<void> submit(
        std::int64_t step, std::int64_t drawn, std::optional<CompositorFrame> frame, PixelBuffer filled)
    {
        return m_state->compositor->device().submit(
            [state = m_state, step, drawn, frame = std::move(frame), filled = std::move(filled)] {
                state->run(step, drawn, frame, filled);
            });
    }

private:
    struct Stage {
        std::shared_ptr<RenderTarget> frame;
        Yuv420Conversion::Targets planes; // only when converting on the GPU
        int frameSlot = -1;
        int lumaSlot = -1;
        int chromaSlot = -1;
    };
    // Render thread only once jobs run.
    struct State {
        std::shared_ptr<Compositor> compositor;
        QSize size;
        std::optional<Yuv420Conversion> conversion; // converting on the GPU
        std::array<Stage, kRing> ring;

        void run(std::int64_t step, std::int64_t drawn, const std::optional<CompositorFrame>& frame,
            const PixelBuffer& filled)
        {
            const auto has = [&](std::int64_t index) { return index >= 0 && index < drawn + (frame ? 1 : 0); };
            const auto at = [&](std::int64_t index) -> Stage& { return ring[std::size_t(index % kRing)]; };
            if (frame) {
                RenderPass pass(*at(step).frame, RenderPass::KeepPixels {}); // the composite writes every pixel first
                compositor->encode(*frame, pass);
            }
            if (conversion && has(step - 1)) {
                Stage& stage = at(step - 1);
                conversion->encode(*stage.frame->texture(), stage.planes);
            }
            if (has(step - 2)) {
                Stage& stage = at(step - 2);
                if (conversion) {
                    stage.lumaSlot = stage.planes.luma->startReadBack();
                    stage.chromaSlot = stage.planes.chroma->startReadBack();
                } else {
                    stage.frameSlot = stage.frame->startReadBack();
                }
            }
            if (has(step - 3))
                finish(at(step - 3), *filled);
        }

        // Fills a frame's buffer with its planar 4:2:0 picture.
        void finish(Stage& stage, std::vector<std::uint8_t>& buffer)
        {
            if (!conversion) {
                const int slot = std::exchange(stage.frameSlot, -1);
                if (slot < 0)
                    throw std::logic_error("a frame's read-back was not started");
                const RenderTarget& frame = *stage.frame;
                stage.frame->finishReadBack(slot, [&](const unsigned char* pixels) {
                    Yuv420Conversion::convert(pixels, frame.rowBytes(), size, buffer.data());
                });
                return;
            }
            // Luma, then Cb and Cr from the chroma target's two halves.
            const int lumaSlot = std::exchange(stage.lumaSlot, -1);
            const int chromaSlot = std::exchange(stage.chromaSlot, -1);
            if (lumaSlot < 0 || chromaSlot < 0)
                throw std::logic_error("a frame's read-back was not started");
            const RenderTarget& luma = *stage.planes.luma;
            const std::size_t chromaOffset = std::size_t(luma.rowBytes()) * std::size_t(luma.size().height());
            stage.planes.luma->finishReadBack(lumaSlot, buffer.data(), luma.rowBytes());
            stage.planes.chroma->finishReadBack(
                chromaSlot, buffer.data() + chromaOffset, stage.planes.chroma->rowBytes());
        }
    };
    std::shared_ptr<State> m_state;
};
static_assert(FramePipeline::kDepth == FramePipeline::kRing);

void exportNow(QPromise<void>& promise, const RecordingProject& project, const ExportSettings& settings,
    const ExportDestination& destination, const std::shared_ptr<Compositor>& compositor, const QImage& backgroundImage,
    const VideoExporter::ProgressHandler& progress, Yuv420Conversion::Place conversion)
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
    FramePipeline pipeline(compositor, size, conversion);
    // Buffers in turn: one being filled, the others waiting for the encoder or being taken over by it. The encoder
    // reads a buffer in place until its encoder call returns, which may wait for one of x264's threads, so one
    // buffer more than the render jobs need keeps the render thread from waiting on it.
    constexpr int kPixelBuffers = 4;
    std::array<PixelBuffer, kPixelBuffers> buffers;
    for (PixelBuffer& buffer : buffers)
        buffer = std::make_shared<std::vector<std::uint8_t>>(Yuv420Conversion::layout(size).bytes());
    encoder.start();
    if (audio)
        audio->start();

    // The stages run side by side: this thread decodes the recording's frame i and uploads it while the render
    // thread's GPU work for the frames before it completes (FramePipeline), and the encoder's thread encodes
    // the frames whose planes have been read back.
    QFuture<void> job; // the last one queued
    std::int64_t drawn = 0; // frames drawn (or queued to be)
    auto bufferOf = [&](std::int64_t index) { return buffers[std::size_t(index % kPixelBuffers)]; };
    // Waits for the last job; the frame whose buffer it filled goes to the encoder.
    auto handOver = [&](std::int64_t step) {
        rendering([&] { job.waitForFinished(); });
        const std::int64_t index = step - FramePipeline::kDepth;
        if (index < 0 || index >= drawn)
            return;
        encoder.submit(bufferOf(index), index);
        if (audio) {
            audio->allowUntil(double(index + 1) / frameRate);
            audio->throwIfFailed();
        }
        if (index % kProgressInterval == 0)
            report(double(index) / frames, "Rendering");
    };
    auto submit = [&](std::int64_t step, std::optional<CompositorFrame> frame) {
        const std::int64_t filled = step - FramePipeline::kDepth;
        encoder.waitUntilConverted(filled - kPixelBuffers); // the buffer's last frame has been taken over
        job = pipeline.submit(step, drawn, std::move(frame), filled >= 0 ? bufferOf(filled) : nullptr);
    };
    std::int64_t step = 0;
    try {
        for (; step < frames; ++step) {
            if (promise.isCanceled())
                break;
            encoder.throwIfFailed();
            const double time = double(step) / frameRate;
            std::shared_ptr<Texture> video = picture.texture(time);
            if (step > 0)
                handOver(step - 1);
            if (!video)
                break; // the picture is over: the file ends with the last frame drawn
            std::shared_ptr<Texture> cameraFrame = camera ? camera->texture(time) : nullptr;
            submit(step, scene.frame(time, std::move(video), std::move(cameraFrame)));
            ++drawn;
        }
        if (promise.isCanceled()) {
            settle(job);
            return; // the encoder, the sound and the muxer are dropped: the temporary file goes
        }
        // The last frames' later steps.
        if (step == frames && step > 0)
            handOver(step - 1);
        for (std::int64_t last = drawn + FramePipeline::kDepth; step < last; ++step) {
            submit(step, std::nullopt);
            handOver(step);
        }
    } catch (...) {
        settle(job);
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
    const ExportDestination& destination, std::shared_ptr<Compositor> compositor, const QImage& backgroundImage,
    ProgressHandler progress, Yuv420Conversion::Place conversion)
{
    return runExportJob([project, settings, destination, compositor, backgroundImage,
                            progress = std::move(progress), conversion](QPromise<void>& promise) {
        exportNow(promise, project, settings, destination, compositor, backgroundImage, progress, conversion);
    }, compositor);
}

} // namespace tavrin
