// The exporter's two passes and its file, fed with painted frames instead of rendered ones: which frames each
// pass asks for, the delays, the merging of still stretches, progress, cancellation and failures.
#include "Composition/ExportFailure.h"
#include "Export/GifExporter.h"
#include "ProgressPrinter.h"
#include "Support/Error.h"
#include "TestSupport/GifInspection.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tavrin;
using namespace tavrin::giftest;

namespace {

// Both colours are fully opaque, so premultiplied storage leaves them unchanged, and the painted
// frames hold no other colour. That is what lets the decoding test ask for exact pixels.
constexpr QRgb kBackground = 0xFF2850A0;
constexpr QRgb kSquare = 0xFFF0C814;

// Frame k: a flat background with a 10-pixel square that moves one step right every `stepEvery` frames
// (0: it never moves).
QImage paintedFrame(QSize size, int frame, int stepEvery)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    // The place depends on the frame number alone, so both passes get the same picture for the
    // same time. With `stepEvery` 10, frame 25 has made two steps and stands at x = 4.
    const int x = stepEvery > 0 ? 2 * (frame / stepEvery) : 0;
    QPainter painter(&image);
    // The remainder keeps the whole square inside the picture, which must be wider than 10 pixels.
    // At width 64 it wraps at 54, so with a step every frame, frame 27 looks like frame 0 again.
    painter.fillRect(QRect(x % (size.width() - 10), 4, 10, 10), QColor::fromRgb(kSquare));
    return image;
}

// What the passes were asked for and what the export reported.
struct Log {
    // Each list holds the requested times in seconds, in order, including a last request that was
    // refused.
    std::vector<std::vector<double>> passTimes; // one list per opened pass
    std::vector<ExportProgress> progress;
};

// Paints frames for output times below `end` seconds (none after), recording every request.
class PaintedPass : public GifExporter::FramePass {
public:
    PaintedPass(Log& log, int frameRate, int stepEvery, double end)
        : m_log(log)
        , m_frameRate(frameRate)
        , m_stepEvery(stepEvery)
        , m_end(end)
    {
        // The list is opened on construction, so a pass counts as opened even before its first
        // frame is asked for. `render` appends to the newest list.
        m_log.passTimes.emplace_back();
    }
    bool render(double time, QImage& pixels) override
    {
        // Recorded before the end check, so a refused time is logged too. Tests that count
        // requests must allow for that extra one.
        m_log.passTimes.back().push_back(time);
        if (time >= m_end)
            return false;
        // Rounded, because a time such as k / 15.0 multiplied by 15 may land a hair below k, and
        // truncation would then paint the frame before.
        const QImage frame = paintedFrame(pixels.size(), int(std::lround(time * m_frameRate)), m_stepEvery);
        // One copy for the whole picture: it relies on the caller's image having 32-bit pixels, so
        // that its rows are as long as those of the painted frame.
        std::memcpy(pixels.bits(), frame.constBits(), size_t(frame.sizeInBytes()));
        return true;
    }

private:
    Log& m_log;
    int m_frameRate;
    int m_stepEvery;
    // In seconds and exclusive: -1 refuses even the frame at time 0, while 1e9 lies beyond every
    // frame the tests plan.
    double m_end;
};

GifExportPlan smallPlan(int frameRate, int frameCount, bool dither = false)
{
    GifExportPlan plan;
    plan.targetHeight = 48;
    plan.outputSize = { 64, 48 };
    plan.frameRate = frameRate;
    plan.frameCount = frameCount;
    plan.colorCount = 200;
    plan.dither = dither;
    return plan;
}

struct Outcome {
    bool written = false;
    Log log;
};

// The pass factory and the progress callback both write into the local `run` while the exporter
// works. When the export throws, the caller gets no log at all, so tests that need one then keep
// their own.
Outcome encode(const GifExportPlan& plan, const QString& path, int stepEvery = 1, double end = 1e9,
    const GifExporter::CancelCheck& isCancelled = {})
{
    Outcome run;
    run.written = GifExporter::encodeFrames(
        plan, [&] { return std::make_unique<PaintedPass>(run.log, plan.frameRate, stepEvery, end); }, path,
        [&](const ExportProgress& value) { run.log.progress.push_back(value); }, isCancelled);
    return run;
}

std::vector<int> expectedDelays(const GifExportPlan& plan, int frames)
{
    std::vector<int> delays;
    for (int k = 0; k < frames; ++k)
        delays.push_back(plan.delayCentiseconds(k));
    return delays;
}

// Hidden entries and folders are listed as well, so a temporary file left beside the destination
// would show up.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(GifFrameEncoding, EveryFrameWithItsDelayAsQtAndFfmpegDecodeIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("moving.gif");
    const GifExportPlan plan = smallPlan(15, 12);
    ASSERT_TRUE(encode(plan, path).written);

    const GifStructure gif = walk(readFile(path));
    ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
    EXPECT_EQ(gif.signature, "GIF89a");
    EXPECT_EQ(gif.width, 64);
    EXPECT_EQ(gif.height, 48);
    EXPECT_TRUE(gif.loops);
    ASSERT_EQ(gif.images.size(), 12u);
    // Index 255 lies above the 200 colours the plan allows, so no palette colour shares the
    // transparent entry.
    for (const GifImage& image : gif.images)
        EXPECT_EQ(image.transparentIndex, 255);

    const std::vector<int> delays = expectedDelays(plan, 12);
    // Written out so that the plan is not checked only against itself. A frame lasts 6.67 cs at 15
    // fps; the rounded running times 7, 13, 20, 27, 33, 40 differ by 7, 6, 7, 7, 6, 7, and twelve
    // frames add up to exactly 80 cs.
    EXPECT_EQ(delays, (std::vector<int> { 7, 6, 7, 7, 6, 7, 7, 6, 7, 7, 6, 7 }));
    for (const auto& [name, decoded] :
        { std::pair { "Qt", decodeWithQt(path) }, { "FFmpeg", decodeWithFfmpeg(path) } }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
        // Asserted, since the loop below indexes frames 0 to 11.
        ASSERT_EQ(decoded.frames.size(), 12u);
        EXPECT_EQ(decoded.delaysCentiseconds, delays);
        // Two flat colours survive the palette exactly.
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(firstDifference(
                          paintedFrame({ 64, 48 }, k, 1).convertToFormat(QImage::Format_ARGB32), decoded.frames[k]),
                QString())
                << "frame " << k;
    }
}

TEST(GifFrameEncoding, StillStretchesBecomeOneImageWithTheirWholeTime)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        int frameRate;
        int frameCount;
        int stepEvery;
        std::vector<int> imageDelays;
    };
    // Merging must not lose time. Ten frames at 12 fps last 83.33 cs, so the images end at 83, 167
    // and 250 cs, which gives 83, 84 and 83.
    const Case cases[] = {
        // Two seconds at 15 fps that never change: one image shown for 200 cs.
        { "static", 15, 30, 0, { 200 } },
        // A move every 10 frames at 12 fps: each image holds 10 frames' time (8, 9, 8, 8, 9, 8, 8, 9, 8, 8 ...).
        { "steps", 12, 30, 10, { 83, 84, 83 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name) + ".gif");
        ASSERT_TRUE(encode(smallPlan(c.frameRate, c.frameCount), path, c.stepEvery).written);
        const GifStructure gif = walk(readFile(path));
        ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
        std::vector<int> delays;
        for (const GifImage& image : gif.images)
            delays.push_back(image.delayCentiseconds);
        EXPECT_EQ(delays, c.imageDelays);
        const DecodedGif decoded = decodeWithQt(path);
        ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
        EXPECT_EQ(decoded.delaysCentiseconds, c.imageDelays);
    }
}

TEST(GifFrameEncoding, PassOneRendersThePaletteFramesAndPassTwoEveryFrameWithProgress)
{
    QTemporaryDir folder;
    const GifExportPlan plan = smallPlan(15, 100, true);
    const Outcome run = encode(plan, folder.filePath("long.gif"));
    ASSERT_TRUE(run.written);

    ASSERT_EQ(run.log.passTimes.size(), 2u);
    std::vector<int> sampled;
    for (double time : run.log.passTimes[0])
        sampled.push_back(int(std::lround(time * 15)));
    // The palette pass takes 32 frames spread over the 100, a step of 3.125 rounded down: sample 7
    // is frame 21 and sample 8 is frame 25.
    ASSERT_EQ(sampled.size(), 32u);
    EXPECT_EQ(
        std::vector<int>(sampled.begin(), sampled.begin() + 9), (std::vector<int> { 0, 3, 6, 9, 12, 15, 18, 21, 25 }));
    EXPECT_EQ(sampled, plan.paletteFrames());
    ASSERT_EQ(run.log.passTimes[1].size(), 100u);
    for (int k = 0; k < 100; ++k)
        EXPECT_DOUBLE_EQ(run.log.passTimes[1][k], k / 15.0);

    // The fraction 0 comes twice, once on starting and once for the first palette frame. Pass one
    // then climbs towards 0.15, its last report being 0.145; pass two reports every fourth frame,
    // from 0.15 up to 0.918 at frame 96.
    std::vector<ExportProgress> expected { { 0, "Choosing colours" } };
    for (int j = 0; j < 32; ++j)
        expected.push_back({ 0.15 * j / 32, "Choosing colours" });
    for (int k = 0; k < 100; k += 4)
        expected.push_back({ 0.15 + 0.8 * k / 100, "Encoding" });
    expected.push_back({ 0.97, "Writing" });
    expected.push_back({ 1.0, "Done" });
    EXPECT_EQ(run.log.progress, expected);
}

// The source ends 0.001 s before the time of frame 10 (0.667 s), so rounding cannot let that frame
// through, while frame 9 at 0.6 s is still painted.
TEST(GifFrameEncoding, ASourceThatRunsOutEndsThePassWithTheFramesSoFar)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("short.gif");
    // 40 frames planned, pictures for the first 10 only: pass 1 samples frames 0, 1, 2, 3, 5, 6, 7, 8 and stops
    // at 10, pass 2 writes frames 0 to 9 and stops at 10.
    const Outcome run = encode(smallPlan(15, 40), path, 1, 10 / 15.0 - 0.001);
    ASSERT_TRUE(run.written);
    ASSERT_EQ(run.log.passTimes.size(), 2u);
    // Eight painted frames and the refused one; pass two likewise logs ten and one.
    EXPECT_EQ(run.log.passTimes[0].size(), 9u);
    EXPECT_EQ(run.log.passTimes[1].size(), 11u);
    const DecodedGif decoded = decodeWithFfmpeg(path);
    ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
    EXPECT_EQ(decoded.frames.size(), 10u);
    // Running out early is a success as long as some frame was painted, so the progress still ends
    // at 1.
    EXPECT_EQ(run.log.progress.back(), (ExportProgress { 1.0, "Done" }));
}

TEST(GifFrameEncoding, CancellingLeavesTheDestinationAsItWas)
{
    struct Case {
        const char* name;
        int cancelAfterPass; // the pass during which the cancel arrives (1 or 2)
        int cancelAfterFrames; // frames of that pass rendered before it arrives
        size_t passOneFrames; // frames pass 1 renders
        size_t passTwoFrames; // frames pass 2 renders (0: never opened)
    };
    // With 20 frames planned, fewer than the 32 samples of a long export, pass one visits all 20.
    // The last case cancels when every frame is rendered but the file is not yet in place.
    const Case cases[] = {
        { "first frame of pass 1", 1, 1, 1, 0 },
        { "mid pass 1", 1, 5, 5, 0 },
        { "mid pass 2", 2, 7, 20, 7 },
        { "last frame of pass 2", 2, 20, 20, 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath("existing.gif");
        {
            QFile existing(path);
            ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
            existing.write("the user's older file");
        }
        // The check has to read the log while the export runs, which `encode` cannot offer as it
        // hands its log out only at the end. The pointer must be set before the export starts.
        Log* log = nullptr;
        auto isCancelled = [&] {
            // The pass count is compared first: it is at least 1 when it matches, so `back()` is
            // not reached on an empty list.
            return int(log->passTimes.size()) == c.cancelAfterPass
                && int(log->passTimes.back().size()) >= c.cancelAfterFrames;
        };
        Outcome run;
        log = &run.log;
        const GifExportPlan plan = smallPlan(15, 20);
        run.written = GifExporter::encodeFrames(
            plan, [&] { return std::make_unique<PaintedPass>(run.log, 15, 1, 1e9); }, path,
            [&](const ExportProgress& value) { run.log.progress.push_back(value); }, isCancelled);

        EXPECT_FALSE(run.written);
        // Exact counts show that the exporter notices the cancel before it asks for another frame.
        EXPECT_EQ(run.log.passTimes[0].size(), c.passOneFrames);
        EXPECT_EQ(run.log.passTimes.size() > 1 ? run.log.passTimes[1].size() : 0u, c.passTwoFrames);
        EXPECT_EQ(readFile(path), QByteArray("the user's older file"));
        EXPECT_EQ(entriesOf(folder.path()), QStringList { "existing.gif" });
        for (const ExportProgress& value : run.log.progress)
            EXPECT_TRUE(value.stage == "Choosing colours" || value.stage == "Encoding") << value.stage.toStdString();
    }
}

TEST(GifFrameEncoding, FailuresLeaveNoFileAndReportNoDone)
{
    QTemporaryDir folder;
    const QString existing = folder.filePath("existing.gif");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }

    // No picture at all: a GIF without an image is no export.
    Outcome run;
    try {
        // The throw skips the assignment, so `run` keeps its empty log, which the second export
        // below then uses.
        run = encode(smallPlan(15, 20), existing, 1, -1);
        ADD_FAILURE() << "no error";
    } catch (const ExportFailure& failure) {
        EXPECT_EQ(failure.kind(), ExportFailure::Kind::RenderFailed);
        EXPECT_EQ(failure.message(), "Rendering failed part-way through the export.");
    }
    EXPECT_EQ(readFile(existing), QByteArray("kept"));

    // A destination whose folder does not exist.
    const QString nowhere = folder.filePath("missing/out.gif");
    std::vector<ExportProgress> progress;
    try {
        GifExporter::encodeFrames(
            smallPlan(15, 5), [&] { return std::make_unique<PaintedPass>(run.log, 15, 1, 1e9); }, nowhere,
            [&](const ExportProgress& value) { progress.push_back(value); }, {});
        ADD_FAILURE() << "no error";
    } catch (const ExportFailure& failure) {
        // The message names the folder that is missing, not the file that was to go into it.
        EXPECT_EQ(failure.kind(), ExportFailure::Kind::WriterSetup);
        EXPECT_EQ(failure.message(),
            QStringLiteral("Could not start the export in “%1”: No such file or directory")
                .arg(folder.filePath("missing")));
    }
    for (const ExportProgress& value : progress)
        EXPECT_NE(value.stage, "Done");

    // The missing folder was not created on the way, and no temporary file stayed behind.
    EXPECT_EQ(entriesOf(folder.path()), QStringList { "existing.gif" });
}
