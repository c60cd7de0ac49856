#include "Export/GifExporter.h"

#include "Export/ColorQuantizer.h"
#include "Export/ExportFailure.h"
#include "Export/GifEncoder.h"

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

bool cancelled(const GifExporter::CancelCheck& isCancelled)
{
    return isCancelled && isCancelled();
}

} // namespace

bool GifExporter::encodeFrames(const GifExportPlan& plan, const PassOpener& openPass, const QString& destinationPath,
    const ProgressHandler& progress, const CancelCheck& isCancelled)
{
    const QSize size = plan.outputSize;
    if (size.isEmpty() || size.width() > kMaxGifSide || size.height() > kMaxGifSide)
        throw ExportFailure::renderFailed(
            QStringLiteral("a GIF frame of %1 × %2 pixels is too large").arg(size.width()).arg(size.height()));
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
            if (!pass->render(plan.frameTime(frames[j]), pixels))
                break;
            ColorQuantizer::appendSamples(pixels, stride, samples);
            report(progress, GifExportPlan::samplingProgress(int(j), int(frames.size())));
        }
    }
    const ColorPalette palette = ColorQuantizer::palette(std::move(samples), plan.colorCount);

    // Pass 2: every frame, mapped to the palette and streamed into the encoder's temporary file. Leaving this
    // function any way but through finish() destroys the encoder, which removes that file.
    GifEncoder encoder(destinationPath, size, palette, kTransparentIndex);
    std::vector<quint8> indices(size_t(size.width()) * size_t(size.height()));
    int appended = 0;
    {
        const std::unique_ptr<FramePass> pass = openPass();
        for (int k = 0; k < plan.frameCount; ++k) {
            if (cancelled(isCancelled))
                return false;
            if (!pass->render(plan.frameTime(k), pixels))
                break;
            ColorQuantizer::mapToIndices(pixels, palette, plan.dither, indices);
            encoder.append(indices, plan.delayCentiseconds(k));
            ++appended;
            if (const std::optional<ExportProgress> value = plan.encodingProgress(k))
                report(progress, *value);
        }
    }
    if (appended == 0)
        throw ExportFailure::renderFailed(QStringLiteral("the first frame of the GIF could not be drawn"));
    // A cancel that came in during the last frame still keeps the file from being put in place.
    if (cancelled(isCancelled))
        return false;

    report(progress, GifExportPlan::writingProgress());
    encoder.finish();
    report(progress, GifExportPlan::doneProgress());
    return true;
}

} // namespace tavrin
