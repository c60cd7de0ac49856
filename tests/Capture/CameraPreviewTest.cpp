#include "Capture/CameraPreviewSession.h"
#include "Capture/CameraRecorder.h"
#include "CaptureTestKit.h"
#include "TestSupport/FedCamera.h"
#include "TestSupport/Waiting.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

bool shows(const QImage& frame, QColor colour)
{
    return !frame.isNull() && colourNear(frame.pixel(frame.width() / 2, frame.height() / 2), colour, 2);
}

} // namespace

// The preview runs the camera its clients want and shows its newest frame; a camera that is not connected leaves
// it stopped without a picture, and one that goes away stops it.
TEST(CameraPreviewSession, ShowsTheWantedCameraOrNothing)
{
    auto line = std::make_shared<FeedLine>();
    CameraPreviewSession preview(sharingOpener(fedOpener(line)));
    preview.setClient("bar-chip", "/dev/video-that-is-not-there");
    EXPECT_EQ(preview.runningDevice(), std::nullopt);
    EXPECT_TRUE(preview.frame().isNull());

    preview.setClient("bar-bubble", "fed"); // sorts first
    EXPECT_EQ(preview.runningDevice(), QStringLiteral("fed"));
    line->feed(filled({ 64, 48 }, Qt::red));
    line->feed(filled({ 64, 48 }, Qt::blue));
    EXPECT_TRUE(waitTurningEvents([&] { return shows(preview.frame(), Qt::blue); }));

    line->unplug();
    EXPECT_TRUE(waitTurningEvents([&] { return !preview.runningDevice(); }));
    EXPECT_TRUE(preview.frame().isNull());
    preview.removeClient("bar-bubble");
    preview.removeClient("bar-chip");
}

// While a recording records the camera the preview shows the frames it records: the camera is opened once for
// both, stays open for the recorder when the preview's last client goes, and closes with the last of them.
TEST(CameraPreviewSession, ShowsTheFramesTheRecordingRecords)
{
    auto line = std::make_shared<FeedLine>();
    const CameraOpener cameras = sharingOpener(fedOpener(line));
    CameraPreviewSession preview(cameras);
    preview.setClient("bar-bubble", "fed");
    QTemporaryDir folder;
    CameraRecorder recorder(folder.filePath("camera.mov"), cameras);
    recorder.start("fed");

    feedFrames(*line, filled({ 64, 48 }, Qt::green), 10, 30);
    EXPECT_TRUE(waitTurningEvents([&] { return shows(preview.frame(), Qt::green); }));
    preview.removeClient("bar-bubble");
    feedFrames(*line, filled({ 64, 48 }, Qt::green), 10, 30);
    EXPECT_EQ(recorder.state().frames, 20);
    recorder.stop();
    std::lock_guard guard(line->lock);
    EXPECT_EQ(line->opened, 1);
    EXPECT_FALSE(line->frames) << "the camera is still running";
}
