#include "Controls/ApplicationLook.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QPushButton>
#include <QToolTip>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <map>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

} // namespace

// With the application's look, a tool tip is drawn like the rest of the interface: light text on a dark fill, not
// in the tool-tip palette the platform set at the start (black on pale yellow or white).
TEST(ToolTipLook, ToolTipsShareTheDarkPalette)
{
    const QPalette savedPalette = QApplication::palette();
    const QPalette savedTips = QToolTip::palette();
    // What the X11 platform theme gives tool tips when the application starts (this test's offscreen platform gives
    // none): black text on a pale fill.
    QPalette platformTips = savedTips;
    platformTips.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    platformTips.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(platformTips);
    applyApplicationLook();

    QPushButton button(QStringLiteral("Record"));
    button.setToolTip(QStringLiteral("Record the whole screen"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button, 20000));
    QToolTip::showText(button.mapToGlobal(button.rect().center()), button.toolTip(), &button);
    QWidget* tip = nullptr;
    ASSERT_TRUE(waitTurningEvents([&] { return (tip = shownToolTip()) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tip, 20000));
    const QImage shot = tip->grab().toImage();
    keepGrab(shot, QStringLiteral("tool-tip.png"));

    // The fill is the commonest shade, the text the brightest, inside the one-pixel frame.
    std::map<int, int> shades;
    int brightest = 0;
    for (int y = 2; y < shot.height() - 2; ++y)
        for (int x = 2; x < shot.width() - 2; ++x) {
            const int gray = qGray(shot.pixel(x, y));
            ++shades[gray];
            brightest = std::max(brightest, gray);
        }
    const auto fill = std::max_element(
        shades.begin(), shades.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_LT(fill->first, 80) << "the tool tip's fill";
    EXPECT_GT(brightest, 180) << "the tool tip's text";

    QToolTip::hideText();
    QToolTip::setPalette(savedTips);
    QApplication::setPalette(savedPalette);
}
