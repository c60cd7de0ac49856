#include "CaptureBar/CaptureBarModel.h"
#include "Project/RecentProjects.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "TestSupport/ProjectBundles.h"

#include <QSettings>
#include <QTemporaryDir>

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
    void takeScreenshot(ScreenshotKind kind) override { calls << QStringLiteral("screenshot %1").arg(int(kind)); }
};

struct Bar {
    QTemporaryDir scratch;
    QString settingsFile = scratch.filePath(QStringLiteral("Tavrin.conf"));
    Preferences preferences { settingsFile };
    NotedStage stage;
    AppModel app { preferences, settingsFile, scratch.filePath(QStringLiteral("Autosave")), &stage };

    std::unique_ptr<CaptureBarModel> make(QString cannotRecord = {})
    {
        return std::make_unique<CaptureBarModel>(app, preferences, std::move(cannotRecord));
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
    EXPECT_EQ(lines(), (QStringList { "Ctrl+Shift+D", "Ctrl+Shift+W", "Ctrl+Shift+R" }));
    model->setTab(CaptureTab::screenshot);
    EXPECT_EQ(lines(), (QStringList { "", "", "Ctrl+Shift+S" }));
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
    EXPECT_EQ(bar.stage.calls, QStringList { "screenshot 1" });

    bar.stage.calls.clear();
    auto blind = bar.make(QStringLiteral("Screen recording needs an X11 desktop."));
    EXPECT_FALSE(blind->targetsDisabled()) << "the screenshot tab is never disabled";
    blind->setTab(CaptureTab::recording);
    EXPECT_TRUE(blind->targetsDisabled());
    EXPECT_EQ(blind->disabledTargetsHelp(), "Screen recording needs an X11 desktop.");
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
    EXPECT_EQ(model->recents().first(), bundles.last()) << "newest first";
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
