#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "ScreenshotWindow/CanvasStage.h"

#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/LibraryThumbnail.h"
#include "LookPanels/SegmentedPicker.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/CanvasPreviewView.h"
#include "ScreenshotWindow/ImageLayerRow.h"
#include "ScreenshotWindow/LibrarySidebar.h"
#include "ScreenshotWindow/ScreenshotClearPopover.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/StepsLayer.h"
#include "Screenshots/CanvasController.h"
#include "Screenshots/CanvasStore.h"
#include "TestSupport/Waiting.h"
#include "ToolStrip/ToolButton.h"
#include "ScreenshotWindow/ScreenshotInspector.h"
#include "ScreenshotWindow/ScreenshotToolRail.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/WholeWords.h"

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

int shade(const QImage& image, QPoint point)
{
    return qGray(image.pixel(point));
}

// Save and preview timers that never fire.
class IdleTimer final : public OneShotTimer {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override { }
    void stop() override { }
    bool isActive() const override { return false; }
};

// The view in the application's look over a library of its own, with the GPU renderer or without it; the palette
// is put back at the end.
struct ViewWorld {
    explicit ViewWorld(std::shared_ptr<Compositor> compositor)
        : saved(QApplication::palette())
        , library((applyApplicationLook(), Icons::install(), folder.filePath(QStringLiteral("Library/Screenshots"))))
        , preferences(folder.filePath(QStringLiteral("Tavrin.conf")))
        , workspace(library, compositor, [] { return std::make_unique<IdleTimer>(); })
        , model(workspace, compositor, std::nullopt, preferences)
        , view(&model)
    {
    }
    ~ViewWorld() { QApplication::setPalette(saved); }

    QPalette saved;
    QTemporaryDir folder;
    ScreenshotLibrary library;
    Preferences preferences;
    ScreenshotWorkspace workspace;
    ScreenshotEditorModel model;
    ScreenshotEditorView view;
};

} // namespace

// The empty view: the panes in their row at their widths, the minimum size following the library switch, and the
// look of the dark window (a near-black stage between darker-grey panes, hairlines between them).
TEST(ScreenshotEditorView, PanesInARowAndTheMinimumSizeFollowTheLibrary)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ViewWorld world(nullptr);
    ScreenshotEditorModel& model = world.model;
    ScreenshotEditorView& view = world.view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));

    EXPECT_EQ(view.minimumSize(), QSize(1096, 700));
    EXPECT_EQ(view.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(view.libraryPane()->isHidden());
    view.resize(1200, 760);
    QApplication::processEvents();
    EXPECT_EQ(view.size(), QSize(1200, 760));
    // Stage, divider, rail, divider, inspector, edge to edge.
    EXPECT_EQ(view.stage()->geometry(), QRect(0, 0, 1200 - 292 - 1 - 76 - 1, 760));
    EXPECT_EQ(view.toolRailPane()->geometry(), QRect(1200 - 292 - 1 - 76, 0, 76, 760));
    EXPECT_EQ(view.inspectorPane()->geometry(), QRect(1200 - 292, 0, 292, 760));
    QImage grab = view.grab().toImage();
    keepGrab(grab, QStringLiteral("screenshot-editor-empty.png"));
    const int stage = shade(grab, { 40, 40 }); // clear of the empty state in the middle
    // Below the rail's column and the inspector's sections, where only their backgrounds show.
    const int rail = shade(grab, { view.toolRailPane()->x() + 2, 750 });
    const int inspector = shade(grab, { view.inspectorPane()->x() + 4, 755 });
    const int hairline = shade(grab, { view.toolRailPane()->x() - 1, 380 });
    EXPECT_LT(stage, 12) << "the stage is near black";
    EXPECT_GT(inspector, stage);
    EXPECT_LT(inspector, 80) << "a dark pane";
    EXPECT_GT(rail, inspector) << "the rail's bar stands out from the inspector";
    EXPECT_GT(hairline, stage) << "no divider between the stage and the rail";

    model.setShowsLibrary(true);
    QApplication::processEvents();
    ASSERT_TRUE(waitTurningEvents([&] { return !view.isSlidingLibrary(); }));
    EXPECT_EQ(view.minimumSize(), QSize(1352, 700));
    EXPECT_FALSE(view.libraryPane()->isHidden());
    EXPECT_EQ(view.width(), 1352) << "the view did not grow to its new minimum";
    EXPECT_EQ(view.libraryPane()->geometry(), QRect(0, 0, 256, view.height()));
    EXPECT_EQ(view.stage()->x(), 257);
    EXPECT_GE(view.stage()->width(), 480);
    grab = view.grab().toImage();
    keepGrab(grab, QStringLiteral("screenshot-editor-with-library.png"));
    EXPECT_GT(shade(grab, { 256, 380 }), shade(grab, { 300, 380 })) << "no divider after the library";
    EXPECT_EQ(shade(grab, { 128, 380 }), inspector) << "the library pane is not the inspector's dark grey";

    model.setShowsLibrary(false);
    QApplication::processEvents();
    ASSERT_TRUE(waitTurningEvents([&] { return !view.isSlidingLibrary(); }));
    EXPECT_EQ(view.minimumSize(), QSize(1096, 700));
    EXPECT_TRUE(view.libraryPane()->isHidden());
}

// The library sidebar slides in from the left edge and back out, at its full width all along, the stage giving way
// to it frame by frame; the window makes room for it before it comes and keeps that room until it has gone.
TEST(ScreenshotEditorView, TheLibrarySlidesInAndOut)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ViewWorld world(nullptr);
    ScreenshotEditorModel& model = world.model;
    ScreenshotEditorView& view = world.view;
    view.resize(1400, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));
    ASSERT_EQ(view.libraryShownWidth(), 0);

    auto* slide = view.findChild<QVariantAnimation*>(QStringLiteral("librarySlide"));
    ASSERT_NE(slide, nullptr);
    for (const bool shows : { true, false }) {
        SCOPED_TRACE(shows ? "sliding in" : "sliding out");
        model.setShowsLibrary(shows);
        ASSERT_TRUE(view.isSlidingLibrary());
        EXPECT_EQ(slide->duration(), 180);
        EXPECT_EQ(view.minimumSize().width(), 1352) << "the room is there before and during the slide";
        // Held at a quarter, half and three quarters of its time: eased in and out, never squeezed.
        slide->pause();
        std::vector<int> widths;
        for (const int time : { 45, 90, 135 }) {
            slide->setCurrentTime(time);
            QApplication::processEvents();
            const int width = view.libraryShownWidth();
            widths.push_back(shows ? width : 256 - width);
            EXPECT_EQ(view.libraryPane()->width(), 256) << time;
            EXPECT_EQ(view.libraryPane()->geometry().right() + 1, width) << "its right edge leads, " << time;
            EXPECT_EQ(view.stage()->x(), width + 1) << time;
            if (time == 90 && shows)
                keepGrab(view.grab().toImage(), QStringLiteral("screenshot-editor-library-sliding.png"));
        }
        EXPECT_GT(widths[0], 0);
        EXPECT_LT(widths[0], 64) << "easing in: slower than even at first";
        EXPECT_NEAR(widths[1], 128, 2) << "half way at half time";
        EXPECT_GT(widths[2], 192) << "easing out: ahead of even at three quarters";
        EXPECT_LT(widths[2], 256);
        slide->resume();
        ASSERT_TRUE(waitTurningEvents([&] { return !view.isSlidingLibrary(); }));
        QApplication::processEvents();
        EXPECT_EQ(view.libraryShownWidth(), shows ? 256 : 0);
        EXPECT_EQ(view.libraryPane()->isHidden(), !shows);
        EXPECT_EQ(view.stage()->x(), shows ? 257 : 0);
        EXPECT_EQ(view.minimumSize().width(), shows ? 1352 : 1096);
    }
}

// The whole window as a person sees it, with two pictures laid out in a row, a numbered step, the steps tool lit in
// the rail and the inspector listing the pictures with the selected one lit; kept as a grab to look at.
TEST(ScreenshotEditorView, TheWholeWindowWithRailAndInspector)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ViewWorld world(RenderEngine::shared());
    ScreenshotLibrary& library = world.library;
    ScreenshotWorkspace& workspace = world.workspace;
    ScreenshotEditorModel& model = world.model;
    ScreenshotEditorView& view = world.view;
    view.resize(1200, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));

    std::vector<QUuid> ids;
    for (const auto& [colour, size] : { std::pair { QColor(60, 140, 220), QSize(480, 300) },
             std::pair { QColor(240, 180, 60), QSize(300, 300) } }) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const std::optional<ScreenshotItem> item = library.addRaw(png, QStringLiteral("png"), ImageSource::pasted);
        ASSERT_TRUE(item);
        const std::optional<QUuid> id = workspace.add(*item);
        ASSERT_TRUE(id);
        ids.push_back(*id);
    }
    model.settle();
    QTest::mouseClick(view.inspectorPane()->arrangePicker()->segment(1), Qt::LeftButton);
    model.settle();
    ASSERT_EQ(workspace.canvas().arrangement, CanvasArrangement::row);

    QTest::mouseClick(view.toolRailPane()->button(u'n'), Qt::LeftButton);
    model.settle();
    ASSERT_EQ(model.tool(), ScreenshotTool::steps);
    const QRectF first = workspace.canvas().images[0].frame;
    const QPoint stagePoint = model.controller().stagePoint(first.center()).toPoint();
    QTest::mouseClick(view.stage()->stepsLayer(), Qt::LeftButton, {}, stagePoint);
    model.settle();
    ASSERT_EQ(workspace.canvas().steps.size(), 1u);
    model.setSelectedImage(ids[1]);
    model.settle();

    EXPECT_TRUE(view.toolRailPane()->button(u'n')->isActive());
    ASSERT_EQ(view.inspectorPane()->rows().size(), 2u);
    EXPECT_TRUE(view.inspectorPane()->rows()[0]->isSelected()) << "the picture on top, selected, first";
    EXPECT_TRUE(waitTurningEvents([&] {
        return view.stage()->preview() && view.stage()->preview()->paintCount() > 0
            && !view.inspectorPane()->rows()[1]->thumbnail()->image().isNull();
    }, 30));
    waitTurningEvents([] { return false; }, 0.5);
    keepGrab(QGuiApplication::primaryScreen()->grabWindow(view.winId()).toImage(),
        QStringLiteral("screenshot-window.png"));
}

// The clear-history popover over a library of 62 pictures and 59 exports, opened from the window's library at two
// heights of the window: the explanation and each row's detail wrap onto the lines they need, and every line of
// every wrapped text is drawn whole inside the popover.
TEST(ScreenshotEditorView, TheClearPopoverShowsEveryLineOfItsWordsWhole)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ViewWorld world(nullptr);
    QImage pixels(QSize(16, 12), QImage::Format_RGB32);
    pixels.fill(QColor(200, 80, 40));
    const QByteArray png = encodedPicture(pixels, "PNG");
    for (int i = 0; i < 62; ++i)
        ASSERT_TRUE(world.library.addRaw(png, QStringLiteral("png"), ImageSource::captured));
    for (int i = 0; i < 59; ++i) {
        ScreenshotCanvas canvas;
        canvas.isEdited = true;
        CanvasStore::save(canvas, world.library.canvasDirectory(canvas.id));
    }
    world.library.reload();
    ASSERT_EQ(world.library.canvases().size(), 59u);

    ScreenshotEditorView& view = world.view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));
    world.model.setShowsLibrary(true);
    ASSERT_TRUE(waitTurningEvents([&] { return !view.isSlidingLibrary(); }));
    LibrarySidebar& sidebar = *view.librarySidebar();
    for (const int height : { 700, 1000 }) {
        SCOPED_TRACE(height);
        view.resize(1352, height);
        QApplication::processEvents();
        QTest::mouseClick(sidebar.clearButton(), Qt::LeftButton);
        ScreenshotClearPopover* popover = sidebar.clearPopover();
        ASSERT_TRUE(popover);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, 20000));
        EXPECT_EQ(popover->rawDetail(), QStringLiteral("62 items \u00b7 captured, imported, pasted"));
        EXPECT_EQ(popover->exportsDetail(), QStringLiteral("59 items \u00b7 files you saved elsewhere are untouched"));
        expectEveryWrappedLineWhole(*popover, QStringLiteral("screenshot-clear-popover-%1.png").arg(height));
        QTest::keyClick(popover, Qt::Key_Escape);
        ASSERT_TRUE(waitTurningEvents([&] { return !sidebar.clearPopover(); }));
    }
}
