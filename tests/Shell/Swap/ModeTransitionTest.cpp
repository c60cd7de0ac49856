// The window swap between recordings and screenshots on each kind of desktop: Qt's offscreen platform, an X
// server with a window manager alone, and one with a compositing manager too (where the new window fades in).
// Each desktop runs in a child process of this program, since a process has one platform and one display.
#include "Shell/ModeTransition.h"

#include "Platform/X11/Desktop.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr const char* kDesktopVariable = "TAVRIN_SWAP_TEST_DESKTOP";

// The child's desktop: an X server of its own with openbox (and xcompmgr) for the X desktops, made before the
// application connects; nothing for the offscreen one.
const bool kDesktopReady = [] {
    const QByteArray desktop = qgetenv(kDesktopVariable);
    if (!desktop.startsWith("openbox"))
        return true;
    PrivateXServer* server = serverForTheApplication();
    return server->startWindowManager() && (desktop != "openbox+xcompmgr" || server->startCompositingManager());
}();

std::unique_ptr<QWidget> titledWindow(const QString& title)
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setWindowTitle(title);
    return window;
}

// Whether the X server shows the window: it and every window around it are mapped. A window shown again stays unmapped
// until the window manager has taken it in again, in a new frame.
bool viewable(const QWidget& window)
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, uint32_t(window.winId())), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Where the window's frame stands: on an X desktop the window manager's frame as the X server has it, decorations
// included, once the window shows (none before); elsewhere Qt's frame. Qt's own frame of a window shown again can keep
// margins it took while the window manager had not framed the window yet (none: the frame then is the inside's
// rectangle), so it is not asked there.
QRect frameOf(const QWidget& window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return window.frameGeometry();
    if (!viewable(window))
        return {};
    static const Desktop desktop;
    const std::optional<QRectF> frame = desktop.windowFrame(uint32_t(window.winId()));
    return frame ? frame->toRect() : QRect();
}

// Shows a window whose place was set and waits until the window manager framed it there.
bool shownWhereAsked(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 20000))
        return false;
    const bool framed = QGuiApplication::platformName() != QLatin1String("xcb");
    return waitTurningEvents([&] {
        const QRect frame = frameOf(window);
        return framed || (frame.isValid() && frame != window.geometry());
    });
}

// Swaps and waits for the swap's end: the old window hidden, the new one at full opacity.
bool swapped(QWidget& from, QWidget& to)
{
    bool finished = false;
    ModeTransition::swap(&from, &to, [&finished](QWidget* old) {
        old->hide();
        finished = true;
    });
    return waitTurningEvents([&] { return finished && to.windowOpacity() == 1.0; });
}

// Waits for the window's frame to stand at `frame` and Qt to have its inside at `inside`: a window manager frames a
// window and moves the frame a moment after it maps, and tells the window where it stands after that.
bool settlesAt(const QWidget& window, const QRect& frame, const QRect& inside)
{
    return waitTurningEvents([&] { return frameOf(window) == frame && window.geometry() == inside; });
}

} // namespace

// On every desktop the new window takes exactly the old one's place, frame and inside, and gives it back. The
// places: one inside the screen, one hanging over its top left corner (a large window on a small screen).
TEST(ModeTransition, TheNewWindowTakesTheOldOnesExactPlaceOnEveryDesktop)
{
    for (const char* desktop : { "offscreen", "openbox", "openbox+xcompmgr" }) {
        SCOPED_TRACE(desktop);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kDesktopVariable), QLatin1String(desktop));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
            QLatin1String(desktop) == QLatin1String("offscreen") ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_also_run_disabled_tests"),
                QStringLiteral("--gtest_filter=ModeTransitionDesktop.DISABLED_Child") });
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    }
}

TEST(ModeTransitionDesktop, DISABLED_Child)
{
    const QByteArray desktop = qgetenv(kDesktopVariable);
    if (desktop.isEmpty())
        GTEST_SKIP() << "runs only as a child of TheNewWindowTakesTheOldOnesExactPlaceOnEveryDesktop";
    ASSERT_TRUE(kDesktopReady);
    ASSERT_EQ(QGuiApplication::platformName(), desktop == "offscreen" ? QStringLiteral("offscreen") : QStringLiteral("xcb"));

    for (const QRect place : { QRect(240, 160, 900, 560), QRect(-318, -48, 1440, 860) }) {
        SCOPED_TRACE(QStringLiteral("(%1, %2)").arg(place.x()).arg(place.y()).toStdString());
        const auto editor = titledWindow(QStringLiteral("Editor"));
        editor->resize(place.size());
        editor->move(place.topLeft());
        ASSERT_TRUE(shownWhereAsked(*editor));
        const QRect frame = frameOf(*editor);
        const QRect inside = editor->geometry();

        // A window never shown before takes the place.
        const auto screenshots = titledWindow(QStringLiteral("Screenshots"));
        ASSERT_TRUE(swapped(*editor, *screenshots));
        settlesAt(*screenshots, frame, inside);
        EXPECT_EQ(frameOf(*screenshots), frame) << "inside " << testing::PrintToString(screenshots->geometry());
        EXPECT_EQ(screenshots->geometry(), inside);
        EXPECT_FALSE(editor->isVisible());

        // The editor, hidden meanwhile, comes back to the same place.
        ASSERT_TRUE(swapped(*screenshots, *editor));
        settlesAt(*editor, frame, inside);
        EXPECT_EQ(frameOf(*editor), frame) << "inside " << testing::PrintToString(editor->geometry());
        EXPECT_EQ(editor->geometry(), inside);
        EXPECT_FALSE(screenshots->isVisible());
    }
}
