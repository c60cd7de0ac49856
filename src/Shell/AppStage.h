#pragma once

#include "Platform/X11/Desktop.h"
#include "Project/AutosaveRecord.h"
#include "Project/CaptureTarget.h"
#include "Project/RecordingProject.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace tavrin {

// The capture bar's tabs.
enum class CaptureTab { recording, screenshot, library };

// The kinds of screenshot a shortcut takes.
enum class ScreenshotKind { display, window, area };

// What the application state asks of the windows that show it: the capture bar, the selection overlay, the
// shade around the target, the countdown and the recording pill, the editors and the recovery banner. The
// interface implements it and hands it to AppModel; every call comes on the main thread. Each function does
// nothing here, so the state also runs without any window (an automation, or before the interface exists);
// the pickers then answer at once with a cancel.
class AppStage {
public:
    virtual ~AppStage() = default;

    // The capture bar. tab: the tab to show, or the one it last had.
    virtual void hideCaptureBar() { }
    virtual void showCaptureBar(std::optional<CaptureTab> tab, bool focus) { (void)tab, (void)focus; }
    virtual bool captureBarIsActive() const { return false; }

    // The selection overlay: each presentation answers exactly once, with onSelect or onCancel, after its
    // windows are gone.
    virtual void confirmDisplay(
        uint32_t initial, std::function<void(uint32_t)> onSelect, std::function<void()> onCancel)
    {
        (void)initial, (void)onSelect;
        onCancel();
    }
    virtual void pickWindow(const QList<WindowInfo>& candidates, std::function<void(const WindowInfo&)> onSelect,
        std::function<void()> onCancel)
    {
        (void)candidates, (void)onSelect;
        onCancel();
    }
    // onSelect gets the display and an integral rectangle in global top-left points.
    virtual void pickRegion(std::function<void(uint32_t, QRectF)> onSelect, std::function<void()> onCancel)
    {
        (void)onSelect;
        onCancel();
    }

    // Around and during a recording. The countdown shows on the display of the target (nothing: the
    // primary display).
    virtual void showShade(const CaptureTarget& target) { (void)target; }
    virtual void hideShade() { }
    virtual void showCountdown(int seconds, std::optional<uint32_t> displayID) { (void)seconds, (void)displayID; }
    virtual void hideCountdown() { }
    // recordsCamera: the session records a camera, whose bubble then shows over the target.
    virtual void showRecordingPill(bool recordsCamera) { (void)recordsCamera; }
    virtual void hideRecordingPill() { }

    // Editors: the ones put aside for a capture come back; a finished or opened project is shown. unsaved:
    // the project on disk lacks what the editor shows (a save failed), so the document starts dirty.
    virtual void bringBackEditors() { }
    virtual void presentEditor(const RecordingProject& project, bool unsaved) { (void)project, (void)unsaved; }
    // Reopens auto-saved work over its loaded project.
    virtual void presentRecovered(const AutosaveRecord& record, const RecordingProject& project)
    {
        (void)record, (void)project;
    }
    virtual void presentQuickExport(const RecordingProject& project) { (void)project; }
    // Takes the quick-export widget away as its close button does; nothing when none shows.
    virtual void dismissQuickExport() { }
    // A failure the user must see now, in the desktop's standard error dialog: message, then detail (the reason)
    // below it when there is one. answered, when given, runs once the user has answered it.
    virtual void presentError(const QString& message, const QString& detail = {}, std::function<void()> answered = {})
    {
        (void)message, (void)detail, (void)answered;
    }

    // The recovery banner for auto-saved work.
    virtual void showRecoveryBanner(const AutosaveRecord& record) { (void)record; }
    virtual void closeRecoveryBanner() { }

    // Screenshots and the library, run by shortcuts and the capture bar. returnToBar: the bar comes back when
    // the pick is cancelled or the shot fails (it started there).
    virtual void takeScreenshot(ScreenshotKind kind, bool returnToBar) { (void)kind, (void)returnToBar; }
    virtual void openNewestInEditor() { }
};

} // namespace tavrin
