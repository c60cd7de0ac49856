// The UI dump's editor sections in this process, over the isolated stores, the self-test's fixture and the real
// compositor: every view draws a copy, so the projects the sections hand on are what they were when made.
#include "App/AutomationIsolation.h"
#include "App/UIPreviewEditorSections.h"
#include "Playback/PreviewController.h"
#include "Render/RenderEngine.h"
#include "SelfTest/SelfTestFixture.h"
#include "TestSupport/Printers.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

void expectSame(const RecordingProject& now, const RecordingProject& before, const char* what)
{
    EXPECT_EQ(now.url, before.url) << what;
    EXPECT_EQ(now.edits, before.edits) << what;
    EXPECT_EQ(now.render, before.render) << what;
    EXPECT_EQ(now.metadata.hasSystemAudio, before.metadata.hasSystemAudio) << what;
    EXPECT_EQ(now.metadata.hasMicrophone, before.metadata.hasMicrophone) << what;
    EXPECT_EQ(now.metadata.duration, before.metadata.duration) << what;
}

QImage picture(const QString& folder, const char* file)
{
    return QImage(QDir(folder).filePath(QLatin1String(file))).convertToFormat(QImage::Format_ARGB32);
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// How many pixels of the area are within `tolerance` of the colour.
int pixelsNear(const QImage& image, const QRect& area, QRgb colour, int tolerance)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.rect().contains(x, y) && near(image.pixel(x, y), colour, tolerance);
    return count;
}

// The pictures show what their rows say. The timelines of the speed project reach where its edit ends (6.3 s),
// the 2x clip whole inside the picture. The annotations frame at 3 s shows
// the rectangle and the arrow where they were placed on the unzoomed content and the caption's start, which
// nothing covers.
void expectPicturesShowTheirRows(const QString& output)
{
    for (const char* file : { "timeline-speed.png", "timeline-wide.png" }) {
        const QImage timeline = picture(output, file);
        ASSERT_FALSE(timeline.isNull()) << file;
        // The ruler's last label, "00:06", at the right end of the ruler.
        int label = 0;
        for (int y = 50; y <= 60; ++y)
            for (int x = timeline.width() - 70; x < timeline.width() - 10; ++x)
                label += qRed(timeline.pixel(x, y)) > 70;
        EXPECT_GT(label, 10) << file << ": the ruler stops before 6 s";
    }
    // The selected 2x clip's accent ring closes at its right end, inside the picture.
    const QImage speed = picture(output, "timeline-speed.png");
    bool closed = false;
    for (int x = speed.width() - 40; x < speed.width() && !closed; ++x) {
        closed = true;
        for (int y = 80; y <= 100; ++y)
            closed = closed && near(speed.pixel(x, y), qRgb(10, 132, 255), 15);
    }
    EXPECT_TRUE(closed) << "the selected clip runs off the right";

    const QImage frame = picture(output, "annotations-frame.png");
    ASSERT_EQ(frame.size(), QSize(1152, 720));
    // The content's plate: 922 x 576 pixels from (115, 72).
    const auto at = [](double x, double y) { return QPoint(qRound(115 + x * 922), qRound(72 + y * 576)); };
    const QRgb red = qRgb(255, 59, 48);
    for (const QPointF corner : { QPointF(0.56, 0.16), QPointF(0.9, 0.16), QPointF(0.56, 0.46), QPointF(0.9, 0.46) }) {
        QRect around(0, 0, 13, 13);
        around.moveCenter(at(corner.x(), corner.y()));
        EXPECT_GT(pixelsNear(frame, around, red, 40), 8) << "the rectangle's corner " << corner.x() << ", " << corner.y();
    }
    QRect middle(0, 0, 13, 13);
    middle.moveCenter(at(0.37, 0.64));
    EXPECT_GT(pixelsNear(frame, middle, qRgb(255, 213, 74), 40), 40) << "the arrow's shaft";
    // The caption's first letters: white text on its dark backdrop, left of the top of the content's middle.
    const QRect captionStart(at(0.3, 0.0).x() - 30, 40, 80, 70);
    EXPECT_GT(pixelsNear(frame, captionStart, qRgb(255, 255, 255), 10), 60) << "the caption's start";
}

} // namespace

TEST(UiDumpEditorSections, ViewsDrawCopiesAndLeaveTheProjectsAsTheyWere)
{
    QTemporaryDir output;
    QTemporaryDir scratch;
    isolateAutomation(scratch.path());
    UIPreviewDump::Context run { output.path(), scratch.path(), SelfTest::makeFixture(scratch.path()),
        RenderEngine::shared() };
    ASSERT_TRUE(run.compositor);
    const RecordingProject fixture = run.fixture;

    const auto state = UIPreviewEditorSections::makeState();
    UIPreviewEditorSections::timelineToolStripAndInspector(*state, run);
    const RecordingProject timeline = state->timeline;
    ASSERT_EQ(timeline.edits.annotations.size(), 4u);
    UIPreviewEditorSections::librarySidebars(*state, run);
    const RecordingProject audio = state->audio;
    ASSERT_EQ(audio.edits.audio.added.size(), 1u);
    UIPreviewEditorSections::timelineStatesAndLookPanels(*state, run);
    UIPreviewEditorSections::renderedFramesAndAnnotations(*state, run);

    expectSame(run.fixture, fixture, "fixture");
    expectSame(state->timeline, timeline, "timeline project");
    expectSame(state->audio, audio, "audio fixture");
    // The preview still stands where the pictures put it.
    EXPECT_NEAR(state->controller->currentTime(), 2.2, 1e-6);
    // 26 pictures and the sample logo.
    EXPECT_EQ(test::folderEntries(output.path()).size(), 27);
    expectPicturesShowTheirRows(output.path());
}
