#include "Export/GifExportPlan.h"

#include "ProgressPrinter.h"
#include "Project/RenderSettings.h"
#include "TestSupport/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;

TEST(GifExportPlan, SizesFollowTheQualityTheAspectAndTheCapture)
{
    struct Case {
        const char* name;
        GIFQuality quality;
        AspectPreset aspect;
        QSizeF capture;
        int targetHeight;
        QSize outputSize;
        int frameRate;
        int colorCount;
    };
    const Case cases[] = {
        { "vertical at balanced", GIFQuality::balanced, AspectPreset::vertical, { 1920, 1080 }, 1280, { 720, 1280 }, 15,
            200 },
        { "1080p original at small", GIFQuality::small, AspectPreset::original, { 1920, 1080 }, 270, { 480, 270 }, 12,
            128 },
        { "wide at crisp", GIFQuality::crisp, AspectPreset::wide, { 1000, 1000 }, 540, { 960, 540 }, 20, 255 },
        { "square at balanced", GIFQuality::balanced, AspectPreset::square, { 1920, 1080 }, 720, { 720, 720 }, 15,
            200 },
        { "classic at small", GIFQuality::small, AspectPreset::classic, { 1920, 1080 }, 360, { 480, 360 }, 12, 128 },
        // 1280 x 720 at 720 wide: 405 rows, kept odd (a movie's would be made even).
        { "720p original at balanced", GIFQuality::balanced, AspectPreset::original, { 1280, 720 }, 405, { 720, 405 },
            15, 200 },
        // 480 columns of 44:38 are 414.55 rows, 415 rounded; 415 rows would be 480.53 columns, 481 rounded: the
        // width stays the quality's. So for a 642 x 424 window at 720 (475.51 rows, 476; 720.74 columns) and for
        // 34:20 at 960 (564.71 rows, 565; 960.5 columns).
        { "odd height at small", GIFQuality::small, AspectPreset::original, { 44, 38 }, 415, { 480, 415 }, 12, 128 },
        { "window at balanced", GIFQuality::balanced, AspectPreset::original, { 642, 424 }, 476, { 720, 476 }, 15,
            200 },
        { "odd height at crisp", GIFQuality::crisp, AspectPreset::original, { 34, 20 }, 565, { 960, 565 }, 20, 255 },
        // 640 x 422 at 720: 474.75 rows, 475; 720.38 columns, 720.
        { "rounded down at balanced", GIFQuality::balanced, AspectPreset::original, { 640, 422 }, 475, { 720, 475 },
            15, 200 },
        // A capture 0 or 1 pixel high counts as 1 high; the ratio never drops below 0.01. The frame's longer side
        // is at most the layout's 16384 pixels, the shape kept; its width at most the quality's.
        { "flat capture", GIFQuality::small, AspectPreset::original, { 3000, 0.5 }, 2, { 480, 2 }, 12, 128 },
        { "thin capture", GIFQuality::small, AspectPreset::original, { 1, 1000 }, 48000, { 16, 16384 }, 12, 128 },
        { "no capture size", GIFQuality::small, AspectPreset::original, { 0, 0 }, 48000, { 2, 16384 }, 12, 128 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GifExportPlan plan = GifExportPlan::make(c.quality, true, c.aspect, c.capture, 10);
        EXPECT_EQ(plan.targetHeight, c.targetHeight);
        EXPECT_EQ(plan.outputSize, c.outputSize);
        EXPECT_EQ(plan.frameRate, c.frameRate);
        EXPECT_EQ(plan.colorCount, c.colorCount);
        EXPECT_TRUE(plan.dither);
    }
}

TEST(GifExportPlan, FrameCountRoundsHalvesUpAndNeverFallsBelowOne)
{
    struct Case {
        int frameRate;
        double duration;
        int frameCount;
    };
    const Case cases[] = {
        { 15, 0.05, 1 }, // 0.75 frames
        { 15, 0.01, 1 }, // 0.15 frames
        { 15, 0, 1 },
        { 15, -3, 1 },
        { 15, std::numeric_limits<double>::quiet_NaN(), 1 },
        { 15, 0.1, 2 }, // 1.5 frames: a half goes up
        { 12, 10, 120 },
        { 20, 120, 2400 },
        { 20, 1e300, std::numeric_limits<int>::max() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GifExportPlan::frameCountFor(c.frameRate, c.duration), c.frameCount)
            << c.frameRate << " fps for " << c.duration << " s";
}

TEST(GifExportPlan, DelaysSpreadTheRemaindersSoTheyAddUpToTheLength)
{
    struct Case {
        int frameRate;
        std::vector<int> firstDelays;
    };
    const Case cases[] = {
        { 15, { 7, 6, 7, 7, 6, 7, 7, 6, 7 } }, { 12, { 8, 9, 8, 8, 9, 8, 8, 9, 8 } }, { 20, { 5, 5, 5, 5, 5, 5 } },
        { 8, { 13, 12, 13, 12 } }, // 12.5 is a half: up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameRate);
        GifExportPlan plan;
        plan.frameRate = c.frameRate;
        std::vector<int> delays;
        for (size_t k = 0; k < c.firstDelays.size(); ++k)
            delays.push_back(plan.delayCentiseconds(int(k)));
        EXPECT_EQ(delays, c.firstDelays);
        // Over a long run the delays never drift from the true length by half a centisecond or more.
        qint64 total = 0;
        for (int k = 0; k < 100000; ++k) {
            total += plan.delayCentiseconds(k);
            ASSERT_LT(std::abs(double(total) - (k + 1) * 100.0 / c.frameRate), 0.5 + 1e-9) << "frame " << k;
        }
    }
}

TEST(GifExportPlan, PaletteFramesAndSampleStride)
{
    GifExportPlan plan;
    plan.outputSize = { 720, 404 };
    plan.frameCount = 100;
    const std::vector<int> frames = plan.paletteFrames();
    ASSERT_EQ(frames.size(), 32u);
    EXPECT_EQ(
        std::vector<int>(frames.begin(), frames.begin() + 9), (std::vector<int> { 0, 3, 6, 9, 12, 15, 18, 21, 25 }));
    EXPECT_EQ(frames.back(), 96);
    // 60,000 / 32 = 1,875 samples a frame from 290,880 pixels.
    EXPECT_EQ(plan.samplePixelStride(), 155);

    plan.frameCount = 20;
    EXPECT_EQ(plan.paletteFrames().size(), 20u);
    EXPECT_EQ(plan.samplePixelStride(), 96); // 3,000 a frame

    plan.outputSize = { 40, 30 };
    EXPECT_EQ(plan.samplePixelStride(), 1); // a small frame gives every pixel
}

TEST(GifExportPlan, ProgressStagesAndFractions)
{
    EXPECT_EQ(GifExportPlan::startProgress(), (ExportProgress { 0, "Choosing colours" }));
    EXPECT_EQ(GifExportPlan::samplingProgress(0, 32), (ExportProgress { 0, "Choosing colours" }));
    EXPECT_EQ(GifExportPlan::samplingProgress(31, 32), (ExportProgress { 0.15 * 31 / 32, "Choosing colours" }));

    GifExportPlan plan;
    plan.frameCount = 10;
    for (int k = 0; k < 10; ++k) {
        const std::optional<ExportProgress> value = plan.encodingProgress(k);
        if (k % 4 == 0) {
            ASSERT_TRUE(value.has_value()) << k;
            EXPECT_EQ(*value, (ExportProgress { 0.15 + 0.8 * k / 10, "Encoding" }));
        } else {
            EXPECT_FALSE(value.has_value()) << k;
        }
    }
    EXPECT_EQ(GifExportPlan::writingProgress(), (ExportProgress { 0.97, "Writing" }));
    EXPECT_EQ(GifExportPlan::doneProgress(), (ExportProgress { 1.0, "Done" }));
}
