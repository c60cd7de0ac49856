#include "Capture/MicrophoneLevelMonitor.h"
#include "Controls/CaptureChip.h"
#include "Controls/Icons.h"
#include "Controls/LiveCameraBadge.h"
#include "Controls/Look.h"
#include "Library/RecentCard.h"
#include "Library/RecentLibrary.h"
#include "MenuPanel/MenuBarPanel.h"
#include "MenuPanel/MenuTile.h"
#include "MenuPanel/PanelRow.h"
#include "MenuPanel/PermissionGate.h"
#include "Project/OpenDocuments.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingLibrary.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/RecentCanvases.h"
#include "Screenshots/ThumbnailCache.h"
#include "Support/ThumbnailSource.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/ScreenshotWindows.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/WorkspaceWorld.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace tavrin::test;

const bool kOnTheXServer = preferTheXServer();

// The windows the state drives: the area picker notes whether the panel was still on screen when it came.
struct PickerStage : AppStage {
    std::function<bool()> panelShown;
    QList<bool> pickedWithPanel;
    void pickRegion(std::function<void(uint32_t, QRectF)>, std::function<void()> onCancel) override
    {
        pickedWithPanel << panelShown();
        onCancel();
    }
    // The screenshots asked for: kind, whether the bar is to come back, and whether the panel was still shown.
    QStringList screenshots;
    void takeScreenshot(ScreenshotKind kind, bool returnToBar) override
    {
        screenshots << QStringLiteral("%1%2%3")
                           .arg(int(kind))
                           .arg(returnToBar ? " back to the bar" : "")
                           .arg(panelShown() ? " over the panel" : "");
    }
};

struct PanelWorld {
    QTemporaryDir scratch;
    QString settingsFile = scratch.filePath(QStringLiteral("Tavrin.conf"));
    QString recordings = scratch.filePath(QStringLiteral("Recordings"));
    Preferences preferences { settingsFile };
    PickerStage stage;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<RecentLibrary> library;
    std::unique_ptr<MenuBarPanel> panel;
    int captureBars = 0, settings = 0, quits = 0;

    explicit PanelWorld(RecentLibrary::Hooks recentHooks = {})
    {
        Icons::install();
        QDir().mkpath(recordings);
        preferences.setRecordingsDirectory(recordings);
        model = std::make_unique<AppModel>(preferences, settingsFile, scratch.filePath(QStringLiteral("Autosave")), &stage);
        library = std::make_unique<RecentLibrary>(*model, preferences, settingsFile, std::move(recentHooks));
        MenuBarPanel::Hooks hooks;
        hooks.showCaptureBar = [this] { ++captureBars; };
        hooks.showSettings = [this] { ++settings; };
        hooks.quit = [this] { ++quits; };
        panel = std::make_unique<MenuBarPanel>(*model, preferences, *library, settingsFile, hooks);
        stage.panelShown = [this] { return panel->isVisible(); };
    }

    void bundles(int count)
    {
        for (int i = 0; i < count; ++i) {
            RecordingProject project
                = makeProject(recordings + QStringLiteral("/Take %1.tavrin").arg(i + 1), 10 + i);
            project.metadata.createdAt = QDateTime(QDate(2026, 1, 1 + i), QTime(10, 0), Qt::UTC);
            project.save();
            RecentProjects(settingsFile).add(project.url);
        }
    }

    bool open()
    {
        panel->popUpAt(QRect(900, 0, 24, 24));
        return QTest::qWaitForWindowExposed(panel.get(), 20000);
    }

    QImage grabOf(QWidget* widget) const
    {
        return panel->grab(QRect(widget->mapTo(panel.get(), QPoint()), widget->size())).toImage();
    }
};

void hover(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// The brightest grey level in an image (the symbol and title of a tile).
int brightest(const QImage& image)
{
    int top = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            top = std::max(top, qGray(image.pixel(x, y)));
    return top;
}

class ScopedSessionType {
public:
    explicit ScopedSessionType(const char* type)
        : m_old(qgetenv("XDG_SESSION_TYPE"))
    {
        qputenv("XDG_SESSION_TYPE", type);
    }
    ~ScopedSessionType() { restore(); }
    void restore()
    {
        if (m_old.isEmpty())
            qunsetenv("XDG_SESSION_TYPE");
        else
            qputenv("XDG_SESSION_TYPE", m_old);
    }

private:
    QByteArray m_old;
};

// Where the screen cannot be recorded the gate stands in for the tiles (recents and footer stay); it asks once by
// itself, and a recheck that finds access brings the tiles without reopening.
TEST(MenuBarPanel, GateStandsInForTheTilesUntilARecheckFindsAccess)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    PanelWorld world;
    world.bundles(2);
    ScopedSessionType wayland("wayland");
    ASSERT_TRUE(world.open());
    EXPECT_FALSE(world.panel->screenRecordingGranted());
    ASSERT_TRUE(world.panel->gate());
    EXPECT_TRUE(world.panel->tiles().isEmpty());
    EXPECT_EQ(world.panel->row(QStringLiteral("Show capture bar")), nullptr);
    EXPECT_EQ(world.panel->cards().size(), 2);
    EXPECT_TRUE(world.panel->row(QStringLiteral("Import file…")));
    EXPECT_TRUE(world.panel->row(QStringLiteral("Quit")));
    ASSERT_TRUE(waitTurningEvents([&] { return world.panel->gate()->hasAsked(); }));
    EXPECT_TRUE(QSettings(world.settingsFile, QSettings::IniFormat).value("hasRequestedScreenRecording").toBool());
    EXPECT_TRUE(world.panel->gate()->explanation()->text().contains(QStringLiteral("Wayland")))
        << world.panel->gate()->explanation()->text().toStdString();
    keepGrab(world.panel->grab().toImage(), QStringLiteral("menu-panel-gate.png"));

    wayland.restore();
    world.panel->gate()->recheckButton()->click();
    EXPECT_TRUE(world.panel->isVisible());
    EXPECT_TRUE(world.panel->screenRecordingGranted());
    EXPECT_EQ(world.panel->gate(), nullptr);
    EXPECT_EQ(world.panel->tiles().size(), 3);
    EXPECT_TRUE(world.panel->row(QStringLiteral("Show capture bar")));
}

// The screenshot tiles close the panel, then start the screenshot flow as a hot key does (no way back to the bar);
// the timer chip shows the screenshot timer and its menu sets it.
TEST(MenuBarPanel, ScreenshotTilesStartTheFlowAndTheTimerChipSetsTheTimer)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    PanelWorld world;
    ASSERT_TRUE(world.open());
    ASSERT_EQ(world.panel->screenshotTiles().size(), 3);
    ASSERT_TRUE(world.panel->timerChip());
    EXPECT_EQ(world.panel->timerChip()->title(), QStringLiteral("No timer"));
    EXPECT_FALSE(world.panel->timerChip()->isOn());
    EXPECT_EQ(world.panel->screenshotTiles()[2]->toolTip(), QStringLiteral("Screenshot of an area"));
    keepGrab(world.panel->grab().toImage(), QStringLiteral("menu-panel-screenshot-section.png"));

    emit world.panel->timerMenu()->aboutToShow();
    QStringList choices;
    for (QAction* action : world.panel->timerMenu()->actions())
        choices << action->text() + (action->isChecked() ? " (checked)" : "");
    EXPECT_EQ(choices, QStringList({ "No timer (checked)", "3 seconds", "5 seconds", "10 seconds" }));
    world.panel->timerMenu()->actions()[2]->trigger();
    EXPECT_EQ(world.preferences.screenshot().timer, 5);
    EXPECT_EQ(world.panel->timerChip()->title(), QStringLiteral("5s timer"));
    EXPECT_TRUE(world.panel->timerChip()->isOn());

    for (int kind = 0; kind < 3; ++kind) {
        ASSERT_TRUE(world.open());
        QTest::mouseClick(world.panel->screenshotTiles()[kind], Qt::LeftButton);
        EXPECT_FALSE(world.panel->isVisible());
        ASSERT_TRUE(waitTurningEvents([&] { return world.stage.screenshots.size() == kind + 1; }));
    }
    EXPECT_EQ(world.stage.screenshots, QStringList({ "0", "1", "2" }));
    EXPECT_EQ(world.panel->tiles().size(), 3) << "the recording tiles are apart";
}

// A recording moved to the Trash while the panel is open loses its card at once.
TEST(MenuBarPanel, ATrashedRecordingLeavesTheOpenPanel)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    PrivateTrash trash; // the world's folders are on the Trash's mount
    PanelWorld world;
    world.bundles(3);
    OpenDocuments inUse;
    RecordingLibrary library(world.settingsFile, RecentProjects(world.settingsFile),
        [&] { return world.recordings; }, inUse);
    world.model->followTrash(library);
    ASSERT_TRUE(world.open());
    ASSERT_EQ(world.panel->cards().size(), 3);

    const std::optional<RecordingLibrary::Entry> take
        = RecordingLibrary::entry(world.recordings + QStringLiteral("/Take 2.tavrin"));
    ASSERT_TRUE(take);
    ASSERT_EQ(library.trash({ *take }).trashed.size(), 1);
    QStringList names;
    for (const RecentCard* card : world.panel->cards())
        names << card->item().name;
    EXPECT_EQ(names, (QStringList { QStringLiteral("Take 3"), QStringLiteral("Take 1") }));
    EXPECT_TRUE(world.panel->isVisible());
}

// Recents come in rows of three; with none there is no recent section and no divider before it.
TEST(MenuBarPanel, RecentCardsComeInRowsOfThree)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    PanelWorld empty;
    ASSERT_TRUE(empty.open());
    EXPECT_TRUE(empty.panel->cards().isEmpty());
    EXPECT_EQ(empty.panel->dividers().size(), 2) << "after the capture bar row's section and before the footer";
    keepGrab(empty.panel->grab().toImage(), QStringLiteral("menu-panel-empty.png"));
    empty.panel->dismissPanel();

    PanelWorld world;
    world.bundles(4);
    ASSERT_TRUE(world.open());
    const QList<RecentCard*> cards = world.panel->cards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(world.panel->dividers().size(), 3);
    EXPECT_EQ(cards[0]->item().name, QStringLiteral("Take 4")) << "newest first";
    EXPECT_EQ(cards[0]->y(), cards[2]->y());
    EXPECT_LT(cards[0]->x(), cards[1]->x());
    EXPECT_GT(cards[3]->y(), cards[0]->y());
    EXPECT_EQ(cards[3]->x(), cards[0]->x());
    EXPECT_EQ(cards[0]->width(), 110);
    EXPECT_EQ(cards[0]->thumbnailRect().height(), 62);
    EXPECT_EQ(world.panel->width(), 392);
    keepGrab(world.panel->grab().toImage(), QStringLiteral("menu-panel-recents.png"));
    // What the screen shows, the corners cut where no compositing manager runs.
    const QRect frame = world.panel->frameGeometry();
    ASSERT_TRUE(waitTurningEvents([&] { return !world.panel->mask().isEmpty() || Glass::compositing(); }));
    const QImage screen
        = world.panel->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    keepGrab(screen, QStringLiteral("menu-panel-on-screen.png"));
    EXPECT_FALSE(world.panel->mask().contains(QPoint(0, 0)) && !Glass::compositing()) << "the corner is cut";

    // A card leaves the panel and opens its recording.
    cards[1]->clicked();
    EXPECT_FALSE(world.panel->isVisible());
}

// The screenshots window as far as the recent list reaches it: it counts how often it was asked to show.
struct CountedScreenshotWindows : ScreenshotWindows {
    int shows = 0;
    void show(QWidget*) override { ++shows; }
    void switchToRecordings() override { }
    bool openPictures(const QStringList&) override { return false; }
    QWidget* window() const override { return nullptr; }
};

// A canvas saved in the screenshot library (with its preview drawn) is a card among the recents; a click leaves
// the panel, opens that canvas in the workspace in place of the one open and shows the screenshots window.
TEST(MenuBarPanel, ShowsAndOpensASavedCanvas)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    WorkspaceWorld shots;
    const std::unique_ptr<ScreenshotWorkspace> workspace = shots.workspace(RenderEngine::shared());
    ASSERT_TRUE(workspace->add(shots.picture({ 320, 200 }, QColor(220, 90, 40))));
    ScreenshotCanvas named = workspace->canvas();
    named.title = QStringLiteral("Bug report");
    workspace->setCanvas(named);
    ASSERT_TRUE(shots.saveTimer().fire());
    ASSERT_TRUE(shots.previewTimer().fire());
    ASSERT_TRUE(waitTurningEvents([&] { return workspace->lastPreview().isFinished(); }, 30));
    QApplication::processEvents();
    const QUuid saved = workspace->canvas().id;
    ASSERT_EQ(shots.library().canvases().size(), 1u);
    ASSERT_TRUE(shots.library().canvases().front().previewDate);
    ASSERT_TRUE(workspace->replace(ScreenshotCanvas()));
    ASSERT_NE(workspace->canvas().id, saved);

    CountedScreenshotWindows windows;
    ThumbnailSource::install(&ThumbnailCache::shared());
    RecentLibrary::Hooks hooks;
    hooks.canvases = [&] { return RecentCanvases::items(shots.library()); };
    hooks.openCanvas = [&](const RecentItem& item) { RecentCanvases::open(item, *workspace, windows); };
    PanelWorld world(std::move(hooks));
    ASSERT_TRUE(world.open());
    const QList<RecentCard*> cards = world.panel->cards();
    ASSERT_EQ(cards.size(), 1);
    const RecentItem& item = cards[0]->item();
    EXPECT_EQ(item.kind, RecentItem::Kind::screenshot);
    EXPECT_EQ(item.canvasID, saved);
    EXPECT_EQ(item.name, QStringLiteral("Bug report"));
    EXPECT_FALSE(item.duration);
    EXPECT_EQ(item.previewURL, shots.library().canvases().front().previewPath);
    // The card shows the canvas's preview: the orange picture on its plate.
    ASSERT_TRUE(waitTurningEvents([&] { return !cards[0]->poster().isNull(); }));
    const QImage poster = cards[0]->poster();
    EXPECT_EQ(poster.pixelColor(poster.width() / 2, poster.height() / 2), QColor(220, 90, 40));
    keepGrab(world.panel->grab().toImage(), QStringLiteral("menu-panel-canvas.png"));
    ThumbnailSource::install(nullptr);

    QTest::mouseClick(cards[0], Qt::LeftButton, {}, cards[0]->thumbnailRect().center());
    ASSERT_TRUE(waitTurningEvents([&] { return windows.shows == 1; }));
    EXPECT_FALSE(world.panel->isVisible());
    EXPECT_EQ(workspace->canvas().id, saved);
    EXPECT_EQ(workspace->canvas().name(), QStringLiteral("Bug report"));
}

// A card's name shows whole when it fits; canvases named by the minute they were made, which share their start,
// keep the ends that tell them apart, as the capture bar's cards do.
TEST(MenuBarPanel, CardNamesKeepWhatTellsThemApart)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    const QDateTime made(QDate(2026, 12, 16), QTime(13, 0), Qt::UTC);
    const QStringList names { QStringLiteral("Screenshot 2026-12-16 at 13.20.05"),
        QStringLiteral("Screenshot 2026-12-16 at 13.21.40"), QStringLiteral("Screenshot 2026-12-16 at 14.02.17"),
        QStringLiteral("Trip") };
    RecentLibrary::Hooks hooks;
    hooks.canvases = [&] {
        QList<RecentItem> items;
        for (int i = 0; i < names.size(); ++i) {
            RecentItem item;
            item.kind = RecentItem::Kind::screenshot;
            item.canvasID = QUuid::createUuid();
            item.name = names.at(i);
            item.date = made.addSecs(-i);
            items.append(item);
        }
        return items;
    };
    hooks.openCanvas = [](const RecentItem&) {};
    PanelWorld world(std::move(hooks));
    ASSERT_TRUE(world.open());
    const QList<RecentCard*> cards = world.panel->cards();
    ASSERT_EQ(cards.size(), names.size());
    keepGrab(world.panel->grab().toImage(), QStringLiteral("menu-panel-canvas-names.png"));
    QStringList shown;
    for (const RecentCard* card : cards)
        shown << card->shownName();
    EXPECT_EQ(shown.last(), QStringLiteral("Trip")) << "a name that fits is whole";
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), names.size()) << shown.join(" | ").toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(shown.at(i).contains(QChar(0x2026))) << shown.at(i).toStdString();
        EXPECT_TRUE(names.at(i).endsWith(shown.at(i).section(QChar(0x2026), 1))) << "the end stays";
    }
}

// The chips read the capture options: the microphone's name, "Default mic" or "No mic", "No camera"; "No
// microphone" writes the options twice and the level bars go.
TEST(MenuBarPanel, ChipsFollowTheCaptureOptions)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    PanelWorld world;
    CaptureOptions options = world.preferences.capture();
    options.captureMicrophone = true;
    options.microphoneDeviceID = QStringLiteral("unplugged-microphone");
    options.cameraDeviceID = QStringLiteral("no-such-camera");
    world.preferences.setCapture(options);
    ASSERT_TRUE(world.open());
    EXPECT_EQ(world.panel->microphoneChip()->title(), QStringLiteral("Default mic"));
    EXPECT_TRUE(world.panel->microphoneChip()->isOn());
    EXPECT_EQ(world.panel->cameraChip()->title(), QStringLiteral("No camera"));
    EXPECT_FALSE(world.panel->cameraChip()->isOn());
    EXPECT_EQ(world.panel->cameraChip()->leadingView(), nullptr) << "no live picture of a camera not found";

    int changes = 0;
    QObject::connect(&world.preferences, &Preferences::captureChanged, [&] { ++changes; });
    world.panel->microphoneMenu()->aboutToShow();
    const QList<QAction*> entries = world.panel->microphoneMenu()->actions();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first()->text(), QStringLiteral("No microphone"));
    entries.first()->trigger();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(world.preferences.capture().captureMicrophone);
    EXPECT_FALSE(world.preferences.capture().microphoneDeviceID.has_value());
    EXPECT_EQ(world.panel->microphoneChip()->title(), QStringLiteral("No mic"));
    EXPECT_EQ(world.panel->levelBars(), nullptr);

    // A listed microphone is named on the chip.
    const QList<CaptureDeviceOption> microphones = CaptureDevices::microphones();
    if (!microphones.isEmpty()) {
        options.captureMicrophone = true;
        options.microphoneDeviceID = microphones.first().id;
        world.preferences.setCapture(options);
        EXPECT_EQ(world.panel->microphoneChip()->title(), microphones.first().name);
    }
    // A listed camera leads its chip with its live picture.
    const QList<CaptureDeviceOption> cameras = CaptureDevices::cameras();
    if (!cameras.isEmpty()) {
        options.cameraDeviceID = cameras.first().id;
        world.preferences.setCapture(options);
        auto* badge = qobject_cast<LiveCameraBadge*>(world.panel->cameraChip()->leadingView());
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->deviceID(), cameras.first().id);
    }
    keepGrab(world.panel->grab().toImage(), QStringLiteral("menu-panel-chips.png"));
}

// Tiles show their shortcut only while hovered (the Area tile; an override of none shows none) and only while the
// recorder is idle: outside idle a hovered tile has no fill and is drawn at 40 % opacity.
TEST(MenuBarPanel, TilesHintTheirShortcutsOnlyWhenIdleAndHovered)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    PanelWorld world;
    ASSERT_TRUE(world.open());
    QList<MenuTile*> tiles = world.panel->tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->toolTip(), QStringLiteral("Record display — straight away, with your last settings"));
    EXPECT_EQ(MenuTile::tip(QStringLiteral("Area"), false), QStringLiteral("Screenshot of an area"));
    EXPECT_EQ(MenuTile::tip(QStringLiteral("Window"), false), QStringLiteral("Screenshot of a window"));
    MenuTile* area = tiles[2];
    const QImage idle = world.grabOf(area);
    hover(area, true);
    EXPECT_TRUE(area->showsShortcut());
    EXPECT_EQ(area->shortcut(), QStringLiteral("Ctrl+Alt+Shift+R"));
    area->hoverTransition().setCurrentTime(area->hoverTransition().duration()); // the hover look has come
    const QImage hovered = world.grabOf(area);
    keepGrab(hovered, QStringLiteral("menu-tile-hovered.png"));
    const QPoint fill(area->width() / 2, 4);
    EXPECT_GT(qGray(hovered.pixel(fill)), qGray(idle.pixel(fill))) << "the hover fill is lighter";
    hover(tiles[0], true);
    EXPECT_FALSE(tiles[0]->showsShortcut()) << "the Display tile has no shortcut to show";

    // Counting down: the tiles and the capture bar row are disabled.
    world.model->beginRecording(CaptureTarget::Display { 0 });
    ASSERT_FALSE(world.model->phase().isIdle());
    EXPECT_FALSE(area->isEnabled());
    EXPECT_FALSE(world.panel->row(QStringLiteral("Show capture bar"))->isEnabled());
    EXPECT_TRUE(world.panel->row(QStringLiteral("Settings…"))->isEnabled());
    hover(area, true);
    EXPECT_FALSE(area->hovering());
    EXPECT_FALSE(area->showsShortcut());
    const QImage disabled = world.grabOf(area);
    keepGrab(disabled, QStringLiteral("menu-tile-disabled.png"));
    EXPECT_LT(qGray(disabled.pixel(fill)), qGray(hovered.pixel(fill))) << "no hover fill";
    EXPECT_LT(brightest(disabled), brightest(idle) - 60) << "drawn at 40 % opacity";
    world.model->cancelRecording();
    ASSERT_TRUE(world.model->phase().isIdle());
    EXPECT_TRUE(area->isEnabled());
    world.panel->dismissPanel();

    // An override of none for the Area recording shows no shortcut.
    ShortcutSettings shortcuts = world.preferences.shortcuts();
    shortcuts.setCombo(ShortcutAction::recordArea, std::nullopt);
    world.preferences.setShortcuts(shortcuts);
    ASSERT_TRUE(world.open());
    tiles = world.panel->tiles();
    hover(tiles[2], true);
    EXPECT_TRUE(tiles[2]->hovering());
    EXPECT_FALSE(tiles[2]->showsShortcut());
}

// The hover look eases in and out over 0.12 s: part way the fill lies between idle and hovered and the shortcut's
// line is opening, so the symbol and title have begun to move up; leaving mid-way turns back from there. A disabled
// tile never starts it, and one disabled while hovered drops it at once.
TEST(MenuBarPanel, TilesEaseTheirHoverLookInAndOut)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    PanelWorld world;
    ASSERT_TRUE(world.open());
    MenuTile* area = world.panel->tiles()[2];
    QVariantAnimation& transition = area->hoverTransition();
    const auto at = [&](int ms) {
        transition.pause();
        transition.setCurrentTime(ms);
        return world.grabOf(area);
    };
    const QPoint fill(area->width() / 2, 4);
    // The top row of the symbol's ink: the stack moves up as the shortcut's line opens under the title.
    const auto stackTop = [](const QImage& tile) {
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x)
                if (qGray(tile.pixel(x, y)) > 150)
                    return y;
        return -1;
    };
    const QImage idle = world.grabOf(area);
    hover(area, true);
    const QImage midway = at(transition.duration() / 2);
    keepGrab(midway, QStringLiteral("menu-tile-hover-midway.png"));
    const double amount = area->hoverAmount();
    EXPECT_GT(amount, 0.5) << "easing out: more than half way at half the time";
    EXPECT_LT(amount, 1);
    const QImage hovered = at(transition.duration());
    EXPECT_EQ(area->hoverAmount(), 1);
    EXPECT_GT(qGray(midway.pixel(fill)), qGray(idle.pixel(fill)));
    EXPECT_LT(qGray(midway.pixel(fill)), qGray(hovered.pixel(fill)));
    EXPECT_LT(stackTop(midway), stackTop(idle));
    EXPECT_GT(stackTop(midway), stackTop(hovered));

    hover(area, false);
    at(transition.duration() / 4);
    const double leaving = area->hoverAmount();
    EXPECT_LT(leaving, 1);
    EXPECT_GT(leaving, 0.2);
    hover(area, true);
    at(0);
    EXPECT_EQ(area->hoverAmount(), leaving) << "turned back from where it stood";
    at(transition.duration());
    EXPECT_EQ(area->hoverAmount(), 1);

    world.model->beginRecording(CaptureTarget::Display { 0 });
    ASSERT_FALSE(area->isEnabled());
    EXPECT_EQ(area->hoverAmount(), 0) << "disabled while hovered: dropped at once";
    EXPECT_EQ(transition.state(), QAbstractAnimation::Stopped);
    hover(area, false);
    hover(area, true);
    EXPECT_EQ(transition.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(area->hoverAmount(), 0);
    world.model->cancelRecording();
}

// A record tile closes the popup before the area picker comes; the capture bar row and Settings leave the panel;
// Quit takes the application's quit with the panel still open; Escape closes it.
TEST(MenuBarPanel, ActionsLeaveThePanelFirst)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    PanelWorld world;
    ASSERT_TRUE(world.open());
    QTest::mouseClick(world.panel->tiles()[2], Qt::LeftButton);
    EXPECT_FALSE(world.panel->isVisible());
    ASSERT_TRUE(waitTurningEvents([&] { return !world.stage.pickedWithPanel.isEmpty(); }));
    EXPECT_EQ(world.stage.pickedWithPanel, QList<bool> { false });

    ASSERT_TRUE(world.open());
    QTest::mouseClick(world.panel->row(QStringLiteral("Show capture bar")), Qt::LeftButton);
    EXPECT_EQ(world.captureBars, 1);
    EXPECT_FALSE(world.panel->isVisible());

    ASSERT_TRUE(world.open());
    QTest::mouseClick(world.panel->row(QStringLiteral("Quit")), Qt::LeftButton);
    EXPECT_EQ(world.quits, 1);
    EXPECT_TRUE(world.panel->isVisible());

    QTest::keyClick(world.panel.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitTurningEvents([&] { return !world.panel->isVisible(); }));
}

// The "menu" meter client: running while the panel shows with the microphone on, released on dismissal and on an
// outside click.
TEST(MenuBarPanel, ReleasesTheMeterWhenItLeaves)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    if (CaptureDevices::microphones().isEmpty())
        GTEST_SKIP() << "needs a microphone (the test environment's virtual source)";
    PanelWorld world;
    CaptureOptions options = world.preferences.capture();
    options.captureMicrophone = true;
    options.microphoneDeviceID.reset();
    world.preferences.setCapture(options);
    MicrophoneLevelMonitor& monitor = MicrophoneLevelMonitor::shared();

    ASSERT_TRUE(world.open());
    ASSERT_TRUE(waitTurningEvents([&] { return monitor.runningDevice().has_value(); }));
    world.panel->dismissPanel();
    EXPECT_TRUE(waitTurningEvents([&] { return !monitor.runningDevice().has_value(); }));

    ASSERT_TRUE(world.open());
    ASSERT_TRUE(waitTurningEvents([&] { return monitor.runningDevice().has_value(); }));
    const QRect frame = world.panel->frameGeometry();
    // A press outside a popup reaches the popup (it grabs the pointer) with a place outside its rectangle.
    QTest::mouseClick(world.panel.get(), Qt::LeftButton, {}, QPoint(-40, frame.height() / 2));
    EXPECT_TRUE(waitTurningEvents([&] { return !world.panel->isVisible(); }));
    EXPECT_TRUE(waitTurningEvents([&] { return !monitor.runningDevice().has_value(); }));
}

TEST(MenuBarPanel, SitsBesideTheIconInsideTheWorkArea)
{
    const QRect area(0, 30, 1920, 1050);
    const QSize size(392, 500);
    struct Case {
        QRect icon;
        QPoint pointer;
        QPoint expected;
    };
    const std::vector<Case> cases {
        { QRect(900, 0, 24, 24), {}, QPoint(715, 30) }, // under an icon at the top, pushed into the work area
        { QRect(1890, 1056, 24, 24), {}, QPoint(1528, 556) }, // above an icon at the bottom right, kept inside
        { QRect(), QPoint(100, 400), QPoint(0, 401) }, // no icon: at the pointer
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuBarPanel::placement(size, c.icon, c.pointer, area), c.expected) << c.icon.x();
}

} // namespace
} // namespace tavrin
