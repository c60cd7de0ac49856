/*
 * Runs one open project: its current state, the state last saved, the undo history and the
 * autosave. Changes of the look or the edit end in changed(), which announces them, refreshes the
 * window values and starts or cancels the autosave. Edits go through changeEdits(), whose undo
 * steps later swap states through swapEdits(). Saving elsewhere and duplicating both build a
 * complete copy in a temporary folder and then rename it, so a half-made copy never appears under
 * the final name. After a save, markSaved() makes the current state the reference for isDirty().
 */
#include "Project/ProjectDocument.h"

#include "Project/BundleFiles.h"
#include "Project/Trash.h"
#include "Support/FileNames.h"
#include "Support/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QUndoCommand>

namespace tavrin {

namespace {

// The edit apart from the view-only collapsed flag of the audio lanes.
bool sameEdit(const EditState& a, const EditState& b)
{
    // Compared field by field, so folding the lanes alone counts as no edit. A field added to
    // EditState has to be added here too, or setProject() would keep an undo history that no
    // longer fits.
    return a.cuts == b.cuts && a.annotations == b.annotations && a.removedZooms == b.removedZooms
        && a.audio.added == b.audio.added && a.audio.systemAudio == b.audio.systemAudio
        && a.audio.microphone == b.audio.microphone;
}

const QString bundleSuffix = QLatin1Char('.') + QLatin1String(RecordingProject::bundleExtension);

} // namespace

DocumentError::DocumentError(Kind kind, QString message, QString detail)
    : Error(std::move(message), std::move(detail))
    , m_kind(kind)
{
}

// One change of the edit. It keeps the state on the other side of the step and swaps it in on undo and on
// redo, so a step costs one copy of the edit.
class ProjectDocument::EditStep : public QUndoCommand {
public:
    EditStep(ProjectDocument* document, const QString& name, EditState before, quint64 gestureKey)
        : QUndoCommand(name)
        , m_document(document)
        , m_other(std::move(before))
        , m_gestureKey(gestureKey)
    {
    }

    // Steps of one gesture merge: the newest keeps the state from before the gesture's first change.
    int id() const override { return m_gestureKey != 0 ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        // The newer step is dropped with its own earlier state. In a drag from A to B to C, this
        // step holds A while the document holds C, so one undo goes from C to A. The cast relies
        // on no other kind of command on this stack using id 1.
        return static_cast<const EditStep*>(other)->m_gestureKey == m_gestureKey;
    }

    void undo() override { m_document->swapEdits(m_other); }

    void redo() override
    {
        // QUndoStack::push runs redo() at once, but the change is already applied.
        if (m_pushed)
            m_document->swapEdits(m_other);
        m_pushed = true;
    }

private:
    ProjectDocument* m_document;
    // The state before the change while the step is applied, and the state after it while the step
    // is undone.
    EditState m_other;
    quint64 m_gestureKey;
    bool m_pushed = false;
};

// The order of the members matters: m_saved is copied from m_project once the project has moved
// in, and the timer is made from m_services already in place.
ProjectDocument::ProjectDocument(RecordingProject project, DocumentServices services, QObject* parent)
    : QObject(parent)
    , m_project(std::move(project))
    , m_saved{m_project.render, m_project.edits}
    , m_services(std::move(services))
    , m_autosaveTimer(m_services.makeTimer ? m_services.makeTimer() : OneShotTimer::make())
{
    m_title = title();
    m_filePath = filePath();
}

ProjectDocument::ProjectDocument(const AutosaveRecord& record, RecordingProject loaded, DocumentServices services,
                                 QObject* parent)
    : ProjectDocument(std::move(loaded), std::move(services), parent)
{
    // Starts from the loaded project so that its path and other data stay, and only the look and
    // the edit come from the record. m_saved keeps the state on disk, so any difference counts as
    // unsaved.
    RecordingProject recovered = m_project;
    recovered.render = record.render;
    recovered.edits = record.edits;
    setProject(std::move(recovered));
}

ProjectDocument::~ProjectDocument() = default;

std::unique_ptr<ProjectDocument> ProjectDocument::openRecovered(const DocumentServices& services)
{
    const std::optional<AutosaveRecord> record = Autosave::read(services.autosave.recoveredPath());
    if (!record)
        return nullptr;
    RecordingProject loaded;
    try {
        loaded = RecordingProject::load(record->projectPath);
    } catch (const Error& error) {
        throw DocumentError(DocumentError::Kind::recoveryFailed,
                            QStringLiteral("Could not open the auto-saved project: ") + error.message(),
                            error.detail());
    }
    auto document = std::make_unique<ProjectDocument>(*record, std::move(loaded), services);
    // The live slot is written before the claimed one is removed, so unsaved work stays recorded
    // in between. If the record agrees with the disk, the document is clean and nothing is
    // written.
    document->writeAutosave();
    services.autosave.clearRecovery();
    return document;
}

void ProjectDocument::setProject(RecordingProject project)
{
    // Compares with the old project, so it has to come before the assignment.
    if (!sameEdit(project.edits, m_project.edits))
        m_undo.clear();
    m_project = std::move(project);
    changed();
}

void ProjectDocument::setRender(const RenderSettings& render)
{
    m_project.render = render;
    changed();
}

void ProjectDocument::setAudioLanesCollapsed(bool collapsed)
{
    m_project.edits.audio.isCollapsed = collapsed;
    changed();
}

bool ProjectDocument::isDirty() const
{
    return m_project.render != m_saved.render || m_project.edits != m_saved.edits;
}

QString ProjectDocument::title() const
{
    return BundleFiles::stem(m_project.url);
}

QString ProjectDocument::filePath() const
{
    return m_project.url;
}

void ProjectDocument::changeEdits(const QString& actionName, const std::function<void(EditState&)>& mutation)
{
    changeEdits(actionName, mutation, 0);
}

void ProjectDocument::changeEdits(const QString& actionName, const std::function<void(EditState&)>& mutation,
                                  quint64 gestureKey)
{
    // Has two uses: it is put back if the mutation throws halfway, or handed to the undo step as
    // its other state.
    EditState before = m_project.edits;
    try {
        mutation(m_project.edits);
    } catch (...) {
        m_project.edits = std::move(before);
        throw;
    }
    changed();
    // The push runs redo(), which skips the swap this first time, and then offers the step to the
    // newest one for merging. The stack takes ownership.
    m_undo.push(new EditStep(this, actionName, std::move(before), gestureKey));
}

void ProjectDocument::swapEdits(EditState& other)
{
    // The folded audio group is a view setting set without a step: a step's undo and redo keep it as it is now.
    const bool collapsed = m_project.edits.audio.isCollapsed;
    std::swap(m_project.edits, other);
    m_project.edits.audio.isCollapsed = collapsed;
    changed();
}

void ProjectDocument::changed()
{
    emit projectChanged();
    updateWindowValues();
    // Every change restarts the wait: with the delay of 1000 ms, changes at 0, 400 and 900 ms lead
    // to one write at about 1900 ms.
    m_autosaveTimer->stop();
    // A change that brings back the saved state, such as an undo, takes the else branch, which
    // removes the record of an earlier write.
    if (isDirty())
        m_autosaveTimer->start(autosaveDelay, [this] { writeAutosave(); });
    else
        m_services.autosave.clear(m_project.url);
}

void ProjectDocument::updateWindowValues()
{
    const bool modified = isDirty();
    // Each value is stored before its signal goes out, so a slot that changes the document again
    // is compared with the new value.
    if (modified != m_modified) {
        m_modified = modified;
        emit modifiedChanged();
    }
    if (filePath() != m_filePath) {
        m_filePath = filePath();
        emit filePathChanged();
    }
    if (title() != m_title) {
        m_title = title();
        emit titleChanged();
    }
}

void ProjectDocument::writeAutosave()
{
    if (!isDirty())
        return;
    m_services.autosave.write(AutosaveRecord{
        .projectPath = BundleFiles::standardized(m_project.url),
        .name = title(),
        .savedAt = QDateTime::currentDateTimeUtc(),
        .render = m_project.render,
        .edits = m_project.edits,
    });
}

// Runs only after the manifest has been written: when that throws, the callers never get here and
// the saved state stays as it was.
void ProjectDocument::markSaved()
{
    m_saved = {m_project.render, m_project.edits};
    m_autosaveTimer->stop();
    m_services.autosave.clear(m_project.url);
    m_services.noteRecent(m_project.url);
    updateWindowValues();
}

void ProjectDocument::save()
{
    m_project.saveManifest();
    markSaved();
}

// Replacing a bundle sends it to the Trash, so one that another window or an export is using must stay.
void ProjectDocument::refuseBundlesInUse(const QString& target) const
{
    if (!m_services.openDocuments)
        return;
    for (const QString& bundle : m_services.openDocuments->bundlesInUse()) {
        // An exact match is tested ahead of nesting, so that it gets the message about replacing.
        if (BundleFiles::same(target, bundle))
            throw DocumentError(DocumentError::Kind::targetInUse,
                                QStringLiteral("\u201c%1\u201d can\u2019t be replaced because it is open in another "
                                               "window or being exported.")
                                    .arg(QFileInfo(BundleFiles::standardized(target)).fileName()),
                                target);
        if (BundleFiles::sameOrNested(target, bundle))
            throw DocumentError(DocumentError::Kind::targetInUse,
                                QStringLiteral("A project can\u2019t be saved inside or around a project that is "
                                               "open in another window or being exported."),
                                target);
    }
}

void ProjectDocument::checkSaveTarget(const QString& target) const
{
    // The document's own bundle is settled by these two tests before the registry is asked, since
    // the registry may list it too and would report it as open in another window.
    if (BundleFiles::same(target, m_project.url))
        return;
    if (BundleFiles::sameOrNested(target, m_project.url))
        throw DocumentError(DocumentError::Kind::targetInsideOpen,
                            QStringLiteral("A project can\u2019t be saved inside itself or around itself."), target);
    refuseBundlesInUse(target);
    // Counts the UTF-8 bytes of the whole folder name, extension included, not its characters: "é"
    // takes two.
    if (QFileInfo(BundleFiles::standardized(target)).fileName().toUtf8().size() > BundleFiles::maximumNameBytes)
        throw DocumentError(DocumentError::Kind::nameTooLong, QStringLiteral("The name is too long."), target);
}

void ProjectDocument::save(const QString& target)
{
    if (BundleFiles::same(target, m_project.url)) {
        save();
        return;
    }
    checkSaveTarget(target);

    const QString destination = BundleFiles::standardized(target);
    const QString staging = BundleFiles::makeTemporarySibling(destination);
    try {
        BundleFiles::copyContents(m_project.url, staging);
        // The manifest is saved through a copy that points at the staging folder, so m_project
        // keeps its old path until everything has succeeded, and a failure leaves the document as
        // it was.
        RecordingProject copy = m_project;
        copy.url = staging;
        copy.saveManifest();
    } catch (...) {
        BundleFiles::removeOwnFolder(staging);
        throw;
    }

    // The complete copy replaces the target only now; what was there goes to the Trash, never away for good.
    QString replacedInTrash;
    if (BundleFiles::isOccupied(destination)) {
        const Trash::Outcome replaced = Trash::move(destination);
        if (!replaced) {
            BundleFiles::removeOwnFolder(staging);
            throw DocumentError(DocumentError::Kind::trashFailed,
                QStringLiteral("\u201c%1\u201d could not be replaced because it could not be moved "
                               "to the Trash. %2 It was left as it was.")
                    .arg(QFileInfo(destination).fileName(), replaced.refusal->sentence()),
                destination);
        }
        replacedInTrash = replaced.inTrash;
    }
    if (!QDir().rename(staging, destination)) {
        if (!replacedInTrash.isEmpty() && !Trash::restore(replacedInTrash, destination))
            qCWarning(log::editor) << "The replaced bundle stays in the Trash:" << replacedInTrash;
        BundleFiles::removeOwnFolder(staging);
        throw FileError(QStringLiteral("Could not save \u201c%1\u201d.").arg(QFileInfo(destination).fileName()),
                        destination);
    }

    // Has to come before the path changes, because the later calls clear under the new path only.
    m_services.autosave.clear(m_project.url);
    if (!replacedInTrash.isEmpty())
        m_services.forgetTrashed(destination);
    m_project.url = destination;
    // If the document still has unsaved changes, changed() starts the autosave; markSaved() then
    // stops it and makes the state clean, so it has to come second.
    changed();
    markSaved();
}

void ProjectDocument::rename(const QString& name)
{
    const QString fileName = name + bundleSuffix;
    // The reason names no name: the prompt that asks again shows the name itself, however long it is.
    if (name.contains(QLatin1Char('/')))
        throw DocumentError(DocumentError::Kind::invalidName,
            QStringLiteral("A project name can\u2019t contain \u201c/\u201d: it separates folders."));
    if (name.contains(QChar(u'\0')))
        throw DocumentError(
            DocumentError::Kind::invalidName, QStringLiteral("A project name can\u2019t contain a NUL character."));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw DocumentError(DocumentError::Kind::invalidName,
                            QStringLiteral("\u201c%1\u201d can\u2019t be used as a project name.").arg(name));
    if (fileName.toUtf8().size() > BundleFiles::maximumNameBytes)
        throw DocumentError(DocumentError::Kind::nameTooLong, QStringLiteral("The name is too long."));

    const QString target = QFileInfo(BundleFiles::standardized(m_project.url)).dir().filePath(fileName);
    // An unchanged name ends here, before the test for a taken name, which would find the bundle
    // itself.
    if (BundleFiles::standardized(target) == BundleFiles::standardized(m_project.url))
        return;
    if (BundleFiles::isOccupied(target))
        throw DocumentError(DocumentError::Kind::nameTaken,
                            QStringLiteral("The name \u201c%1\u201d is already taken. Please choose a different "
                                           "name.")
                                .arg(name),
                            target);
    // QDir::rename never replaces what may have appeared at the target since the check.
    if (!QDir().rename(m_project.url, target))
        throw FileError(QStringLiteral("Could not rename \u201c%1\u201d.").arg(title()), target);

    m_services.autosave.clear(m_project.url);
    // Kept because noteRenamed() needs the old path after m_project.url has been overwritten.
    const QString from = m_project.url;
    m_project.url = target;
    changed();
    m_services.noteRenamed(from, target);
}

RecordingProject ProjectDocument::duplicate() const
{
    const QString bundle = BundleFiles::standardized(m_project.url);
    const QDir parent = QFileInfo(bundle).dir();
    const QString stem = BundleFiles::stem(bundle);
    QString target;
    // The empty target forces the first round. If "Demo copy" is taken, counter 2 gives "Demo copy
    // 2"; the stem is fitted anew each round because the tail can grow.
    for (int counter = 1; target.isEmpty() || BundleFiles::isOccupied(target); ++counter) {
        const QString tail = counter == 1 ? QStringLiteral(" copy") : QStringLiteral(" copy %1").arg(counter);
        target = parent.filePath(FileNames::fitted(stem, tail + bundleSuffix));
    }

    const QString staging = BundleFiles::makeTemporarySibling(target);
    RecordingProject copy = m_project;
    try {
        BundleFiles::copyContents(bundle, staging);
        copy.url = staging;
        copy.saveManifest();
        // Thrown inside the try, so that the handler below removes the temporary folder for this
        // failure too.
        if (!QDir().rename(staging, target))
            throw FileError(QStringLiteral("Could not save \u201c%1\u201d.").arg(QFileInfo(target).fileName()), target);
    } catch (...) {
        BundleFiles::removeOwnFolder(staging);
        throw;
    }
    // Until here the copy points at the staging folder, which now carries the final name.
    copy.url = target;
    return copy;
}

void ProjectDocument::discardAutosave()
{
    m_autosaveTimer->stop();
    m_services.autosave.clear(m_project.url);
}

void ProjectDocument::writePendingAutosave()
{
    // The timer runs only between a change that left the document dirty and its write, so an
    // inactive one means nothing waits.
    if (!m_autosaveTimer->isActive())
        return;
    m_autosaveTimer->stop();
    writeAutosave();
}

} // namespace tavrin
