#pragma once

#include <QObject>
#include <QPointer>

namespace tavrin {

// Whether Tavrin's windows appear in the taskbar, the Linux form of showing in the Dock: they do while the
// "Show in Dock" preference is on or at least one counted window (an editor, the screenshots window, the
// settings window) is open; otherwise Tavrin lives in the tray and none of its windows has a taskbar entry.
// Every application window or dialog that shows follows the policy in force (_NET_WM_STATE_SKIP_TASKBAR, set
// before it maps); a change of policy asks the window manager to update the windows on screen (without a
// window manager there is no taskbar and nothing changes). Main thread; one instance, shared().
class AppActivation : public QObject {
    Q_OBJECT

public:
    static AppActivation& shared();

    // Sets the preference's value and applies the policy (the preference's setter calls it).
    void setShowInDock(bool show);
    // Counts one more open window, shows the taskbar entries and raises window (when given).
    void windowOpened(QWidget* window = nullptr);
    // Counts one window fewer (never below 0); at 0 the policy falls back to the preference.
    void windowClosed();

    int openWindows() const { return m_openWindows; }
    bool showsInTaskbar() const { return m_showInDock || m_openWindows > 0; }

signals:
    void showsInTaskbarChanged(bool shows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppActivation();
    void apply(bool before);

    bool m_showInDock = true;
    int m_openWindows = 0;
};

} // namespace tavrin
