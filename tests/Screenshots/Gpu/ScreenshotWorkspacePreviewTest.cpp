#include "Screenshots/ScreenshotWorkspace.h"

#include "Render/RenderEngine.h"
#include "Screenshots/CanvasLayout.h"
#include "Screenshots/CanvasStore.h"
#include "TestSupport/Printers.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/WorkspaceWorld.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const QColor pictureColour(30, 160, 90);

QString previewOf(ScreenshotLibrary& library, const QUuid& canvas)
{
    return QDir(library.canvasDirectory(canvas)).filePath(QLatin1String(ScreenshotWorkspace::previewName));
}

bool finished(QFuture<void> future)
{
    return waitTurningEvents([&] { return future.isFinished(); });
}

// The open canvas changed as a user would change it: a title.
void edit(ScreenshotWorkspace& workspace)
{
    ScreenshotCanvas canvas = workspace.canvas();
    canvas.title = QStringLiteral("Edited");
    workspace.setCanvas(canvas);
}

class ScreenshotWorkspacePreviewTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(compositor) << "the test environment has a GL device"; }

    std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    WorkspaceWorld world;
};

} // namespace

// The save of an edited canvas schedules its preview 1 s later; when it fires, the canvas as it was then is drawn
// at no more than 720 pixels on its longer side and written as preview.png, and the listing learns its date.
TEST_F(ScreenshotWorkspacePreviewTest, TheSaveOfAnEditedCanvasIsFollowedByItsPreview)
{
    const auto workspace = world.workspace(compositor);
    ASSERT_TRUE(workspace->open(world.picture({ 1600, 900 }, pictureColour)));
    edit(*workspace);
    const ScreenshotCanvas edited = workspace->canvas();
    ASSERT_TRUE(world.saveTimer().fire());
    EXPECT_EQ(world.previewTimer().starts, 1);
    EXPECT_EQ(world.previewTimer().delay, ScreenshotWorkspace::previewDelay);

    // A later change does not reach the preview already scheduled: it shows the canvas as saved.
    ScreenshotCanvas moved = workspace->canvas();
    moved.images.front().isHidden = true;
    workspace->setCanvas(moved);
    ASSERT_TRUE(world.previewTimer().fire());
    ASSERT_TRUE(finished(workspace->lastPreview()));

    const QImage preview(previewOf(world.library(), edited.id));
    ASSERT_FALSE(preview.isNull());
    const QSize size = ScreenshotWorkspace::previewSize(CanvasLayout::canvasRect(edited));
    EXPECT_EQ(preview.size(), size);
    EXPECT_EQ(std::max(size.width(), size.height()), 720);
    const QColor centre = preview.pixelColor(size.width() / 2, size.height() / 2);
    EXPECT_NEAR(centre.red(), pictureColour.red(), 2);
    EXPECT_NEAR(centre.green(), pictureColour.green(), 2);
    EXPECT_NEAR(centre.blue(), pictureColour.blue(), 2);
    EXPECT_EQ(centre.alpha(), 255);

    ASSERT_EQ(world.library().canvases().size(), 1u);
    EXPECT_TRUE(world.library().canvases().front().previewDate);
}

// A picture opened over an edited canvas starts a new canvas: the edited one is saved, gets its preview and stays
// listed, and last-canvas names the new one.
TEST_F(ScreenshotWorkspacePreviewTest, APictureOverAnEditedCanvasKeepsItWithItsPreview)
{
    const ScreenshotItem first = world.picture({ 64, 48 }, pictureColour);
    const ScreenshotItem second = world.picture();
    const auto workspace = world.workspace(compositor);
    ASSERT_TRUE(workspace->open(first));
    edit(*workspace);
    const ScreenshotCanvas edited = workspace->canvas();

    ASSERT_TRUE(workspace->open(second));
    EXPECT_EQ(workspace->generation(), 1);
    EXPECT_NE(workspace->canvas().id, edited.id);
    EXPECT_EQ(world.lastCanvas(), workspace->canvas().id.toString(QUuid::WithoutBraces).toUpper().toUtf8());
    EXPECT_EQ(CanvasStore::load(world.library().canvasDirectory(edited.id), edited.id), edited);
    ASSERT_TRUE(finished(workspace->lastPreview()));
    const QImage preview(previewOf(world.library(), edited.id));
    EXPECT_EQ(preview.size(), ScreenshotWorkspace::previewSize(CanvasLayout::canvasRect(edited)));
    ASSERT_EQ(world.library().canvases().size(), 1u);
    EXPECT_EQ(world.library().canvases().front().id, edited.id);
    EXPECT_TRUE(world.library().canvases().front().previewDate);
}

// Without a visible picture no preview is drawn and an earlier one stays as it was.
TEST_F(ScreenshotWorkspacePreviewTest, APreviewNeedsAVisiblePicture)
{
    const auto workspace = world.workspace(compositor);
    ASSERT_TRUE(workspace->open(world.picture({ 64, 48 }, pictureColour)));
    const QString folder = world.library().canvasDirectory(workspace->canvas().id);
    const QString path = QDir(folder).filePath(QLatin1String(ScreenshotWorkspace::previewName));
    for (const bool hidden : { true, false }) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        ScreenshotCanvas canvas = workspace->canvas();
        canvas.images.front().isHidden = hidden;
        writeFile(path, "earlier preview");
        ASSERT_TRUE(finished(ScreenshotWorkspace::writePreview(canvas, folder, compositor)));
        EXPECT_EQ(readFile(path) == "earlier preview", hidden);
    }
}
