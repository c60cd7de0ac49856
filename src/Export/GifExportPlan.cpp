/*
 * Works out the numbers of a GIF export from a few plain values. make() goes from the quality's
 * width through the aspect ratio to a target height, lets the layout turn that into the frame
 * size, and gets the frame count from rate and length. Delays, palette frames, sample stride and
 * encoding progress are computed on demand from those stored fields.
 */
#include "Export/GifExportPlan.h"

#include "Export/ColorQuantizer.h"
#include "Project/RecordingProject.h"
#include "Render/CompositionLayout.h"

#include <QStringLiteral>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin {

namespace {

// Sampling stays below 0.15 and encoding below 0.15 + 0.8 = 0.95, so the step to 0.97 for writing
// does not go backwards.
constexpr double kSamplingShare = 0.15;
constexpr double kEncodingShare = 0.8;
constexpr double kWritingFraction = 0.97;
constexpr int kEncodingReportEvery = 4;

} // namespace

GifExportPlan GifExportPlan::make(const RecordingProject& project, const ExportSettings& settings)
{
    return make(settings.gifQuality, settings.gifDithering, project.render.aspect, project.metadata.pixelSize,
        project.outputDuration());
}

GifExportPlan GifExportPlan::make(
    GIFQuality quality, bool dither, AspectPreset aspect, QSizeF capturePixelSize, double outputDuration)
{
    GifExportPlan plan;
    const int width = outputWidth(quality);
    plan.targetHeight = targetHeightFor(width, aspectRatio(aspect, capturePixelSize));
    const QSize laidOut
        = CompositionLayout::outputSizeFor(capturePixelSize, aspect, plan.targetHeight, kGifSideRounding).toSize();
    // The width the layout derives from the rounded height can come out a column wider than the quality's (642 × 424
    // at 720: 476 rows, 720.7 columns): the frame keeps the quality's width, the plate fitting inside it.
    plan.outputSize = QSize(std::min(laidOut.width(), width), laidOut.height());
    // Qualified because the member frameRate hides the function of that name in here.
    plan.frameRate = tavrin::frameRate(quality);
    plan.frameCount = frameCountFor(plan.frameRate, outputDuration);
    plan.colorCount = paletteColors(quality);
    plan.dither = dither;
    return plan;
}

double GifExportPlan::aspectRatio(AspectPreset aspect, QSizeF capturePixelSize)
{
    switch (aspect) {
    case AspectPreset::wide:
        return 16.0 / 9.0;
    case AspectPreset::vertical:
        return 9.0 / 16.0;
    case AspectPreset::square:
        return 1;
    case AspectPreset::classic:
        return 4.0 / 3.0;
    case AspectPreset::original:
        break;
    }
    // A height of 0 or NaN fails the comparison and becomes 1, so the division is defined.
    const double height = capturePixelSize.height() > 1 ? capturePixelSize.height() : 1;
    const double ratio = capturePixelSize.width() / height;
    // Also catches NaN: a capture without a usable size still gets a frame.
    return ratio >= 0.01 ? ratio : 0.01;
}

int GifExportPlan::targetHeightFor(int outputWidth, double aspectRatio)
{
    const double height = std::round(outputWidth / aspectRatio);
    // Negated so that NaN, which fails the comparison, also ends here. A width of 720 at 16:9
    // passes with 405.
    if (!(height >= 2))
        return 2;
    // Capped before the conversion, since turning a double beyond int's range into an int is
    // undefined.
    return height < std::numeric_limits<int>::max() ? int(height) : std::numeric_limits<int>::max();
}

int GifExportPlan::frameCountFor(int frameRate, double outputDuration)
{
    const double count = std::round(frameRate * outputDuration);
    // NaN, zero and negative lengths land here too; 15 fps for 2.5 s gives 37.5, so 38 frames.
    if (!(count >= 1))
        return 1;
    return count < std::numeric_limits<int>::max() ? int(count) : std::numeric_limits<int>::max();
}

qint64 GifExportPlan::cumulativeCentiseconds(int frame) const
{
    // round(a / b) with halves up, in integers: floor((2a + b) / 2b), exact where doubles would wobble at halves.
    const qint64 a = (qint64(frame) + 1) * 100;
    const qint64 b = std::max(frameRate, 1);
    // At 15 fps, frame 0 gives (200 + 15) / 30 = 7 and frame 1 gives (400 + 15) / 30 = 13.
    return (2 * a + b) / (2 * b);
}

int GifExportPlan::delayCentiseconds(int frame) const
{
    // Differences of rounded totals keep the rounding from piling up: 15 frames at 15 fps last
    // exactly 100, where 15 delays of 7 would last 105.
    return int(cumulativeCentiseconds(frame) - cumulativeCentiseconds(frame - 1));
}

std::vector<int> GifExportPlan::paletteFrames() const
{
    return ColorQuantizer::paletteFrameIndices(frameCount);
}

int GifExportPlan::samplePixelStride() const
{
    const qint64 pixels = qint64(outputSize.width()) * outputSize.height();
    const int pixelCount = int(std::min<qint64>(pixels, std::numeric_limits<int>::max()));
    return ColorQuantizer::samplePixelStride(pixelCount, int(paletteFrames().size()));
}

ExportProgress GifExportPlan::startProgress()
{
    return { 0, QStringLiteral("Choosing colours") };
}

ExportProgress GifExportPlan::samplingProgress(int position, int paletteFrameCount)
{
    // Evaluated from the left in doubles, so the two ints are not divided by each other.
    return { kSamplingShare * position / std::max(paletteFrameCount, 1), QStringLiteral("Choosing colours") };
}

std::optional<ExportProgress> GifExportPlan::encodingProgress(int frame) const
{
    if (frame % kEncodingReportEvery != 0)
        return std::nullopt;
    // Frame 40 of 100 reports 0.15 + 0.32 = 0.47.
    return ExportProgress { kSamplingShare + kEncodingShare * frame / frameCount, QStringLiteral("Encoding") };
}

ExportProgress GifExportPlan::writingProgress()
{
    return { kWritingFraction, QStringLiteral("Writing") };
}

ExportProgress GifExportPlan::doneProgress()
{
    return { 1.0, QStringLiteral("Done") };
}

} // namespace tavrin
