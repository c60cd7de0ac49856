#include "Shell/AppActivation.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/Waiting.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The window's _NET_WM_STATE as xprop prints it.
QString netState(const QWidget& window)
{
    return commandOutput(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("_NET_WM_STATE") });
}

} // namespace

// Taskbar entries follow "Show in Dock" and the counted windows: the last counted window to close hands the
// decision back to the preference; windows shown meanwhile follow the policy in force.
TEST(AppActivation, TaskbarEntriesFollowThePreferenceAndTheCountedWindows)
{
    AppActivation& activation = AppActivation::shared();
    std::vector<bool> changes;
    const QMetaObject::Connection watch = QObject::connect(
        &activation, &AppActivation::showsInTaskbarChanged, [&](bool shows) { changes.push_back(shows); });

    activation.setShowInDock(true);
    EXPECT_TRUE(activation.showsInTaskbar());
    activation.setShowInDock(false);
    EXPECT_FALSE(activation.showsInTaskbar());

    QWidget bar;
    bar.setWindowTitle(QStringLiteral("capture bar"));
    bar.resize(200, 50);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, 20000));
    const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (onX11) {
        EXPECT_TRUE(netState(bar).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    }

    activation.windowOpened();
    activation.windowOpened();
    EXPECT_EQ(activation.openWindows(), 2);
    EXPECT_TRUE(activation.showsInTaskbar());
    // A window shown now has its entry (on screen the window manager updates the state; the test has none).
    bar.hide();
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, 20000));
    if (onX11) {
        EXPECT_FALSE(netState(bar).contains(QStringLiteral("SKIP_TASKBAR")));
    }
    activation.windowClosed();
    EXPECT_TRUE(activation.showsInTaskbar()) << "another counted window is still open";
    activation.windowClosed();
    activation.windowClosed();
    EXPECT_EQ(activation.openWindows(), 0);
    EXPECT_FALSE(activation.showsInTaskbar());

    EXPECT_EQ(changes, (std::vector { false, true, false }));
    activation.setShowInDock(true);
    QObject::disconnect(watch);
}
