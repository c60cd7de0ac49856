#pragma once

#include "Settings/PermissionAccess.h"
#include "Settings/SettingsPane.h"

#include <QWidget>

class QTabWidget;

namespace tavrin {

class GlobalHotKeys;
class PermissionSettings;
class Preferences;
class QuickExportSettingsView;
class RecordingSettings;
class ScreenshotSettings;
class ShortcutSettingsView;

// The settings window: "Tavrin Settings", a fixed 740 × 558 top-level window with one tab a pane (Recording,
// Screenshots, Quick Export, Shortcuts, Permissions). Its tab follows SettingsNavigation and sets it. The panes
// change the preferences directly; there is no Apply or Cancel. Ctrl+W and Esc close it; Ctrl+Q quits Tavrin
// (AppHooks::quit). Deletes itself when closed, after emitting closing(). Main thread.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 740;
    static constexpr int height = 558;

    SettingsWindow(Preferences& preferences, GlobalHotKeys& hotKeys, PermissionAccess access);

    SettingsPane pane() const;
    QTabWidget* tabs() const { return m_tabs; }
    RecordingSettings* recording() const { return m_recording; }
    ScreenshotSettings* screenshots() const { return m_screenshots; }
    QuickExportSettingsView* quickExport() const { return m_quickExport; }
    ShortcutSettingsView* shortcuts() const { return m_shortcuts; }
    PermissionSettings* permissions() const { return m_permissions; }

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTabWidget* m_tabs;
    RecordingSettings* m_recording;
    ScreenshotSettings* m_screenshots;
    QuickExportSettingsView* m_quickExport;
    ShortcutSettingsView* m_shortcuts;
    PermissionSettings* m_permissions;
};

} // namespace tavrin
