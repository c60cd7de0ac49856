#pragma once

#include "App/LaunchRequest.h"
#include "Settings/SettingsPane.h"
#include "Shell/AppStage.h"
#include "Shell/Prompter.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class AppModel;
class CaptureBarController;
class EditorWindowController;
class MenuBarPanel;
class RecentLibrary;
class RecoveryBannerController;
struct DocumentServices;
class OpenDocuments;
class RecordingLibrary;
class ScreenshotCaptureFlow;
class ScreenshotLibrary;
class ScreenshotWindowController;
class ScreenshotWorkspace;
struct FileMenuHooks;
class Preferences;
class SingleInstance;
class TrayIcon;

// What the start-up does once the application object exists, decided from the launch request alone: a tour
// wins over everything (no recovery claim, no project, no capture bar); otherwise auto-saved work is claimed
// and the requested project opens, or else the capture bar shows.
struct LaunchPlan {
    enum class Tour { none, screenshots, screenshotMode };
    Tour tour = Tour::none;
    std::optional<QString> tourFolder;
    bool claimRecovery = false;
    std::optional<QString> projectToOpen;
    bool showCaptureBar = false;
    bool operator==(const LaunchPlan&) const = default;

    static LaunchPlan from(const LaunchRequest& request);
};

// Files handed to Tavrin (the command line, a second launch, the desktop's "open with"), sorted by the
// file-opening rule: paths ending exactly in ".tavrin" are projects; files whose content is a movie are
// imported; anything else is told in an alert.
struct HandedFiles {
    QStringList projects;
    QStringList movies;
    QStringList others; // neither (missing files too), in list order
    bool operator==(const HandedFiles&) const = default;

    static HandedFiles sort(const QStringList& paths);
    // The file arguments of a command line (program first): those that are neither a flag nor a flag's value,
    // resolved against workingDirectory.
    static QStringList inArguments(const QStringList& arguments, const QString& workingDirectory);
    // Every file a command line names: the project after --open first, then its file arguments.
    static QStringList ofLaunch(const QStringList& arguments, const QString& workingDirectory);
};

// The running application: the state (AppModel) with the windows that show it (the capture bar, the tray icon
// and its panel, the editors, the screenshots window), the global hot keys, the taskbar policy, the hooks, and
// what later launches forward. Made once by Main after the QApplication; main thread.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // recentsFile: the settings file of the recent-projects list, the preferences' own file unless given (a tour
    // keeps its recent projects apart).
    AppDelegate(Preferences& preferences, SingleInstance& instance, std::optional<QString> recentsFile = std::nullopt,
        QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up: installs the hooks, applies the taskbar policy, registers the hot keys, then follows
    // LaunchPlan::from(request) and opens the files given. A screenshot tour runs here, in place of all that, and
    // its exit status is returned: the process then ends. Returns an exit status when the process should end at
    // once (after a tour, or for a tour this build does not have), else nothing.
    std::optional<int> finishLaunching(const LaunchRequest& request, const QStringList& files);

    // The file-opening rule: projects open in order, then the movies are imported. Files that are neither are
    // named in an alert; once it is dismissed, the capture bar shows when no window of Tavrin's is on screen, so
    // there is always something to act on. afterMovies runs once the movies' editors are open (or said to have
    // failed); that alert and those of projects that could not be opened come after it, over the window in front,
    // one after another.
    void openFiles(const QStringList& paths, std::function<void()> afterMovies = {});

    // A later launch's command line: its project and files open here. A launch without any brings forward the
    // window of Tavrin's on screen (the editor activated last, else the screenshots window, else the settings
    // window), or shows the capture bar when none is, as opening the application again does.
    void handleForwarded(const QStringList& arguments, const QString& workingDirectory);

    // After the event loop ended: when a relaunch asked for the quit, releases the instance socket and then
    // starts program (this process's own executable) without arguments, detached. A program that does not start
    // is logged; this process ends all the same.
    void relaunchIfAsked(const QString& program = ownProgram());

    // The quit that logout, shutdown or an interrupt asks for with a signal: a recording under way is stopped and
    // saved first, as its Stop button does (a countdown or a start is cancelled); once the recorder is idle the
    // quit goes on as the tray's Quit does. While a question about unsaved changes is open (the quit's own, or a
    // window's close), the program ends without its answer: the edits are left to the autosave.
    void quitOnSignal();
    // What starts this program again: the `tavrin` command beside its executable, else the executable itself.
    static QString ownProgram();

    AppModel& model();
    CaptureBarController& captureBar();
    // The editor windows.
    EditorWindowController& editors();
    // The screenshot library in the support folder, its auto-clear switch kept in the preferences' file. Made on
    // first use: reading it lists and measures every canvas folder, which the start-up need not wait for.
    ScreenshotLibrary& screenshots();
    // The one open screenshot canvas, over screenshots(), drawing its previews with the shared compositor. Made on
    // first use; saved once more when the application quits.
    ScreenshotWorkspace& screenshotWorkspace();
    // The screenshot flow the capture bar, the hot keys and the tray panel start.
    ScreenshotCaptureFlow& screenshotCapture();
    // The screenshots window's controller.
    ScreenshotWindowController& screenshotWindow();
    // The File menu's commands and state, as the tray icon's menu, the editors' and the screenshots window's run them.
    FileMenuHooks fileMenuHooks();

private:
    class Stage;
    void showCaptureBar(std::optional<CaptureTab> tab = std::nullopt);
    // The settings window, at pane or the one it last showed, from every door that offers it. The capture bar steps
    // aside first: it floats above every window, and its first-run checklist would hide the settings' rows.
    void showSettings(std::optional<SettingsPane> pane = std::nullopt);
    // The window of Tavrin's on screen (shown, not minimized) that a later launch brings forward; none when none is.
    QWidget* shownWindow() const;
    void openNewestRecording();
    void offerRecoveredRecordings();
    // Asks about the unsaved changes of every editor (once each, oldest first); unless one is cancelled, stops
    // the recorder and quits. A quit asked for while its questions are open adds nothing. A cancelled quit also
    // forgets the relaunch that asked for it.
    void quit();
    // Stops a recording under way (saving it) or cancels a countdown or a start, then runs then once the recorder
    // is idle; at once when it is.
    void afterRecording(std::function<void()> then);
    DocumentServices documentServices() const;
    // An alert held back until the editors that open with it are there, and what its answer does.
    struct HeldRefusal {
        Prompter::Alert alert;
        std::function<void()> answered;
    };
    // The one way in of files opened together, through every door (launch, later launch, File ▸ Open…, Import
    // file…): the projects open in order, then the movies are imported one after another, then afterMovies runs
    // (the pictures go onto their canvas). The projects that could not be opened, then the refusals given, are said
    // after all that, over the window in front, one after another.
    void openTogether(const QStringList& projects, const QStringList& movies, std::vector<HeldRefusal> refusals,
        std::function<void()> afterMovies);
    void tellRefusals(std::vector<HeldRefusal> refusals);

    Preferences& m_preferences;
    SingleInstance& m_instance;
    QString m_recentsFile;
    std::unique_ptr<Stage> m_stage;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<TrayIcon> m_tray; // none without a tray host
    std::unique_ptr<OpenDocuments> m_openDocuments;
    std::unique_ptr<RecordingLibrary> m_recordings; // before the editors, whose library panes read it
    std::unique_ptr<ScreenshotLibrary> m_screenshots; // on first use
    std::unique_ptr<ScreenshotWorkspace> m_screenshotWorkspace; // on first use; goes before the library it uses
    std::unique_ptr<ScreenshotCaptureFlow> m_screenshotCapture; // on first use; goes before the workspace
    std::unique_ptr<EditorWindowController> m_editors;
    std::unique_ptr<CaptureBarController> m_bar;
    std::unique_ptr<RecentLibrary> m_recent;
    std::unique_ptr<MenuBarPanel> m_menuPanel; // the tray icon's panel, or the File menu's "Menu Panel"
    std::unique_ptr<RecoveryBannerController> m_recoveryBanner;
    // The screenshots window, reached from below through ScreenshotWindows; goes before what its hooks use.
    std::unique_ptr<ScreenshotWindowController> m_screenshotWindow;
    bool m_relaunch = false;
    bool m_askingToQuit = false; // the unsaved-changes questions of a quit are open
    // While handed files open: the projects' failures, said once the movies' editors are open.
    std::optional<std::vector<HeldRefusal>> m_heldRefusals;
};

} // namespace tavrin
