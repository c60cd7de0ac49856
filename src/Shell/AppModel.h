#pragma once

#include "Capture/CaptureDevices.h"
#include "Capture/Permissions.h"
#include "Platform/Camera/CameraFeed.h"
#include "Platform/X11/Desktop.h"
#include "Project/AutosaveRecord.h"
#include "Project/CaptureTarget.h"
#include "Project/DesktopRecents.h"
#include "Project/RecordingProject.h"
#include "Shell/AppStage.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class QMediaDevices;

namespace tavrin {

class Autosave;
class Preferences;
class RecordingLibrary;
class RecordingSession;
class PreparedFrames;
class RecordingSound;
class SourceWatcher;

// Where the recorder is. starting lies between the countdown (or the choice of target, without one) and the
// running session: a second start is ignored then, and a discard then stops the new session as soon as it
// exists.
struct RecorderPhase {
    enum class Kind { idle, countingDown, starting, recording, finishing };
    Kind kind = Kind::idle;
    int secondsShown = 0; // countingDown: the second now shown, from the countdown length down to 1

    bool operator==(const RecorderPhase&) const = default;
    bool isIdle() const { return kind == Kind::idle; }
};

// The application state: the recording flow from the chosen target to the saved project, the displays and
// windows a recording can target, the microphones and cameras, the recent projects and the auto-saved work
// waiting for recovery. One instance for the application; main thread only. Every field has a change signal
// that fires only when its value really changed. The windows it drives come through an AppStage (none: it
// runs without windows).
//
// The recording flow: a start*Recording() lets the user choose a target in the selection overlay, then
// beginRecording() shows the shade and counts down (the capture options' countdown, one second a step), the
// session starts (starting), records (recording), and stopRecording() finishes it (finishing): the project
// gets the default look of the preferences, is saved, goes to the recent list and opens in the quick-export
// widget or an editor; the phase is idle again. cancelRecording() discards whatever is under way. A start or
// stop that fails sets errorMessage and logs; the editors set aside come back on every way out. A recording that
// cannot go on (writing it failed: a full disk) is stopped at once as by stopRecording(), and a window
// (AppStage::presentError) says why, after how long and where what was recorded is kept, or that it could not be
// finished and is completed at a later start.
class AppModel : public QObject {
    Q_OBJECT

public:
    // recentFile: the settings file of the recent list (RecentProjects) and the permission marks. stage may
    // be null (no windows); it must outlive the model.
    AppModel(Preferences& preferences, QString recentFile, QString autosaveFolder, AppStage* stage,
        QObject* parent = nullptr);
    ~AppModel() override;

    // The windows the state drives (a stage that does nothing when none was given).
    AppStage& stage() const { return m_stage; }

    const RecorderPhase& phase() const { return m_phase; }
    double elapsed() const { return m_elapsed; }
    bool opensEditorNext() const { return m_opensEditorNext; }
    void setOpensEditorNext(bool value);
    const QList<DisplayInfo>& availableDisplays() const { return m_availableDisplays; }
    const QList<WindowInfo>& availableWindows() const { return m_availableWindows; }
    std::optional<uint32_t> selectedDisplayID() const { return m_selectedDisplayID; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<RecordingProject>& finishedProject() const { return m_finishedProject; }
    const QStringList& recentProjects() const { return m_recentProjects; }
    const std::optional<AutosaveRecord>& pendingRecovery() const { return m_pendingRecovery; }
    // The running session while recording (its writer's times place the first frame); null otherwise.
    const RecordingSession* session() const { return m_session.get(); }
    // The capture devices, listed when first asked for (or by watchDevices()) and followed from then on. The first
    // listing loads the media backend and asks the sound server, which a launch that opens a project does not wait
    // for.
    const QList<CaptureDeviceOption>& microphones() const;
    const QList<CaptureDeviceOption>& cameras() const;
    // Lists the cameras with `lister` instead of the platform's devices from now on, at once. A test machine has
    // no camera; its tests name one this way.
    void listCamerasWith(std::function<QList<CaptureDeviceOption>()> lister);
    // Recordings open the chosen camera with `opener` instead of the platform's shared cameras from now on.
    void openCamerasWith(CameraOpener opener);
    // Lists the capture devices and starts following them, the first time; later calls do nothing.
    void watchDevices();
    // Whether the devices were listed (microphones() and cameras() list them when not).
    bool devicesListed() const { return m_watchesDevices; }

    // Targets. Refills the displays (RandR, the ids the capture uses) and the windows a recording may target:
    // on screen, with a place in the front-to-back order, not Tavrin's own, wider and taller than 120 points,
    // titled; front first. Chooses the first display when none is chosen. Without screen capture (Wayland, no
    // X display) the lists stay as they are. The desktop is asked on the thread pool; the future finishes
    // after the lists changed on the main thread.
    QFuture<void> refreshShareableContent();

    // The recording flow.
    void startDisplayRecording(std::optional<uint32_t> displayID, bool returnToBar);
    void startWindowRecording(bool returnToBar);
    void startAreaRecording(bool returnToBar);
    void beginRecording(const CaptureTarget& target);
    void stopRecording();
    void cancelRecording();

    // Devices. Choosing a microphone or camera sets it in the capture options once access is granted (asked
    // when it can be; the desktop's settings open when it must be changed there).
    void selectMicrophone(const QString& id);
    void selectCamera(const std::optional<QString>& id);

    // Projects. openProject() loads a bundle and shows it in an editor, or names it in an alert that says why it
    // could not; errorMessage says it too until the alert is answered. A bundle found gone (moved or deleted)
    // leaves the recent list, the desktop's recently used list and recentProjects.
    void openProject(const QString& bundle);
    // The desktop's recently used list, from which a project found gone is taken out; none by default.
    void setDesktopRecents(std::optional<DesktopRecents> recents);
    // The stored recent list (paths that exist), else the ten newest bundles of the recordings folder.
    void refreshRecentProjects();
    // Bundles the library moves to the Trash (by hand or by auto-clear) leave the recent projects at once, so every
    // open list of recents (they follow recentProjectsChanged) drops their cards.
    void followTrash(const RecordingLibrary& library);
    // At launch: claims auto-saved work left over and offers it.
    void checkForRecovery();
    // Opens the claimed auto-saved work over its project in place of the capture bar, or says why it could not (the
    // claim is kept then).
    void recoverAutosave();
    // Deletes the claimed auto-saved work and withdraws the offer (the banner closes).
    void discardRecovery();

    // The display whose screen shows a target's countdown: the target's display, or the one holding a
    // window's centre; nothing (the primary) when none does.
    std::optional<uint32_t> displayFor(const CaptureTarget& target) const;

signals:
    void phaseChanged();
    void elapsedChanged();
    void opensEditorNextChanged();
    void availableDisplaysChanged();
    void availableWindowsChanged();
    void selectedDisplayIDChanged();
    void errorMessageChanged();
    void finishedProjectChanged();
    void recentProjectsChanged();
    void pendingRecoveryChanged();
    void microphonesChanged();
    void camerasChanged();

private:
    void setPhase(RecorderPhase phase);
    void setElapsed(double seconds);
    void setErrorMessage(const std::optional<QString>& message);
    // The alert that bundle could not be opened, with errorMessage set to message until it is answered.
    void tellNotOpened(const QString& message, const QString& bundle, const std::exception& error);
    void setSelectedDisplayID(std::optional<uint32_t> id);
    void setPendingRecovery(const std::optional<AutosaveRecord>& record);
    void countdownStep();
    void startSession(const CaptureTarget& target);
    void sessionStarted(std::shared_ptr<RecordingSession> session);
    void endRecording(bool interrupted);
    void sessionFinished(RecordingProject project);
    void discard(std::shared_ptr<RecordingSession> session);
    void backToIdle();
    void failed(const QString& message);
    void refreshDevices();
    void withPermission(OrvelPermission permission, const QString& id, std::function<void()> apply);
    void presentWindowPicker(bool returnToBar);
    std::function<void()> cancelSelection(bool returnToBar);

    Preferences& m_preferences;
    QString m_recentFile;
    std::optional<DesktopRecents> m_desktopRecents; // none: the desktop's list is not Tavrin's to change
    std::unique_ptr<Autosave> m_autosave;
    AppStage m_noStage;
    AppStage& m_stage;
    QSettings m_permissionMarks;
    QMediaDevices* m_mediaDevices = nullptr;
    std::unique_ptr<SourceWatcher> m_sourceWatcher; // none without a sound server
    bool m_watchesDevices = false;

    RecorderPhase m_phase;
    double m_elapsed = 0;
    bool m_opensEditorNext = false;
    QList<DisplayInfo> m_availableDisplays;
    QList<WindowInfo> m_availableWindows;
    std::optional<uint32_t> m_selectedDisplayID;
    std::optional<QString> m_errorMessage;
    std::optional<RecordingProject> m_finishedProject;
    QStringList m_recentProjects;
    std::optional<AutosaveRecord> m_pendingRecovery;
    QList<CaptureDeviceOption> m_microphones;
    QList<CaptureDeviceOption> m_cameras;
    std::function<QList<CaptureDeviceOption>()> m_cameraLister; // the platform's when empty
    CameraOpener m_cameraOpener; // the platform's shared cameras when empty

    std::shared_ptr<RecordingSession> m_session; // the running session, while recording
    std::optional<CaptureTarget> m_countdownTarget; // the target being counted down to
    QFuture<std::shared_ptr<RecordingSound>> m_soundAhead; // the sound sources opening while the countdown runs
    QFuture<std::shared_ptr<PreparedFrames>> m_framesAhead; // the first frames' memory, made meanwhile
    QTimer m_countdown; // one step a second while counting down
    QTimer m_ticker; // copies the session's elapsed time four times a second
    bool m_discardWhenStarted = false; // a discard came while the session was starting
};

} // namespace tavrin
