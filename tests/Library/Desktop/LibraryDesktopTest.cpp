#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Library/LibraryDropZone.h"
#include "Library/LibraryItem.h"
#include "Library/RecordingClearPopover.h"
#include "Library/RecordingsSidebar.h"
#include "Library/ScrubFrames.h"
#include "Library/ScrubbingThumbnail.h"
#include "Controls/ToggleSwitch.h"
#include "Project/BundleFiles.h"
#include "Project/OpenDocuments.h"
#include "Shell/Prompter.h"
#include "TestSupport/AlertRecorder.h"
#include "TestSupport/HostileNames.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/SwitchPicture.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace tavrin::test;

const bool kOnTheXServer = preferTheXServer();

// A movie of 15 frames at 5 fps (3 s) whose frames code their index: frame i is at i / 5 s.
constexpr int kFrames = 15;
constexpr int kFps = 5;

QString indexedMovie(const QString& folder)
{
    const QString path = folder + QStringLiteral("/capture.mov");
    writeMovie(path, MovieRecipe { .frameCount = kFrames, .fps = kFps });
    return path;
}

int shownIndex(QWidget* widget)
{
    const QImage grab = widget->grab().toImage();
    return indexOf(grab.pixel(grab.width() / 3, grab.height() / 3));
}

bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

void moveTo(QWidget* widget, double x)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(x, widget->height() / 2.0), widget->mapToGlobal(QPointF(x, 5)),
        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The thumbnail in a window of its own, recording the times of the frames it put up.
struct ThumbnailWorld {
    QTemporaryDir folder;
    QWidget window;
    ScrubbingThumbnail* thumbnail;
    std::vector<double> shown;

    explicit ThumbnailWorld(double duration)
    {
        Icons::install();
        thumbnail = new ScrubbingThumbnail(indexedMovie(folder.path()), duration, &window);
        thumbnail->setGeometry(0, 0, 160, 100);
        window.resize(160, 100);
        QObject::connect(thumbnail, &ScrubbingThumbnail::frameShown, [this](double s) { shown.push_back(s); });
        window.show();
    }

    // Waits until the frame asked for at seconds is shown.
    bool waitShown(double seconds)
    {
        return waitTurningEvents([&] { return !shown.empty() && std::abs(shown.back() - seconds) < 1e-9; });
    }
};

TEST(ScrubbingThumbnailTest, EdgesClampAndLeavingBringsBackTheBadgeThenThePoster)
{
    ThumbnailWorld world(3.0);
    ScrubbingThumbnail* thumbnail = world.thumbnail;
    // The poster: a tenth of 3 s, the first frame from 0.1 s on.
    ASSERT_TRUE(world.waitShown(0.3));
    EXPECT_EQ(shownIndex(thumbnail), 1);
    keepGrab(thumbnail->grab().toImage(), QStringLiteral("thumbnail-poster.png"));

    const QColor accent = Palette::current().accent;
    struct Case {
        double x;
        double seconds;
        int index;
        bool fullBar;
    };
    // Beyond either edge is clamped to it; the trailing edge reads past the end to the last frame.
    for (const Case& c : { Case { 0, 0, 0, false }, Case { -40, 0, 0, false }, Case { 160, 3.0, kFrames - 1, true },
             Case { 400, 3.0, kFrames - 1, true } }) {
        moveTo(thumbnail, c.x);
        ASSERT_TRUE(world.waitShown(c.seconds)) << c.x;
        EXPECT_EQ(shownIndex(thumbnail), c.index) << c.x;
        const QImage grab = thumbnail->grab().toImage();
        EXPECT_EQ(near(grab.pixel(20, grab.height() - 2), accent), c.fullBar) << c.x;
        EXPECT_EQ(near(grab.pixel(grab.width() - 12, grab.height() - 2), accent), c.fullBar) << c.x;
    }
    keepGrab(thumbnail->grab().toImage(), QStringLiteral("thumbnail-trailing-edge.png"));
    EXPECT_TRUE(thumbnail->frames().isOpen());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(thumbnail, &leave);
    EXPECT_FALSE(thumbnail->hover());
    const QImage badge = thumbnail->grab().toImage();
    EXPECT_FALSE(near(badge.pixel(20, badge.height() - 2), accent)); // no bar, the badge is back at once
    keepGrab(badge, QStringLiteral("thumbnail-left.png"));
    ASSERT_TRUE(world.waitShown(0.3));
    EXPECT_EQ(shownIndex(thumbnail), 1);
    EXPECT_TRUE(waitTurningEvents([&] { return !thumbnail->frames().isOpen(); }));
}

// A request that must seek delivers the key frame before its time first (frame 0, the only key frame here), then
// the frame itself; one read on from the frame before delivers only the frame.
TEST(ScrubFramesTest, AFarRequestDeliversTheKeyFrameFirst)
{
    QTemporaryDir folder;
    ScrubFrames frames(indexedMovie(folder.path()));
    std::vector<std::pair<int, bool>> delivered; // the index shown, and whether it is the frame asked for
    const auto record = [&](bool asked) {
        return [&delivered, asked](const QImage& frame, double) {
            delivered.emplace_back(indexOf(frame.pixel(frame.width() / 3, frame.height() / 3)), asked);
        };
    };
    QObject::connect(&frames, &ScrubFrames::frameNearby, record(false));
    QObject::connect(&frames, &ScrubFrames::frameReady, record(true));

    struct Step {
        double seconds;
        std::vector<std::pair<int, bool>> frames;
    };
    // 2.5 s: the first frame from 2.3 s on is frame 12 at 2.4 s; 2.7 s reads on to frame 13 at 2.6 s.
    for (const Step& step : { Step { 2.5, { { 0, false }, { 12, true } } }, Step { 2.7, { { 13, true } } } }) {
        SCOPED_TRACE(step.seconds);
        delivered.clear();
        frames.request(step.seconds, true);
        ASSERT_TRUE(waitTurningEvents([&] { return !delivered.empty() && delivered.back().second; }));
        EXPECT_EQ(delivered, step.frames);
    }
    frames.cancel();
}

TEST(ScrubbingThumbnailTest, ABurstOfMovesEndsOnTheLastPositionsFrame)
{
    ThumbnailWorld world(3.0);
    ASSERT_TRUE(world.waitShown(0.3));
    for (int i = 0; i < 50; ++i)
        moveTo(world.thumbnail, 160.0 * ((i * 37) % 50) / 50.0);
    moveTo(world.thumbnail, 80); // 1.5 s: the first frame from 1.3 s on is frame 7 at 1.4 s
    ASSERT_TRUE(world.waitShown(1.5));
    EXPECT_EQ(shownIndex(world.thumbnail), 7);
}

TEST(ScrubbingThumbnailTest, ZeroDurationAsksOnlyForTimeZero)
{
    ThumbnailWorld world(0);
    ASSERT_TRUE(world.waitShown(0));
    for (double x : { 0.0, 50.0, 160.0 })
        moveTo(world.thumbnail, x);
    ASSERT_TRUE(waitTurningEvents([&] { return world.shown.size() >= 2; }));
    for (double s : world.shown)
        EXPECT_EQ(s, 0);
    EXPECT_EQ(world.thumbnail->frames().lastServedTime(), 0);
    EXPECT_EQ(shownIndex(world.thumbnail), 0);
}

TEST(LibraryDropZoneTest, TargetedLookAndClickToChoose)
{
    Icons::install();
    QWidget window;
    auto* zone = new LibraryDropZone(QStringLiteral("Drop media here"),
        QStringLiteral("Video, image or audio \u2014 or click to choose files"), &window);
    zone->setGeometry(10, 10, 228, 62);
    window.resize(248, 82);
    window.show();
    const QColor accent = Palette::current().accent;
    const auto accentOnTop = [&](const QImage& grab) {
        int count = 0;
        for (int x = 12; x < grab.width() - 12; ++x)
            count += near(grab.pixel(x, 0), accent, 40) && near(grab.pixel(x, 1), accent, 40) ? 1 : 0;
        return count;
    };
    const QImage idle = zone->grab().toImage();
    EXPECT_EQ(accentOnTop(idle), 0);

    zone->setTargeted(true);
    ASSERT_TRUE(waitTurningEvents([&] { return zone->progress() == 1.0; }));
    const QImage targeted = zone->grab().toImage();
    keepGrab(targeted, QStringLiteral("drop-zone-targeted.png"));
    keepGrab(idle, QStringLiteral("drop-zone-idle.png"));
    // Dashes 5 on, 4 off, 2 px thick: about 5/9 of the top edge, and gaps between them.
    const int lit = accentOnTop(targeted);
    EXPECT_GT(lit, (228 - 24) * 4 / 9);
    EXPECT_LT(lit, (228 - 24) * 8 / 9);
    // The 12 % accent tint inside, right of the texts.
    const QColor inside = targeted.pixel(targeted.width() - 8, targeted.height() / 2);
    const QColor before = idle.pixel(idle.width() - 8, idle.height() / 2);
    EXPECT_NE(inside, before);
    EXPECT_LT(std::abs(inside.blue() - accent.blue()), std::abs(before.blue() - accent.blue()) + 1);

    QSignalSpy chosen(zone, &LibraryDropZone::chooseRequested);
    QTest::mouseClick(zone, Qt::LeftButton, {}, QPoint(zone->width() - 10, zone->height() / 2));
    EXPECT_EQ(chosen.count(), 1);
}

TEST(ClipTileTest, OriginBadgeTipsAndCaption)
{
    Icons::install();
    struct Case {
        bool imported;
        std::optional<QString> fileType;
        const char* tip;
        const char* fileTypeShown;
    };
    for (const Case& c :
        { Case { true, QStringLiteral("MKV"), "Imported", "MKV" }, Case { false, {}, "Captured", "" } }) {
        RecordingLibrary::Entry entry;
        entry.url = QStringLiteral("/nowhere/Take.tavrin");
        entry.name = QStringLiteral("Take");
        entry.created = QDateTime::currentDateTime();
        entry.duration = 59.6;
        entry.isImported = c.imported;
        entry.fileType = c.fileType;
        QWidget window;
        auto* tile = new ClipTile(entry, false, &window);
        tile->setGeometry(0, 0, 112, tile->heightForWidth(112));
        window.resize(112, tile->height());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
        QHelpEvent onBadge(QEvent::ToolTip, QPoint(12, 12), tile->thumbnail()->mapToGlobal(QPoint(12, 12)));
        QApplication::sendEvent(tile->thumbnail(), &onBadge);
        EXPECT_EQ(shownToolTipText(), QString::fromUtf8(c.tip));
        EXPECT_EQ(tile->caption().endsWith(QString::fromUtf8(c.fileTypeShown)), true);
        QHelpEvent onTile(QEvent::ToolTip, QPoint(56, 12), tile->mapToGlobal(QPoint(56, 12)));
        QApplication::sendEvent(tile, &onTile);
        EXPECT_EQ(shownToolTipText(), QStringLiteral("Take"));
        QToolTip::hideText();
    }
}

TEST(ProjectRowTest, CurrentRowIsTintedAndShowsItsDetail)
{
    Icons::install();
    RecordingLibrary::Entry entry;
    entry.url = QStringLiteral("/nowhere/A rather long project name for the row.tavrin");
    entry.name = QStringLiteral("A rather long project name for the row");
    entry.modified = QDateTime::currentDateTime();
    entry.duration = 61;
    entry.exported = QStringLiteral("MP4");
    entry.annotationCount = 2;
    QWidget window;
    auto* row = new ProjectRow(entry, true, &window);
    row->setGeometry(0, 0, 228, row->sizeHint().height());
    window.resize(228, row->height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    EXPECT_TRUE(row->detail().startsWith(QStringLiteral("Edited ")));
    EXPECT_TRUE(row->detail().endsWith(QStringLiteral(" \u00b7 exported MP4 \u00b7 2 annotations")));
    const QImage grab = row->grab().toImage();
    keepGrab(grab, QStringLiteral("project-row-current.png"));
    // The accent tint right of the texts, and the accent border.
    const QColor accent = Palette::current().accent;
    const QColor tint = grab.pixel(grab.width() - 3, grab.height() / 2);
    EXPECT_FALSE(near(tint, window.palette().color(QPalette::Window), 4));
    EXPECT_TRUE(near(grab.pixel(grab.width() / 2, 0), accent, 90));
}

// A recordings folder with its library, a private Trash and a sidebar over them.
class LibrarySidebarTest : public testing::Test {
protected:
    LibrarySidebarTest()
        : m_library(
            settingsFile(), RecentProjects(settingsFile()), [this] { return m_folder; }, m_inUse)
    {
        Icons::install();
    }

    QString settingsFile() const { return m_trash.folder(QStringLiteral("config")) + QStringLiteral("/Tavrin.conf"); }

    RecordingProject clip(const QString& name, int daysOld)
    {
        RecordingProject project = makeBundle(m_folder, name, 4096);
        QFile manifest(project.path(RecordingProject::manifestFile));
        EXPECT_TRUE(manifest.open(QIODevice::ReadWrite));
        EXPECT_TRUE(
            manifest.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
        return project;
    }

    void reload()
    {
        const QFuture<void> scan = m_library.reload();
        ASSERT_TRUE(waitTurningEvents([&] { return scan.isFinished(); }));
    }

    PrivateTrash m_trash;
    QString m_folder = m_trash.folder(QStringLiteral("Recordings"));
    OpenDocuments m_inUse;
    RecordingLibrary m_library;
};

TEST_F(LibrarySidebarTest, ClearPopoverCountsByAgeAndTrashesOnlyWhatItShows)
{
    AlertRecorder alerts;
    const RecordingProject old = clip(QStringLiteral("Old"), 8);
    const RecordingProject recent = clip(QStringLiteral("Recent"), 2);
    const RecordingProject open = clip(QStringLiteral("Open"), 20);
    OpenDocuments::Hold hold = m_inUse.hold(open.url);
    reload();

    RecordingClearPopover popover(m_library);
    popover.show();
    EXPECT_EQ(popover.countText(), QStringLiteral("2 items \u00b7 captured and imported"));
    popover.setAge(ClearAge::quarter);
    EXPECT_EQ(popover.countText(), QStringLiteral("0 items \u00b7 captured and imported"));
    EXPECT_FALSE(popover.canClear());
    popover.setAge(ClearAge::week);
    EXPECT_EQ(popover.countText(), QStringLiteral("1 item \u00b7 captured and imported"));
    keepGrab(popover.grab().toImage(), QStringLiteral("clear-popover.png"));

    QSignalSpy dismissed(&popover, &RecordingClearPopover::dismissed);
    QTest::keyClick(&popover, Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(m_trash.trashed().isEmpty());

    QTest::mouseClick(popover.clearButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed.count(), 2);
    EXPECT_EQ(m_trash.trashed(), QStringList { QStringLiteral("Old.tavrin") });
    EXPECT_TRUE(QFileInfo::exists(recent.url));
    EXPECT_TRUE(QFileInfo::exists(open.url));
    EXPECT_TRUE(alerts.texts.isEmpty());
}

// The alert as the application's own prompter shows it, kept as name: the texts its labels show.
QStringList shownAlert(const Prompter::Alert& alert, const QString& name)
{
    WindowPrompter().alert(nullptr, alert, [](int) {});
    QMessageBox* box = nullptr;
    EXPECT_TRUE(waitTurningEvents([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QMessageBox*>(window); shown && shown->isVisible())
                box = shown;
        return box != nullptr;
    }));
    if (!box)
        return {};
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    keepGrab(box->grab().toImage(), name);
    QStringList texts;
    for (const QLabel* label : box->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    box->done(0);
    return texts;
}

// What a refusing Trash shows below the count: which clip, where the Trash is and why, and that nothing was
// deleted.
QString refusedDetail(const QString& trash, const QString& bundle, const QString& reason)
{
    return QStringLiteral("The Trash at %1 could not take \u201c%2\u201d: %3.\nNothing was deleted: the recording "
                          "stays where it was.")
        .arg(trash, bundle, reason);
}

TEST_F(LibrarySidebarTest, ARefusingTrashKeepsTheRowAndSaysHowMany)
{
    AlertRecorder alerts;
    const RecordingProject kept = clip(QStringLiteral("Kept"), 3);
    reload();
    RecordingsSidebar sidebar(m_library, QString(), settingsFile(), {});
    sidebar.model().setTab(LibrarySidebarModel::Tab::clips);
    m_trash.breakTrash();
    RecordingClearPopover popover(m_library);
    QTest::mouseClick(popover.clearButton(), Qt::LeftButton);
    EXPECT_EQ(m_library.entries().size(), 1u);
    EXPECT_EQ(alerts.texts, QStringList { QStringLiteral("1 recording could not be moved to the Trash.") });
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts[0].title, QStringLiteral("Clear history"));
    EXPECT_EQ(alerts.alerts[0].detail,
        refusedDetail(m_trash.trashFolder(), kept.url, m_trash.trashFolder() + QStringLiteral(" is not a folder")));
}

// Recordings whose names read as markup: each row's tool tip reads its name as it stands and fits the screen, and
// nothing reads the named pipe a name points a picture at.
TEST_F(LibrarySidebarTest, ARowsToolTipShowsANameThatReadsAsMarkupAsItStands)
{
    QTemporaryDir elsewhere;
    const HostileNames hostile(elsewhere.path());
    QStringList names;
    for (const HostileNames::Name& c : hostile.names()) {
        clip(c.name, 1);
        names << c.name;
    }
    reload();
    RecordingsSidebar sidebar(m_library, QString(), settingsFile(), {});
    sidebar.model().setTab(LibrarySidebarModel::Tab::clips);
    sidebar.resize(256, 760);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar, 20000));
    ASSERT_EQ(sidebar.items().size(), size_t(names.size()));
    int n = 0;
    for (LibraryItem* item : sidebar.items()) {
        SCOPED_TRACE(item->accessibleName().toStdString());
        const QPoint at(item->width() / 2, item->height() - 4);
        QHelpEvent help(QEvent::ToolTip, at, item->mapToGlobal(at));
        QApplication::sendEvent(item, &help);
        QWidget* tip = shownToolTip();
        ASSERT_TRUE(tip) << "no tool tip";
        EXPECT_TRUE(names.contains(shownText(tip))) << shownText(tip).toStdString();
        EXPECT_TRUE(tip->screen()->geometry().contains(tip->frameGeometry())) << tip->height();
        keepGrab(tip->grab().toImage(), QStringLiteral("library-row-markup-name-%1.png").arg(++n));
        QToolTip::hideText();
    }
    EXPECT_FALSE(hostile.pipeOpened()) << "a picture was read from the named pipe";
}

// An editor opening shows the sidebar, which rescans; with auto-clear on and the library over its limit, the oldest
// clip is due for the Trash. A Trash whose info folder is a file takes nothing: the clearing ends, the clip stays
// whole, and one alert says which clip, where the Trash is and why.
TEST_F(LibrarySidebarTest, AutoClearIntoABrokenTrashEndsAndSaysWhichWhereAndWhy)
{
    AlertRecorder alerts;
    const RecordingProject old = clip(QStringLiteral("Old take"), 9);
    const RecordingProject big = clip(QStringLiteral("Big project"), 1);
    RecordingLibrary::noteExport(big.url, QStringLiteral("MP4")); // exported: a project, never cleared
    if (!allocateFile(big.path("filler.bin"), RecordingLibrary::limitBytes))
        GTEST_SKIP() << "this file system cannot allocate the space without writing it";
    m_library.setAutoClear(true); // nothing is listed yet, so nothing goes now
    m_trash.breakTrash(PrivateTrash::Breakage::infoIsAFile);
    const QStringList clipBefore = treeState(old.url);
    const QStringList trashBefore = treeState(m_trash.trashFolder());

    RecordingsSidebar sidebar(m_library, big.url, settingsFile(), {});
    sidebar.resize(256, 700);
    sidebar.show();
    ASSERT_TRUE(waitTurningEvents([&] { return !alerts.alerts.isEmpty() && !m_library.isLoading(); }));
    ASSERT_GT(m_library.totalBytes(), RecordingLibrary::limitBytes);
    ASSERT_EQ(alerts.alerts.size(), 1);
    const Prompter::Alert& alert = alerts.alerts[0];
    EXPECT_EQ(alert.title, QStringLiteral("Auto-clear history"));
    EXPECT_EQ(alert.text, QStringLiteral("1 recording could not be moved to the Trash."));
    EXPECT_EQ(alert.detail,
        refusedDetail(m_trash.trashFolder(), old.url, m_trash.trashFolder() + QStringLiteral("/info is not a folder")));
    EXPECT_EQ(m_library.entries().size(), 2u);
    EXPECT_EQ(treeState(old.url), clipBefore);
    EXPECT_EQ(treeState(m_trash.trashFolder()), trashBefore);
    EXPECT_TRUE(QDir(m_trash.currentFolder()).isEmpty());

    const QStringList shown = shownAlert(alert, QStringLiteral("trash-refused-alert.png"));
    EXPECT_TRUE(shown.contains(alert.text)) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(alert.detail)) << shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(LibrarySidebarTest, PanelDropsAreCopiesRoutedByType)
{
    const QString drops = m_trash.folder(QStringLiteral("drops"));
    const QString movie = drops + QStringLiteral("/take.mov");
    writeMovie(movie, MovieRecipe { .frameCount = 5 });
    const QString png = drops + QStringLiteral("/still.png");
    ASSERT_TRUE(indexFrame(QSize(8, 8), 2).save(png));
    QStringList imported, added;
    LibrarySidebarModel::Hooks hooks;
    hooks.importVideos = [&](const QStringList& files) { imported << files; };
    hooks.addToProject = [&](const QStringList& files) { added << files; };
    RecordingsSidebar sidebar(m_library, QString(), settingsFile(), hooks);
    sidebar.resize(256, 700);
    sidebar.show();

    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(movie), QUrl::fromLocalFile(png) });
    const QPoint at(128, 400);
    // A source that can only move is refused: the files would leave where the user keeps them.
    QDragEnterEvent moveOnly(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&sidebar, &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
    EXPECT_FALSE(sidebar.dropZone()->isTargeted());

    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&sidebar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(sidebar.dropZone()->isTargeted());
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction); // offered as a move
    ASSERT_EQ(drop.dropAction(), Qt::MoveAction);
    QApplication::sendEvent(&sidebar, &drop);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_FALSE(sidebar.dropZone()->isTargeted());
    ASSERT_TRUE(waitTurningEvents([&] { return !imported.isEmpty(); }));
    EXPECT_EQ(imported, QStringList { movie });
    EXPECT_EQ(added, QStringList { png });
    EXPECT_TRUE(QFileInfo::exists(movie)); // a copy: the source stays
}

TEST_F(LibrarySidebarTest, SidebarShowsTabsTilesAndFooter)
{
    for (int i = 0; i < 7; ++i) {
        const RecordingProject project = clip(QStringLiteral("Take %1").arg(i), i);
        writeMovie(
            project.path(RecordingProject::captureFile), MovieRecipe { .frameCount = 15, .fps = 5, .firstIndex = i });
    }
    reload();
    RecordingsSidebar sidebar(m_library, m_folder + QStringLiteral("/x/../Take 0.tavrin/"), settingsFile(), {});
    sidebar.model().setTab(LibrarySidebarModel::Tab::clips);
    sidebar.resize(256, 760);
    sidebar.show();
    ASSERT_TRUE(waitTurningEvents([&] { return !m_library.isLoading(); }));
    ASSERT_NE(sidebar.allClipsButton(), nullptr);
    EXPECT_EQ(sidebar.allClipsButton()->text(), QStringLiteral("See all 7"));
    EXPECT_EQ(sidebar.items().size(), 6u);
    int current = 0;
    for (LibraryItem* item : sidebar.items())
        current += item->isCurrent() ? 1 : 0;
    EXPECT_EQ(current, 1);
    EXPECT_EQ(sidebar.autoClearNote()->text(), QStringLiteral("Off. Nothing is removed until you clear it."));
    // Every tile in view loads its poster.
    ASSERT_TRUE(waitTurningEvents([&] {
        for (LibraryItem* item : sidebar.items())
            if (!item->thumbnail()->hasFrame())
                return false;
        return true;
    }));
    keepGrab(sidebar.grab().toImage(), QStringLiteral("sidebar-clips.png"));
}

// The auto-clear row of the recordings library ends in the same small switch as the screenshots', its label
// hidden, which a click turns on.
TEST_F(LibrarySidebarTest, AutoClearIsASwitchThatAClickTurnsOn)
{
    reload();
    QWidget window;
    auto* sidebar = new RecordingsSidebar(m_library, QString(), settingsFile(), {}, &window);
    sidebar->resize(256, 760);
    window.resize(256, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return !m_library.isLoading(); }));
    QAbstractButton* toggle = sidebar->autoClearSwitch();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Auto-clear history"));
    expectASwitchThatAClickTurnsOn(
        *toggle, [&] { return m_library.autoClear(); }, QStringLiteral("recordings-auto-clear-switch"));
}

// Drags the tile out as a person does: the drag it starts is read while it runs, then cancelled with Escape. The
// URLs it carried.
QList<QUrl> dragOut(ClipTile& tile)
{
    tile.resize(tile.sizeHint());
    tile.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&tile));
    QList<QUrl> carried;
    QTimer::singleShot(0, &tile, [&] {
        if (const QDrag* drag = tile.findChild<QDrag*>(); drag && drag->mimeData())
            carried = drag->mimeData()->urls();
        QTest::keyClick(&tile, Qt::Key_Escape);
    });
    const QPointF from(20, 20);
    const QPointF to = from + QPointF(QApplication::startDragDistance() + 10, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, tile.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, tile.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tile, &press);
    QCoreApplication::sendEvent(&tile, &move); // starts the drag, and returns once it ends
    return carried;
}

QString dragsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/Drags");
}

// A tile dragged out of the library carries its movie under the recording's name; once the drag is over the
// link is gone again and the movie is where it was.
TEST(LibraryItemDrag, ATileDraggedOutCarriesTheMovieUnderTheRecordingsName)
{
    PrivateTrash home; // the drag's link goes to the cache of a home of the test's own
    const RecordingProject project
        = makeBundle(home.folder(QStringLiteral("Recordings")), QStringLiteral("Demo 100% #1"));
    const std::optional<RecordingLibrary::Entry> entry = RecordingLibrary::entry(project.url);
    ASSERT_TRUE(entry);
    const QString movie = project.path(RecordingProject::captureFile);
    const QStringList movieBefore = fileState(movie).split(QLatin1Char(' ')).mid(1); // its name aside
    ClipTile tile(*entry, false);
    const QList<QUrl> carried = dragOut(tile);
    ASSERT_EQ(carried.size(), 1);
    EXPECT_EQ(carried[0].fileName(), QStringLiteral("Demo 100% #1.mov"));
    EXPECT_EQ(QFileInfo(carried[0].toLocalFile()).path(), dragsFolder());
    EXPECT_FALSE(BundleFiles::isOccupied(carried[0].toLocalFile()));
    EXPECT_EQ(fileState(movie).split(QLatin1Char(' ')).mid(1), movieBefore);
}

// The drag folder is emptied only of what drags put there, and only when it is a real folder. A link in its place
// (to a folder of the user's) leaves that folder whole, every file and sub-folder, and the drag carries the movie
// itself. In a real drag folder, what earlier drags left behind goes (files and links named like a movie: a hard
// link looks like any file); sub-folders and what is in them, other files, and what links point to stay.
TEST(LibraryItemDrag, TheDragFolderLosesOnlyTheLinksDragsLeftThere)
{
    PrivateTrash home;
    const RecordingProject project = makeBundle(home.folder(QStringLiteral("Recordings")), QStringLiteral("Demo"));
    const QString movie = project.path(RecordingProject::captureFile);
    const QString victim = home.folder(QStringLiteral("Precious"));
    const auto fill = [](const QString& folder) {
        writeFile(folder + QStringLiteral("/notes.txt"), "notes");
        writeFile(folder + QStringLiteral("/Old take.mov"), "a movie of the user's");
        writeFile(folder + QStringLiteral("/Sub/Deep.mov"), "deeper");
        QDir().mkpath(folder + QStringLiteral("/Folder.mov"));
        ASSERT_TRUE(QFile::link(folder + QStringLiteral("/Sub"), folder + QStringLiteral("/Link to sub")));
    };
    fill(victim);
    const QStringList victimBefore = treeState(victim);
    QDir().mkpath(QFileInfo(dragsFolder()).path());
    ASSERT_TRUE(QFile::link(victim, dragsFolder()));
    const std::optional<RecordingLibrary::Entry> entry = RecordingLibrary::entry(project.url);
    ASSERT_TRUE(entry);
    {
        SCOPED_TRACE("a link in place of the drag folder");
        ClipTile tile(*entry, false);
        EXPECT_EQ(dragOut(tile), QList<QUrl> { QUrl::fromLocalFile(movie) });
        EXPECT_EQ(treeState(victim), victimBefore);
        EXPECT_EQ(QFileInfo(dragsFolder()).symLinkTarget(), victim);
    }

    SCOPED_TRACE("a real drag folder");
    ASSERT_TRUE(QFile::remove(dragsFolder()));
    ASSERT_TRUE(QDir().mkdir(dragsFolder()));
    fill(dragsFolder());
    ASSERT_TRUE(QFile::link(movie, dragsFolder() + QStringLiteral("/Left by a drag.mov")));
    QStringList kept = treeState(dragsFolder());
    kept.removeIf([](const QString& state) {
        return state.startsWith(QStringLiteral("Old take.mov "))
            || state.startsWith(QStringLiteral("Left by a drag.mov "));
    });
    ClipTile tile(*entry, false);
    const QList<QUrl> carried = dragOut(tile);
    ASSERT_EQ(carried.size(), 1);
    EXPECT_EQ(carried[0].fileName(), QStringLiteral("Demo.mov"));
    EXPECT_EQ(treeState(dragsFolder()), kept);
    EXPECT_EQ(treeState(victim), victimBefore);

    // A drop that was taken leaves its link for the drop target to copy; the next start lets go of it, and of
    // nothing else.
    ASSERT_TRUE(QFile::link(movie, dragsFolder() + QStringLiteral("/Dropped.mov")));
    RecordingLibrary::dragEnded({ QUrl::fromLocalFile(dragsFolder() + QStringLiteral("/Dropped.mov")) }, true);
    EXPECT_TRUE(QFileInfo(dragsFolder() + QStringLiteral("/Dropped.mov")).isSymLink());
    RecordingLibrary::releaseDragLinks();
    EXPECT_EQ(treeState(dragsFolder()), kept);
    ASSERT_TRUE(QDir(dragsFolder()).removeRecursively());
    ASSERT_TRUE(QFile::link(victim, dragsFolder()));
    RecordingLibrary::releaseDragLinks();
    EXPECT_EQ(treeState(victim), victimBefore);
}

} // namespace
} // namespace tavrin
