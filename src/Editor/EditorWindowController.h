#pragma once

#include "Editor/EditorDrops.h"
#include "Project/ProjectDocument.h"
#include "Shell/AppStage.h"
#include "Shell/FileMenu.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMainWindow;

namespace tavrin {

class AppModel;
class Compositor;
class EditorWindow;
class NoticeClock;
class OneShotTimer;
class Preferences;
class RecordingLibrary;

// What the editor windows work with, handed in by the application (tests pass their own).
struct EditorServices {
    EditorServices(Preferences& preferences, DocumentServices documents)
        : preferences(&preferences)
        , documents(std::move(documents))
    {
    }

    Preferences* preferences; // the shared settings; must outlive the controller
    DocumentServices documents; // for the documents made from projects
    QPointer<AppModel> appModel; // recents and opensEditorNext; none: not updated
    // The application's compositor; RenderEngine::shared() when unset. None: no editor can open.
    std::function<std::shared_ptr<Compositor>()> compositor;
    // Shows a failure in the standard error dialog; an application-modal alert through the Prompter when unset.
    std::function<void(const QString& message)> presentError;
    // Opens the capture bar on a tab; nothing when unset.
    std::function<void(CaptureTab tab)> showCaptureBar;
    // Opens a dropped video or picture on its own (EditorDrops::Openers); not offered when unset. A video falls
    // back on importVideos.
    EditorDrops::Openers dropOpeners;
    // The clock of each window's notices; the monotonic one when unset.
    std::function<std::unique_ptr<NoticeClock>()> noticeClock;
    // The recordings library that each window's library pane shows; none: the pane stays empty.
    QPointer<RecordingLibrary> library;
    // Makes each video a project of its own and opens it (the library pane's drops and chooser), then runs `then`
    // (none: nothing) once the last is open or said to have failed.
    std::function<void(const QStringList& videos, std::function<void()> then)> importVideos;
    // Opens the bundles chosen together in editors, in order; those that could not be opened are said once all
    // have opened, in front of them. Unset: each opens through appModel, its failure said at once.
    std::function<void(const QStringList& bundles)> openProjects;
    // The application's File menu, shown in each window's menu bar; none while its run hook is unset.
    FileMenuHooks fileMenu;
    // Quits the application (its questions about unsaved changes first): each window's Ctrl+Q; none when unset.
    std::function<void()> quit;
    // Opens the settings window: the application menu's Settings… (Ctrl+,) in each window; no menu when unset.
    std::function<void()> showSettings;
    // The timers of each window's mode switch; OneShotTimer::make when unset.
    std::function<std::unique_ptr<OneShotTimer>()> modeSwitchTimer;
};

// Every editor window of the application: one window per project bundle (matched on its cleaned absolute path),
// the document that is active (the one whose window was activated last), the questions about unsaved changes
// when a window closes and when the application quits, and stepping the windows aside for a new capture.
//
// Each question goes through the Prompter, modal to its window: the unsaved-changes alert, a failed save told on
// its window ("“Demo” could not be saved."). The answers come back through callbacks.
// Main thread only; made once by the application.
class EditorWindowController : public QObject {
    Q_OBJECT

public:
    explicit EditorWindowController(EditorServices services, QObject* parent = nullptr);
    ~EditorWindowController() override;

    // A new clean document for the project (unsaved: the project on disk lacks what it holds, kept only in the
    // log for now), presented as below.
    ProjectDocument* present(const RecordingProject& project, bool unsaved = false);
    // Notes the project as recent, then brings forward the window already showing its bundle (the passed
    // document is dropped) or opens a new one. Without a compositor: "No GPU device is available on this
    // computer." and no window. Answers the document shown, or none.
    ProjectDocument* present(std::unique_ptr<ProjectDocument> document);

    // The quit gate: each dirty document is asked about, the active editor's first, then the others in the order
    // their windows were opened (one opened meanwhile too), each once; a question already waiting about one (its
    // window's close) serves for it. The first Cancel or failed save answers false at once, leaving the later ones
    // unasked, and brings the window that was active back in front. True after the last; the windows asked about then
    // close without asking again, so that the quit which follows can close them.
    void resolveAllUnsavedChanges(std::function<void(bool)> answer);
    // Whether an unsaved-changes alert (a window's close, the quit gate) is open, waiting for its answer.
    bool isAskingAboutUnsavedChanges() const { return m_openQuestions > 0; }
    // The program ends without the answers (a SIGTERM meets an open question): each document's waiting autosave is
    // written now, so that the next start offers the changes. The open alerts are left unanswered.
    void keepUnsavedChangesForRecovery();

    // Hides the visible editor windows and the screenshots window for a capture and opens the capture bar on the
    // tab; the next recording then opens in an editor when any window was stepped aside. bringBackEditors shows them again, unactivated.
    void startNewCapture(CaptureTab tab);
    void bringBackEditors();

    // The File menu's commands on the active document; each does nothing without one, except importIntoActive
    // (without an editor: a panel whose videos open as projects of their own through importVideos and whose
    // pictures then go into the screenshot library and onto a canvas in the screenshots window, in front of the
    // editors just opened) and
    // openWithPanel (the panel for project bundles, the chosen ones opened through openProjects). Saving
    // failures are told with the save-failure alert; rename and duplicate failures through presentError.
    void importIntoActive();
    void renameActive();
    void showActiveInFileManager();
    void saveOrExportActive();
    void saveActive();
    void saveActiveAs();
    void openWithPanel();
    // The same for one editor's own document (its title bar), whichever editor is active. Duplicate opens the copy,
    // with the edit of this moment, in a new window; this document keeps its own state.
    void rename(ProjectDocument* document);
    void showInFileManager(ProjectDocument* document);
    void duplicate(ProjectDocument* document);
    void save(ProjectDocument* document);

    // The shown editor window activated or brought forward last; when none shows, the last opened one; none without
    // editors.
    QMainWindow* frontmostWindow() const;
    ProjectDocument* activeDocument() const { return m_activeDocument; }
    // No document is active while a window of another kind (the screenshots window) is.
    void forgetActiveDocument() { setActiveDocument(nullptr); }
    const EditorDrops::Openers& dropOpeners() const { return m_services.dropOpeners; }
    // The application's registry of bundles in use (none in some tests).
    OpenDocuments* openDocuments() const { return m_services.documents.openDocuments; }
    // The open editor windows, oldest first.
    std::vector<EditorWindow*> windows() const;
    // The open editor of a bundle (paths compared cleaned), or none.
    EditorWindow* windowFor(const QString& bundle) const;

signals:
    void activeDocumentChanged();

private:
    friend class EditorWindow;
    // The unsaved-changes alert of one document: Save (a failed save is told and answers false), Cancel
    // (false), Don’t Save (the autosave is dropped, the document stays dirty; true).
    void resolveUnsavedChanges(EditorWindow* window, std::function<void(bool)> answer);
    void presentSaveFailure(const std::exception& error, ProjectDocument* document);
    // Save As onto target, chosen in the panel: an existing bundle (or file) there is replaced, through the Trash,
    // only after the user answers Replace; a refused target is told without that question.
    void saveAs(ProjectDocument* document, const QString& target);
    // One quit's questions: those asked so far, and where the keyboard goes back on Cancel.
    struct QuitGate {
        std::function<void(bool)> answer;
        QPointer<QWidget> wasActive;
        QPointer<EditorWindow> first;
        std::vector<QPointer<EditorWindow>> answered;
    };
    void resolveNext(std::shared_ptr<QuitGate> gate);
    // Shows, raises and activates the window (restored when minimized); from then on it is the frontmost.
    void bringForward(EditorWindow* window);
    void windowActivated(EditorWindow* window);
    void windowClosed(EditorWindow* window);
    void setActiveDocument(ProjectDocument* document);
    void presentError(const QString& message);
    EditorWindow* windowOf(const ProjectDocument* document) const;

    EditorServices m_services;
    std::vector<QPointer<EditorWindow>> m_editors;
    QPointer<ProjectDocument> m_activeDocument;
    std::vector<QPointer<QWidget>> m_steppedAside; // editors and the screenshots window
    quint64 m_activations = 0;
    int m_openQuestions = 0; // unsaved-changes alerts shown and not answered yet
    // The callers waiting for each open unsaved-changes alert's answer.
    std::map<EditorWindow*, std::vector<std::function<void(bool)>>> m_waitingAnswers;
};

} // namespace tavrin
