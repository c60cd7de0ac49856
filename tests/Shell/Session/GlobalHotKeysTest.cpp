#include "Shell/GlobalHotKeys.h"
#include "Platform/X11/KeyGrabber.h"
#include "TestSupport/PrivateXServer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavrin;
using namespace tavrin::test;

namespace {

struct HotKeysFixture {
    PrivateXServer server;
    GlobalHotKeys keys;
    std::vector<ShortcutAction> pressed;

    HotKeysFixture()
    {
        keys.handler = [this](ShortcutAction action) { pressed.push_back(action); };
    }

    // Presses the keys with xdotool and waits until the handler saw the expected actions.
    bool press(const char* keys, const std::vector<ShortcutAction>& expected)
    {
        if (!server.xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}))
            return false;
        return waitTurningEvents([&] { return pressed.size() >= expected.size(); }) && pressed == expected;
    }
};

} // namespace

// The default shortcuts are grabbed on the X server and a press from any window runs the bound action, also
// with Num Lock or Caps Lock on; a key another X client holds is refused and its action listed as failed.
TEST(GlobalHotKeys, PressesRunTheBoundActionsAndTakenKeysFail)
{
    HotKeysFixture f;
    ASSERT_TRUE(f.server.running());

    // Another program holds Ctrl+Shift+W before Tavrin asks for it.
    KeyGrabber other([](int) {});
    ASSERT_EQ(other.grab(1, 'w', Qt::ControlModifier | Qt::ShiftModifier), KeyGrabber::Result::grabbed);

    f.keys.apply(ShortcutSettings());
    EXPECT_EQ(f.keys.registered(),
              (std::set{ShortcutAction::showCaptureBar, ShortcutAction::recordDisplay, ShortcutAction::recordArea,
                        ShortcutAction::screenshotArea}));
    EXPECT_EQ(f.keys.failed(), std::set{ShortcutAction::recordWindow});

    ASSERT_TRUE(f.press("ctrl+shift+d", {ShortcutAction::recordDisplay}));
    ASSERT_TRUE(f.press("ctrl+shift+space", {ShortcutAction::recordDisplay, ShortcutAction::showCaptureBar}));

    ASSERT_TRUE(f.server.xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    ASSERT_TRUE(f.server.xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    ASSERT_TRUE(f.press("ctrl+shift+r",
                        {ShortcutAction::recordDisplay, ShortcutAction::showCaptureBar, ShortcutAction::recordArea}));
    ASSERT_TRUE(f.server.xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    ASSERT_TRUE(f.press("ctrl+shift+s", {ShortcutAction::recordDisplay, ShortcutAction::showCaptureBar,
                                         ShortcutAction::recordArea, ShortcutAction::screenshotArea}));
    ASSERT_TRUE(f.server.xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));

    // A free combination for the refused action, and no shortcut for another: both apply at once.
    ShortcutSettings settings;
    settings.setCombo(ShortcutAction::recordWindow, KeyCombo{13, KeyCombo::control | KeyCombo::option, "W"});
    settings.setCombo(ShortcutAction::recordDisplay, std::nullopt);
    f.keys.apply(settings);
    EXPECT_TRUE(f.keys.failed().empty());
    EXPECT_FALSE(f.keys.registered().contains(ShortcutAction::recordDisplay));
    f.pressed.clear();
    ASSERT_TRUE(f.press("ctrl+alt+w", {ShortcutAction::recordWindow}));
    // Ctrl+Shift+D is free again: another client can take it now.
    EXPECT_EQ(other.grab(2, 'd', Qt::ControlModifier | Qt::ShiftModifier), KeyGrabber::Result::grabbed);
    other.ungrabAll();

    // Suspended, nothing is held and applying grabs nothing; resuming grabs again.
    f.keys.suspend();
    f.keys.apply(ShortcutSettings());
    EXPECT_TRUE(f.keys.registered().empty());
    EXPECT_TRUE(f.keys.failed().empty());
    EXPECT_EQ(other.grab(3, 'r', Qt::ControlModifier | Qt::ShiftModifier), KeyGrabber::Result::grabbed);
    other.ungrabAll();
    f.keys.resume(ShortcutSettings());
    EXPECT_EQ(f.keys.registered().size(), 5u);
    f.pressed.clear();
    ASSERT_TRUE(f.press("ctrl+shift+w", {ShortcutAction::recordWindow}));
}
