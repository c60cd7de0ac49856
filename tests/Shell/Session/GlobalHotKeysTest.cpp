#include "Shell/GlobalHotKeys.h"
#include "Platform/X11/KeyGrabber.h"
#include "Shell/Preferences.h"
#include "TestSupport/PrivateXServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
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

// A plain window of another program's, on a connection of its own, with the keyboard focus; it counts the key
// presses it gets with Ctrl and Shift held.
class FocusedWindow {
public:
    FocusedWindow()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_id = xcb_generate_id(m_connection);
        const uint32_t values[] = { 1u, XCB_EVENT_MASK_KEY_PRESS };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_id, screen->root, 100, 100, 300, 200, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, m_id);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_id, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~FocusedWindow() { xcb_disconnect(m_connection); }
    FocusedWindow(const FocusedWindow&) = delete;
    FocusedWindow& operator=(const FocusedWindow&) = delete;

    bool focused() const
    {
        const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
        return reply && reply->focus == m_id;
    }
    // Reads what has arrived and returns the count so far.
    int shiftedControlPresses()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
                const uint16_t controlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
                if ((press->state & controlShift) == controlShift)
                    ++m_presses;
            }
            std::free(event);
        }
        return m_presses;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_id = 0;
    int m_presses = 0;
};

} // namespace

// With the default hot keys held, Ctrl+Shift+S, W and R (Save As, close tab, reload in most programs) still reach
// the focused window of another program; Ctrl+Alt+Shift+D, the display recording's key, comes to Tavrin.
TEST(GlobalHotKeys, DefaultsLeaveTheApplicationsControlShiftKeysAlone)
{
    HotKeysFixture f;
    ASSERT_TRUE(f.server.running());
    f.keys.apply(ShortcutSettings());
    ASSERT_EQ(f.keys.registered().size(), 5u);
    FocusedWindow window;
    ASSERT_TRUE(window.focused());

    ASSERT_TRUE(f.server.xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+s"),
        QStringLiteral("ctrl+shift+w"), QStringLiteral("ctrl+shift+r"), QStringLiteral("ctrl+alt+shift+d") }));
    ASSERT_TRUE(waitTurningEvents([&] { return !f.pressed.empty() && window.shiftedControlPresses() >= 3; }));
    EXPECT_EQ(f.pressed, std::vector { ShortcutAction::recordDisplay });
    EXPECT_EQ(window.shiftedControlPresses(), 3);
}

// The default shortcuts are grabbed on the X server and a press from any window runs the bound action, also
// with Num Lock or Caps Lock on; a key another X client holds is refused and its action listed as failed.
TEST(GlobalHotKeys, PressesRunTheBoundActionsAndTakenKeysFail)
{
    HotKeysFixture f;
    ASSERT_TRUE(f.server.running());

    // Another program holds Ctrl+Alt+Shift+W before Tavrin asks for it.
    KeyGrabber other([](int) {});
    ASSERT_EQ(
        other.grab(1, 'w', Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier), KeyGrabber::Result::grabbed);

    f.keys.apply(ShortcutSettings());
    EXPECT_EQ(f.keys.registered(),
              (std::set{ShortcutAction::showCaptureBar, ShortcutAction::recordDisplay, ShortcutAction::recordArea,
                        ShortcutAction::screenshotArea}));
    EXPECT_EQ(f.keys.failed(), std::set{ShortcutAction::recordWindow});
    EXPECT_EQ(f.keys.taken(), std::set { ShortcutAction::recordWindow });
    EXPECT_EQ(f.keys.takenNotice(ShortcutSettings()),
        QStringLiteral("Another program already uses Ctrl+Alt+Shift+W (Record window), so it does nothing in "
                       "Tavrin. You can choose other keys in Settings, under Shortcuts."));

    ASSERT_TRUE(f.press("ctrl+alt+shift+d", { ShortcutAction::recordDisplay }));
    ASSERT_TRUE(f.press("ctrl+alt+shift+space", { ShortcutAction::recordDisplay, ShortcutAction::showCaptureBar }));

    ASSERT_TRUE(f.server.xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    ASSERT_TRUE(f.server.xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    ASSERT_TRUE(f.press("ctrl+alt+shift+r",
        { ShortcutAction::recordDisplay, ShortcutAction::showCaptureBar, ShortcutAction::recordArea }));
    ASSERT_TRUE(f.server.xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    ASSERT_TRUE(f.press("ctrl+alt+shift+s",
        { ShortcutAction::recordDisplay, ShortcutAction::showCaptureBar, ShortcutAction::recordArea,
            ShortcutAction::screenshotArea }));
    ASSERT_TRUE(f.server.xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));

    // A free combination for the refused action, and no shortcut for another: both apply at once.
    ShortcutSettings settings;
    settings.setCombo(ShortcutAction::recordWindow, KeyCombo{13, KeyCombo::control | KeyCombo::option, "W"});
    settings.setCombo(ShortcutAction::recordDisplay, std::nullopt);
    f.keys.apply(settings);
    EXPECT_TRUE(f.keys.failed().empty());
    EXPECT_EQ(f.keys.takenNotice(settings), std::nullopt);
    EXPECT_FALSE(f.keys.registered().contains(ShortcutAction::recordDisplay));
    f.pressed.clear();
    ASSERT_TRUE(f.press("ctrl+alt+w", {ShortcutAction::recordWindow}));
    // Ctrl+Alt+Shift+D is free again: another client can take it now.
    EXPECT_EQ(
        other.grab(2, 'd', Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier), KeyGrabber::Result::grabbed);
    other.ungrabAll();

    // Suspended, nothing is held and applying grabs nothing; resuming grabs again.
    f.keys.suspend();
    f.keys.apply(ShortcutSettings());
    EXPECT_TRUE(f.keys.registered().empty());
    EXPECT_TRUE(f.keys.failed().empty());
    EXPECT_EQ(
        other.grab(3, 'r', Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier), KeyGrabber::Result::grabbed);
    other.ungrabAll();
    f.keys.resume(ShortcutSettings());
    EXPECT_EQ(f.keys.registered().size(), 5u);
    f.pressed.clear();
    ASSERT_TRUE(f.press("ctrl+alt+shift+w", { ShortcutAction::recordWindow }));
}

// A launch that finds a default key held by another program gets one notice naming it; the next launch, over the
// same settings file, gets none.
TEST(GlobalHotKeys, TakenKeysAreNamedOnceAcrossLaunches)
{
    HotKeysFixture f;
    ASSERT_TRUE(f.server.running());
    QTemporaryDir folder;
    KeyGrabber other([](int) {});
    ASSERT_EQ(
        other.grab(1, 'r', Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier), KeyGrabber::Result::grabbed);
    const QString file = folder.filePath(QStringLiteral("Tavrin.conf"));
    {
        Preferences preferences(file);
        EXPECT_EQ(f.keys.firstTakenNotice(preferences), std::nullopt) << "nothing applied, nothing taken";
        f.keys.apply(preferences.shortcuts());
        EXPECT_EQ(f.keys.firstTakenNotice(preferences),
            QStringLiteral("Another program already uses Ctrl+Alt+Shift+R (Record area), so it does nothing in "
                           "Tavrin. You can choose other keys in Settings, under Shortcuts."));
    }
    Preferences next(file);
    f.keys.apply(next.shortcuts());
    EXPECT_EQ(f.keys.taken(), std::set { ShortcutAction::recordArea });
    EXPECT_EQ(f.keys.firstTakenNotice(next), std::nullopt);
}
