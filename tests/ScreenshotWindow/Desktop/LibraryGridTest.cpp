#include "ScreenshotWindow/LibraryGrid.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "ScreenshotWindow/LibraryDays.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ThumbnailCache.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/WorkspaceWorld.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

// A grid in a scroll area as wide as the sidebar's content (256 less 14 on each side), over a workspace of a
// library in a temporary folder and a thumbnail cache of the test's own.
struct GridWorld {
    WorkspaceWorld world;
    std::unique_ptr<ScreenshotWorkspace> workspace = world.workspace();
    std::unique_ptr<ThumbnailCache> thumbnails = std::make_unique<ThumbnailCache>();
    QScrollArea area;
    LibraryGrid* grid = nullptr;
    LibraryGrid::Kind kind;

    explicit GridWorld(LibraryGrid::Kind kind = LibraryGrid::Kind::raw, int height = 420)
        : kind(kind)
    {
        Icons::install();
        area.setFrameShape(QFrame::NoFrame);
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.resize(228, height);
        grid = new LibraryGrid(kind, *workspace, *thumbnails);
        area.setWidget(grid);
        QPalette palette = area.palette();
        palette.setColor(QPalette::Window, Palette::current().background);
        area.setPalette(palette);
        area.show();
    }

    ScreenshotLibrary& library() { return world.library(); }
    ThumbnailCache& cache() { return *thumbnails; }

    // A new grid over what the library holds now, with an empty cache, as after a new start.
    void freshGrid()
    {
        delete area.takeWidget();
        thumbnails = std::make_unique<ThumbnailCache>();
        grid = new LibraryGrid(kind, *workspace, *thumbnails);
        area.setWidget(grid);
    }

    ScreenshotItem add(ImageSource source, QColor colour = QColor(40, 120, 200), QSize size = { 160, 90 })
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const std::optional<ScreenshotItem> item
            = library().addRaw(encodedPicture(image, "png"), QStringLiteral("png"), source);
        EXPECT_TRUE(item.has_value());
        return item.value_or(ScreenshotItem {});
    }

    int indexOf(const QUuid& id) const
    {
        for (int index = 0; index < grid->tileCount(); ++index)
            if (grid->tileId(index) == id)
                return index;
        return -1;
    }

    // Every tile near the view has its thumbnail or a settled placeholder.
    bool settled() const
    {
        return waitTurningEvents([&] {
            for (int index = 0; index < grid->tileCount(); ++index) {
                const QImage* image = grid->thumbnail(index);
                if (image && image->isNull() && QFile::exists(grid->thumbnailPath(index)))
                    return false;
            }
            return true;
        });
    }
};

QAction* action(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no menu item " << text.toStdString();
    static QAction none;
    return &none;
}

QStringList actionTexts(QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// A canvas saved and listed (edited) in the library, not open.
ScreenshotCanvas listedCanvas(ScreenshotLibrary& library, const QString& title)
{
    ScreenshotCanvas canvas;
    canvas.title = title;
    canvas.isEdited = true;
    CanvasStore::save(canvas, library.canvasDirectory(canvas.id));
    library.reload();
    return canvas;
}

} // namespace

TEST(LibraryGridTest, EmptyGridsSayWhyAndQuoteTheQueryAsTyped)
{
    struct Case {
        LibraryGrid::Kind kind;
        const char* query;
        bool withItem;
        const char* message;
    };
    const auto all = [](const ScreenshotItem&) { return true; };
    const auto none = [](const ScreenshotItem&) { return false; };
    const Case cases[] = {
        { LibraryGrid::Kind::raw, "", false, "Screenshots you paste, drop or import land here." },
        { LibraryGrid::Kind::exports, "", false, "Canvases you edit, copy or export are kept here." },
        // Spaces alone match everything (the sidebar's rule), but an empty library still quotes them.
        { LibraryGrid::Kind::raw, "  ", false, "Nothing matches \u201C  \u201D." },
        { LibraryGrid::Kind::raw, "  ", true, "" },
        { LibraryGrid::Kind::raw, " zebra ", true, "Nothing matches \u201C zebra \u201D." },
        { LibraryGrid::Kind::exports, " zebra", false, "Nothing matches \u201C zebra\u201D." },
    };
    for (const Case& c : cases) {
        GridWorld world(c.kind);
        if (c.withItem)
            world.add(ImageSource::captured);
        const QString query = QString::fromUtf8(c.query);
        const bool blank = query.trimmed().isEmpty();
        world.grid->setSearch(query, blank ? std::function<bool(const ScreenshotItem&)>(all) : none,
            [blank](const CanvasEntry&) { return blank; });
        EXPECT_EQ(world.grid->message(), QString::fromUtf8(c.message)) << c.query;
        EXPECT_EQ(world.grid->tileCount(), c.withItem && blank ? 1 : 0) << c.query;
        EXPECT_TRUE(world.grid->headings().isEmpty() == !(c.withItem && blank)) << c.query;
    }
}

// An item the open canvas shows, even hidden, carries the mark and keeps its file; adding it again adds a second
// picture; the other items can go.
TEST(LibraryGridTest, ItemsOnTheCanvasAreMarkedAndCannotBeDeleted)
{
    GridWorld world;
    const ScreenshotItem shown = world.add(ImageSource::captured);
    const ScreenshotItem other = world.add(ImageSource::pasted);
    ASSERT_EQ(world.grid->tileCount(), 2);
    const int first = world.indexOf(shown.id);
    const QRect box = world.grid->boxRect(first);

    for (int time = 0; time < 2; ++time) {
        const std::unique_ptr<QMenu> menu = world.grid->menu(world.indexOf(shown.id));
        EXPECT_EQ(actionTexts(*menu),
            QStringList(
                { "Open as New Canvas", "Add to This Canvas", "-", "Copy", "Show in File Manager", "-", "Delete" }));
        action(*menu, QStringLiteral("Add to This Canvas"))->trigger();
    }
    ASSERT_EQ(world.workspace->canvas().images.size(), 2u);
    for (const CanvasImage& image : world.workspace->canvas().images)
        EXPECT_EQ(image.libraryItem, shown.id);

    ScreenshotCanvas hidden = world.workspace->canvas();
    for (CanvasImage& image : hidden.images)
        image.isHidden = true;
    world.workspace->setCanvas(hidden);
    EXPECT_TRUE(world.grid->isMarked(world.indexOf(shown.id)));
    EXPECT_FALSE(world.grid->isMarked(world.indexOf(other.id)));
    // The border is drawn inside the box: the tiles keep their places.
    EXPECT_EQ(world.grid->boxRect(world.indexOf(shown.id)), box);
    {
        const std::unique_ptr<QMenu> menu = world.grid->menu(world.indexOf(shown.id));
        EXPECT_FALSE(action(*menu, QStringLiteral("Delete"))->isEnabled());
        EXPECT_TRUE(action(*menu, QStringLiteral("Add to This Canvas"))->isEnabled());
    }
    const std::unique_ptr<QMenu> menu = world.grid->menu(world.indexOf(other.id));
    QAction* remove = action(*menu, QStringLiteral("Delete"));
    EXPECT_TRUE(remove->isEnabled());
    remove->trigger();
    EXPECT_EQ(world.grid->tileCount(), 1);
    EXPECT_EQ(world.grid->tileId(0), shown.id);
    EXPECT_FALSE(QFile::exists(world.library().filePath(other)));
    EXPECT_TRUE(QFile::exists(world.library().filePath(shown)));
}

TEST(LibraryGridTest, AClickOpensARawItemOnACanvasAndADragCarriesItsFile)
{
    GridWorld world;
    const ScreenshotItem item = world.add(ImageSource::captured);
    QTest::mouseClick(world.grid, Qt::LeftButton, {}, world.grid->tileRect(0).center());
    ASSERT_EQ(world.workspace->canvas().images.size(), 1u);
    EXPECT_EQ(world.workspace->canvas().images[0].libraryItem, item.id);
    EXPECT_TRUE(world.grid->isMarked(0));

    const std::unique_ptr<QMimeData> drag = LibraryGrid::dragData(world.library().filePath(item));
    EXPECT_EQ(drag->formats(), QStringList({ "text/uri-list" }));
    EXPECT_EQ(drag->urls(), QList<QUrl>({ QUrl::fromLocalFile(world.library().filePath(item)) }));
    // Where it is dropped the URL leads back to the library's own item; imported, it is a new one.
    const QString dropped = drag->urls().first().toLocalFile();
    ASSERT_TRUE(world.library().item(dropped).has_value());
    EXPECT_EQ(world.library().item(dropped)->id, item.id);
    const std::vector<ScreenshotItem> imported = world.library().importFiles({ dropped });
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_NE(imported[0].id, item.id);
    EXPECT_EQ(world.grid->tileCount(), 2);
}

TEST(LibraryGridTest, CopyPutsTheFileUrlFirstThenThePicture)
{
    GridWorld world;
    const ScreenshotItem item = world.add(ImageSource::captured, QColor(200, 40, 40), { 64, 48 });
    const std::unique_ptr<QMenu> menu = world.grid->menu(0);
    action(*menu, QStringLiteral("Copy"))->trigger();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    ASSERT_FALSE(copied->formats().isEmpty());
    EXPECT_EQ(copied->formats().first(), QStringLiteral("text/uri-list"));
    EXPECT_EQ(copied->urls(), QList<QUrl>({ QUrl::fromLocalFile(world.library().filePath(item)) }));
    ASSERT_TRUE(copied->hasImage());
    const QImage image = qvariant_cast<QImage>(copied->imageData());
    EXPECT_EQ(image.size(), QSize(64, 48));
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(200, 40, 40));

    // A file that no longer reads leaves the URL alone.
    QFile::remove(world.library().filePath(item));
    const std::unique_ptr<QMimeData> urlOnly = LibraryGrid::copyData(world.library().filePath(item));
    EXPECT_EQ(urlOnly->formats(), QStringList({ "text/uri-list" }));
}

// The open canvas's tile says EDITING and can be neither opened again nor deleted; once another canvas is open,
// it can.
TEST(LibraryGridTest, TheOpenCanvasTileCannotBeDeletedUntilAnotherIsOpen)
{
    GridWorld world(LibraryGrid::Kind::exports);
    const ScreenshotCanvas other = listedCanvas(world.library(), QStringLiteral("Other"));
    ScreenshotCanvas open = world.workspace->canvas();
    open.title = QStringLiteral("Open");
    world.workspace->setCanvas(open);
    ASSERT_TRUE(world.world.saveTimer().fire());
    ASSERT_EQ(world.grid->tileCount(), 2);
    const QUuid openID = world.workspace->canvas().id;
    const int openTile = world.indexOf(openID);
    EXPECT_TRUE(world.grid->isMarked(openTile));
    EXPECT_FALSE(world.grid->isMarked(world.indexOf(other.id)));
    {
        const std::unique_ptr<QMenu> menu = world.grid->menu(openTile);
        EXPECT_EQ(actionTexts(*menu), QStringList({ "Open", "Delete" }));
        EXPECT_FALSE(action(*menu, QStringLiteral("Delete"))->isEnabled());
    }
    const int generation = world.workspace->generation();
    QTest::mouseClick(world.grid, Qt::LeftButton, {}, world.grid->tileRect(openTile).center());
    EXPECT_EQ(world.workspace->generation(), generation);

    QTest::mouseClick(world.grid, Qt::LeftButton, {}, world.grid->tileRect(world.indexOf(other.id)).center());
    EXPECT_EQ(world.workspace->canvas().id, other.id);
    EXPECT_TRUE(world.grid->isMarked(world.indexOf(other.id)));
    const std::unique_ptr<QMenu> menu = world.grid->menu(world.indexOf(openID));
    QAction* remove = action(*menu, QStringLiteral("Delete"));
    ASSERT_TRUE(remove->isEnabled());
    remove->trigger();
    EXPECT_EQ(world.grid->tileCount(), 1);
    EXPECT_EQ(world.indexOf(openID), -1);
}

TEST(LibraryGridTest, DeletingTheLastItemOfADayTakesItsHeadingAlong)
{
    GridWorld world;
    const ScreenshotItem today = world.add(ImageSource::captured);
    ScreenshotItem older = world.add(ImageSource::captured);
    // Stored three days ago: written into raw.json by hand and read again, the newest first.
    older.created = ReferenceDate::fromDateTime(QDateTime::currentDateTime().addDays(-3));
    writeFile(world.library().root() + QStringLiteral("/raw.json"),
        "[" + today.toJsonBytes() + "," + older.toJsonBytes() + "]");
    world.library().reload();
    const QString olderTitle = LibraryDays::title(older.created.toDateTime(), QDateTime::currentDateTime());
    EXPECT_EQ(world.grid->headings(), QStringList({ "TODAY", olderTitle }));
    world.library().deleteRaw({ older.id });
    EXPECT_EQ(world.grid->headings(), QStringList({ "TODAY" }));
    EXPECT_EQ(world.grid->tileCount(), 1);
}

// Four tiles: a captured picture on the canvas (check and border), a captured one whose file is gone
// (placeholder), an imported one (its file type in the caption) and a pasted one.
TEST(LibraryGridTest, TilesShowPictureBadgeMarkCaptionAndAPlaceholderForAMissingFile)
{
    GridWorld world;
    const ScreenshotItem pasted = world.add(ImageSource::pasted, QColor(230, 180, 40));
    const ScreenshotItem imported = world.add(ImageSource::imported, QColor(60, 200, 90));
    const ScreenshotItem missing = world.add(ImageSource::captured, QColor(200, 60, 200));
    const ScreenshotItem onCanvas = world.add(ImageSource::captured, QColor(210, 50, 50));
    QFile::remove(world.library().filePath(missing));
    ASSERT_TRUE(world.workspace->add(onCanvas).has_value());
    world.freshGrid();
    ASSERT_TRUE(world.settled());
    const QImage grab = world.area.grab().toImage();
    keepGrab(grab, QStringLiteral("library-grid-tiles.png"));
    const double scale = grab.devicePixelRatio();
    const auto at = [&](QPointF point) { return QColor(grab.pixel((point * scale).toPoint())); };

    struct Case {
        ScreenshotItem item;
        QColor picture; // invalid: the placeholder
        QString trailing;
        bool marked;
        const char* badge; // the badge's own tooltip
    };
    const QColor accent = Palette::current().accent;
    for (const Case& c :
        { Case { onCanvas, QColor(210, 50, 50), {}, true, "Captured" }, Case { missing, {}, {}, false, "Captured" },
            Case { imported, QColor(60, 200, 90), QStringLiteral("PNG"), false, "Imported" },
            Case { pasted, QColor(230, 180, 40), {}, false, "Pasted" } }) {
        const int index = world.indexOf(c.item.id);
        ASSERT_GE(index, 0);
        const QRectF box = world.grid->boxRect(index);
        const QColor centre = at(box.center());
        if (c.picture.isValid())
            EXPECT_TRUE(colourNear(centre.rgb(), c.picture, 30)) << index << " " << centre.name().toStdString();
        else // the faint grey, never the file's magenta
            EXPECT_TRUE(centre.hsvSaturation() < 20 && !colourNear(centre.rgb(), QColor(200, 60, 200), 30))
                << "the placeholder, " << centre.name().toStdString();
        // The badge's dark square, bottom left, over every picture and the placeholder.
        EXPECT_LT(at(QPointF(box.left() + 7, box.bottom() - 14)).lightness(), centre.lightness() * 0.5) << index;
        EXPECT_EQ(colourNear(at(QPointF(box.left() + 1, box.center().y())).rgb(), accent, 40), c.marked) << index;
        EXPECT_EQ(world.grid->isMarked(index), c.marked);
        const auto [time, trailing] = world.grid->caption(index);
        EXPECT_EQ(time, LibraryDays::time(c.item.created));
        EXPECT_EQ(trailing, c.trailing);
        EXPECT_EQ(world.grid->toolTip(index), LibraryDays::rawToolTip(c.item));
        // Hovering the badge tells the source; the rest of the tile keeps the tile's two lines.
        const QPoint badge = QPointF(box.left() + 14, box.bottom() - 14).toPoint();
        EXPECT_EQ(world.grid->toolTipAt(badge), QLatin1String(c.badge)) << index;
        EXPECT_EQ(world.grid->toolTipAt(box.center().toPoint()), LibraryDays::rawToolTip(c.item)) << index;
        QHelpEvent help(QEvent::ToolTip, badge, world.grid->mapToGlobal(badge));
        QApplication::sendEvent(world.grid, &help);
        EXPECT_EQ(shownToolTipText(), QLatin1String(c.badge)) << "the tooltip shown over the badge";
    }
    QToolTip::hideText();
    EXPECT_EQ(world.grid->headings(), QStringList({ "TODAY" }));
}

// A tile's thumbnail is made at the size its box shows it in device pixels, not larger: a 1600 × 900 shot in a
// box whose picture area is 101 pixels wide comes as 128 × 72, which the cache keeps at its bytes.
TEST(LibraryGridTest, TilesFetchTheirThumbnailsAtTheSizeTheyShow)
{
    struct Case {
        int width;
        qreal ratio;
        int asked;
    };
    for (const Case& c : { Case { 228, 1, 128 }, Case { 228, 2, 256 }, Case { 216, 1, 128 }, Case { 600, 1, 320 } })
        EXPECT_EQ(LibraryGrid::thumbnailPixelSize(c.width, c.ratio), c.asked) << c.width << " @" << c.ratio;

    GridWorld world;
    world.add(ImageSource::captured, QColor(200, 40, 40), { 1600, 900 });
    ASSERT_TRUE(world.settled());
    const qreal ratio = world.grid->devicePixelRatioF();
    const int asked = LibraryGrid::thumbnailPixelSize(world.grid->width(), ratio);
    const QImage* image = world.grid->thumbnail(0);
    ASSERT_NE(image, nullptr);
    ASSERT_FALSE(image->isNull());
    EXPECT_EQ(image->size(), QSize(1600, 900).scaled(asked, asked, Qt::KeepAspectRatio));
    // Never fewer pixels than the box shows: as sharp as the screen allows.
    EXPECT_GE(image->width(), (world.grid->boxRect(0).width() - 8) * ratio);
    EXPECT_EQ(world.cache().heldBytes(), (image->sizeInBytes() + 1023) / 1024 * 1024);
    const QImage grab = world.grid->grab(world.grid->boxRect(0)).toImage();
    EXPECT_EQ(QColor(grab.pixel(grab.width() / 2, grab.height() / 2)), QColor(200, 40, 40));
    keepGrab(world.area.grab().toImage(), QStringLiteral("library-grid-tile-size.png"));
}

// Of 500 screenshots only the tiles in or near the view fetch their thumbnails; scrolling back shows the cached
// ones at once and fetches nothing.
TEST(LibraryGridTest, OnlyTilesNearTheViewLoadAndScrollingBackFetchesNothing)
{
    GridWorld world(LibraryGrid::Kind::raw, 400);
    QImage tiny(16, 9, QImage::Format_RGB32);
    tiny.fill(QColor(90, 90, 220));
    const QByteArray png = encodedPicture(tiny, "png");
    // One item stored the ordinary way, 499 copies of it written beside it with raw.json at once.
    const std::optional<ScreenshotItem> first
        = world.library().addRaw(png, QStringLiteral("png"), ImageSource::captured);
    ASSERT_TRUE(first);
    QByteArray index = "[" + first->toJsonBytes();
    for (int i = 1; i < 500; ++i) {
        ScreenshotItem copy = *first;
        copy.id = QUuid::createUuid();
        copy.file = copy.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
        copy.created.seconds -= i;
        writeFile(world.library().filePath(copy), png);
        index += "," + copy.toJsonBytes();
    }
    writeFile(world.library().root() + QStringLiteral("/raw.json"), index + "]");
    world.library().reload();
    world.freshGrid();
    ASSERT_EQ(world.grid->tileCount(), 500);
    ASSERT_TRUE(world.settled());

    const auto nearView = [&] {
        const int top = world.area.verticalScrollBar()->value();
        return QRect(0, top - LibraryGrid::kNearMargin, world.grid->width(), 400 + 2 * LibraryGrid::kNearMargin);
    };
    const auto checkLoaded = [&](const char* where) {
        const std::vector<QUuid> loaded = world.grid->loadedTiles();
        EXPECT_GT(loaded.size(), 4u) << where;
        EXPECT_LT(loaded.size(), 24u) << where;
        for (const QUuid& id : loaded)
            EXPECT_TRUE(world.grid->tileRect(world.indexOf(id)).intersects(nearView())) << where;
    };
    checkLoaded("top");
    const int atTop = world.cache().requestCount();
    EXPECT_EQ(atTop, int(world.grid->loadedTiles().size()));
    const std::vector<QUuid> topTiles = world.grid->loadedTiles();

    world.area.verticalScrollBar()->setValue(world.grid->tileRect(250).top());
    ASSERT_TRUE(world.settled());
    checkLoaded("middle");
    const int inMiddle = world.cache().requestCount();
    EXPECT_EQ(inMiddle, atTop + int(world.grid->loadedTiles().size()));

    world.area.verticalScrollBar()->setValue(0);
    // The pictures are there in the same turn, before any event is handled.
    EXPECT_EQ(world.grid->loadedTiles(), topTiles);
    for (const QUuid& id : topTiles) {
        const QImage* image = world.grid->thumbnail(world.indexOf(id));
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->isNull());
    }
    EXPECT_EQ(world.cache().requestCount(), inMiddle);
    keepGrab(world.area.grab().toImage(), QStringLiteral("library-grid-scrolled-back.png"));
}

// An exported canvas's summary shows on the sidebar's tile on the line under its time (beside the time it was cut),
// every part whole and " · " between them as every summary reads: "JPEG · saved" as it is; "PNG · saved · copied",
// wider than the column in the caption's type, in type a step smaller (it read "PNG · saved · cop…", then
// "PNG·saved·copied" beside "JPEG · saved"); where even that does not fit, the middle is cut, so the format and the
// last state stay. What is drawn stays inside the tile's column.
TEST(LibraryGridTest, AnExportsSummaryShowsWhole)
{
    const struct {
        const char* format;
        bool saved;
        bool copied;
        const char* summary;
    } cases[] = {
        { "JPEG", true, false, "JPEG \u00B7 saved" },
        { "PNG", true, true, "PNG \u00B7 saved \u00B7 copied" },
        { "JPEG", true, true, "JPEG \u00B7 saved \u00B7 copied" },
    };
    GridWorld world(LibraryGrid::Kind::exports);
    std::vector<QUuid> ids;
    for (const auto& c : cases) {
        ScreenshotCanvas shot;
        shot.title = QStringLiteral("Shot");
        shot.isEdited = true;
        CanvasExportInfo exported;
        exported.format = QString::fromLatin1(c.format);
        if (c.saved)
            exported.savedPath = QStringLiteral("/tmp/Shot.jpg");
        exported.copied = c.copied;
        shot.exportInfo = exported;
        CanvasStore::save(shot, world.library().canvasDirectory(shot.id));
        ids.push_back(shot.id);
    }
    world.library().reload();
    ASSERT_TRUE(world.settled());
    const QImage drawn = world.grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    keepGrab(world.area.grab().toImage(), QStringLiteral("library-grid-exported.png"));
    const int ground = qGray(Palette::current().background.rgb());
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].summary);
        const int tile = world.indexOf(ids[i]);
        ASSERT_GE(tile, 0);
        EXPECT_EQ(world.grid->caption(tile).second, QString::fromUtf8(cases[i].summary));
        EXPECT_EQ(world.grid->shownTrailing(tile), QString::fromUtf8(cases[i].summary)) << "not as it reads";
        const QRect tileRect = world.grid->tileRect(tile);
        EXPECT_LE(tileRect.bottom(), world.grid->height()) << "the second line is inside the grid";
        // The caption under the box, the summary its last line: its ink ends inside the tile, short of the gap
        // to the next column.
        int inkRight = -1;
        for (int y = world.grid->boxRect(tile).bottom() + 1; y <= tileRect.bottom(); ++y)
            for (int x = tileRect.left(); x < std::min(drawn.width(), tileRect.right() + LibraryGrid::kColumnSpacing);
                 ++x)
                if (std::abs(qGray(drawn.pixel(x, y)) - ground) > 40)
                    inkRight = std::max(inkRight, x);
        EXPECT_GT(inkRight, tileRect.left()) << "the summary is drawn";
        EXPECT_LE(inkRight, tileRect.right()) << "the summary runs past its column";
    }

    // A column too narrow even for the smaller type keeps both ends.
    world.area.resize(150, world.area.height());
    QApplication::processEvents();
    const QString narrow = world.grid->shownTrailing(world.indexOf(ids[2]));
    EXPECT_TRUE(narrow.startsWith(QStringLiteral("JP"))) << narrow.toStdString();
    EXPECT_TRUE(narrow.endsWith(QStringLiteral("ied"))) << narrow.toStdString();
}

// Canvas tiles: the open one says EDITING; one without a preview shows the placeholder; a preview written again
// (a new preview date) replaces the old picture only once the new one is decoded, with no placeholder between.
TEST(LibraryGridTest, CanvasTilesShowEditingAndKeepTheOldPreviewUntilTheNewOneArrives)
{
    GridWorld world(LibraryGrid::Kind::exports);
    const ScreenshotCanvas trip = listedCanvas(world.library(), QStringLiteral("Trip"));
    const QString preview = world.library().canvasDirectory(trip.id) + QStringLiteral("/preview.png");
    const auto writePreview = [&](QColor colour, qint64 msecs) {
        QImage image(720, 405, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(preview, "PNG"));
        QFile file(preview);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(msecs), QFileDevice::FileModificationTime));
    };
    writePreview(QColor(220, 40, 40), 1'700'000'000'000);
    world.library().reload();
    ScreenshotCanvas open = world.workspace->canvas();
    open.title = QStringLiteral("Open");
    world.workspace->setCanvas(open);
    ASSERT_TRUE(world.world.saveTimer().fire());
    ASSERT_EQ(world.grid->tileCount(), 2);
    ASSERT_TRUE(world.settled());

    const int tripTile = world.indexOf(trip.id);
    const int openTile = world.indexOf(world.workspace->canvas().id);
    const auto centre = [&](int index) {
        const QImage grab = world.grid->grab().toImage();
        return QColor(grab.pixel((QPointF(world.grid->boxRect(index).center()) * grab.devicePixelRatio()).toPoint()));
    };
    keepGrab(world.area.grab().toImage(), QStringLiteral("library-grid-canvases.png"));
    EXPECT_TRUE(colourNear(centre(tripTile).rgb(), QColor(220, 40, 40), 30));
    EXPECT_LT(centre(openTile).hsvSaturation(), 20) << "no preview yet: the placeholder";
    EXPECT_TRUE(world.grid->isMarked(openTile));
    EXPECT_FALSE(world.grid->isMarked(tripTile));
    EXPECT_EQ(world.grid->caption(tripTile).second, QStringLiteral("Edited"));
    EXPECT_EQ(world.grid->shownTrailing(tripTile), QStringLiteral("Edited"));
    EXPECT_EQ(world.grid->toolTip(tripTile), QStringLiteral("Trip\n0 images · click to keep editing"));

    writePreview(QColor(40, 200, 60), 1'700'000'100'000);
    world.library().reload();
    // Before the new picture is decoded the old one stays.
    EXPECT_TRUE(colourNear(centre(world.indexOf(trip.id)).rgb(), QColor(220, 40, 40), 30));
    ASSERT_TRUE(
        waitTurningEvents([&] { return colourNear(centre(world.indexOf(trip.id)).rgb(), QColor(40, 200, 60), 30); }));
}
