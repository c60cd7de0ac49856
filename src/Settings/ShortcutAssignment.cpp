/*
 * Decides whether a recorded combination may be stored. assign() asks the combination for its own
 * problem first, then compares it through sameKeys() with the other actions, and returns either a
 * changed copy of the settings or a message, never both.
 */
#include "Settings/ShortcutAssignment.h"

namespace tavrin {

namespace {

uint64_t ctrlAsOne(uint64_t modifiers)
{
    modifiers &= KeyCombo::modifierMask;
    // Command+Shift and Control+Shift both end as Control+Shift; Command together with Control
    // ends as Control alone.
    if (modifiers & KeyCombo::command)
        modifiers = (modifiers & ~KeyCombo::command) | KeyCombo::control;
    return modifiers;
}

} // namespace

bool ShortcutAssignment::sameKeys(const KeyCombo& a, const KeyCombo& b)
{
    return a.keyCode == b.keyCode && ctrlAsOne(a.modifiers) == ctrlAsOne(b.modifiers);
}

ShortcutAssignment ShortcutAssignment::assign(
    const ShortcutSettings& settings, ShortcutAction action, const std::optional<KeyCombo>& combo)
{
    if (combo) {
        if (const std::optional<QString> problem = combo->problem())
            return { std::nullopt, problem };
        for (const ShortcutAction other : shortcutActionValues.cases()) {
            // Skipped, so recording the action's present combination again is not refused as a
            // clash with itself.
            if (other == action)
                continue;
            const std::optional<KeyCombo> taken = settings.combo(other);
            if (taken && sameKeys(*taken, *combo))
                return { std::nullopt,
                    combo->displayText() + QStringLiteral(" is already “") + title(other) + QStringLiteral("”.") };
        }
    }
    ShortcutSettings stored = settings;
    stored.setCombo(action, combo);
    return { stored, std::nullopt };
}

} // namespace tavrin
