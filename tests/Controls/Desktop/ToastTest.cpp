#include "Controls/Toast.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Shell/ScreenGeometry.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

// A plain window that counts the presses it receives.
class Target : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

bool xdotool(const QStringList& arguments)
{
    return runCommand(QStringLiteral("xdotool"), arguments);
}

} // namespace

TEST(Toast, OpacityFollowsFadeInHoldAndFadeOut)
{
    const std::pair<int, double> cases[] = { { -1, 0 }, { 0, 0 }, { 75, 0.5 }, { 150, 1 }, { 1000, 1 }, { 1600, 1 },
        { 1725, 0.5 }, { 1849, 0.004 }, { 1850, 0 }, { 5000, 0 } };
    for (const auto& [elapsed, opacity] : cases)
        EXPECT_NEAR(Toast::opacityAt(elapsed), opacity, 1e-9) << elapsed;
}

// The toast floats centred above the bottom of the screen, takes no focus, lets a click reach the window
// below it, and is gone once its time is up; a second toast removes the first at once.
TEST(Toast, ClicksPassThroughAndItLeavesByItself)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    Icons::install();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    Target below;
    below.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    below.setGeometry(area.center().x() - 300, area.bottom() - 300, 600, 300);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below, 20000));

    Toast::show(QStringLiteral("Copied to clipboard"), QStringLiteral("doc.on.clipboard"));
    QPointer<QWidget> first = Toast::current();
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.data(), 20000));
    const QRect frame = first->frameGeometry();
    EXPECT_EQ(frame.height(), 36 + 40);
    EXPECT_NEAR(frame.center().x(), area.center().x(), 1);
    EXPECT_EQ(frame.bottom() + 1, area.bottom() + 1 - 96);
    EXPECT_FALSE(first->isActiveWindow());
    keepGrab(first->grab().toImage(), QStringLiteral("toast.png"));

    // A click on the middle of the capsule reaches the window below.
    const QPoint middle = frame.center();
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
        QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_TRUE(waitTurningEvents([&] { return below.presses == 1; }));
    EXPECT_EQ(Toast::current(), first.data()) << "the click did not touch the toast";

    // A new toast replaces the first at once.
    Toast::show(QStringLiteral("Saved to your screenshots"), QStringLiteral("checkmark.circle"));
    QPointer<QWidget> second = Toast::current();
    ASSERT_NE(second.data(), first.data());
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_GT(second->width(), frame.width()) << "a longer message widens the capsule";

    // It leaves by itself (1.85 s after it was shown) and nothing is left behind.
    ASSERT_TRUE(waitTurningEvents([&] { return !second; }, 10));
    EXPECT_EQ(Toast::current(), nullptr);
}

// Where no compositing manager runs, the toast's window is cut to its capsule, round ends included: around the
// capsule's corners the screen shows the window below, not the window's own background.
TEST(Toast, WithoutCompositingItsCornersShowWhatLiesBelow)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    if (Glass::compositing())
        GTEST_SKIP() << "a compositing manager blends the corners itself";
    Icons::install();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget below;
    below.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    QPalette red = below.palette();
    red.setColor(QPalette::Window, Qt::red);
    below.setPalette(red);
    below.setAutoFillBackground(true);
    below.setGeometry(area.center().x() - 300, area.bottom() - 300, 600, 300);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below, 20000));

    Toast::show(QStringLiteral("Copied to clipboard"), QStringLiteral("doc.on.clipboard"));
    QPointer<QWidget> toast = Toast::current();
    ASSERT_TRUE(toast);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toast.data(), 20000));
    const QRect capsule = toast->frameGeometry().adjusted(20, 20, -20, -20);
    QImage screen;
    const auto colourAt = [&](QPoint at) { return screen.pixelColor(at - capsule.topLeft() + QPoint(20, 20)); };
    const auto isBelow = [](const QColor& colour) { return colour.red() > 200 && colour.green() < 60; };
    ASSERT_TRUE(waitTurningEvents([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0, capsule.x() - 20, capsule.y() - 20,
                                                     capsule.width() + 40, capsule.height() + 40)
                     .toImage();
        return colourAt(QPoint(capsule.left() + 8, capsule.center().y())).red() < 80;
    })) << "the capsule shows";
    keepGrab(screen, QStringLiteral("toast-without-compositing.png"));
    for (const QPoint corner : { capsule.topLeft(), capsule.topRight(), capsule.bottomLeft(), capsule.bottomRight() })
        EXPECT_TRUE(isBelow(colourAt(corner))) << corner.x() << "," << corner.y() << " "
                                               << colourAt(corner).name().toStdString();
    EXPECT_TRUE(isBelow(colourAt(capsule.topLeft() - QPoint(4, 4)))) << "the margin";
    toast->close();
}

// Each screen's display id leads back to that screen.
TEST(ScreenGeometry, DisplayIdsLeadBackToTheirScreens)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty());
    for (QScreen* screen : screens) {
        const std::optional<uint32_t> id = ScreenGeometry::displayID(screen);
        ASSERT_TRUE(id.has_value()) << screen->name().toStdString();
        EXPECT_EQ(ScreenGeometry::screen(*id), screen);
    }
    EXPECT_EQ(ScreenGeometry::screen(0xfffffff0u), nullptr);
    EXPECT_EQ(ScreenGeometry::primaryHeight(), QGuiApplication::primaryScreen()->geometry().height());
}
