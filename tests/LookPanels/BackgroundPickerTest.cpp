/*
 * Exercises the background controls of the Inspector: gradient swatches, the buttons for the other
 * kinds of background, the file panel for a picture and the grid of system wallpapers. A test
 * prepares files in a temporary world, opens the Inspector on them, clicks, and then reads the
 * chosen background back from the document's render settings. Marks and thumbnails are checked by
 * grabbing a widget and sampling single pixels. The grid lists its folder when it comes on screen,
 * so the order of writing files and showing the Inspector matters.
 */
#include "LookPanels/BackgroundPicker.h"
#include "LookPanels/Inspector.h"
#include "LookPanels/SystemWallpaperGrid.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/Waiting.h"

#include "LookPanelsTestKit.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace tavrin {
namespace {

using test::AnsweringPrompter;
using test::DocumentWorld;

// Creates the missing parent folders first, so a test can write straight into a wallpaper folder
// or subfolder that does not exist yet. The file format follows from the suffix of the path. The
// ASSERT macros need a function that returns void, and a failure leaves this helper without ending
// the calling test.
void writePicture(const QString& path, QColor colour, QSize size = { 64, 40 })
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(picture.save(path));
}

// An inspector over a document whose wallpapers come from a folder of the test's.
struct PickerWorld : DocumentWorld {
    QString wallpapers = path(QStringLiteral("backgrounds"));
    std::unique_ptr<Inspector> inspector;

    // Kept apart from construction so that a test can fill the wallpaper folder before the
    // Inspector is built. The accessors below go through the inspector pointer, so they may be
    // used after this call and not before.
    void open()
    {
        inspector = std::make_unique<Inspector>(document.get(), Inspector::Hooks { { wallpapers }, {}, {} });
        inspector->resize(Inspector::kWidth, 1400);
        inspector->show();
    }
    BackgroundPicker* picker() const { return inspector->backgroundPicker(); }
    SystemWallpaperGrid* grid() const { return picker()->wallpapers(); }
    QImage grabGrid() const { return grid()->grab().toImage(); }
};

// A swatch stores its whole preset; a stored gradient marks the swatch of its id whatever colours it holds.
TEST(BackgroundPicker, SwatchStoresThePresetAndIsMarkedById)
{
    PickerWorld world;
    world.open();
    const auto& presets = GradientPreset::all();
    // Index 2 is used below, so at least three presets are needed; the assertion ends the test
    // before an access out of range.
    ASSERT_GE(presets.size(), 3u);
    QWidget* swatches = world.picker()->swatches();
    QTest::mouseClick(swatches, Qt::LeftButton, {}, world.picker()->swatchRect(2).center().toPoint());
    EXPECT_EQ(world.render().background, BackgroundStyle(BackgroundStyle::Gradient { presets[2] }));

    GradientPreset changed = presets[2];
    // Colours and name now differ from the preset while the id is kept, so a mark on swatch 2 can
    // come from the id alone.
    changed.colors = { OrvelColor { 0, 0, 0, 1 }, OrvelColor { 0, 0, 0, 1 } };
    changed.name = QStringLiteral("Renamed");
    RenderSettings render = world.render();
    render.background = BackgroundStyle::Gradient { changed };
    world.document->setRender(render);
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ(BackgroundPicker::swatchMarked(world.render().background, presets[i]), i == 2) << i;

    // The mark is a white border inside the swatch.
    const QImage grab = swatches->grab().toImage();
    // Samples one pixel in from the left edge at half height, where the border of a marked swatch
    // lies and an unmarked one shows its own colours.
    const auto edge = [&](int index) {
        const QRectF cell = world.picker()->swatchRect(index);
        return grab.pixelColor(QPoint(int(cell.left() + 1), int(cell.center().y())));
    };
    EXPECT_EQ(edge(2), QColor(Qt::white));
    EXPECT_NE(edge(0), QColor(Qt::white));

    // The buttons store the other kinds, and never look chosen.
    world.picker()->desktopButton()->click();
    EXPECT_EQ(world.render().background, BackgroundStyle(BackgroundStyle::Wallpaper {}));
    world.picker()->noneButton()->click();
    EXPECT_EQ(world.render().background, BackgroundStyle(BackgroundStyle::None {}));
    for (const GradientPreset& preset : presets)
        EXPECT_FALSE(BackgroundPicker::swatchMarked(world.render().background, preset));
}

TEST(BackgroundPicker, ImageStoresThePathWhereItLies)
{
    PickerWorld world;
    world.open();
    AnsweringPrompter prompter;
    const QString photo = world.path(QStringLiteral("photos/beach.jpg"));
    writePicture(photo, Qt::blue);

    // An empty answer stands for a cancelled panel. Answers are queued before the click because
    // the result is checked as soon as click() returns.
    prompter.answers.push_back(std::nullopt);
    world.picker()->imageButton()->click();
    EXPECT_EQ(world.render().background, RenderSettings().background) << "a cancelled panel changes nothing";

    prompter.answers.push_back(QStringList { photo });
    world.picker()->imageButton()->click();
    EXPECT_EQ(world.render().background, BackgroundStyle(BackgroundStyle::Image { photo }));
    // The cancelled panel is recorded too, hence two. The filters of the last one are joined into
    // a single string, so a pattern is found whichever entry holds it.
    ASSERT_EQ(prompter.panels.size(), 2u);
    const QString filter = prompter.panels.back().filters.join(QLatin1Char(' '));
    for (const char* pattern : { "*.png", "*.jpg", "*.heic", "*.heif" })
        EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern;
    EXPECT_TRUE(QFileInfo::exists(photo)) << "the file is referenced, not moved";
}

// A picture cut short (a still or an animation; inside its first frame, later, or only its last byte) chosen with
// "Image…" is refused with an alert that names it and says why, and the background stays as it was; the whole
// file is taken.
TEST(BackgroundPicker, ImageRefusesAPictureCutShort)
{
    PickerWorld world;
    world.open();
    AnsweringPrompter prompter;
    const QString folder = world.path(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::vector<test::CutPicture> pictures = test::writeCutPictures(folder);
    const BackgroundStyle before = world.render().background;
    for (const test::CutPicture& picture : pictures) {
        const QString name = QFileInfo(picture.cut).fileName();
        SCOPED_TRACE(name.toStdString());
        // Alerts from the previous picture are dropped, so the count of one below belongs to this
        // picture.
        prompter.alerts.clear();
        prompter.answers.push_back(QStringList { picture.cut });
        world.picker()->imageButton()->click();
        ASSERT_EQ(prompter.alerts.size(), 1u);
        EXPECT_EQ(prompter.alerts[0].title, QStringLiteral("Cannot Use This Background"));
        EXPECT_EQ(prompter.alerts[0].text,
            QStringLiteral("\u201c%1\u201d cannot be read: it is damaged or cut short.").arg(name));
        EXPECT_EQ(world.render().background, before);
    }
    // The last refusal is still in the list here. The loop over whole pictures clears the list, so
    // the alert has to be shown before it.
    const test::ShownAlert shown = test::ShownAlert::show(prompter.alerts.back(), QStringLiteral("background-cut.png"));
    EXPECT_FALSE(shown.grab.isNull());

    for (const QString& whole : test::wholePictures(pictures)) {
        SCOPED_TRACE(whole.toStdString());
        prompter.alerts.clear();
        prompter.answers.push_back(QStringList { whole });
        world.picker()->imageButton()->click();
        EXPECT_TRUE(prompter.alerts.empty());
        EXPECT_EQ(world.render().background, BackgroundStyle(BackgroundStyle::Image { whole }));
    }
}

TEST(SystemWallpaperGrid, EmptyFolderDrawsNothing)
{
    PickerWorld world;
    world.open();
    // No picture has been written at this point, so the grid has nothing to list. It then hides
    // itself and asks for no space in the panel's layout.
    EXPECT_TRUE(world.grid()->available().empty());
    // Visibility is asked relative to the Inspector, which tells whether the grid itself was
    // hidden, whatever the state of the window.
    EXPECT_FALSE(world.grid()->isVisibleTo(world.inspector.get()));
    EXPECT_EQ(world.grid()->sizeHint(), QSize(0, 0));

    // A picture added later does not appear in this grid, even when the panel shows again.
    writePicture(world.wallpapers + QStringLiteral("/late.png"), Qt::red);
    world.inspector->hide();
    world.inspector->show();
    EXPECT_TRUE(world.grid()->available().empty());
}

TEST(SystemWallpaperGrid, TileStoresMarksAndRefreshesWhenShownAgain)
{
    PickerWorld world;
    // Both files have to exist before open(), and this one comes first because writePicture also
    // creates the folder that the plain QFile below is opened in.
    writePicture(world.wallpapers + QStringLiteral("/red.png"), Qt::red);
    // Named like a picture but not one: its tile shows the plain fill.
    QFile broken(world.wallpapers + QStringLiteral("/broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    world.open();
    SystemWallpaperGrid* grid = world.grid();
    // Files are listed by name without being decoded, so the broken one counts as well.
    ASSERT_EQ(grid->available().size(), 2u);
    // Thumbnails become ready while events are processed. Grabbing the grid before they settle
    // could catch a tile without its picture.
    ASSERT_TRUE(test::waitTurningEvents([&] { return grid->thumbnailsSettled(); }));

    // Sorted by id: broken, red.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(1).center().toPoint());
    const QString redId = grid->available()[1].id;
    EXPECT_TRUE(redId.endsWith(QStringLiteral("red.png")));
    EXPECT_EQ(world.render().background, BackgroundStyle(BackgroundStyle::System { redId }));
    EXPECT_TRUE(SystemWallpaperGrid::tileMarked(world.render().background, grid->available()[1]));
    EXPECT_FALSE(SystemWallpaperGrid::tileMarked(world.render().background, grid->available()[0]));

    const QImage grab = world.grabGrid();
    const QRectF red = grid->thumbnailRect(1);
    const QRectF plain = grid->thumbnailRect(0);
    EXPECT_EQ(grab.pixelColor(red.center().toPoint()), QColor(Qt::red));
    // The chosen tile has a white border just inside its thumbnail, while the centre still shows
    // the picture. The same spot on the other tile must not be white.
    EXPECT_EQ(grab.pixelColor(QPoint(int(red.left() + 1), int(red.center().y()))), QColor(Qt::white));
    const QColor fill = grab.pixelColor(plain.center().toPoint());
    EXPECT_NE(fill, QColor(Qt::red));
    // Equal red and green, together with not being the red of the neighbour, tell the neutral fill
    // from a thumbnail drawn by mistake.
    EXPECT_EQ(fill.red(), fill.green());
    EXPECT_NE(grab.pixelColor(QPoint(int(plain.left() + 1), int(plain.center().y()))), QColor(Qt::white));

    // Added while on screen: not shown until the grid comes on screen again.
    writePicture(world.wallpapers + QStringLiteral("/sub/zz-green.png"), Qt::green);
    EXPECT_EQ(grid->available().size(), 2u);
    world.inspector->hide();
    world.inspector->show();
    ASSERT_EQ(grid->available().size(), 3u);
    EXPECT_TRUE(grid->available()[2].id.endsWith(QStringLiteral("zz-green.png")));
    // The new listing brings a thumbnail that has yet to load, so the wait is needed a second
    // time.
    ASSERT_TRUE(test::waitTurningEvents([&] { return grid->thumbnailsSettled(); }));
    EXPECT_EQ(world.grabGrid().pixelColor(grid->thumbnailRect(2).center().toPoint()), QColor(Qt::green));
}

} // namespace
} // namespace tavrin
