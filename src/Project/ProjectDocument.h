#pragma once

#include "Project/Autosave.h"
#include "Project/OneShotTimer.h"
#include "Project/OpenDocuments.h"
#include "Project/DesktopRecents.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingProject.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <memory>

namespace tavrin {

// A refused save, save-as, rename or duplicate; file-system failures come as FileError.
class DocumentError : public Error {
public:
    enum class Kind {
        invalidName, // rename: empty, ".", "..", or with "/" or NUL
        nameTooLong, // rename, save-as: the bundle name would take more than 255 bytes
        nameTaken, // rename: something of that name is already in the folder
        targetInsideOpen, // save-as: the target lies inside the open bundle or holds it
        targetInUse, // save-as: the target is, holds or lies inside a bundle open elsewhere or being exported
        trashFailed, // save-as: the bundle it replaces could not go to the Trash
        recoveryFailed, // the auto-saved project could not be loaded
    };
    DocumentError(Kind kind, QString message, QString detail = {});
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// What a document works with besides its project, passed in by the application: the recovery slot
// (Autosave over Autosave::directoryIn(AppPaths::support())), the recent list (over the preferences file) and
// how the autosave delay is timed (OneShotTimer::make when empty; tests pass a timer they fire by hand), and
// the application's registry of bundles in use, which save-as never replaces (none: nothing else is open), and the
// desktop's recently used list (none: the application's own list only, as in tests and automations).
struct DocumentServices {
    Autosave autosave;
    RecentProjects recents;
    std::function<std::unique_ptr<OneShotTimer>()> makeTimer;
    QPointer<OpenDocuments> openDocuments;
    std::optional<DesktopRecents> desktopRecents;

    // A project opened or saved: first in the recent list, and noted in the desktop's list.
    void noteRecent(const QString& bundle) const
    {
        recents.add(bundle);
        if (desktopRecents)
            desktopRecents->noteLater(bundle);
    }
    // A project renamed from from to bundle: as noteRecent, and the desktop's list's entry of from becomes bundle's.
    void noteRenamed(const QString& from, const QString& bundle) const
    {
        recents.add(bundle);
        if (desktopRecents)
            desktopRecents->noteMovedLater(from, bundle);
    }
    // A bundle moved to the Trash: its entry leaves the desktop's list.
    void forgetTrashed(const QString& bundle) const
    {
        if (desktopRecents)
            desktopRecents->forgetLater({ bundle });
    }
};

// One project open in an editor window. It holds the RecordingProject, knows whether the look or the edit
// differs from what was last saved, is the one entry through which the edit changes (each change one named
// undo step), saves in place or under a new bundle, renames and duplicates the bundle, and writes the
// crash-recovery slot one second after the last change while it is dirty.
//
// Main thread only. Every change of the project runs the change step: the window-facing values (title,
// filePath, modified) are updated, and a dirty document (re)starts its one-second autosave while a clean one
// removes its record from the live slot. Change signals fire only when a value really changed; projectChanged
// fires on every change of the project.
class ProjectDocument : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY filePathChanged)
    Q_PROPERTY(bool modified READ isDirty NOTIFY modifiedChanged)

public:
    static constexpr std::chrono::milliseconds autosaveDelay{1000};

    // Opens a project as loaded or just recorded: clean, nothing scheduled.
    ProjectDocument(RecordingProject project, DocumentServices services, QObject* parent = nullptr);
    // Reopens recovered work: the saved state is what is on disk (loaded), the current one the record's look
    // and edit, so the document is dirty unless they agree, and it schedules a fresh autosave.
    ProjectDocument(const AutosaveRecord& record, RecordingProject loaded, DocumentServices services,
                    QObject* parent = nullptr);
    ~ProjectDocument() override;

    // Opens the claimed recovery slot (recovered.json): nothing when there is no record to offer; otherwise
    // the project is loaded from the record's bundle, a recovered document made, its state written to the live
    // slot at once and the claimed slot removed. When the project cannot be loaded, DocumentError
    // (recoveryFailed, "Could not open the auto-saved project: " and the reason) is thrown and recovered.json
    // stays.
    static std::unique_ptr<ProjectDocument> openRecovered(const DocumentServices& services);

    const RecordingProject& project() const { return m_project; }

    // Changes made outside the undo history (the look, the bundle's place, the metadata). A new edit set this
    // way drops the undo history, since undoing an older step would silently take it back.
    void setProject(RecordingProject project);
    void setRender(const RenderSettings& render);
    // The audio lanes' collapsed flag is a view setting: it marks the document dirty but is no undo step. Undo
    // and redo restore the whole edit, this flag as it was when the step was made included.
    void setAudioLanesCollapsed(bool collapsed);

    // The look or the edit differs from what was last loaded or saved.
    bool isDirty() const;
    // The bundle's name without its extension, and its path: what the editor window shows.
    QString title() const;
    QString filePath() const;

    // The one way to change the edit: applies the mutation and makes it one undo step named actionName, also
    // when the mutation changed nothing. When the mutation throws, the edit is put back and nothing is
    // recorded.
    void changeEdits(const QString& actionName, const std::function<void(EditState&)>& mutation);
    // As above, but one gesture that changes the edit many times (a drag) makes one undo step: a change whose
    // gestureKey (non-zero, new for every gesture) is that of the newest step joins it, and undoing it puts back
    // the edit as it was before the gesture's first change.
    void changeEdits(const QString& actionName, const std::function<void(EditState&)>& mutation,
                     quint64 gestureKey);
    // A gesture key no earlier gesture of this document had, whoever asks (the timeline, the preview's overlay),
    // so the steps of two different gestures never merge.
    quint64 newGestureKey() { return ++m_lastGestureKey; }
    // The undo history; the editor window makes its Undo and Redo actions from it.
    QUndoStack* undoStack() { return &m_undo; }

    // Writes project.json in place (cursor.json and the movies are not touched). On failure the error is
    // thrown and nothing else changes.
    void save();
    // Save as: copies the bundle as it is on disk into a temporary folder beside target, writes the current
    // manifest there, then moves it into place; a bundle already at target goes to the Trash first (and comes
    // back when the move fails). The target is never removed before the new bundle is complete. The document
    // then works on the copy; the bundle it came from keeps its old manifest. Target equal to the bundle:
    // save(). A target inside the open bundle or holding it is refused, and so is one that is, holds or lies
    // inside a bundle the registry knows as open in another document or held (being exported), and a bundle
    // name longer than 255 bytes.
    void save(const QString& target);
    // The refusals of save(target), thrown as there, without touching anything: the editor asks whether to
    // replace an existing target only when the save could go ahead.
    void checkSaveTarget(const QString& target) const;
    // Renames the bundle to "<name>.tavrin" in its folder. The current name does nothing; an invalid, too
    // long or taken name is refused (DocumentError) and nothing changes. The manifest is not written.
    void rename(const QString& name);
    // Copies the bundle to the first free "<name> copy", "<name> copy 2", ... beside it (the name cut short
    // where the bundle name would take more than 255 bytes), with the current (possibly unsaved) look and edit
    // in its manifest, and returns the copy. This document is unchanged. A failure leaves no partial copy behind.
    RecordingProject duplicate() const;

    // The user chose not to keep the changes: the pending autosave is cancelled and this bundle's record
    // removed from the live slot. The project itself is untouched.
    void discardAutosave();
    // The program ends before the autosave's delay is over: the autosave waiting for it is written now, so the
    // next start offers the changes. Nothing when none waits (clean, already written, or discarded).
    void writePendingAutosave();

    // The File menu asks the editor view to open the export dialog or the import panel.
    void requestExport() { emit exportRequested(); }
    void requestImport() { emit importRequested(); }

signals:
    void projectChanged();
    void titleChanged();
    void filePathChanged();
    void modifiedChanged();
    void exportRequested();
    void importRequested();

private:
    class EditStep;
    struct Snapshot {
        RenderSettings render;
        EditState edits;
    };

    void changed();
    void updateWindowValues();
    void writeAutosave();
    // Undo and redo: swaps the edit with the step's other state.
    void swapEdits(EditState& other);
    void markSaved();
    // Throws DocumentError (targetInUse) when a save-as onto target would replace or nest with a bundle in use.
    void refuseBundlesInUse(const QString& target) const;

    RecordingProject m_project;
    Snapshot m_saved;
    DocumentServices m_services;
    std::unique_ptr<OneShotTimer> m_autosaveTimer;
    QUndoStack m_undo;
    // The window-facing values as last announced.
    QString m_title;
    QString m_filePath;
    bool m_modified = false;
    quint64 m_lastGestureKey = 0;
};

} // namespace tavrin
