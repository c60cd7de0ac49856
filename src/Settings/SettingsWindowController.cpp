/*
 * Builds the settings window on demand, holds it in m_window while it is open, and tells
 * AppActivation when it opens and closes. show() branches on m_window: an open window is raised,
 * otherwise one is built, centred and shown. The window's closing() signal leads to
 * windowClosing(), which empties m_window so that the next show() builds again.
 */
#include "Settings/SettingsWindowController.h"

#include "Settings/SettingsNavigation.h"
#include "Settings/SettingsWindow.h"
#include "Shell/AppActivation.h"
#include "Shell/GlobalHotKeys.h"
#include "Shell/Preferences.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavrin {

SettingsWindowController::SettingsWindowController(
    Preferences& preferences, GlobalHotKeys& hotKeys, std::function<PermissionAccess()> access, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_hotKeys(hotKeys)
    , m_access(std::move(access))
{
    if (!m_access)
        m_access = [this] { return PermissionAccess::system(m_preferences.fileName()); };
}

SettingsWindowController::~SettingsWindowController()
{
    if (m_window) {
        // Disconnected first, so nothing the window emits while it is deleted reaches a controller
        // already being destroyed.
        disconnect(m_window, nullptr, this, nullptr);
        delete m_window;
    }
}

SettingsWindowController& SettingsWindowController::shared()
{
    static auto* controller = new SettingsWindowController(Preferences::shared(), GlobalHotKeys::shared());
    return *controller;
}

void SettingsWindowController::show(std::optional<SettingsPane> pane)
{
    if (pane)
        SettingsNavigation::shared().setPane(*pane);
    if (m_window) {
        if (m_window->isMinimized())
            m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    m_window = new SettingsWindow(m_preferences, m_hotKeys, m_access());
    connect(m_window, &SettingsWindow::closing, this, &SettingsWindowController::windowClosing);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), m_window->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    // Counted before it shows, so the window maps with its taskbar entry.
    AppActivation::shared().windowOpened();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SettingsWindowController::windowClosing()
{
    // The window still exists while it emits closing(), so the QPointer has not cleared itself
    // yet; without this a show() before the deletion would raise the dying window.
    m_window = nullptr;
    AppActivation::shared().windowClosed();
}

} // namespace tavrin
