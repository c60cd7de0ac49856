#pragma once

#include "Shell/ShortcutSettings.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMenu;

namespace tavrin {

class Preferences;

// What the capture bar's settings menu runs outside the preferences. An empty hook leaves its entry disabled (the
// settings window, for one, comes later).
struct SettingsMenuHooks {
    std::function<void(ShortcutAction)> perform; // the same as pressing the global shortcut
    std::function<void()> editShortcuts; // the settings window on its shortcuts pane
    std::function<void()> showSettings; // the settings window on the pane it shows
    std::function<void(const QUrl&)> openFolder; // the recordings folder in the file manager
    std::function<void()> quit;
};

// The gear menu of the capture bar: "Auto-zoom on cursor", the "Recording countdown" submenu, one row a global
// shortcut that has a combination, the tab keys' hint, "Edit Shortcuts…", "Settings…", "Recordings Folder" and
// "Quit Tavrin". Built afresh from the preferences each time it opens. Main thread.
namespace SettingsMenu {

// A shortcut row: the action's title with its keys at the menu's trailing edge, or, for a combination that is no
// menu key, the title, three spaces and the combination's text.
struct ShortcutRow {
    ShortcutAction action;
    QString text;
    std::optional<QKeySequence> keys;
    bool operator==(const ShortcutRow&) const = default;
};
QList<ShortcutRow> shortcutRows(const ShortcutSettings& shortcuts);

// The countdowns offered, in seconds (0: none), and their titles.
inline constexpr int countdowns[] = { 0, 3, 5 };
QString countdownTitle(int seconds);

// Clears menu and fills it from the preferences.
void fill(QMenu& menu, Preferences& preferences, const SettingsMenuHooks& hooks);

} // namespace SettingsMenu

} // namespace tavrin
