#pragma once

#include <QString>
#include <QUuid>

#include <functional>

namespace tavrin {

class AppModel;
class EditorWindowController;
class ScreenshotWindowController;
class TourCamera;
class TourLog;
struct RecordingProject;

// The application's own windows that the screenshot tour drives live.
struct TourWindows {
    AppModel& app; // its stage shows and hides the capture bar, the quick-export widget and the recovery banner
    EditorWindowController& editors;
    ScreenshotWindowController& screenshots;
    // Shows the settings window on the pane chosen last; none: the application's settings window.
    std::function<void()> showSettings;
};

// The screenshot tour's last stage: it opens the staged project in a real editor window, drives it through
// EditorAutomation (the playhead, a drawing tool, the tool strip's popovers, the export sheet, the drop dialog,
// the delete-recording sheet, an undo), switches to Screenshots and back, shows the capture bar, the quick-export
// widget, the recovery banner and the settings window in turn, and photographs each state with the tour's camera:
// 15 pictures, from "window-editor.png" to "settings.png". A capture bar that cuts its chips' titles short (the
// screen is too narrow for them) is not photographed: "recorder-bar.png" stays the component picture, and the
// stage notes "  – recorder-bar.png kept: the capture bar on this screen cuts “No microp…”, …".
//
// It is paced by fixed waits (30 s in all) during which the event loop turns, so the windows apply what they were
// asked and settle; the drop dialog is photographed once it shows, the empty project once its placeholder has been
// drawn (at most 20 s of checks each), after a further wait. On the way it checks that the screenshots window takes
// the editor's exact place and gives it back, and that undo brings a deleted recording back; a failure throws
// TourError and leaves every window as it stands. Main thread only.
class TourLiveWindows {
public:
    // wait: turns the event loop for that many seconds; none: TourWaits::turn.
    TourLiveWindows(TourWindows windows, const TourCamera& camera, const TourLog& log, QString scratchFolder,
        std::function<void(double seconds)> wait = {});

    // staged: the staged project, whose bundle holds the recording; arrow: its staged arrow annotation. The drop
    // copy "onboarding.mov" is made in the scratch folder. Throws TourError, X11Error (the camera's).
    void run(const RecordingProject& staged, const QUuid& arrow);

    // A frame as the mode-switch failures print it: "(x, y, width, height)".
    static QString frameText(double x, double y, double width, double height);
    // The shortest decimal that reads back as the same number, always with a fractional part: "1440.0", "0.35".
    static QString numberText(double value);

private:
    TourWindows m_windows;
    const TourCamera& m_camera;
    const TourLog& m_log;
    QString m_scratch;
    std::function<void(double)> m_wait;
};

} // namespace tavrin
