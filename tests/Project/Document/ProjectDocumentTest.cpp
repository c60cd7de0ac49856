#include "DocumentFixture.h"

#include "Project/BundleFiles.h"
#include "Support/BackgroundWork.h"
#include "TestSupport/GLibBookmarks.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <map>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class ProjectDocumentTest : public DocumentFixture {
protected:
    // The message of the DocumentError a call throws, or "(no error)".
    static QString refusal(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const DocumentError& error) {
            return error.message();
        }
        return QStringLiteral("(no error)");
    }

    // Every file below folder (hidden ones included) with its bytes, by path.
    static std::map<QString, QByteArray> folderBytes(const QString& folder)
    {
        std::map<QString, QByteArray> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[path] = AtomicFile::read(path);
        }
        return files;
    }

    static QStringList hiddenLeftovers(const QString& folder)
    {
        return QDir(folder).entryList(QStringList{QStringLiteral(".*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(ProjectDocumentTest, DirtyFollowsTheLookAndTheEditAgainstTheSavedState)
{
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"));
    const QByteArray manifest = AtomicFile::read(demo.path(RecordingProject::manifestFile));
    auto document = open(demo);
    const SignalCount modified(document.get(), &ProjectDocument::modifiedChanged);
    const SignalCount title(document.get(), &ProjectDocument::titleChanged);
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(document->title(), QStringLiteral("Demo"));
    EXPECT_EQ(document->filePath(), demo.url);

    // The bundle's place, the metadata and the pointer timeline take no part.
    RecordingProject moved = document->project();
    moved.metadata.frameRate = 30;
    moved.timeline.events.push_back({0.5, 10, 20, CursorEventKind::leftDown});
    document->setProject(moved);
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(modified.count(), 0);

    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });
    EXPECT_TRUE(document->isDirty());
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 3); });
    EXPECT_EQ(modified.count(), 1); // dirty once, not once per edit
    document->undoStack()->undo();
    document->undoStack()->undo();
    EXPECT_FALSE(document->isDirty()); // the edit and its undo: clean again
    EXPECT_EQ(modified.count(), 2);
    document->undoStack()->redo();
    EXPECT_TRUE(document->isDirty());

    // The look counts as well; setting it back to the saved look is clean again.
    document->undoStack()->undo();
    RenderSettings look = document->project().render;
    look.padding = 0.3;
    document->setRender(look);
    EXPECT_TRUE(document->isDirty());
    document->setRender(demo.render);
    EXPECT_FALSE(document->isDirty());

    EXPECT_EQ(title.count(), 0);
    EXPECT_EQ(AtomicFile::read(demo.path(RecordingProject::manifestFile)), manifest); // nothing saved
}

TEST_F(ProjectDocumentTest, EveryEditIsOneNamedUndoStep)
{
    auto document = open(makeBundle(work(), QStringLiteral("Demo")));
    const EditState initial = document->project().edits;
    struct Step {
        const char* name;
        std::function<void(EditState&)> mutation;
    };
    const Step steps[] = {
        {"Split Clip", [](EditState& e) { e.cuts.split(5); }},
        {"Change Speed", [](EditState& e) { e.setSpeed(1, 2); }},
        {"Add Text", [](EditState& e) { addAnnotation(e, 1); }},
        {"Remove Zoom", [](EditState&) {}}, // changes nothing, still a step of its own
    };
    std::vector<EditState> after;
    for (const Step& step : steps) {
        document->changeEdits(QString::fromUtf8(step.name), step.mutation);
        after.push_back(document->project().edits);
    }
    QUndoStack* undo = document->undoStack();
    ASSERT_EQ(undo->count(), 4);
    EXPECT_EQ(after[0].cuts.segments.size(), 2u);
    EXPECT_EQ(after[3], after[2]);

    for (int i = 3; i >= 0; --i) {
        SCOPED_TRACE(steps[i].name);
        EXPECT_EQ(undo->undoText(), QString::fromUtf8(steps[i].name));
        undo->undo();
        EXPECT_EQ(undo->redoText(), QString::fromUtf8(steps[i].name));
        EXPECT_EQ(document->project().edits, i == 0 ? initial : after[i - 1]);
    }
    for (int i = 0; i < 4; ++i) {
        undo->redo();
        EXPECT_EQ(document->project().edits, after[i]);
    }
}

// The changes of one gesture (a drag) are one step that undoes to the state before the gesture; the next
// gesture, or any other change in between, starts a new step.
TEST_F(ProjectDocumentTest, TheChangesOfOneGestureAreOneStep)
{
    RecordingProject project = makeBundle(work(), QStringLiteral("Demo"));
    addAnnotation(project.edits, 1);
    auto document = open(project);
    const auto moveTo = [&](double start, quint64 gesture) {
        document->changeEdits(QStringLiteral("Move Annotation"),
                              [start](EditState& e) { e.annotations[0].start = start; }, gesture);
    };
    const EditState initial = document->project().edits;
    for (const double start : {1.5, 2.0, 2.5})
        moveTo(start, 7);
    QUndoStack* undo = document->undoStack();
    EXPECT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->undoText(), QStringLiteral("Move Annotation"));
    moveTo(3, 8);
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 5); });
    moveTo(4, 8);
    EXPECT_EQ(undo->count(), 4) << "a new gesture, and an unrelated step between, each start a step";

    undo->undo();
    undo->undo();
    undo->undo();
    EXPECT_EQ(document->project().edits.annotations[0].start, 2.5);
    undo->undo();
    EXPECT_EQ(document->project().edits, initial);
    undo->redo();
    EXPECT_EQ(document->project().edits.annotations[0].start, 2.5);
}

TEST_F(ProjectDocumentTest, UndoNeverTakesBackAChangeThatMadeNoStep)
{
    auto document = open(makeBundle(work(), QStringLiteral("Demo")));
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });

    // The collapsed audio lanes are a view setting: dirty, but no step of their own.
    document->setAudioLanesCollapsed(true);
    EXPECT_EQ(document->undoStack()->count(), 1);
    EXPECT_TRUE(document->isDirty());

    // An edit set from outside the history: no older step may revert it, so the history goes.
    RecordingProject replaced = document->project();
    addAnnotation(replaced.edits, 5);
    document->setProject(replaced);
    EXPECT_FALSE(document->undoStack()->canUndo());
    EXPECT_EQ(document->project().edits.annotations.size(), 2u);

    // A look change keeps the history (the look is not part of it).
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 7); });
    RenderSettings look = document->project().render;
    look.cornerRadius = 0.5;
    document->setRender(look);
    EXPECT_TRUE(document->undoStack()->canUndo());

    // A mutation that throws leaves the edit as it was and records nothing.
    const EditState before = document->project().edits;
    EXPECT_THROW(document->changeEdits(QStringLiteral("Broken"),
                                       [](EditState& e) {
                                           addAnnotation(e, 9);
                                           throw Error(QStringLiteral("no"));
                                       }),
                 Error);
    EXPECT_EQ(document->project().edits, before);
    EXPECT_EQ(document->undoStack()->undoText(), QStringLiteral("Add Text"));
}

// Folding the audio group is no step, so no undo or redo takes it back: each restores the rest of the edit
// and leaves the group as it is now.
TEST_F(ProjectDocumentTest, UndoAndRedoLeaveTheFoldedAudioGroupAsItIs)
{
    auto document = open(makeBundle(work(), QStringLiteral("Demo")));
    document->setAudioLanesCollapsed(true);
    EditState beforeStep = document->project().edits;
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });
    document->setAudioLanesCollapsed(false);
    const EditState afterToggle = document->project().edits;
    ASSERT_EQ(document->undoStack()->count(), 1);

    document->undoStack()->undo();
    beforeStep.audio.isCollapsed = false;
    EXPECT_EQ(document->project().edits, beforeStep);
    document->setAudioLanesCollapsed(true);
    document->undoStack()->redo();
    EXPECT_EQ(document->project().edits.annotations, afterToggle.annotations);
    EXPECT_TRUE(document->project().edits.audio.isCollapsed);
    document->undoStack()->undo();
    EXPECT_TRUE(document->project().edits.audio.isCollapsed);
    EXPECT_TRUE(document->project().edits.annotations.empty());
}

TEST_F(ProjectDocumentTest, AutosaveWritesOnceAfterABurstAndGoesWhenClean)
{
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"));
    auto document = open(demo);
    const Autosave slot = autosave();

    for (double start : {1.0, 2.0, 3.0})
        document->changeEdits(QStringLiteral("Add Text"), [&](EditState& e) { addAnnotation(e, start); });
    EXPECT_EQ(m_timer->starts, 3); // each change restarts the one delay
    EXPECT_EQ(m_timer->delay, std::chrono::milliseconds(1000));
    EXPECT_FALSE(QFileInfo::exists(slot.livePath()));
    ASSERT_TRUE(m_timer->fire());
    EXPECT_FALSE(m_timer->fire()); // one write for the burst

    const std::optional<AutosaveRecord> record = Autosave::read(slot.livePath());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->projectPath, demo.url);
    EXPECT_EQ(record->name, QStringLiteral("Demo"));
    EXPECT_EQ(record->edits, document->project().edits);
    EXPECT_LE(qAbs(record->savedAt.secsTo(QDateTime::currentDateTimeUtc())), 5);

    // Undo back to the saved state removes this project's slot at once; redo schedules a new write.
    for (int i = 0; i < 3; ++i)
        document->undoStack()->undo();
    EXPECT_FALSE(QFileInfo::exists(slot.livePath()));
    EXPECT_FALSE(m_timer->pending);
    document->undoStack()->redo();
    EXPECT_TRUE(m_timer->pending);

    // A save within the second: no write, and the slot of this project is gone.
    m_timer->fire();
    ASSERT_TRUE(QFileInfo::exists(slot.livePath()));
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 8); });
    document->save();
    EXPECT_FALSE(m_timer->pending);
    EXPECT_FALSE(QFileInfo::exists(slot.livePath()));

    // Another document's slot is left alone when this one turns clean or discards its changes.
    auto other = open(makeBundle(work(), QStringLiteral("Other")));
    other->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });
    m_timer->fire();
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 9); });
    document->undoStack()->undo();
    document->discardAutosave();
    EXPECT_EQ(Autosave::read(slot.livePath())->name, QStringLiteral("Other"));
    other->discardAutosave();
    EXPECT_FALSE(QFileInfo::exists(slot.livePath()));
    EXPECT_TRUE(other->isDirty()); // discarding touches only the slot
}

// The program ends within the second after a change (a SIGTERM meets an open question): the autosave waiting for its
// delay is written at once, and only that one; a discarded one stays discarded.
TEST_F(ProjectDocumentTest, TheAutosaveWaitingForItsDelayIsWrittenWhenTheProgramEnds)
{
    auto document = open(makeBundle(work(), QStringLiteral("Demo")));
    const Autosave slot = autosave();

    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });
    ASSERT_TRUE(m_timer->pending);
    document->writePendingAutosave();
    EXPECT_FALSE(m_timer->pending);
    const std::optional<AutosaveRecord> record = Autosave::read(slot.livePath());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->edits, document->project().edits);

    // Nothing waits: nothing is written.
    QFile::remove(slot.livePath());
    document->writePendingAutosave();
    EXPECT_FALSE(QFileInfo::exists(slot.livePath()));

    // Don't Save dropped the changes' autosave: it is not brought back.
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 2); });
    document->discardAutosave();
    document->writePendingAutosave();
    EXPECT_FALSE(QFileInfo::exists(slot.livePath()));
}

TEST_F(ProjectDocumentTest, SaveWritesTheManifestAndAFailedSaveChangesNothing)
{
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"));
    auto document = open(demo);
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });
    m_timer->fire();

    // A folder in project.json's place makes the atomic write fail.
    const QString manifest = demo.path(RecordingProject::manifestFile);
    QFile::rename(manifest, manifest + QStringLiteral(".kept"));
    QDir().mkdir(manifest);
    EXPECT_THROW(document->save(), FileError);
    EXPECT_TRUE(document->isDirty());
    EXPECT_TRUE(QFileInfo::exists(autosave().livePath()));
    EXPECT_TRUE(RecentProjects(settingsFile()).urls().isEmpty());

    QDir().rmdir(manifest);
    const SignalCount modified(document.get(), &ProjectDocument::modifiedChanged);
    document->save();
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(RecordingProject::load(demo.url).edits, document->project().edits);
    EXPECT_EQ(RecentProjects(settingsFile()).urls(), QStringList{demo.url});
    EXPECT_FALSE(QFileInfo::exists(autosave().livePath()));
}

TEST_F(ProjectDocumentTest, SaveAsCopiesTheBundleAndReplacesATargetThroughTheTrash)
{
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"), 1000);
    const QByteArray oldManifest = AtomicFile::read(demo.path(RecordingProject::manifestFile));
    auto document = open(demo);
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });
    m_timer->fire();

    // Onto an existing bundle: it goes to the Trash whole, the copy takes its place.
    const RecordingProject existing = makeBundle(work(), QStringLiteral("Final"), 5);
    writeFile(existing.path("notes.txt"), "keep me");
    const SignalCount title(document.get(), &ProjectDocument::titleChanged);
    document->save(existing.url);

    EXPECT_EQ(document->project().url, existing.url);
    EXPECT_EQ(document->title(), QStringLiteral("Final"));
    EXPECT_EQ(title.count(), 1);
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(RecordingProject::load(existing.url).edits, document->project().edits);
    EXPECT_EQ(QFileInfo(existing.path(RecordingProject::captureFile)).size(), 1000);
    EXPECT_FALSE(QFileInfo::exists(existing.path("notes.txt")));
    EXPECT_EQ(AtomicFile::read(m_trash.trashFiles() + QStringLiteral("/Final.tavrin/notes.txt")), "keep me");
    EXPECT_EQ(AtomicFile::read(demo.path(RecordingProject::manifestFile)), oldManifest);
    EXPECT_FALSE(QFileInfo::exists(autosave().livePath())); // the old bundle's slot went
    EXPECT_EQ(RecentProjects(settingsFile()).urls(), QStringList{existing.url});
    EXPECT_EQ(hiddenLeftovers(work()), QStringList());

    // Its own path is a plain save.
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 2); });
    document->save(work() + QStringLiteral("/./Final.tavrin"));
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(m_trash.trashed(), QStringList{QStringLiteral("Final.tavrin")});
}

// Save As over a bundle sends that bundle to the Trash, and its entry in the desktop's recently used list goes with it:
// the entry at that path is the copy's own, new one.
TEST_F(ProjectDocumentTest, SaveAsOverABundleRenewsItsDesktopListEntry)
{
    const QString list = m_trash.folder(QStringLiteral("lists")) + QStringLiteral("/recently-used.xbel");
    DocumentServices withList = services();
    withList.desktopRecents = DesktopRecents(list);
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"), 100);
    const RecordingProject existing = makeBundle(work(), QStringLiteral("Final [v2]"), 5);
    for (int use = 0; use < 2; ++use)
        ASSERT_TRUE(DesktopRecents(list).note(existing.url));
    ProjectDocument document(demo, withList);

    document.save(existing.url);
    ASSERT_TRUE(orderedWrites().waitForDone(30000));
    EXPECT_EQ(m_trash.trashed(), QStringList { QStringLiteral("Final [v2].tavrin") });
    const GLibBookmarkList read = readWithGLib(list);
    EXPECT_EQ(read.error, QString());
    ASSERT_EQ(read.bookmarks.size(), 1u);
    EXPECT_EQ(read.bookmarks[0].uri, glibFileUri(BundleFiles::standardized(existing.url)));
    ASSERT_EQ(read.bookmarks[0].applications.size(), 1u);
    EXPECT_EQ(read.bookmarks[0].applications[0].count, 1u) << "a use of the bundle that went is not counted";
}

// On an account that has never had a data folder, save-as onto an existing bundle still sends that bundle to the
// Trash (made on the way), under a record that names it percent-encoded.
TEST(ProjectDocumentOnAFreshAccount, SaveAsReplacesATargetThroughTheTrash)
{
    PrivateTrash trash(PrivateTrash::Account::fresh);
    ASSERT_FALSE(QFileInfo::exists(trash.dataHome()));
    const RecordingProject demo = makeBundle(trash.folder(), QStringLiteral("Demo"), 1000);
    const RecordingProject existing = makeBundle(trash.folder(), QStringLiteral("Final 100% #1"), 5);
    ProjectDocument document(demo, DocumentServices{Autosave(Autosave::directoryIn(trash.folder(QStringLiteral("support")))),
                                                    RecentProjects(trash.folder(QStringLiteral("config"))
                                                                   + QStringLiteral("/Tavrin.conf"))});
    document.save(existing.url);
    EXPECT_EQ(document.project().url, existing.url);
    EXPECT_EQ(QFileInfo(existing.path(RecordingProject::captureFile)).size(), 1000);
    EXPECT_EQ(trash.trashed(), QStringList{QStringLiteral("Final 100% #1.tavrin")});
    EXPECT_TRUE(AtomicFile::read(trash.dataHome() + QStringLiteral("/Trash/info/Final 100% #1.tavrin.trashinfo"))
                    .contains("\nPath=" + QUrl::toPercentEncoding(existing.url, "/") + "\n"));
}

// A bundle reached by a relative path (the working folder's, as a relative temporary folder gives) is copied
// file for file into the target, whatever form the path takes.
TEST_F(ProjectDocumentTest, SaveAsCopiesABundleReachedByARelativePath)
{
    const QString previous = QDir::currentPath();
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    ASSERT_TRUE(QDir::setCurrent(work()));
    QDir().mkpath(QStringLiteral("side"));
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"), 1000);
    writeFile(demo.path("assets/.hidden/badge.png"), "badge");
    const std::map<QString, QByteArray> original = folderBytes(demo.url);

    for (const char* relative : { "Demo.tavrin", "./Demo.tavrin", "side/../Demo.tavrin" }) {
        SCOPED_TRACE(relative);
        RecordingProject reached = RecordingProject::load(QString::fromLatin1(relative));
        auto document = open(reached);
        const QString target = work() + QStringLiteral("/Copy.tavrin");
        document->save(target);
        std::map<QString, QByteArray> copied;
        for (const auto& [path, bytes] : folderBytes(target))
            copied[demo.url + path.mid(target.size())] = bytes;
        copied.erase(demo.path(RecordingProject::manifestFile));
        std::map<QString, QByteArray> expected = original;
        expected.erase(demo.path(RecordingProject::manifestFile));
        EXPECT_EQ(copied, expected);
        EXPECT_TRUE(QFileInfo(QDir(target).filePath(QString::fromLatin1(RecordingProject::manifestFile))).isFile());
        EXPECT_EQ(hiddenLeftovers(work()), QStringList());
        document.reset();
        QDir(target).removeRecursively();
    }
}

TEST_F(ProjectDocumentTest, AFailedSaveAsLeavesTheTargetAndTheDocument)
{
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"));
    const RecordingProject target = makeBundle(work(), QStringLiteral("Target"), 7);
    const QByteArray targetManifest = AtomicFile::read(target.path(RecordingProject::manifestFile));
    auto document = open(demo);
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });
    const auto targetIntact = [&] {
        EXPECT_EQ(AtomicFile::read(target.path(RecordingProject::manifestFile)), targetManifest);
        EXPECT_EQ(QFileInfo(target.path(RecordingProject::captureFile)).size(), 7);
        EXPECT_EQ(document->project().url, demo.url);
        EXPECT_TRUE(document->isDirty());
        EXPECT_EQ(hiddenLeftovers(work()), QStringList());
    };

    // The Trash refuses the bundle that would be replaced, however it is broken: the save ends with a sentence
    // that says which bundle, where the Trash is and why; the bundle and the Trash stay as they were.
    const QStringList targetBefore = treeState(target.url);
    for (const TrashBreakage& broken : trashBreakages()) {
        SCOPED_TRACE(broken.name);
        if (!broken.refusesThisProcess())
            continue;
        m_trash.breakTrash(broken.how);
        const QStringList trashBefore = treeState(m_trash.trashFolder());
        EXPECT_EQ(refusal([&] { document->save(target.url); }),
            QStringLiteral("\u201cTarget.tavrin\u201d could not be replaced because it could not be moved to "
                           "the Trash. The Trash at %1 could not take \u201c%2\u201d: %3. It was left as it was.")
                .arg(m_trash.trashFolder(), target.url, broken.reason(m_trash.trashFolder())));
        targetIntact();
        EXPECT_EQ(treeState(target.url), targetBefore);
        EXPECT_EQ(treeState(m_trash.trashFolder()), trashBefore);
        EXPECT_TRUE(QDir(m_trash.currentFolder()).isEmpty());
    }

    // The copy fails (the open bundle is gone from the disk).
    QDir(demo.url).removeRecursively();
    EXPECT_THROW(document->save(target.url), FileError);
    targetIntact();
}

TEST_F(ProjectDocumentTest, SaveAsRefusesTargetsInsideOrAroundTheBundle)
{
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"));
    QFile::link(demo.url, work() + QStringLiteral("/Link.tavrin"));
    auto document = open(demo);
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });
    const QString refused = QStringLiteral("A project can\u2019t be saved inside itself or around itself.");
    for (const QString& target : {demo.url + QStringLiteral("/Inner.tavrin"), work(),
                                  work() + QStringLiteral("/Link.tavrin/assets/Inner.tavrin")}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(refusal([&] { document->save(target); }), refused);
        EXPECT_EQ(document->project().url, demo.url);
    }
    EXPECT_TRUE(QFileInfo::exists(demo.path(RecordingProject::captureFile)));
    // Through a link to the bundle: the bundle itself, so a plain save.
    document->save(work() + QStringLiteral("/Link.tavrin"));
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(document->project().url, demo.url);
}

TEST_F(ProjectDocumentTest, SaveAsRefusesBundlesInUseElsewhere)
{
    OpenDocuments registry;
    DocumentServices services = this->services();
    services.openDocuments = &registry;
    const RecordingProject first = makeBundle(work(), QStringLiteral("First"), 11);
    const QString shelf = m_trash.folder(QStringLiteral("work/shelf"));
    const RecordingProject second = makeBundle(shelf, QStringLiteral("Second"), 22);
    const RecordingProject exporting = makeBundle(work(), QStringLiteral("Exporting"), 33);
    ProjectDocument firstDocument(first, services);
    ProjectDocument secondDocument(second, services);
    registry.add(&firstDocument);
    registry.add(&secondDocument);
    const OpenDocuments::Hold hold = registry.hold(exporting.url);

    firstDocument.changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });
    const EditState firstEdits = firstDocument.project().edits;
    const std::map<QString, QByteArray> before = folderBytes(work());

    const QString around = QStringLiteral("A project can\u2019t be saved inside or around a project that is open in "
                                          "another window or being exported.");
    const struct {
        QString target;
        QString refusal;
    } cases[] = {
        {second.url, QStringLiteral("\u201cSecond.tavrin\u201d can\u2019t be replaced because it is open in another "
                                    "window or being exported.")},
        {exporting.url, QStringLiteral("\u201cExporting.tavrin\u201d can\u2019t be replaced because it is open in "
                                       "another window or being exported.")},
        {shelf, around},
        {second.url + QStringLiteral("/assets/Inner.tavrin"), around},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(refusal([&] { firstDocument.save(c.target); }), c.refusal);
        EXPECT_EQ(firstDocument.project().url, first.url);
        EXPECT_EQ(firstDocument.project().edits, firstEdits);
        EXPECT_TRUE(firstDocument.isDirty());
        EXPECT_EQ(folderBytes(work()), before);
        EXPECT_TRUE(m_trash.trashed().isEmpty());
    }

    // Once the other window closes, its bundle is an ordinary target again.
    registry.remove(&secondDocument);
    firstDocument.save(second.url);
    EXPECT_EQ(firstDocument.project().url, second.url);
}

TEST_F(ProjectDocumentTest, RenameMovesTheBundleOrRefusesTheName)
{
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"));
    makeBundle(work(), QStringLiteral("Taken"));
    auto document = open(demo);
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });
    m_timer->fire();

    const QString invalid = QStringLiteral("\u201c%1\u201d can\u2019t be used as a project name.");
    const QString slash = QStringLiteral("A project name can\u2019t contain \u201c/\u201d: it separates folders.");
    const struct {
        QString name;
        QString message;
    } refused[] = {
        { QString(), invalid.arg(QString()) },
        { QStringLiteral("."), invalid.arg(QStringLiteral(".")) },
        { QStringLiteral(".."), invalid.arg(QStringLiteral("..")) },
        { QStringLiteral("a/b"), slash },
        { QStringLiteral("../Escape"), slash },
        { QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"),
            QStringLiteral("A project name can\u2019t contain a NUL character.") },
        // 249 bytes plus ".tavrin" pass the 255 bytes a file name may take; so do 2-byte letters.
        { QString(249, QLatin1Char('a')), QStringLiteral("The name is too long.") },
        { QString(125, QChar(u'\u00e9')), QStringLiteral("The name is too long.") },
        { QStringLiteral("Taken"),
            QStringLiteral("The name \u201cTaken\u201d is already taken. Please choose a different name.") },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(refusal([&] { document->rename(c.name); }), c.message);
        EXPECT_EQ(document->project().url, demo.url);
        EXPECT_TRUE(QFileInfo(demo.url).isDir());
    }
    EXPECT_EQ(refusal([&] { document->rename(QStringLiteral("Demo")); }), QStringLiteral("(no error)"));

    const SignalCount title(document.get(), &ProjectDocument::titleChanged);
    const SignalCount path(document.get(), &ProjectDocument::filePathChanged);
    for (const QString& name :
         {QString(248, QLatin1Char('a')), QString(124, QChar(u'\u00e9')), QStringLiteral("Final cut")}) {
        document->rename(name);
        EXPECT_EQ(document->title(), name);
    }
    const QString renamed = work() + QStringLiteral("/Final cut.tavrin");
    EXPECT_EQ(document->project().url, renamed);
    EXPECT_EQ(title.count(), 3);
    EXPECT_EQ(path.count(), 3);
    EXPECT_TRUE(QFileInfo::exists(renamed + QStringLiteral("/capture.mov")));
    EXPECT_FALSE(QFileInfo::exists(demo.url));
    EXPECT_EQ(RecentProjects(settingsFile()).urls(), QStringList{renamed});
    EXPECT_TRUE(document->isDirty()); // the manifest is not written by a rename

    // The slot of the old path went; the still dirty document writes one under the new path.
    EXPECT_FALSE(QFileInfo::exists(autosave().livePath()));
    ASSERT_TRUE(m_timer->fire());
    EXPECT_EQ(Autosave::read(autosave().livePath())->projectPath, renamed);
}

TEST_F(ProjectDocumentTest, DuplicateTakesTheFirstFreeCopyName)
{
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"), 300);
    makeBundle(work(), QStringLiteral("Demo copy"));
    auto document = open(demo);
    document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) { addAnnotation(e, 1); });

    const RecordingProject copy = document->duplicate();
    EXPECT_EQ(copy.url, work() + QStringLiteral("/Demo copy 2.tavrin"));
    EXPECT_EQ(RecordingProject::load(copy.url).edits, document->project().edits); // the unsaved edit
    EXPECT_EQ(QFileInfo(copy.path(RecordingProject::captureFile)).size(), 300);
    EXPECT_EQ(document->project().url, demo.url);
    EXPECT_TRUE(document->isDirty());
    EXPECT_NE(RecordingProject::load(demo.url).edits, document->project().edits);

    EXPECT_EQ(document->duplicate().url, work() + QStringLiteral("/Demo copy 3.tavrin"));
    EXPECT_EQ(hiddenLeftovers(work()), QStringList());

    // A failed copy leaves no half bundle behind.
    QDir(demo.url).removeRecursively();
    EXPECT_THROW(document->duplicate(), FileError);
    EXPECT_FALSE(QFileInfo::exists(work() + QStringLiteral("/Demo copy 4.tavrin")));
    EXPECT_EQ(hiddenLeftovers(work()), QStringList());
}
