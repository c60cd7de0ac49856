#include "CaptureBar/CaptureBarModel.h"
#include "Project/RecentProjects.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "TestSupport/ProjectBundles.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// What the bar asks of the windows, call by call; every picker cancels.
struct NotedStage : AppStage {
    QStringList calls;
    void hideCaptureBar() override { calls << "hide bar"; }
    void showCaptureBar(std::optional<CaptureTab>, bool) override { calls << "show bar"; }
    void pickRegion(std::function<void(uint32_t, QRectF)>, std::function<void()> onCancel) override
    {
        calls << "pick area";
        onCancel();
    }
    void takeScreenshot(ScreenshotKind kind, bool returnToBar) override
    {
        calls << QStringLiteral("screenshot %1%2").arg(int(kind)).arg(returnToBar ? " from the bar" : "");
    }
};

struct Bar {
    QTemporaryDir scratch;
    QString settingsFile = scratch.filePath(QStringLiteral("Tavrin.conf"));
    Preferences preferences { settingsFile };
    NotedStage stage;
    AppModel app { preferences, settingsFile, scratch.filePath(QStringLiteral("Autosave")), &stage };

    // cannotRecord: why the screen cannot be recorded (since launch); empty when it can.
    std::unique_ptr<CaptureBarModel> make(QString cannotRecord = {})
    {
        return std::make_unique<CaptureBarModel>(
            app, preferences, ScreenAccess { cannotRecord.isEmpty(), [cannotRecord] { return cannotRecord; } });
    }
};

} // namespace

// The tab is stored as it is chosen, and the next bar opens on it.
TEST(CaptureBarModel, TheTabOutlivesTheBar)
{
    Bar bar;
    EXPECT_EQ(bar.make()->tab(), CaptureTab::recording);
    bar.make()->setTab(CaptureTab::library);
    EXPECT_EQ(QSettings(bar.settingsFile, QSettings::IniFormat).value("recorderBar.mode").toString(), "library");
    EXPECT_EQ(bar.make()->tab(), CaptureTab::library);
    QSettings(bar.settingsFile, QSettings::IniFormat).setValue("recorderBar.mode", "recording");
    EXPECT_EQ(bar.make()->tab(), CaptureTab::recording);
}

// The targets' shortcut lines by tab, following the user's changes; a removed one shows nothing.
TEST(CaptureBarModel, TargetShortcutsFollowTheTab)
{
    Bar bar;
    auto model = bar.make();
    const auto lines = [&] {
        QStringList texts;
        for (const ScreenshotKind kind : { ScreenshotKind::display, ScreenshotKind::window, ScreenshotKind::area }) {
            const std::optional<KeyCombo> combo = model->targetShortcut(kind);
            texts << (combo ? combo->displayText() : QString());
        }
        return texts;
    };
    EXPECT_EQ(lines(), (QStringList { "Ctrl+Alt+Shift+D", "Ctrl+Alt+Shift+W", "Ctrl+Alt+Shift+R" }));
    model->setTab(CaptureTab::screenshot);
    EXPECT_EQ(lines(), (QStringList { "", "", "Ctrl+Alt+Shift+S" }));
    ShortcutSettings shortcuts;
    shortcuts.setCombo(ShortcutAction::screenshotArea, std::nullopt);
    shortcuts.setCombo(ShortcutAction::screenshotDisplay, KeyCombo { 2, KeyCombo::control | KeyCombo::option, "D" });
    bar.preferences.setShortcuts(shortcuts);
    EXPECT_EQ(lines(), (QStringList { "Ctrl+Alt+D", "", "" }));
}

// The recording tab starts the recording flow (a cancelled choice brings the bar back); the screenshot tab asks
// for a screenshot; without screen capture the recording targets do nothing and say why.
TEST(CaptureBarModel, TargetsStartCaptures)
{
    Bar bar;
    auto model = bar.make();
    model->capture(ScreenshotKind::area);
    EXPECT_EQ(bar.stage.calls, (QStringList { "hide bar", "pick area", "show bar" }));
    bar.stage.calls.clear();
    model->setTab(CaptureTab::screenshot);
    model->capture(ScreenshotKind::window);
    EXPECT_EQ(bar.stage.calls, QStringList { "screenshot 1 from the bar" });

    bar.stage.calls.clear();
    auto blind = bar.make(QStringLiteral("Screen recording needs an X11 desktop."));
    EXPECT_FALSE(blind->targetsDisabled()) << "the screenshot tab is never disabled";
    blind->setTab(CaptureTab::recording);
    EXPECT_TRUE(blind->targetsDisabled());
    EXPECT_EQ(CaptureBarModel::disabledTargetsHelp(), "Allow Screen Recording above to start recording");
    blind->capture(ScreenshotKind::area);
    blind->recordDisplay(0);
    EXPECT_TRUE(bar.stage.calls.isEmpty());
}

// The library tab lists at most five recent projects; the selection stays on a card and is clamped when the list
// is read again.
TEST(CaptureBarModel, RecentCardsAndTheirSelection)
{
    Bar bar;
    QTemporaryDir recordings;
    bar.preferences.setRecordingsDirectory(recordings.path());
    auto model = bar.make();
    model->setTab(CaptureTab::library);
    EXPECT_TRUE(model->recents().isEmpty());
    EXPECT_EQ(model->selectedRecent(), 0);
    model->selectNext();
    model->selectPrevious();
    EXPECT_EQ(model->selectedRecent(), 0);

    QStringList bundles;
    for (int i = 0; i < 7; ++i) {
        bundles << makeBundle(recordings.path(), QStringLiteral("Take %1").arg(i)).url;
        RecentProjects(bar.settingsFile).add(bundles.last());
    }
    model->refreshRecents();
    ASSERT_EQ(model->recents().size(), 5);
    EXPECT_EQ(model->recents().first().bundle, bundles.last()) << "the recent list's order at equal dates";
    for (int i = 0; i < 9; ++i)
        model->selectNext();
    EXPECT_EQ(model->selectedRecent(), 4);
    model->selectPrevious();
    EXPECT_EQ(model->selectedRecent(), 3);

    // Three left: the selection moves onto the last.
    QSettings(bar.settingsFile, QSettings::IniFormat).remove(QString::fromLatin1(RecentProjects::key));
    for (int i = 0; i < 3; ++i)
        RecentProjects(bar.settingsFile).add(bundles.at(i));
    for (int i = 3; i < 7; ++i)
        QDir(bundles.at(i)).removeRecursively();
    model->refreshRecents();
    EXPECT_EQ(model->recents().size(), 3);
    EXPECT_EQ(model->selectedRecent(), 2);
}

// Saved screenshot canvases are cards of the library tab beside the recordings, newest first (a recording first at
// an equal date), five at most; opening one hides the bar and opens that canvas.
TEST(CaptureBarModel, SavedCanvasesJoinTheRecordings)
{
    Bar bar;
    QTemporaryDir recordings;
    bar.preferences.setRecordingsDirectory(recordings.path());
    const QString take = makeBundle(recordings.path(), QStringLiteral("Take")).url;
    RecentProjects(bar.settingsFile).add(take);
    auto model = bar.make();
    model->setTab(CaptureTab::library);
    ASSERT_EQ(model->recents().size(), 1);
    const QDateTime taken = model->recents().first().date;

    const auto canvas = [](const char* name, const QDateTime& date) {
        return RecentStripCard { {}, QUuid::createUuid(), QLatin1String(name), date, 0, QStringLiteral("/p.png"), date };
    };
    const QList<RecentStripCard> canvases { canvas("Older", taken.addSecs(-60)), canvas("Same time", taken),
        canvas("Newer", taken.addSecs(60)) };
    std::vector<QUuid> opened;
    model->setCanvases([&] { return canvases; }, [&](const QUuid& id) { opened.push_back(id); });
    QStringList names;
    for (const RecentStripCard& card : model->recents())
        names << card.name;
    EXPECT_EQ(names, QStringList({ "Newer", "Take", "Same time", "Older" }));

    model->openRecent(0);
    EXPECT_EQ(bar.stage.calls, QStringList { "hide bar" });
    EXPECT_EQ(opened, std::vector<QUuid> { *canvases[2].canvas });

    QList<RecentStripCard> many;
    for (int i = 0; i < 7; ++i)
        many << canvas("Canvas", taken.addSecs(i + 1));
    model->setCanvases([&] { return many; }, [](const QUuid&) {});
    EXPECT_EQ(model->recents().size(), 5);
    EXPECT_EQ(model->recents().first().date, taken.addSecs(7));
}

// Where the permission checklist shows, by tab, setup mark and screen: on the recording tab until setup was
// finished with the screen usable since launch; on the screenshot tab only after a target was chosen without a
// usable screen (and gone with a change of tab); never on the library tab. A screen allowed only after launch
// keeps the recording targets off until a new process.
TEST(CaptureBarModel, ChecklistByTabAndScreen)
{
    struct Case {
        const char* name;
        bool setupFinished;
        bool atLaunch;
        QString reasonNow;
        bool onRecording; // the checklist shows on the recording tab
        bool canRecord;
    };
    const QString wayland = QStringLiteral("Tavrin records the screen only in an X11 session.");
    const std::vector<Case> cases = {
        { "first run, screen usable", false, true, {}, true, true },
        { "setup finished, screen usable", true, true, {}, false, true },
        { "setup finished, screen refused", true, false, wayland, true, false },
        { "setup finished, screen allowed after launch", true, false, {}, true, false },
        { "setup finished, screen lost since launch", true, true, wayland, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar bar;
        QSettings(bar.settingsFile, QSettings::IniFormat).setValue("hasCompletedPermissionSetup", c.setupFinished);
        CaptureBarModel model(bar.app, bar.preferences,
            ScreenAccess { c.atLaunch, [reason = c.reasonNow] { return reason; } });
        EXPECT_EQ(model.showsChecklist(), c.onRecording);
        EXPECT_EQ(model.canRecord(), c.canRecord);
        model.permissionsChanged();
        EXPECT_EQ(model.showsChecklist(), c.onRecording) << "nothing changed";
        EXPECT_EQ(model.canRecord(), c.canRecord);

        model.setTab(CaptureTab::library);
        EXPECT_FALSE(model.showsChecklist());
        model.setTab(CaptureTab::screenshot);
        EXPECT_FALSE(model.showsChecklist()) << "not before a target is chosen";
        model.capture(ScreenshotKind::area);
        EXPECT_EQ(model.showsChecklist(), !c.canRecord);
        EXPECT_EQ(bar.stage.calls, c.canRecord ? QStringList { "screenshot 2 from the bar" } : QStringList {});
        model.setTab(CaptureTab::library);
        model.setTab(CaptureTab::screenshot);
        EXPECT_FALSE(model.showsChecklist()) << "a change of tab clears it";
    }
}

// The checklist's changes: once it marked setup as finished, the checklist goes from the recording tab with one
// signal; a screen that comes back turns the targets on again, and one allowed only after launch does not.
TEST(CaptureBarModel, ChecklistFollowsThePermissions)
{
    Bar bar;
    QString reason = QStringLiteral("No X11 display could be reached.");
    CaptureBarModel model(bar.app, bar.preferences, ScreenAccess { true, [&reason] { return reason; } });
    int checklistSignals = 0, canRecordSignals = 0;
    QObject::connect(&model, &CaptureBarModel::checklistChanged, [&] { ++checklistSignals; });
    QObject::connect(&model, &CaptureBarModel::canRecordChanged, [&] { ++canRecordSignals; });
    EXPECT_TRUE(model.showsChecklist());
    EXPECT_TRUE(model.targetsDisabled());

    QSettings(bar.settingsFile, QSettings::IniFormat).setValue("hasCompletedPermissionSetup", true);
    model.permissionsChanged();
    EXPECT_TRUE(model.showsChecklist()) << "the screen is still refused";
    EXPECT_EQ(checklistSignals, 0);
    reason.clear();
    model.permissionsChanged();
    EXPECT_FALSE(model.showsChecklist());
    EXPECT_FALSE(model.targetsDisabled());
    EXPECT_EQ(checklistSignals, 1);
    EXPECT_EQ(canRecordSignals, 1);
    model.permissionsChanged();
    EXPECT_EQ(checklistSignals + canRecordSignals, 2) << "the same states signal nothing";

    CaptureBarModel late(bar.app, bar.preferences, ScreenAccess { false, [] { return QString(); } });
    late.permissionsChanged();
    EXPECT_TRUE(late.showsChecklist());
    EXPECT_TRUE(late.targetsDisabled()) << "a screen allowed after launch needs a new process";
}
