#pragma once

#include "Shell/KeyCombo.h"
#include "Support/RawValues.h"

#include <map>
#include <optional>

namespace tavrin {

// The eight things a global shortcut can do. The order is fixed: it is the order of the settings rows and of
// the hot keys' ids (showCaptureBar is 1).
enum class ShortcutAction {
    showCaptureBar,
    recordDisplay,
    recordWindow,
    recordArea,
    screenshotDisplay,
    screenshotWindow,
    screenshotArea,
    openEditor,
};
inline constexpr RawValues<ShortcutAction, 8> shortcutActionValues { { "showCaptureBar", "recordDisplay",
    "recordWindow", "recordArea", "screenshotDisplay", "screenshotWindow", "screenshotArea", "openEditor" } };
constexpr const auto& rawValues(ShortcutAction)
{
    return shortcutActionValues;
}

// "Show capture bar", "Record display", …
QString title(ShortcutAction action);
// Ctrl+Alt+Shift+Space, D, W, R and S for the capture bar, the three recordings and the area screenshot; the
// other three have none.
std::optional<KeyCombo> defaultCombo(ShortcutAction action);

// The user's changes to the default combinations. An action without an entry has its default; an entry with a
// combination replaces it; an entry with none means "no shortcut", even where there is a default.
struct ShortcutSettings {
    std::map<ShortcutAction, std::optional<KeyCombo>> overrides;

    bool operator==(const ShortcutSettings&) const = default;

    // The combination in force for the action.
    std::optional<KeyCombo> combo(ShortcutAction action) const;
    // Records a change; choosing the default again removes the entry, so only real changes are kept.
    void setCombo(ShortcutAction action, const std::optional<KeyCombo>& combo);

    // {"overrides": ["recordDisplay", {keyCombo}, "openEditor", null, …]}: the entries as alternating action
    // names and combinations (null for none). An odd count, an unknown action or a bad combination fails the
    // whole record.
    static ShortcutSettings fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

} // namespace tavrin
