#include "Settings/PermissionSettings.h"
#include "TestSupport/Printers.h"
#include "TestSupport/Waiting.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_previous;
};

struct PaneUnderTest {
    QTemporaryDir folder;
    PermissionSettings pane { PermissionAccess::system(folder.filePath("settings.conf")) };

    bool granted(OrvelPermission p) const { return pane.row(p).icon->accessibleName() == "Granted"; }
    bool checkShown(OrvelPermission p) const { return pane.row(p).check->isVisibleTo(&pane); }
    bool settingsShown(OrvelPermission p) const { return pane.row(p).openSettings->isVisibleTo(&pane); }
    QString reason(OrvelPermission p) const
    {
        return pane.row(p).reason->isVisibleTo(&pane) ? pane.row(p).reason->text() : QString();
    }
};

} // namespace

// On the test machine an X display and a microphone are there and no camera is: the camera row says why and
// offers nothing (no desktop settings program is known for cameras). Before the pane shows, every row waits to
// be checked.
TEST(PermissionSettings, WhatTheTestMachineGrants)
{
    PaneUnderTest t;
    for (const OrvelPermission p : orvelPermissionValues.cases()) {
        EXPECT_FALSE(t.granted(p));
        EXPECT_TRUE(t.checkShown(p));
    }
    t.pane.resize(740, 520);
    t.pane.show();
    EXPECT_TRUE(t.granted(OrvelPermission::screenRecording));
    EXPECT_TRUE(t.granted(OrvelPermission::microphone));
    EXPECT_FALSE(t.granted(OrvelPermission::camera));
    for (const OrvelPermission p : { OrvelPermission::screenRecording, OrvelPermission::microphone }) {
        EXPECT_FALSE(t.checkShown(p));
        EXPECT_FALSE(t.settingsShown(p));
        EXPECT_EQ(t.reason(p), "");
    }
    EXPECT_EQ(t.reason(OrvelPermission::camera), "No camera was found. Connect one to record it.");
    EXPECT_FALSE(t.checkShown(OrvelPermission::camera));
    EXPECT_FALSE(t.settingsShown(OrvelPermission::camera));
}

// Under Wayland the screen is never granted: it can be checked, and once checked the row says why. A sound
// server that cannot be reached leaves the microphone refused with its reason.
TEST(PermissionSettings, WaylandAndNoSoundServerShowTheirReasons)
{
    ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-0");
    ScopedVariable noSound("PULSE_SERVER", "unix:/nonexistent/tavrin-test/native");
    PaneUnderTest t;
    t.pane.show();
    EXPECT_FALSE(t.granted(OrvelPermission::screenRecording));
    EXPECT_TRUE(t.checkShown(OrvelPermission::screenRecording));
    EXPECT_FALSE(t.granted(OrvelPermission::microphone));
    EXPECT_EQ(t.reason(OrvelPermission::microphone), "Tavrin cannot reach the sound server (PulseAudio or PipeWire).");
    EXPECT_FALSE(t.checkShown(OrvelPermission::microphone));

    t.pane.row(OrvelPermission::screenRecording).check->click();
    ASSERT_TRUE(waitTurningEvents([&] { return !t.checkShown(OrvelPermission::screenRecording); }));
    EXPECT_FALSE(t.granted(OrvelPermission::screenRecording));
    EXPECT_TRUE(t.reason(OrvelPermission::screenRecording).startsWith("This is a Wayland session."))
        << t.reason(OrvelPermission::screenRecording).toStdString();
}
