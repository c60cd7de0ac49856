#pragma once

#include <QObject>
#include <QRect>

class QMenu;
class QSystemTrayIcon;

namespace tavrin {

struct FileMenuHooks;

// Tavrin's icon in the desktop's system tray: a record symbol (filled red while a recording runs). A click
// asks for the panel (panelRequested, with the icon's place on screen); its context menu holds "Open Tavrin",
// the File menu and "Quit Tavrin". Only shown where a tray host runs. Main thread.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(const FileMenuHooks& fileMenu, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop offers a tray (a tray host owns the selection).
    static bool available();

    // Shows the icon; false when no tray host runs.
    bool show();
    void setRecording(bool recording);
    bool recording() const { return m_recording; }
    // The icon's place on screen (empty when unknown).
    QRect geometry() const;

signals:
    void panelRequested(const QRect& iconGeometry);
    void quitRequested();

private:
    QSystemTrayIcon* m_icon;
    QMenu* m_menu;
    bool m_recording = false;
};

} // namespace tavrin
