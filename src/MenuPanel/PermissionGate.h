#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tavrin {

// What the tray panel shows in place of its capture tiles where the screen cannot be recorded (a Wayland
// session, no X display or one that does not answer): "Screen Recording is off" with the screen layer's reason,
// and the ways on: "Recheck" always, "Open Settings" once screen recording was asked for and only where the
// desktop's settings program is known. Shown while "hasRequestedScreenRecording" is not yet set, it asks by
// itself, once: it sets the mark and checks again off the main thread (Permissions::request), then calls the
// recheck. Main thread.
class PermissionGate : public QWidget {
    Q_OBJECT

public:
    // marksFile: the settings file that holds the "asked" marks. onRecheck: the panel's own check of screen
    // access, called by Recheck and after each request.
    PermissionGate(QString marksFile, std::function<void()> onRecheck, QWidget* parent = nullptr);

    bool hasAsked() const { return m_hasAsked; }
    bool asking() const { return m_asking; }
    // Asks once: nothing while a request runs.
    void ask();

    QLabel* explanation() const { return m_explanation; }
    QPushButton* recheckButton() const { return m_recheck; }
    QPushButton* settingsButton() const { return m_settings; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void present();

    QString m_marksFile;
    std::function<void()> m_onRecheck;
    bool m_hasAsked;
    bool m_asking = false;
    QLabel* m_explanation;
    QPushButton* m_settings;
    QPushButton* m_recheck;
};

} // namespace tavrin
