#pragma once

#include "Settings/PermissionAccess.h"
#include "Settings/SettingsPane.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace tavrin {

class GlobalHotKeys;
class Preferences;
class SettingsWindow;

// Opens the one settings window. show() raises the window that is open (switching to the pane asked for) or
// builds a new one, centred, at the pane SettingsNavigation holds; every close discards the window, so the
// next show() builds it afresh. An open window counts for AppActivation (taskbar entries) from its opening
// to its close. Main thread; the application's instance is shared(), over the shared preferences and hot keys.
class SettingsWindowController : public QObject {
    Q_OBJECT

public:
    // access: the permission checks the Permissions pane uses (PermissionAccess::system over the preferences'
    // file when none is given).
    SettingsWindowController(Preferences& preferences, GlobalHotKeys& hotKeys,
        std::function<PermissionAccess()> access = {}, QObject* parent = nullptr);
    ~SettingsWindowController() override;
    static SettingsWindowController& shared();

    // A given pane is selected first; none keeps the selection.
    void show(std::optional<SettingsPane> pane = std::nullopt);
    // The open window, or none.
    SettingsWindow* window() const { return m_window; }

private:
    void windowClosing();

    Preferences& m_preferences;
    GlobalHotKeys& m_hotKeys;
    std::function<PermissionAccess()> m_access;
    QPointer<SettingsWindow> m_window;
};

} // namespace tavrin
