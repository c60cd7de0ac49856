#pragma once

#include "Shell/AppStage.h"
#include "Shell/FileMenu.h"
#include "Shell/ScreenshotWindows.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QMainWindow;

namespace tavrin {

class Compositor;
class ModeSwitch;
class OneShotTimer;
class Preferences;
class ScreenshotEditorView;
class ScreenshotToolbar;
class ScreenshotWorkspace;

// What the screenshots window reaches above its own area, handed in by the application (tests pass their own).
struct ScreenshotWindowHooks {
    // The application's compositor; RenderEngine::shared() when unset. None: no window can be made. Any thread.
    std::function<std::shared_ptr<Compositor>()> compositor;
    // The recordings editor shown in front (or, with none shown, the last opened); none without editors.
    std::function<QMainWindow*()> frontmostEditor;
    // The recent projects, newest first.
    std::function<QStringList()> recentProjects;
    // Opens the project bundle in an editor; a failure is told by the opener.
    std::function<void(const QString& bundle)> openProject;
    // Shows the capture bar on its last tab, unfocused.
    std::function<void()> showCaptureBar;
    // The recordings editors' commands lose their active document while the screenshots window is active.
    std::function<void()> clearActiveDocument;
    // The editor's Capture Area: hides the window while an area is picked and calls added with the picture put on
    // the canvas (the screenshot flow's addArea); the command is off when unset.
    std::function<void(QWidget* window, std::function<void(QUuid)> added)> captureArea;
    // The toolbar's New: the windows step aside and the capture bar shows on that tab; New is inert when unset.
    std::function<void(CaptureTab tab)> newCapture;
    // The timers of the window's mode switch (OneShotTimer::make when unset).
    std::function<std::unique_ptr<OneShotTimer>()> makeTimer;
    // Quits the application (its questions first, as the tray's Quit): the window's Ctrl+Q; none when unset.
    std::function<void()> quit;
    // Opens the settings window: the application menu's Settings… (Ctrl+,) in the window's menu bar; no menu bar
    // when unset.
    std::function<void()> showSettings;
    // The application's File menu, in the window's menu bar as in every window's (its document commands disabled
    // while no editor is open), Close Window at its end; Close Window alone when run is unset. The menu bar also keeps
    // the mode switch at the height it has in the editors, whose place the window takes.
    FileMenuHooks fileMenu;
};

// The one screenshots window: a "Screenshots" main window hosting the screenshot editor on the workspace's open
// canvas, made on first use (or ahead, by prepare()) at 1360 × 820 and centred, or where it was last (its geometry
// is kept under "TavrinScreenshots" in the settings file). It takes the place of a recordings editor (which steps
// aside, is remembered and hidden) and gives it back; closing it suspends the workspace and brings every editor that
// stepped aside back at its frame, the last one in front. Without a compositor the standard error dialog says "No
// GPU device is available on this computer." and no window is made.
//
// A closed window is kept, hidden, for the next show, so a shot opened in it is only drawn and shown: on closing,
// its editing state goes back to a new window's (ScreenshotEditorView::putAway) and its canvas's pictures, textures
// and drawn frame are let go (given back to the system once the canvas's preview is written, as a window deleted
// then gave them back); shown again, it draws the workspace's open canvas as it is then. window() names it only while
// it is open. Main thread; workspace, preferences and the settings file's owner must outlive the controller.
//
// The window has the keys every window on the desktop has: Ctrl+W closes it as its close button does, Ctrl+Q asks
// the application to quit (ScreenshotWindowHooks::quit); its menu bar holds the application menu (Settings…, Ctrl+,).
class ScreenshotWindowController : public QObject, public ScreenshotWindows {
    Q_OBJECT

public:
    static constexpr int kWidth = 1360;
    static constexpr int kHeight = 820;
    static constexpr const char* kGeometryKey = "TavrinScreenshots";

    ScreenshotWindowController(std::function<ScreenshotWorkspace&()> workspace, Preferences& preferences,
        QString settingsFile, ScreenshotWindowHooks hooks, QObject* parent = nullptr);
    ~ScreenshotWindowController() override;

    void show(QWidget* replacing = nullptr) override;
    // Readies what a shot about to be opened in the window needs, off the main thread where it can be: the
    // compositor is made on the pool (the GPU's libraries loaded, the programs built), then, back on the main
    // thread, a canvas is drawn ahead once (CanvasRenderer::drawAhead), the workspace is made and the window is
    // made hidden and painted off screen when none is kept, so that the next show() only shows it. Nothing more
    // without a compositor (show() tells why). Returns at once.
    void prepare();
    void switchToRecordings() override;
    bool openPictures(const QStringList& paths) override;
    QWidget* window() const override;

    // The quit's question about the open canvas, as the recordings editors ask theirs: nothing to ask (true) when
    // the canvas has no unsaved changes or saves now; else the window is brought forward when it shows and an
    // application-modal alert asks "Do you want to save the changes you made to “<name>”?" with Save (tries again;
    // a failure is told and answers false), Cancel (false) and Don’t Save (true). workspace must outlive the
    // answer.
    void resolveUnsavedCanvas(ScreenshotWorkspace& workspace, std::function<void(bool)> answer);

    // The editors that stepped aside, in the order they did (gone ones left out).
    std::vector<QWidget*> hiddenEditors() const;
    // The window's mode switch and toolbar while the window is open.
    ModeSwitch* modeSwitch() const;
    ScreenshotToolbar* toolbar() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // How long the window stays closed before the memory its canvas used goes back to the system. Shots taken one
    // after another reuse it: memory the process takes afresh cost a shot 10-20 ms on its way to the screen.
    static constexpr std::chrono::milliseconds kReleaseDelay { 20000 };

private:
    QMainWindow* makeWindow(std::shared_ptr<Compositor> compositor);
    static void paintAhead(QMainWindow& window);
    std::shared_ptr<Compositor> compositor() const;
    void windowClosing();

    std::function<ScreenshotWorkspace&()> m_workspace;
    Preferences& m_preferences;
    QString m_settingsFile;
    ScreenshotWindowHooks m_hooks;
    QPointer<QMainWindow> m_window; // kept, hidden, while closed
    QPointer<ScreenshotEditorView> m_view;
    bool m_open = false; // the window is on screen as the screenshots window (not kept away)
    bool m_drawnAhead = false;
    QTimer m_release; // gives the memory of the last canvas back once the window stayed closed a while
    QPointer<ModeSwitch> m_switch;
    QPointer<ScreenshotToolbar> m_toolbar;
    std::vector<QPointer<QWidget>> m_hiddenEditors;
};

} // namespace tavrin
