#pragma once

#include "Shell/ShortcutSettings.h"

#include <QString>

#include <optional>

namespace tavrin {

// What a row of the Shortcuts pane does with what its recorder gave: the settings to store, or the sentence
// that says why nothing is stored. Pure.
struct ShortcutAssignment {
    std::optional<ShortcutSettings> store; // write these settings; none: nothing is stored
    std::optional<QString> message; // the row's refusal; none clears the row's message

    bool operator==(const ShortcutAssignment&) const = default;

    // combo none switches the action's shortcut off. A combination is refused when KeyCombo::problem() names a
    // problem, or when another action's combination in force (its default counts while it was never changed)
    // is the same keys: "Ctrl+Shift+D is already “Record display”.". Otherwise it is stored; choosing the
    // action's default removes its override. Command and Control both mean Ctrl, so they compare as one.
    static ShortcutAssignment assign(
        const ShortcutSettings& settings, ShortcutAction action, const std::optional<KeyCombo>& combo);

    // Whether two combinations press the same keys (key code, and modifiers with Command read as Control).
    static bool sameKeys(const KeyCombo& a, const KeyCombo& b);
};

} // namespace tavrin
