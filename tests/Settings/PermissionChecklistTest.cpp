#include "Settings/PermissionChecklist.h"
#include "Settings/ChecklistButton.h"
#include "TestSupport/Printers.h"
#include "TestSupport/Waiting.h"

#include <QLabel>
#include <QPromise>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr auto screen = OrvelPermission::screenRecording;
constexpr auto microphone = OrvelPermission::microphone;
constexpr auto camera = OrvelPermission::camera;
const PermissionStatus granted { PermissionState::granted, {} };
const PermissionStatus canAsk { PermissionState::canAsk, "Not checked yet." };
const PermissionStatus desktop { PermissionState::needsSystemSettings, "No camera was found." };

using Titles = QStringList;

Titles titles(const QList<ChecklistRules::Action>& actions)
{
    Titles result;
    for (const auto& action : actions)
        result << action.title + (action.prominent ? "!" : "");
    return result;
}

// Permission states a test sets, with checks that finish when the test says.
struct GivenPermissions {
    PermissionStates states { { screen, granted }, { microphone, granted }, { camera, granted } };
    std::optional<QPromise<bool>> pending;
    int requests = 0;
    std::map<OrvelPermission, int> checks; // how often each state was asked for

    PermissionAccess access()
    {
        return {
            [this](OrvelPermission p) {
                ++checks[p];
                return states.at(p);
            },
            [this](OrvelPermission) {
                ++requests;
                pending.emplace();
                pending->start();
                return pending->future();
            },
            [](OrvelPermission) { return false; },
            [](OrvelPermission) {},
        };
    }
    void finish()
    {
        pending->addResult(true);
        pending->finish();
    }
};

bool setupFinished(const QString& file)
{
    return QSettings(file, QSettings::IniFormat).value(PermissionChecklist::setupKey).toBool();
}

} // namespace

// What the checklist derives from the polled states and whether the screen was usable at launch.
TEST(PermissionChecklist, DerivedValues)
{
    const QString later = "You can change these later in Settings → Permissions.";
    const QString relaunch = "Already switched it on? Relaunch Tavrin to pick it up.";
    const QString notYet = "Recording starts working once Screen Recording is on.";
    const struct {
        const char* name;
        PermissionStates states;
        bool atLaunch;
        bool needsRelaunch, allGranted;
        QString footer;
        QString screenDetail;
        Titles screenActions, microphoneActions;
    } cases[] = {
        { "all granted", { { screen, granted }, { microphone, granted }, { camera, granted } }, true, false, true,
            later, "Required to capture anything at all.", {}, {} },
        { "screen only, others to check", { { screen, granted }, { microphone, canAsk }, { camera, canAsk } }, true,
            false, false, later, "Required to capture anything at all.", {}, { "Check" } },
        { "screen granted after launch", { { screen, granted }, { microphone, granted }, { camera, granted } }, false,
            true, false, relaunch, "Tavrin picks this up at its next launch.", { "Relaunch!" }, {} },
        { "screen refused, asked before launch", { { screen, desktop }, { microphone, granted }, { camera, desktop } },
            false, true, false, relaunch, "Tavrin picks this up at its next launch.", { "Relaunch!" }, {} },
        { "screen never asked", { { screen, canAsk }, { microphone, desktop }, { camera, desktop } }, false, false,
            false, notYet, "Required to capture anything at all.", { "Check!" }, {} },
        { "screen refused while usable at launch", { { screen, desktop }, { microphone, granted } }, true, false, false,
            notYet, "No camera was found.", {}, {} },
        { "an incomplete table", { { screen, granted }, { microphone, granted } }, true, false, false, later,
            "Required to capture anything at all.", {}, {} },
        { "an empty table asks the fallback", {}, true, false, false, notYet, "Required to capture anything at all.",
            { "Check!" }, { "Check" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChecklistRules rules { c.states, c.atLaunch, [](OrvelPermission) { return canAsk; } };
        EXPECT_EQ(rules.screenRecordingNeedsRelaunch(), c.needsRelaunch);
        EXPECT_EQ(rules.needsRelaunch(screen), c.needsRelaunch);
        EXPECT_FALSE(rules.needsRelaunch(microphone));
        EXPECT_EQ(rules.allGranted(), c.allGranted);
        EXPECT_EQ(rules.footerText(), c.footer);
        EXPECT_EQ(rules.detail(screen), c.screenDetail);
        EXPECT_EQ(titles(rules.actions(screen, false)), c.screenActions);
        EXPECT_EQ(titles(rules.actions(microphone, false)), c.microphoneActions);
    }

    // Where the desktop's settings program is known, refused and relaunch rows offer it.
    const ChecklistRules refused { { { screen, desktop }, { microphone, desktop }, { camera, desktop } }, true, {} };
    EXPECT_EQ(titles(refused.actions(screen, true)), Titles { "Open Settings!" });
    EXPECT_EQ(titles(refused.actions(microphone, true)), Titles { "Open Settings" });
    EXPECT_EQ(refused.detail(camera), "No camera was found.");
    const ChecklistRules later_ { { { screen, granted } }, false, {} };
    EXPECT_EQ(titles(later_.actions(screen, true)), (Titles { "Open Settings", "Relaunch!" }));
}

// Everything granted with the screen usable at launch: the first poll marks setup as finished and tells the
// host once; polls that find the same states do nothing. The footer then reads "Done".
TEST(PermissionChecklist, AllGrantedFinishesSetupOnce)
{
    QTemporaryDir folder;
    const QString marks = folder.filePath("settings.conf");
    GivenPermissions given;
    int changes = 0;
    PermissionChecklist checklist(
        given.access(), marks, [&] { ++changes; }, nullptr, true);
    EXPECT_FALSE(setupFinished(marks));
    checklist.show();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(setupFinished(marks));
    ASSERT_TRUE(checklist.footerButton());
    EXPECT_EQ(checklist.footerButton()->text(), "Done");
    EXPECT_TRUE(checklist.footerButton()->prominent());
    checklist.refresh();
    checklist.refresh();
    EXPECT_EQ(changes, 1);

    // A state that changes is told again.
    given.states[camera] = desktop;
    checklist.refresh();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(checklist.detailLabel(camera)->text(), "No camera was found.");
    EXPECT_TRUE(checklist.buttons(camera).isEmpty()); // no settings program known: no button
}

// While shown the checklist polls only the screen, which nothing announces; the microphone and camera, whose
// devices the platform announces, are checked when it shows and when it is told to refresh. Polls that find the
// same states say nothing.
TEST(PermissionChecklist, PollsOnlyWhatNothingAnnounces)
{
    QTemporaryDir folder;
    GivenPermissions given;
    given.states[camera] = desktop;
    int changes = 0;
    PermissionChecklist checklist(
        given.access(), folder.filePath("settings.conf"), [&] { ++changes; }, nullptr, true);
    checklist.show();
    EXPECT_EQ(changes, 1);
    const std::map<OrvelPermission, int> shown = given.checks;
    ASSERT_TRUE(waitTurningEvents([&] { return given.checks[screen] >= shown.at(screen) + 3; }));
    EXPECT_EQ(given.checks[camera], shown.at(camera)) << "the camera was polled";
    EXPECT_EQ(given.checks[microphone], shown.at(microphone)) << "the microphone was polled";
    EXPECT_EQ(changes, 1);

    // A device announced: everything is checked once more, and a camera plugged in is told.
    given.states[camera] = granted;
    checklist.refresh();
    EXPECT_EQ(given.checks[camera], shown.at(camera) + 1);
    EXPECT_EQ(changes, 2);
}

// "Skip the rest" finishes setup with nothing granted; the screen granted only after launch does not.
TEST(PermissionChecklist, SkipTheRestFinishesSetup)
{
    QTemporaryDir folder;
    const QString marks = folder.filePath("settings.conf");
    GivenPermissions given;
    given.states = { { screen, canAsk }, { microphone, canAsk }, { camera, desktop } };
    int changes = 0;
    PermissionChecklist checklist(
        given.access(), marks, [&] { ++changes; }, nullptr, false);
    checklist.show();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(setupFinished(marks));
    ASSERT_EQ(checklist.footerButton()->text(), "Skip the rest");
    QTest::mouseClick(checklist.footerButton(), Qt::LeftButton);
    EXPECT_TRUE(setupFinished(marks));
    EXPECT_EQ(changes, 2);

    // Granting the screen now needs a relaunch: not all granted, setup stays as it was marked.
    QSettings(marks, QSettings::IniFormat).remove(PermissionChecklist::setupKey);
    given.states = { { screen, granted }, { microphone, granted }, { camera, granted } };
    checklist.refresh();
    EXPECT_FALSE(setupFinished(marks));
    EXPECT_EQ(checklist.footerLabel()->text(), "Already switched it on? Relaunch Tavrin to pick it up.");
    ASSERT_EQ(checklist.buttons(screen).size(), 1);
    EXPECT_EQ(checklist.buttons(screen)[0]->text(), "Relaunch");
}

// While one check runs, every "Check" is disabled; when it ends they are enabled again and the states polled.
TEST(PermissionChecklist, OneCheckAtATime)
{
    QTemporaryDir folder;
    GivenPermissions given;
    given.states = { { screen, canAsk }, { microphone, canAsk }, { camera, canAsk } };
    PermissionChecklist checklist(
        given.access(), folder.filePath("settings.conf"), [] {}, nullptr, true);
    checklist.show();
    const auto checks = [&] {
        QList<ChecklistButton*> all;
        for (const OrvelPermission p : orvelPermissionValues.cases())
            all += checklist.buttons(p);
        return all;
    };
    ASSERT_EQ(checks().size(), 3);
    for (ChecklistButton* button : checks())
        EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(checklist.buttons(microphone)[0], Qt::LeftButton);
    EXPECT_EQ(given.requests, 1);
    EXPECT_EQ(checklist.asking(), microphone);
    ASSERT_EQ(checks().size(), 3);
    for (ChecklistButton* button : checks()) {
        EXPECT_FALSE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(given.requests, 1);

    given.states[microphone] = granted;
    given.finish();
    ASSERT_TRUE(waitTurningEvents([&] { return !checklist.asking(); }));
    EXPECT_TRUE(checklist.buttons(microphone).isEmpty());
    ASSERT_EQ(checks().size(), 2);
    for (ChecklistButton* button : checks())
        EXPECT_TRUE(button->isEnabled());
}
