#include "Controls/ModeSwitch.h"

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
