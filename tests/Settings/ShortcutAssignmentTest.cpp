/*
 * Checks what ShortcutAssignment::assign makes of a requested key combination for one action,
 * given the settings in force. The result carries either a changed copy of the settings to store
 * or a message that refuses the request. The first test runs a table of requests through it and
 * compares the message and the combination then in effect. The second looks at the overrides in
 * the returned settings, where a default, a changed combination and a switched-off shortcut are
 * told apart.
 */
#include "Settings/ShortcutAssignment.h"
#include "TestSupport/Printers.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// The name is read as Latin-1, so pass plain ASCII. It is the part of the combination that
// messages print after the modifiers, as "C" in "Ctrl+C".
KeyCombo keys(uint32_t code, uint64_t modifiers, const char* name)
{
    return { code, modifiers, QString::fromLatin1(name) };
}

constexpr uint64_t ctrl = KeyCombo::control;
constexpr uint64_t shift = KeyCombo::shift;
constexpr uint64_t alt = KeyCombo::option;

} // namespace

// What a row stores or says for each combination, against the stored settings (every default in force unless
// the case changes one).
TEST(ShortcutAssignment, RefusesWhatCannotBeAGlobalShortcutOrIsTaken)
{
    // Serves two cases: Ctrl+Alt+K is now taken, and the default this row gave up,
    // Ctrl+Alt+Shift+Space, is free for another.
    ShortcutSettings changedCaptureBar;
    changedCaptureBar.setCombo(ShortcutAction::showCaptureBar, keys(40, ctrl | KeyCombo::option, "K"));
    // An empty combination switches the row off, so its default no longer counts as taken.
    ShortcutSettings recordDisplayOff;
    recordDisplayOff.setCombo(ShortcutAction::recordDisplay, std::nullopt);

    // Shift alone gets this message too, since Shift+A still types a letter. F5 needs no modifier.
    const QString plain = "Add Ctrl or Alt — a plain key would fire while you type.";
    const struct {
        const char* name;
        ShortcutSettings settings;
        ShortcutAction action;
        std::optional<KeyCombo> combo;
        std::optional<QString> message; // none: stored
    } cases[] = {
        { "a plain letter", {}, ShortcutAction::openEditor, keys(0, 0, "A"), plain },
        { "Shift alone", {}, ShortcutAction::openEditor, keys(0, shift, "A"), plain },
        { "a plain F5", {}, ShortcutAction::openEditor, keys(96, 0, "F5"), std::nullopt },
        { "Ctrl+C", {}, ShortcutAction::openEditor, keys(8, ctrl, "C"),
            QString("Ctrl+C is used by every app — pick something less common.") },
        { "Ctrl+Shift+C", {}, ShortcutAction::openEditor, keys(8, ctrl | shift, "C"), std::nullopt },
        { "another row's default", {}, ShortcutAction::openEditor, keys(2, ctrl | alt | shift, "D"),
            QString("Ctrl+Alt+Shift+D is already “Record display”.") },
        { "the same keys stored with Command", {}, ShortcutAction::openEditor,
            keys(2, KeyCombo::command | alt | shift, "D"), QString("Ctrl+Alt+Shift+D is already “Record display”.") },
        { "a default switched off is free", recordDisplayOff, ShortcutAction::openEditor,
            keys(2, ctrl | alt | shift, "D"), std::nullopt },
        { "another row's override", changedCaptureBar, ShortcutAction::openEditor,
            keys(40, ctrl | KeyCombo::option, "K"), QString("Ctrl+Alt+K is already “Show capture bar”.") },
        { "a changed row's default is free", changedCaptureBar, ShortcutAction::openEditor,
            keys(49, ctrl | alt | shift, "Space"), std::nullopt },
        { "the row's own combination", {}, ShortcutAction::recordDisplay, keys(2, ctrl | alt | shift, "D"),
            std::nullopt },
        { "switched off", {}, ShortcutAction::recordDisplay, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShortcutAssignment result = ShortcutAssignment::assign(c.settings, c.action, c.combo);
        EXPECT_EQ(result.message, c.message);
        // Exactly one of the two is set: a refusal stores nothing, and a stored result says
        // nothing.
        ASSERT_EQ(result.store.has_value(), !c.message.has_value());
        if (result.store) {
            // Reads the combination in effect, so a row set to its own default passes without an
            // override, while a switched-off row must give none and not fall back to its default.
            EXPECT_EQ(result.store->combo(c.action), c.combo);
        }
    }
}

// Choosing a row's default again removes its override, so the reset button goes away; no shortcut is kept as
// an override of its own.
TEST(ShortcutAssignment, TheDefaultRemovesTheOverride)
{
    ShortcutSettings settings;
    settings.setCombo(ShortcutAction::showCaptureBar, keys(40, ctrl | KeyCombo::option, "K"));
    // Without an override at the start, the check for empty overrides below would pass with
    // nothing removed.
    ASSERT_TRUE(settings.overrides.contains(ShortcutAction::showCaptureBar));
    const ShortcutAssignment back
        = ShortcutAssignment::assign(settings, ShortcutAction::showCaptureBar, keys(49, ctrl | alt | shift, "Space"));
    ASSERT_TRUE(back.store);
    EXPECT_TRUE(back.store->overrides.empty());

    const ShortcutAssignment off = ShortcutAssignment::assign({}, ShortcutAction::recordArea, std::nullopt);
    ASSERT_TRUE(off.store);
    // The key must be present with an empty value. A missing key would mean "unchanged" and bring
    // the default back.
    EXPECT_EQ(off.store->overrides.at(ShortcutAction::recordArea), std::nullopt);
    EXPECT_EQ(off.store->combo(ShortcutAction::recordArea), std::nullopt);
}
