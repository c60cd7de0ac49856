#pragma once

#include "Export/ExportProgress.h"
#include "Project/ExportSettings.h"
#include "Render/CompositionLayout.h"

#include <QSize>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tavrin {

enum class AspectPreset;
struct RecordingProject;

// The numbers of one GIF export, decided before anything is rendered: the height asked of the render scene,
// the frame size, rate and count, the palette size and the dither, which output frames are rendered for colour
// samples, each frame's display time and the progress reported along the way. Pure values and functions.
//
// Output frame k shows output time k / frameRate. Display times are whole centiseconds (the GIF's unit), spread
// so that they add up to the true length: the time after frame k is (k + 1) * 100 / frameRate rounded, and a
// frame's delay is that minus the time after the frame before (15 fps: 7, 6, 7, 7, 6, 7, ...).
struct GifExportPlan {
    // How a GIF's frame sides are rounded, by the plan and by the scene the export renders.
    static constexpr CompositionLayout::SideRounding kGifSideRounding = CompositionLayout::SideRounding::whole;

    int targetHeight = 2; // asked of the render scene
    QSize outputSize; // the frame size and the GIF's logical screen
    int frameRate = 1; // frames per second
    int frameCount = 1; // at least 1
    int colorCount = 2; // asked of the quantizer
    bool dither = false;

    bool operator==(const GifExportPlan&) const = default;

    // The plan for a project's look (aspect), capture size and edited length under the export's GIF quality and
    // dithering. The output size is the one the render scene lays out for the target height with whole sides
    // (kGifSideRounding: a GIF, unlike 4:2:0 video, keeps an odd width or height), its width at most the
    // quality's. The export renders at exactly this size.
    static GifExportPlan make(const RecordingProject& project, const ExportSettings& settings);
    static GifExportPlan make(
        GIFQuality quality, bool dither, AspectPreset aspect, QSizeF capturePixelSize, double outputDuration);

    // Width over height of the output: 16/9, 9/16, 1 or 4/3 for the presets; for `original` the capture's,
    // with a height of at most 1 counting as 1, and never below 0.01.
    static double aspectRatio(AspectPreset aspect, QSizeF capturePixelSize);
    // The GIF width over the aspect ratio, rounded (halves away from zero), at least 2.
    static int targetHeightFor(int outputWidth, double aspectRatio);
    // Frame rate times length, rounded (halves away from zero), at least 1. A length that is not a finite
    // number gives 1 frame; a huge one is capped at the largest int.
    static int frameCountFor(int frameRate, double outputDuration);

    double frameTime(int frame) const { return double(frame) / frameRate; }
    // Centiseconds from the start to the end of frame `frame`: (frame + 1) * 100 / frameRate, rounded
    // (halves away from zero); 0 for frame -1.
    qint64 cumulativeCentiseconds(int frame) const;
    // How long frame `frame` stays on screen, in centiseconds.
    int delayCentiseconds(int frame) const;

    // The output frames rendered for colour samples, ascending (ColorQuantizer::paletteFrameIndices).
    std::vector<int> paletteFrames() const;
    // The distance between sampled pixels of each palette frame.
    int samplePixelStride() const;

    // Progress: "Choosing colours" at 0 before the first palette frame, and at 0.15 * j / paletteFrameCount
    // after palette frame j (counted from 0); "Encoding" at 0.15 + 0.8 * frame / frameCount after an output
    // frame whose number is a multiple of 4 (nothing after the others); "Writing" at 0.97 before the file is
    // completed; "Done" at 1 after it has been written.
    static ExportProgress startProgress();
    static ExportProgress samplingProgress(int position, int paletteFrameCount);
    std::optional<ExportProgress> encodingProgress(int frame) const;
    static ExportProgress writingProgress();
    static ExportProgress doneProgress();
};

} // namespace tavrin
