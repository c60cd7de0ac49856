#include "Export/GifExporter.h"

#include "Composition/CameraTrack.h"
#include "Composition/CutComposition.h"
#include "Composition/ExportFailure.h"
#include "Composition/FrameSource.h"
#include "Export/ColorQuantizer.h"
#include "Export/ExportJob.h"
#include "Export/GifEncoder.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/GpuError.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Project/RecordingProject.h"
#include "Render/Compositor.h"
#include "Render/CompositorFrame.h"
#include "Render/RenderScene.h"

#include <QPromise>

#include <array>
#include <future>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin {

namespace {

// The encoder writes 16-bit sizes.
constexpr int kMaxGifSide = 65535;

void report(const GifExporter::ProgressHandler& progress, const ExportProgress& value)
{
    if (progress)
        progress(value);
}

// The system's reason for a file failure, as the MP4 export words it after "Could not … the export: ".
QString reasonOf(const FileError& error)
{
    return error.detail().isEmpty() ? error.message() : error.detail();
}

// Runs a step of the encoder; its file failures end the export as ExportFailure::writeFailed.
template <class Step>
void writing(const QString& destinationPath, Step step)
{
    try {
        step();
    } catch (const FileError& error) {
        throw ExportFailure::writeFailed(reasonOf(error), destinationPath);
    }
}

bool cancelled(const GifExporter::CancelCheck& isCancelled)
{
    return isCancelled && isCancelled();
}

// One pass over the project: its own frame source on the composition and its own camera track, drawn by the
// compositor into the one target and read back. While the render thread draws a frame, this thread decodes the
// frame told by readAhead() and converts and uploads it (into the source's other texture: the one drawn from
// holds its frame until the call after). Reading stops when the pass ends.
class RenderedPass final : public GifExporter::FramePass {
public:
    RenderedPass(const CutComposition& composition, const RecordingProject& project, const RenderScene& scene,
        Compositor& compositor, RenderTarget& target)
        : m_video(composition, compositor.sharedDevice())
        , m_camera(CameraTrack::openNow(project, compositor.sharedDevice()))
        , m_scene(scene)
        , m_compositor(compositor)
        , m_target(target)
    {
    }

    ~RenderedPass() override
    {
        m_video.cancelReading();
        if (m_camera)
            m_camera->source->cancelReading();
    }

    void readAhead(double time) override { m_nextTime = time; }

    bool render(double time, QImage& pixels) override
    {
        std::shared_ptr<Texture> video;
        if (m_ahead && m_ahead->time == time)
            video = std::move(m_ahead->video);
        else
            video = m_video.texture(time);
        m_ahead.reset();
        if (!video)
            return false;
        std::shared_ptr<Texture> camera = m_camera ? m_camera->texture(time) : nullptr;
        try {
            // The drawing and the start of its read-back are queued; the next frame is read meanwhile. The
            // read-back is finished once both are done: it waits for the copy of the finished frame.
            const CompositorFrame frame = m_scene.frame(time, std::move(video), std::move(camera));
            QFuture<int> drawn = m_compositor.device().submit([this, &frame] {
                RenderPass pass(m_target, RenderPass::KeepPixels {}); // the composite writes every pixel first
                m_compositor.encode(frame, pass);
                return m_target.startReadBack();
            });
            if (const std::optional<double> next = std::exchange(m_nextTime, std::nullopt)) {
                try {
                    m_ahead = Ahead { *next, m_video.texture(*next) };
                } catch (...) {
                    drawn.waitForFinished();
                    throw;
                }
            }
            const int slot = drawn.result();
            m_compositor.device().run([&] { m_target.finishReadBack(slot, pixels.bits(), pixels.bytesPerLine()); });
        } catch (const GpuError& error) {
            throw ExportFailure::renderFailed(
                error.message() + QStringLiteral(" (") + error.detail() + QLatin1Char(')'));
        }
        return true;
    }

private:
    // The frame read while the one before it was drawn.
    struct Ahead {
        double time = 0;
        std::shared_ptr<Texture> video;
    };

    FrameSource m_video;
    std::optional<CameraTrack> m_camera;
    const RenderScene& m_scene;
    Compositor& m_compositor;
    RenderTarget& m_target;
    std::optional<double> m_nextTime;
    std::optional<Ahead> m_ahead;
};

} // namespace

QFuture<void> GifExporter::exportProject(RecordingProject project, ExportSettings settings,
    ExportDestination destination, std::shared_ptr<Compositor> compositor, QImage backgroundImage,
    ProgressHandler progress)
{
    return runExportJob(
        [project = std::move(project), settings = std::move(settings), destination = std::move(destination), compositor,
            backgroundImage = std::move(backgroundImage), progress = std::move(progress)](QPromise<void>& promise) {
            exportNow(project, settings, destination, requireCompositor(compositor.get()), backgroundImage, progress,
                [&promise] { return promise.isCanceled(); });
        },
        compositor);
}

bool GifExporter::exportNow(const RecordingProject& project, const ExportSettings& settings,
    const ExportDestination& destination, Compositor& compositor, const QImage& backgroundImage,
    const ProgressHandler& progress, const CancelCheck& isCancelled)
{
    const GifExportPlan plan = GifExportPlan::make(project, settings);
    RenderScene scene = RenderScene::make(
        project, plan.targetHeight, backgroundImage, compositor.sharedDevice(), GifExportPlan::kGifSideRounding);
    // The plan's frame, the GIF's logical screen, may be a column narrower than the scene laid out.
    if (scene.layout.outputSize.toSize() != plan.outputSize)
        scene = scene.relaidOut(QSizeF(plan.outputSize));
    const CutComposition composition = CutComposition::makeNow(project);
    const std::shared_ptr<RenderTarget> target = RenderTarget::create(compositor.device(), plan.outputSize);
    if (!target)
        throw ExportFailure::renderFailed(QStringLiteral("no render target of %1 × %2 pixels")
                                              .arg(plan.outputSize.width())
                                              .arg(plan.outputSize.height()));
    return encodeFrames(
        plan, [&] { return std::make_unique<RenderedPass>(composition, project, scene, compositor, *target); },
        destination, progress, isCancelled);
}

bool GifExporter::encodeFrames(const GifExportPlan& plan, const PassOpener& openPass,
    const ExportDestination& destination, const ProgressHandler& progress, const CancelCheck& isCancelled)
{
    const QSize size = plan.outputSize;
    if (size.isEmpty() || size.width() > kMaxGifSide || size.height() > kMaxGifSide)
        throw ExportFailure::renderFailed(
            QStringLiteral("a frame of %1 × %2 pixels does not fit a GIF").arg(size.width()).arg(size.height()));
    QImage pixels(size, QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull())
        throw ExportFailure::noPixelBufferPool(
            QStringLiteral("no memory for a %1 × %2 frame").arg(size.width()).arg(size.height()));

    report(progress, GifExportPlan::startProgress());

    // Pass 1: colour samples from a few frames, the same pixel positions in each.
    std::vector<RgbColor> samples;
    samples.reserve(ColorQuantizer::kSampleBudget);
    {
        const std::vector<int> frames = plan.paletteFrames();
        const int stride = plan.samplePixelStride();
        const std::unique_ptr<FramePass> pass = openPass();
        for (size_t j = 0; j < frames.size(); ++j) {
            if (cancelled(isCancelled))
                return false;
            if (j + 1 < frames.size())
                pass->readAhead(plan.frameTime(frames[j + 1]));
            if (!pass->render(plan.frameTime(frames[j]), pixels))
                break;
            ColorQuantizer::appendSamples(pixels, stride, samples);
            report(progress, GifExportPlan::samplingProgress(int(j), int(frames.size())));
        }
    }
    const ColorPalette palette = ColorQuantizer::palette(std::move(samples), plan.colorCount);

    // Pass 2: every frame, mapped to the palette and streamed into the encoder's temporary file. Leaving this
    // function any way but through finish() destroys the encoder, which removes that file.
    std::optional<GifEncoder> encoder;
    try {
        encoder.emplace(destination, size, palette, kTransparentIndex);
    } catch (const FileError& error) {
        throw ExportFailure::unwritableFolder(destination.path(), reasonOf(error));
    }
    std::vector<quint8> indices(size_t(size.width()) * size_t(size.height()));
    // Frames are drawn into the two buffers in turn: one is mapped and encoded on a thread of its own while the
    // next is drawn into the other. The frames reach the encoder in order, one at a time, so the file is the one
    // a frame-by-frame loop writes.
    std::array<QImage, 2> buffers { std::move(pixels), QImage(size, QImage::Format_ARGB32_Premultiplied) };
    if (buffers[1].isNull())
        throw ExportFailure::noPixelBufferPool(
            QStringLiteral("no memory for a %1 × %2 frame").arg(size.width()).arg(size.height()));
    int appended = 0;
    {
        // Declared after the encoder and the buffers, so that leaving early waits for the frame being encoded
        // before they go.
        std::future<void> encoding;
        const std::unique_ptr<FramePass> pass = openPass();
        for (int k = 0; k < plan.frameCount; ++k) {
            if (cancelled(isCancelled))
                return false;
            QImage& frame = buffers[size_t(k % 2)];
            if (k + 1 < plan.frameCount)
                pass->readAhead(plan.frameTime(k + 1));
            if (!pass->render(plan.frameTime(k), frame))
                break;
            if (encoding.valid())
                encoding.get(); // the frame before, whose failure ends the export here
            encoding = std::async(std::launch::async, [&, k] {
                ColorQuantizer::mapToIndices(frame, palette, plan.dither, indices);
                writing(destination.path(), [&] { encoder->append(indices, plan.delayCentiseconds(k)); });
            });
            ++appended;
            if (const std::optional<ExportProgress> value = plan.encodingProgress(k))
                report(progress, *value);
        }
        if (encoding.valid())
            encoding.get();
    }
    if (appended == 0)
        throw ExportFailure::renderFailed(QStringLiteral("the first frame of the GIF could not be drawn"));
    // A cancel that came in during the last frame still keeps the file from being put in place.
    if (cancelled(isCancelled))
        return false;

    report(progress, GifExportPlan::writingProgress());
    writing(destination.path(), [&] { encoder->finish(); });
    report(progress, GifExportPlan::doneProgress());
    return true;
}

} // namespace tavrin
