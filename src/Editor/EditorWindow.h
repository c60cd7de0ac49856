#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

class QDialog;
class QMenu;

namespace tavrin {

class ClipboardVideoCopy;
class DeleteRecordingSheet;
class EditorNarration;
class EditorSubtitles;
class NarrationBar;
class SubtitleGenerator;
class EditorDrops;
class EditorModel;
class EditorTitleBar;
class EditorView;
class EditorWindowController;
class ExportController;
class ExportSheet;
class Inspector;
class Preferences;
class ProjectDocument;
class NoticeClock;

// The window of one open project: an EditorView of the document, titled with the bundle's name, marked while
// the document has unsaved changes, naming the bundle's path, with Undo and Redo (Ctrl+Z, Ctrl+Shift+Z) from the
// document's undo history, Close Window (Ctrl+W) and the application's quit (Ctrl+Q). It owns the document and the
// editor's model; closing it asks the controller first, and the window goes once it has closed, taking with it the
// work the editor started. Main thread only.
class EditorWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kContentWidth = 1180;
    static constexpr int kContentHeight = 720;

    // Where a new editor's frame of that size goes in a screen's available area: cut to the area, centred when no
    // other editor shows, else one step down and right of the previous editor's frame; where that leaves less than
    // the least frame inside the area, at the area's top one step right of where the previous editor's run down
    // began, and where that does too, at the area's top left corner. A frame after another is cut to what the area
    // leaves from its place.
    static QRect placement(
        const QRect& area, const QSize& frame, const QSize& least, const std::optional<QPoint>& previous);

    EditorWindow(std::unique_ptr<ProjectDocument> document, std::shared_ptr<class Compositor> compositor,
        Preferences& preferences, std::unique_ptr<NoticeClock> clock, EditorWindowController& controller);
    ~EditorWindow() override;

    ProjectDocument* document() const { return m_document.get(); }
    EditorModel* model() const { return m_model.get(); }
    EditorView* view() const { return m_view; }
    QAction* undoAction() const { return m_undo; }
    QAction* redoAction() const { return m_redo; }
    // Close Window (Ctrl+W): closes the window as its close button does; the last item of the File menu.
    QAction* closeWindowAction() const { return m_closeWindow; }
    // What becomes of files dropped on the preview, and the open deletion sheet (none while none shows).
    EditorDrops* drops() const { return m_drops; }
    DeleteRecordingSheet* deletionSheet() const;
    // The toolbar with the project's name, New and Export.
    EditorTitleBar* titleBar() const { return m_titleBar; }
    // The order in which editor windows were last activated: higher is later; 0 never.
    quint64 activationOrder() const { return m_activationOrder; }
    // The export sheet while it is shown (the model's showingExport), and the controller behind it.
    ExportSheet* exportSheet() const;
    ExportController* sheetExport() const { return m_sheetExport; }
    // Subtitles: turning them on and off, and the generator behind them (the inspector's captions section shows
    // it).
    EditorSubtitles* subtitles() const { return m_subtitles.get(); }
    SubtitleGenerator* subtitleGenerator() const;
    // Ctrl+C with nothing selected: the edited video copied to the clipboard.
    ClipboardVideoCopy* videoCopy() const { return m_videoCopy.get(); }
    // Narration takes, and their bar in the timeline while a take is under way (none otherwise).
    EditorNarration* narration() const { return m_narration.get(); }
    NarrationBar* narrationBar() const;
    // The inspector in the view's inspector pane.
    Inspector* inspector() const { return m_inspector; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class EditorWindowController;
    void updateTitle();
    void attachClipboardCommands();
    // Connects the editor's import to its entry points: the document's import requests, the tool strip's
    // pictures, the timeline's Audio menu.
    void attachImport();
    // The toolbar in place of the title: library toggle, the project's name, New and Export.
    void addTitleBar(Preferences& preferences);
    // Makes the File menu's items again for the state of the moment.
    void refreshFileMenu();
    void presentExportSheet(Preferences& preferences);
    // Fills the view's library pane with the recordings library when the application has one.
    void addLibrary(Preferences& preferences);
    void place();
    void keepInside();
    // Fills the view's inspector pane with the inspector of the document's project and the selection.
    void addInspector(Preferences& preferences);
    void followDeletion();
    void attachNarration();
    void followNarration();

    EditorWindowController& m_controller;
    std::unique_ptr<ProjectDocument> m_document;
    std::unique_ptr<EditorModel> m_model;
    EditorView* m_view;
    QAction* m_undo;
    QAction* m_redo;
    QAction* m_closeWindow;
    ExportController* m_sheetExport;
    QPointer<QDialog> m_exportSheet;
    EditorDrops* m_drops;
    Inspector* m_inspector = nullptr;
    EditorTitleBar* m_titleBar = nullptr;
    QMenu* m_fileMenu = nullptr; // the application's File menu; none when the application gives none
    QPointer<DeleteRecordingSheet> m_deletionSheet;
    quint64 m_activationOrder = 0;
    bool m_closeApproved = false;
    bool m_asking = false;
    // Destroyed first (members go in reverse order), while the document and the model still exist.
    std::unique_ptr<EditorSubtitles> m_subtitles;
    std::unique_ptr<ClipboardVideoCopy> m_videoCopy;
    std::unique_ptr<EditorNarration> m_narration;
    QPointer<NarrationBar> m_narrationBar;
};

} // namespace tavrin
