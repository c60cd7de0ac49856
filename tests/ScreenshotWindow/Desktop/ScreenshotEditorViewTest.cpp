#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "ScreenshotWindow/CanvasStage.h"

#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotInspector.h"
#include "ScreenshotWindow/ScreenshotToolRail.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

int shade(const QImage& image, QPoint point)
{
    return qGray(image.pixel(point));
}

} // namespace

// The empty view: the panes in their row at their widths, the minimum size following the library switch, and the
// look of the dark window (a near-black stage between darker-grey panes, hairlines between them).
TEST(ScreenshotEditorView, PanesInARowAndTheMinimumSizeFollowTheLibrary)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    const QPalette saved = QApplication::palette();
    applyApplicationLook();
    Icons::install();
    QTemporaryDir folder;
    ScreenshotLibrary library(folder.filePath(QStringLiteral("Library/Screenshots")));
    Preferences preferences(folder.filePath(QStringLiteral("Tavrin.conf")));
    ScreenshotWorkspace workspace(library, nullptr);
    ScreenshotEditorModel model(workspace, nullptr, std::nullopt, preferences);
    ScreenshotEditorView view(&model);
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
    EXPECT_EQ(view.minimumSize(), QSize(1096, 700));
    EXPECT_TRUE(view.libraryPane()->isHidden());
    QApplication::setPalette(saved);
}
