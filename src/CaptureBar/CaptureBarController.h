#pragma once

#include "CaptureBar/CaptureBarModel.h"
#include "CaptureBar/SettingsMenu.h"
#include "Settings/PermissionAccess.h"
#include "Shell/AppStage.h"

#include <QObject>
#include <QPoint>
#include <QList>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

namespace tavrin {

class AppModel;
class CameraBubble;
class CaptureBarView;
class Preferences;

// What the capture bar runs that belongs to other windows.
struct CaptureBarHooks {
    SettingsMenuHooks settings;
    std::function<void()> importFile; // the open panel for projects, movies and pictures
    std::function<void()> openEditor; // the newest recording in its editor
    // The saved screenshot canvases as the library tab's cards, and how one opens; none: recordings alone.
    std::function<QList<RecentStripCard>()> canvases;
    std::function<void(const QUuid&)> openCanvas;
    // The checks the permission checklist runs; none: the system's, with the marks in the preferences' file.
    std::optional<PermissionAccess> permissions;
    // Whether the screen can be recorded; none: the process's own (PermissionChecklist::screenRecordingAtLaunch
    // and the session's screen capture now).
    std::optional<ScreenAccess> screen;
};

// The capture bar's window: a frameless tool window above all others that shows without taking the focus from
// the application in front (unless asked to), built afresh on each show and gone on hide. It opens where it was
// last left ("recorderBarOrigin" in the settings file, while that still meets a screen's work area), else
// centred 72 px above the bottom of the main work area; it keeps its place while it grows or shrinks (the
// horizontal centre, and the top edge when the library tab comes or goes); a drag of the bar moves it and saves
// its place, as a hide does. Main thread.
class CaptureBarController : public QObject {
    Q_OBJECT

public:
    CaptureBarController(AppModel& app, Preferences& preferences, CaptureBarHooks hooks, QObject* parent = nullptr);
    ~CaptureBarController() override;

    // tab: stored first (the bar shows it); none keeps the stored one. focus: the bar takes the keyboard.
    // A bar already shown only comes to the front.
    void show(std::optional<CaptureTab> tab, bool focus);
    // Saves the place, releases the live meter and takes the bar down; nothing while hidden.
    void hide();
    bool isShown() const;
    bool isActive() const;
    // The shown bar (null while hidden).
    CaptureBarView* view() const;
    const CaptureBarHooks& hooks() const { return m_hooks; }
    // The checks of the checklist the bar hosts.
    PermissionAccess permissions() const;

    // The view's calls: its size follows its content, kept in place as the design says.
    void fitToContent(bool growsDownward);
    void beginDrag(QPoint globalPointer);
    void drag(QPoint globalPointer);
    void endDrag();
    // The camera chip's frame in the bar window while the recording tab shows a chosen camera that is connected;
    // none otherwise. The camera bubble shows over it while there is one.
    void setCameraAnchor(const std::optional<QRectF>& anchor);
    CameraBubble* cameraBubble() const;

    static constexpr const char* originKey = "recorderBarOrigin";

signals:
    void shownChanged();

private:
    void rememberPosition();
    void updateCameraBubble();
    void positionCameraBubble();

    AppModel& m_app;
    Preferences& m_preferences;
    CaptureBarHooks m_hooks;
    QPointer<CaptureBarView> m_view;
    // Hidden windows waiting for their deletion in a later turn of the loop: they hold this controller, the model's
    // application and preferences, so they go with it when it ends first.
    QList<QPointer<CaptureBarView>> m_leaving;
    std::optional<std::pair<QPoint, QPoint>> m_dragAnchor; // pointer and window position at the drag's start
    std::optional<QRectF> m_cameraAnchor;
    QPointer<CameraBubble> m_bubble; // while the bar shows, a camera is chosen and anchored
};

} // namespace tavrin
