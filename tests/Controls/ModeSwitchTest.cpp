#include "Controls/ModeSwitch.h"
#include "Controls/Spring.h"

#include "TestSupport/ManualTimer.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A switch of the screenshots window whose two delays are the test's to fire.
struct SwitchWorld {
    explicit SwitchWorld(bool library)
        : modes(WorkspaceMode::screenshots, library, [this](WorkspaceMode mode) { performed.push_back(mode); },
              nullptr, [this] {
                  timers.push_back(std::make_shared<TimerLog>());
                  return std::make_unique<ManualTimer>(timers.back());
              })
    {
    }
    std::vector<WorkspaceMode> performed;
    std::vector<std::shared_ptr<TimerLog>> timers;
    ModeSwitch modes;
};

} // namespace

// A click on the window's own mode does nothing; one on the other moves the highlight, acts once after the first
// delay and lets go after the second; the tooltips offer only the other mode with its shortcut.
TEST(ModeSwitch, ClicksSwitchOnceToTheOtherMode)
{
    SwitchWorld world(false);
    ModeSwitch& modes = world.modes;
    ASSERT_EQ(world.timers.size(), 2u);
    EXPECT_EQ(modes.segment(WorkspaceMode::recordings)->toolTip(), QStringLiteral("Switch to Recordings (Ctrl+1)"));
    EXPECT_EQ(modes.segment(WorkspaceMode::screenshots)->toolTip(), QStringLiteral("Screenshots"));

    QTest::mouseClick(modes.segment(WorkspaceMode::screenshots), Qt::LeftButton);
    EXPECT_FALSE(modes.highlighted());
    EXPECT_EQ(world.timers[0]->starts, 0);

    QTest::mouseClick(modes.segment(WorkspaceMode::recordings), Qt::LeftButton);
    QTest::mouseClick(modes.segment(WorkspaceMode::recordings), Qt::LeftButton);
    EXPECT_EQ(modes.shownMode(), WorkspaceMode::recordings);
    EXPECT_EQ(world.timers[0]->starts, 1);
    EXPECT_TRUE(world.performed.empty());
    ASSERT_TRUE(world.timers[0]->fire());
    EXPECT_EQ(world.performed, std::vector<WorkspaceMode> { WorkspaceMode::recordings });
    EXPECT_EQ(modes.highlighted(), WorkspaceMode::recordings) << "held until the second delay";
    ASSERT_TRUE(world.timers[1]->fire());
    EXPECT_FALSE(modes.highlighted());
    EXPECT_EQ(modes.shownMode(), WorkspaceMode::screenshots);
}

// Without the library the switch is its two segments alone; with it, the button's tooltip tells what a click does
// and each click reports the new state.
TEST(ModeSwitch, TheLibraryButtonOnlyWhenAsked)
{
    SwitchWorld bare(false);
    EXPECT_EQ(bare.modes.libraryButton(), nullptr);
    EXPECT_EQ(bare.modes.findChildren<QAbstractButton*>().size(), 2);

    SwitchWorld world(true);
    QToolButton* library = world.modes.libraryButton();
    ASSERT_TRUE(library);
    std::vector<bool> toggled;
    QObject::connect(&world.modes, &ModeSwitch::libraryToggled, [&](bool shown) { toggled.push_back(shown); });
    EXPECT_EQ(library->toolTip(), QStringLiteral("Show the library"));
    QTest::mouseClick(library, Qt::LeftButton);
    EXPECT_EQ(library->toolTip(), QStringLiteral("Hide the library"));
    QTest::mouseClick(library, Qt::LeftButton);
    EXPECT_EQ(library->toolTip(), QStringLiteral("Show the library"));
    EXPECT_EQ(toggled, (std::vector<bool> { true, false }));
    EXPECT_TRUE(world.performed.empty());
}

// The highlight slides to the chosen segment instead of jumping: it starts where it was and comes to rest behind
// the chosen segment. The spring it moves on has settled when the slide ends, as has the canvas stage's.
TEST(ModeSwitch, TheHighlightSlidesToTheChosenSegment)
{
    SwitchWorld world(true);
    ModeSwitch& modes = world.modes;
    modes.resize(modes.sizeHint());
    modes.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&modes));
    const QRectF from(modes.segment(WorkspaceMode::screenshots)->geometry());
    const QRectF to(modes.segment(WorkspaceMode::recordings)->geometry());
    ASSERT_LT(to.right(), from.left());
    EXPECT_EQ(modes.highlightRect(), from);

    modes.select(WorkspaceMode::recordings);
    EXPECT_EQ(modes.highlightRect(), from) << "not yet moved";
    EXPECT_TRUE(QTest::qWaitFor([&] { return modes.highlightRect() == to; }));

    struct Case {
        double seconds, response, damping;
    };
    for (const Case& c : {Case {0.3, ModeSwitch::kSlideResponse, ModeSwitch::kSlideDamping}, Case {0.4, 0.28, 0.85}}) {
        EXPECT_EQ(springPosition(0, c.response, c.damping), 0);
        EXPECT_NEAR(springPosition(c.seconds, c.response, c.damping), 1, 0.001) << c.seconds;
        double highest = 0;
        for (double t = 0; t <= c.seconds; t += 0.005)
            highest = std::max(highest, springPosition(t, c.response, c.damping));
        EXPECT_GT(highest, 1) << "a slight overshoot";
        EXPECT_LT(highest, 1.01);
    }
}
