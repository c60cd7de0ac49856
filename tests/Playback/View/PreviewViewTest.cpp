#include "TestSupport/Artefacts.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/Waiting.h"

#include "Playback/PreviewReader.h"
#include "Playback/PreviewView.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The view is a real window on the test environment's X server when there is one.
const bool kOnTheXServer = preferTheXServer();

class PreviewViewTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    std::unique_ptr<PreviewController> preview(bool plain)
    {
        RecordingProject project
            = indexedProject(m_folder.filePath(QStringLiteral("p%1.tavrin").arg(m_count++)), {.frameCount = 90});
        if (plain)
            project.render = RenderSettings::plain();
        return openPreview(project);
    }

    // Waits until the view has drawn the preview's newest frame.
    static bool drawn(const PreviewView& view, const PreviewController& controller)
    {
        return waitTurningEvents([&] {
            const std::optional<PreviewController::VideoFrame> frame = controller.videoFrame();
            return !controller.screenReader().busy() && frame && view.lastFrameSerial() == frame->serial;
        });
    }

    QTemporaryDir m_folder;
    int m_count = 0;
};

// The view shows the frame at the playhead, at its own size, after seeks and while paused.
TEST_F(PreviewViewTest, ShowsTheFrameAtThePlayhead)
{
    if (kOnTheXServer) {
        EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
    auto controller = preview(true);
    PreviewView view(controller.get(), 60);
    view.resize(320, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));

    for (const auto& [time, index] : std::vector<std::pair<double, int>>{{1.5, 45}, {0.2, 6}, {2.99, 89}}) {
        SCOPED_TRACE(time);
        controller->seek(time);
        ASSERT_TRUE(drawn(view, *controller));
        const QImage grab = view.grab().toImage();
        EXPECT_EQ(grab.size(), QSize(320, 240));
        EXPECT_EQ(indexOf(grab.pixel(160, 120)), index);
        EXPECT_EQ(indexOf(grab.pixel(5, 5)), index) << "the plain look fills the view";
    }
    const QSizeF laidOut = controller->scene().layout.outputSize;
    EXPECT_EQ(laidOut, QSizeF(320, 240) * view.devicePixelRatioF());

    // Below 2 pixels on a side the view draws with the scene as it was laid out.
    for (const QSize size : {QSize(1, 240), QSize(320, 1)}) {
        const std::uint64_t before = view.paintCount();
        view.resize(size);
        ASSERT_TRUE(waitTurningEvents([&] { return view.paintCount() > before; }));
        EXPECT_EQ(controller->scene().layout.outputSize, laidOut);
    }
}

// Nothing is drawn again while paused and nothing changes; a new frame, a new look or a new size draws again.
TEST_F(PreviewViewTest, PaintsOnlyWhenSomethingChanges)
{
    auto controller = preview(false);
    PreviewView view(controller.get(), 60);
    view.resize(590, 360);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));
    controller->seek(1);
    ASSERT_TRUE(drawn(view, *controller));
    keepGrab(view.grab().toImage(), QStringLiteral("preview-view.png"));

    const auto stillFor = [&](double seconds) {
        const std::uint64_t before = view.paintCount();
        waitTurningEvents([] { return false; }, seconds);
        return view.paintCount() == before;
    };
    EXPECT_TRUE(stillFor(0.4)) << "paused with nothing changing";

    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Change> changes{
        {"a seek", [&] { controller->seek(2); }},
        {"a new look", [&] { controller->setScene(controller->scene().relaidOut(QSizeF(590, 360))); }},
        {"a new size", [&] { view.resize(400, 300); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const std::uint64_t before = view.paintCount();
        change.make();
        EXPECT_TRUE(waitTurningEvents([&] { return view.paintCount() > before; }));
        EXPECT_TRUE(stillFor(0.3)) << "once drawn, it rests again";
    }

    const std::uint64_t before = view.paintCount();
    controller->togglePlayback();
    EXPECT_TRUE(waitTurningEvents([&] { return view.paintCount() >= before + 10; })) << "playing draws the new frames";
    controller->togglePlayback();
}

} // namespace
