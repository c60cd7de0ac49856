#pragma once

#include "Support/RawValues.h"

#include <QString>

namespace tavrin {

// The panes of the settings window, in the order of its tabs.
enum class SettingsPane { recording, screenshots, quickExport, shortcuts, permissions };
inline constexpr RawValues<SettingsPane, 5> settingsPaneValues { { "recording", "screenshots", "quickExport",
    "shortcuts", "permissions" } };
constexpr const auto& rawValues(SettingsPane)
{
    return settingsPaneValues;
}

// "Recording", "Screenshots", "Quick Export", "Shortcuts", "Permissions".
QString title(SettingsPane pane);
// The symbol of the pane's tab (a name of the Icons table).
QString symbol(SettingsPane pane);

} // namespace tavrin
