/*
 * Drives a ShellPanel of each kind, window and popup, as a user and a recorder would. The first
 * test pushes recorder states in through setRecorderState, finds the button by its label, clicks
 * it and counts the signals that come out. The second passes in File menu hooks and triggers an
 * entry through the menu bar, which only the window kind has.
 */
#include "Shell/ShellPanel.h"
#include "Shell/FileMenu.h"
#include "Controls/Icons.h"
#include "TestSupport/Artefacts.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Matches the whole label, so a successful lookup also proves which label the button shows. Null
// when no button has that text.
QPushButton* button(const ShellPanel& panel, const QString& text)
{
    for (QPushButton* b : panel.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

// The record button starts or stops as the recorder is; a busy recorder disables it; an error shows below.
TEST(ShellPanel, RecordButtonFollowsTheRecorder)
{
    Icons::install();
    for (const ShellPanel::Kind kind : { ShellPanel::Kind::window, ShellPanel::Kind::popup }) {
        ShellPanel panel(kind);
        panel.setFileMenu({});
        // Fresh counters for each kind, so a count of 1 means one signal for one click.
        int records = 0, stops = 0;
        QObject::connect(&panel, &ShellPanel::recordRequested, [&] { ++records; });
        QObject::connect(&panel, &ShellPanel::stopRequested, [&] { ++stops; });
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 20000));
        // What the screen shows (a popup's cut corners included) when the screen can be read.
        QTest::qWait(50);
        // The frame takes in the window's decoration, which a grab of the widget alone would leave
        // out.
        const QRect frame = panel.frameGeometry();
        keepGrab(panel.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage(),
            kind == ShellPanel::Kind::window ? QStringLiteral("panel-window.png") : QStringLiteral("panel-popup.png"));

        ASSERT_TRUE(button(panel, QStringLiteral("Record Screen")));
        button(panel, QStringLiteral("Record Screen"))->click();
        EXPECT_EQ(records, 1);
        // Busy but not recording: the button keeps its "Record Screen" label and is only disabled.
        panel.setRecorderState(false, true);
        EXPECT_FALSE(button(panel, QStringLiteral("Record Screen"))->isEnabled());
        // Recording and no longer busy: the label changes, and a click now asks for a stop.
        panel.setRecorderState(true, false);
        ASSERT_TRUE(button(panel, QStringLiteral("Stop Recording")));
        button(panel, QStringLiteral("Stop Recording"))->click();
        EXPECT_EQ(stops, 1);

        // Has no effect on a visible panel; it brings the panel back should a click have hidden
        // it.
        panel.show();
        panel.setMessage(QStringLiteral("Could not start recording: no display."));
        keepGrab(panel.grab().toImage(), QStringLiteral("panel-recording.png"));
    }
}

// The window of its own carries the File menu in its menu bar; the popup leaves it to the tray's menu.
TEST(ShellPanel, TheWindowHasTheFileMenu)
{
    // Shared by both kinds, so the single command expected at the end can come only from the
    // window.
    std::vector<FileCommand> ran;
    FileMenuHooks hooks;
    // The other hooks stay empty, so the menu has to build without them.
    hooks.run = [&](FileCommand command) { ran.push_back(command); };
    for (const ShellPanel::Kind kind : { ShellPanel::Kind::window, ShellPanel::Kind::popup }) {
        ShellPanel panel(kind);
        panel.setFileMenu(hooks);
        QMenuBar* bar = panel.findChild<QMenuBar*>();
        if (kind == ShellPanel::Kind::popup) {
            EXPECT_EQ(bar, nullptr);
            continue;
        }
        ASSERT_TRUE(bar);
        ASSERT_EQ(bar->actions().size(), 1);
        QMenu* file = bar->actions().first()->menu();
        ASSERT_TRUE(file);
        ASSERT_FALSE(file->actions().isEmpty());
        EXPECT_EQ(file->actions().first()->text(), QStringLiteral("New Screen Recording"));
        file->actions().first()->trigger();
    }
    EXPECT_EQ(ran, std::vector { FileCommand::newScreenRecording });
}
