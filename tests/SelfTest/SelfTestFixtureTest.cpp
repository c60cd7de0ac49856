/*
 * Checks the synthetic recording that the self-test works on, from its scripted pointer to the
 * pixels of its movie. The timeline and the square's path are tested as plain data first. The
 * bundle is then written to a temporary folder, loaded back and compared, its movies are probed
 * for size, length and frame count, and single frames are decoded with the ffmpeg tool, so the
 * pixels are judged by a program other than the one under test. The last test needs ffmpeg on the
 * search path.
 */
#include "SelfTest/SelfTestFixture.h"

#include "Platform/Media/MediaProbe.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;

namespace {

int countOf(const CursorTimeline& timeline, CursorEventKind kind)
{
    return int(std::count_if(
        timeline.events.begin(), timeline.events.end(), [&](const CursorEvent& event) { return event.kind == kind; }));
}

// One frame of a movie as FFmpeg's command-line tool decodes it (BT.709, as the fixture is tagged), RGB.
QImage decodeFrame(const QString& movie, double time, QSize size)
{
    // Seeks to the time, decodes one frame and has it written to standard output as bare RGB
    // bytes. A null image stands for each way this can fail: a tool that is not installed, a
    // time-out, an error exit or a frame of another size.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-v", "error", "-ss", QString::number(time), "-i", movie, "-frames:v", "1", "-vf",
            "scale=in_color_matrix=bt709:in_range=tv:out_range=pc", "-f", "rawvideo", "-pix_fmt", "rgb24", "-" });
    if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // The raw output carries no size of its own, so its length is the only check: 1600 × 1000 × 3
    // = 4,800,000 bytes. Without it the image below could read past the end of the buffer.
    if (bytes.size() != qsizetype(size.width()) * size.height() * 3)
        return {};
    // This constructor only wraps the bytes, which die with this function, so copy() gives the
    // result its own pixels. The row length is passed because rows here are packed, while QImage
    // would otherwise expect them padded to four bytes.
    return QImage(reinterpret_cast<const uchar*>(bytes.constData()), size.width(), size.height(), size.width() * 3,
        QImage::Format_RGB888)
        .copy();
}

// Each channel may differ by the tolerance, inclusive; one channel further off is enough to fail.
bool near(QRgb actual, QColor expected, int tolerance)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance
        && std::abs(qGreen(actual) - expected.green()) <= tolerance
        && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

std::string text(QRgb colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour)).toStdString();
}

} // namespace

TEST(SelfTestFixture, TimelineHoldsTheScriptedPointer)
{
    const CursorTimeline timeline = SelfTest::makeSyntheticTimeline();
    // The four counts below add up to this total, 361 + 5 + 5 + 6 = 377, so events of any other
    // kind would show.
    EXPECT_EQ(timeline.events.size(), 377u);
    EXPECT_EQ(countOf(timeline, CursorEventKind::move), 361);
    EXPECT_EQ(countOf(timeline, CursorEventKind::leftDown), 5);
    EXPECT_EQ(countOf(timeline, CursorEventKind::leftUp), 5);
    EXPECT_EQ(countOf(timeline, CursorEventKind::key), 6);
    // Equal times are allowed, as the comparison is strict.
    EXPECT_TRUE(std::is_sorted(timeline.events.begin(), timeline.events.end(),
        [](const CursorEvent& a, const CursorEvent& b) { return a.t < b.t; }));
    EXPECT_LT(timeline.events.back().t, 6);
    EXPECT_GT(timeline.events.back().t, 5.98);

    // At 2.9 s the pointer rests on the second target, just after the click at 2.8 s.
    const auto at = std::find_if(timeline.events.begin(), timeline.events.end(),
        [](const CursorEvent& e) { return e.kind == CursorEventKind::move && std::fabs(e.t - 2.9) < 1.0 / 120; });
    // The search accepts a move less than 1/120 s from 2.9 s on either side, so it does not depend
    // on a move at exactly that time. The ASSERT keeps the end iterator from being read below.
    ASSERT_NE(at, timeline.events.end());
    EXPECT_EQ(QPointF(at->x, at->y), QPointF(620, 360));
    const auto click = std::find_if(timeline.events.begin(), timeline.events.end(),
        [](const CursorEvent& e) { return e.kind == CursorEventKind::leftDown && std::fabs(e.t - 2.8) < 1e-9; });
    ASSERT_NE(click, timeline.events.end());
    EXPECT_EQ(QPointF(click->x, click->y), QPointF(620, 360));
    // Half way from the start to the first target the eased path is half way there.
    const auto middle = std::find_if(timeline.events.begin(), timeline.events.end(),
        [](const CursorEvent& e) { return std::fabs(e.t - 0.45) < 1e-9; });
    ASSERT_NE(middle, timeline.events.end());
    // The path runs from x = 160 to 390 or back, and either way the middle is 275, which an easing
    // curve that is symmetric about its half-way point meets at half time.
    EXPECT_NEAR(middle->x, (390 + 160) / 2.0, 1e-9);

    ASSERT_EQ(timeline.originSamples.size(), 1u);
    EXPECT_EQ(timeline.originSamples[0].rect, QRectF(0, 0, 800, 500));
}

TEST(SelfTestFixture, SquareSwingsFromTheMiddle)
{
    EXPECT_DOUBLE_EQ(SelfTest::squareCentreX(0), 800);
    // The angle is 1.4 × 2.9 = 4.06, whose sine is about -0.795, so the square is some 381 px left
    // of 800. The rounded 419 on the next line is the x that the movie test reads its pixel at.
    EXPECT_NEAR(SelfTest::squareCentreX(2.9), 800 + 480 * std::sin(4.06), 1e-9);
    EXPECT_NEAR(SelfTest::squareCentreX(2.9), 419, 1);
}

TEST(SelfTestFixture, BundleHoldsMoviesOfTheSceneAndReadsBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const RecordingProject project = SelfTest::makeFixture(folder.path());
    EXPECT_EQ(project.url, folder.filePath(QStringLiteral("Synthetic.tavrin")));

    // Loads from disk, so the comparisons below cover both the writing and the reading of the
    // bundle.
    const RecordingProject loaded = RecordingProject::load(project.url);
    EXPECT_EQ(loaded.metadata.toJson(), project.metadata.toJson());
    EXPECT_EQ(loaded.timeline, project.timeline);
    EXPECT_EQ(loaded.render, RenderSettings::defaultSettings());
    EXPECT_EQ(loaded.edits, project.edits);
    // One segment that ends at 6 s is the whole recording, which is why isEdited(6) has to be
    // false.
    ASSERT_EQ(project.edits.cuts.segments.size(), 1u);
    EXPECT_EQ(project.edits.cuts.segments[0].end, 6);
    EXPECT_FALSE(project.edits.isEdited(6));
    EXPECT_EQ(loaded.metadata.pixelSize, QSizeF(1600, 1000));
    EXPECT_EQ(loaded.metadata.cameraOffset, 0.25);
    EXPECT_TRUE(loaded.metadata.hasCamera && loaded.metadata.hasClickEvents);
    EXPECT_TRUE(loaded.hasCameraTrack());

    const QString capture = project.path(RecordingProject::captureFile);
    const MediaProbe captureProbe = MediaProbe::of(capture);
    const MediaStreamInfo* video = captureProbe.firstVideo();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->naturalSize, QSize(1600, 1000));
    EXPECT_EQ(video->frameCount, 360);
    // 360 frames at 60 a second give the 6 s checked next, the same length as the timeline and the
    // single cut segment.
    EXPECT_DOUBLE_EQ(video->nominalFrameRate(), 60);
    EXPECT_NEAR(video->duration, 6, 1e-6);
    EXPECT_EQ(captureProbe.audioTrackCount(), 0);

    const MediaProbe cameraProbe = MediaProbe::of(project.path(RecordingProject::cameraFile));
    ASSERT_NE(cameraProbe.firstVideo(), nullptr);
    EXPECT_EQ(cameraProbe.firstVideo()->naturalSize, QSize(1280, 720));
    EXPECT_EQ(cameraProbe.firstVideo()->frameCount, 172);

    const QColor orange = QColor::fromRgbF(0.95f, 0.35f, 0.2f);
    const QColor background = QColor::fromRgbF(0.96f, 0.96f, 0.97f);
    const QColor secondTarget = QColor::fromRgbF(0.4f, 0.4f, 0.7333333333333334f);
    struct Probe {
        double time;
        QPoint point;
        QColor colour;
    };
    // Points are in movie pixels, twice the pointer's units, because the 800 × 500 origin
    // rectangle is captured at 1600 × 1000. The second target at (620, 360) is therefore read at
    // (1240, 720).
    const Probe probes[] = {
        { 0, { 800, 64 }, orange }, // the square starts in the middle
        { 2.9, { 419, 64 }, orange }, // and has swung left by 2.9 s
        { 2.9, { 780, 64 }, background }, // where it was
        { 2.9, { 1240, 720 }, secondTarget },
        { 2.9, { 20, 20 }, background },
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.time);
        const QImage frame = decodeFrame(capture, probe.time, QSize(1600, 1000));
        // A null frame ends the test here, before pixel() is called on it.
        ASSERT_FALSE(frame.isNull());
        const QRgb pixel = frame.pixel(probe.point);
        // The movie's colours pass through video coding and a colour conversion, so each channel
        // may be off by up to 8.
        EXPECT_TRUE(near(pixel, probe.colour, 8))
            << "(" << probe.point.x() << ", " << probe.point.y() << ") is " << text(pixel);
    }
}
