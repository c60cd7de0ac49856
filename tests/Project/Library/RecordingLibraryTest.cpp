#include "Project/RecordingLibrary.h"
#include "GLibTrashRecord.h"
#include "Project/OpenDocuments.h"
#include "Project/ProjectDocument.h"
#include "Project/BundleFiles.h"
#include "Project/DesktopRecents.h"
#include "Support/AtomicFile.h"
#include "Support/BackgroundWork.h"
#include "TestSupport/GLibBookmarks.h"
#include "TestSupport/InterruptedBundle.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/SmallDisk.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Entry = RecordingLibrary::Entry;

// Reloads and turns the event loop until the rows are published.
void reloadAndWait(RecordingLibrary& library)
{
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(library.reload());
    if (!watcher.isFinished())
        loop.exec();
}

class RecordingLibraryTest : public testing::Test {
protected:
    RecordingLibraryTest()
        : m_library(
            settingsFile(), RecentProjects(settingsFile()), [this] { return m_folder; }, m_inUse)
    {
    }

    QString settingsFile() const { return m_trash.folder(QStringLiteral("config")) + QStringLiteral("/Tavrin.conf"); }

    // A bundle in the recordings folder whose project.json was last changed at modified.
    RecordingProject bundle(const QString& name, const QDateTime& modified, qsizetype movieBytes = 16,
                            const QString& folder = {})
    {
        RecordingProject project = makeBundle(folder.isEmpty() ? m_folder : folder, name, movieBytes);
        setModified(project, modified);
        return project;
    }

    static void setModified(const RecordingProject& project, const QDateTime& modified)
    {
        QFile manifest(project.path(RecordingProject::manifestFile));
        ASSERT_TRUE(manifest.open(QIODevice::ReadWrite));
        ASSERT_TRUE(manifest.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    static void edit(RecordingProject& project)
    {
        const QDateTime modified = QFileInfo(project.path(RecordingProject::manifestFile)).lastModified();
        Annotation a;
        a.start = 1;
        a.end = 2;
        project.edits.annotations.push_back(a);
        project.saveManifest();
        setModified(project, modified);
    }

    void reload() { reloadAndWait(m_library); }

    QStringList names(const std::vector<Entry>& entries) const
    {
        QStringList result;
        for (const Entry& e : entries)
            result.append(e.name);
        return result;
    }

    static QDateTime day(int month, int dayOfMonth)
    {
        return QDateTime(QDate(2025, month, dayOfMonth), QTime(12, 0), Qt::UTC);
    }

    PrivateTrash m_trash;
    QString m_folder = m_trash.folder(QStringLiteral("Recordings"));
    OpenDocuments m_inUse;
    RecordingLibrary m_library;
};

} // namespace

TEST_F(RecordingLibraryTest, ScanListsReadableBundlesOfTheFolderAndTheRecentList)
{
    const RecordingProject a = bundle(QStringLiteral("A"), day(3, 1));
    QDir(m_folder).mkdir(QStringLiteral("B.tavrin")); // no project.json
    writeFile(m_folder + QStringLiteral("/C.mov"), "movie");
    writeFile(m_folder + QStringLiteral("/D.tavrin"), "a file, not a bundle");
    bundle(QStringLiteral(".Hidden"), day(3, 2));
    bundle(QStringLiteral("Upper"), day(3, 2)); // renamed below to an extension that is not exactly "tavrin"
    QDir(m_folder).rename(QStringLiteral("Upper.tavrin"), QStringLiteral("Upper.TAVRIN"));

    // A recent project elsewhere, edited, and the folder's own A again under another spelling.
    RecordingProject recent
        = bundle(QStringLiteral("Elsewhere"), day(3, 5), 16, m_trash.folder(QStringLiteral("other")));
    edit(recent);
    RecentProjects recents(settingsFile());
    recents.add(recent.url);
    recents.add(m_folder + QStringLiteral("/sub/../A.tavrin"));

    // A manifest without "edits" is a fresh recording.
    QJsonObject manifest = readJsonObject(a.path(RecordingProject::manifestFile));
    manifest.remove(QStringLiteral("edits"));
    AtomicFile::write(a.path(RecordingProject::manifestFile), QJsonDocument(manifest).toJson());
    setModified(a, day(3, 1));

    const SignalCount loading(&m_library, &RecordingLibrary::loadingChanged);
    const SignalCount changed(&m_library, &RecordingLibrary::entriesChanged);
    reload();
    EXPECT_EQ(loading.count(), 2); // on, then off
    EXPECT_FALSE(m_library.isLoading());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(names(m_library.entries()), (QStringList{"Elsewhere", "A"}));
    EXPECT_EQ(names(m_library.clips()), QStringList{"A"});
    EXPECT_EQ(names(m_library.projects()), QStringList{"Elsewhere"});

    const Entry& row = m_library.entries()[1];
    EXPECT_EQ(row.url, a.url);
    EXPECT_EQ(row.created, bundleMetadata().createdAt);
    EXPECT_EQ(row.modified, day(3, 1));
    EXPECT_EQ(row.duration, 12.5);
    EXPECT_EQ(row.annotationCount, 0);
    EXPECT_FALSE(row.isEdited);
    EXPECT_FALSE(row.isImported);
    EXPECT_FALSE(row.fileType);
    EXPECT_FALSE(row.exported);
    EXPECT_EQ(m_library.entries()[0].annotationCount, 1);
    EXPECT_EQ(m_library.totalBytes(), m_library.entries()[0].bytes + row.bytes);

    reload(); // nothing changed on disk: no change signal
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(RecordingLibraryTest, ExportNotesAndImportedProjects)
{
    RecordingProject imported = bundle(QStringLiteral("Talk"), day(3, 1));
    imported.metadata.importedFrom = QStringLiteral("/home/ann/talk.final.mov");
    imported.saveManifest();
    RecordingProject bare = bundle(QStringLiteral("Bare"), day(3, 1));
    bare.metadata.importedFrom = QStringLiteral("/home/ann/noextension");
    bare.saveManifest();
    const RecordingProject clip = bundle(QStringLiteral("Clip"), day(3, 1));

    EXPECT_EQ(RecordingLibrary::entry(imported.url)->fileType, QStringLiteral("MOV"));
    EXPECT_EQ(RecordingLibrary::entry(bare.url)->fileType, QString());
    EXPECT_TRUE(RecordingLibrary::entry(bare.url)->isImported);

    // The note: compact, "format" before "date", the date in seconds since 2001-01-01 UTC; the last one wins.
    RecordingLibrary::noteExport(clip.url, QStringLiteral("GIF"));
    RecordingLibrary::noteExport(clip.url, QStringLiteral("MP4"));
    const QByteArray note = AtomicFile::read(clip.path(RecordingProject::exportedFile));
    EXPECT_TRUE(note.startsWith(R"({"format":"MP4","date":)")) << note.toStdString();
    const double date = QJsonDocument::fromJson(note).object().value(QStringLiteral("date")).toDouble();
    EXPECT_NEAR(date, json::toReferenceSeconds(QDateTime::currentDateTimeUtc()), 60);
    EXPECT_GT(date, 7e8); // 2023 and later, not seconds since 1970

    const std::optional<Entry> exported = RecordingLibrary::entry(clip.url);
    EXPECT_EQ(exported->exported, QStringLiteral("MP4"));
    EXPECT_TRUE(exported->isEdited); // an exported clip is a project and no longer clearable

    // An unreadable note is no export; a note for a bundle that is gone creates nothing.
    writeFile(clip.path(RecordingProject::exportedFile), R"({"format":"MP4","date":"2025-03-01T00:00:00Z"})");
    EXPECT_FALSE(RecordingLibrary::entry(clip.url)->exported);
    QDir(clip.url).removeRecursively();
    RecordingLibrary::noteExport(clip.url, QStringLiteral("MP4"));
    EXPECT_FALSE(QFileInfo::exists(clip.url));
}

TEST_F(RecordingLibraryTest, SizeCountsTheSpaceTakenOnDisk)
{
    const RecordingProject project = bundle(QStringLiteral("Sizes"), day(3, 1), 64 * 1024);
    const qint64 base = RecordingLibrary::size(project.url);
    EXPECT_GE(base, 64 * 1024);

    // A sparse file takes almost nothing whatever its length; a link is not followed; hidden files count.
    QFile sparse(project.path("sparse.bin"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(qint64(100) * 1024 * 1024));
    sparse.close();
    QFile::link(project.path(RecordingProject::captureFile), project.path("link.mov"));
    EXPECT_LT(RecordingLibrary::size(project.url), base + 64 * 1024);
    writeFile(project.path(".hidden"), QByteArray(32 * 1024, 'h'));
    EXPECT_GE(RecordingLibrary::size(project.url), base + 32 * 1024);

    EXPECT_EQ(RecordingLibrary::size(project.url + QStringLiteral("/missing")), 0);
}

TEST_F(RecordingLibraryTest, ClearableLeavesProjectsBundlesInUseAndNewerClips)
{
    const RecordingProject oldest = bundle(QStringLiteral("Oldest"), day(1, 1));
    const RecordingProject middle = bundle(QStringLiteral("Middle"), day(2, 1));
    bundle(QStringLiteral("Newest"), day(3, 1));
    RecordingProject edited = bundle(QStringLiteral("Edited"), day(1, 1));
    edit(edited);
    reload();
    EXPECT_EQ(names(m_library.clearable()), (QStringList{"Newest", "Middle", "Oldest"}));

    // Open in an editor, even as the oldest clip.
    ProjectDocument document(
        RecordingProject::load(oldest.url),
        DocumentServices{Autosave(m_trash.folder(QStringLiteral("autosave"))), RecentProjects(settingsFile()), {}});
    m_inUse.add(&document);
    // Held by an export or the quick-export widget, until the hold goes.
    OpenDocuments::Hold hold = m_inUse.hold(middle.url);
    EXPECT_EQ(names(m_library.clearable()), QStringList{"Newest"});
    hold.release();
    EXPECT_EQ(names(m_library.clearable()), (QStringList{"Newest", "Middle"}));

    // A cutoff keeps only clips modified strictly before it.
    EXPECT_EQ(names(m_library.clearable(day(2, 1))), QStringList());
    EXPECT_EQ(names(m_library.clearable(day(2, 1).addSecs(1))), QStringList{"Middle"});
    const RecordingLibrary::ClearPreview preview = m_library.clearPreview();
    EXPECT_EQ(preview.count, 2);
    EXPECT_EQ(preview.bytes, m_library.clearable()[0].bytes + m_library.clearable()[1].bytes);

    m_inUse.remove(&document);
    EXPECT_EQ(m_library.clearPreview().count, 3);
}

TEST_F(RecordingLibraryTest, TrashDropsOnlyTheRowsThatReallyWentThere)
{
    const RecordingProject first = bundle(QStringLiteral("First"), day(1, 1));
    const RecordingProject second = bundle(QStringLiteral("Second"), day(2, 1));
    const RecordingProject third = bundle(QStringLiteral("Third"), day(3, 1));
    reload();
    const std::vector<Entry> rows = m_library.entries();
    const SignalCount changed(&m_library, &RecordingLibrary::entriesChanged);
    const SignalCount trashed(&m_library, &RecordingLibrary::bundlesTrashed);
    const SignalCount failed(&m_library, &RecordingLibrary::trashFailed);

    EXPECT_TRUE(m_library.trash({}).trashed.isEmpty()); // an empty list does nothing at all
    EXPECT_EQ(changed.count() + trashed.count() + failed.count(), 0);

    // Third goes; Second vanished from the disk meanwhile; First is open in an editor.
    QDir(second.url).removeRecursively();
    OpenDocuments::Hold hold = m_inUse.hold(first.url);
    const RecordingLibrary::TrashReport report = m_library.trash(rows);
    EXPECT_EQ(report.trashed, QStringList{third.url});
    EXPECT_EQ(report.failed, (QStringList{second.url, first.url}));
    EXPECT_EQ(names(m_library.entries()), (QStringList{"Second", "First"}));
    EXPECT_EQ(m_trash.trashed(), QStringList{QStringLiteral("Third.tavrin")});
    EXPECT_TRUE(QFileInfo::exists(first.path(RecordingProject::captureFile)));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(trashed.count(), 1);
    EXPECT_EQ(failed.count(), 1);

    // A Trash that refuses: the row stays and nothing is deleted instead.
    hold.release();
    m_trash.breakTrash();
    EXPECT_EQ(m_library.clear().failed, (QStringList{second.url, first.url}));
    EXPECT_TRUE(QFileInfo::exists(first.path(RecordingProject::captureFile)));
    EXPECT_EQ(names(m_library.entries()), (QStringList{"Second", "First"}));
    EXPECT_TRUE(QDir(m_trash.currentFolder()).isEmpty());
}

// A project open in a document, kept outside the recordings folder, renamed and then saved as a new bundle: the rows
// follow each move without being asked, listing it where it is now (the copy's source stays where Save As left it).
TEST_F(RecordingLibraryTest, RowsFollowAnOpenDocumentsBundle)
{
    const QString elsewhere = m_trash.folder(QStringLiteral("Projects"));
    const RecordingProject talk = bundle(QStringLiteral("Talk"), day(1, 1), 16, elsewhere);
    RecentProjects(settingsFile()).add(talk.url);
    ProjectDocument document(RecordingProject::load(talk.url),
        DocumentServices { Autosave(m_trash.folder(QStringLiteral("autosave"))), RecentProjects(settingsFile()), {} });
    m_inUse.add(&document);
    reload();
    ASSERT_EQ(names(m_library.entries()), QStringList { QStringLiteral("Talk") });

    const auto listed = [this](const QStringList& expected) {
        return waitTurningEvents([&] {
            QStringList shown = names(m_library.entries());
            shown.sort();
            return shown == expected;
        });
    };
    document.rename(QStringLiteral("A & <i>take"));
    EXPECT_TRUE(listed({ QStringLiteral("A & <i>take") })) << names(m_library.entries()).join(", ").toStdString();
    document.save(QDir(elsewhere).filePath(QStringLiteral("Talk, saved.tavrin")));
    EXPECT_TRUE(listed({ QStringLiteral("A & <i>take"), QStringLiteral("Talk, saved") }))
        << names(m_library.entries()).join(", ").toStdString();
    m_inUse.remove(&document);
}

// Clips the library moves to the Trash (cleared by age, or one on its own) leave the desktop's recently used list,
// whichever program used them; a clip that stayed keeps its entry.
TEST_F(RecordingLibraryTest, TrashedClipsLeaveTheDesktopsRecentlyUsedList)
{
    const QString list = m_trash.folder(QStringLiteral("lists")) + QStringLiteral("/recently-used.xbel");
    m_library.setDesktopRecents(DesktopRecents(list));
    const RecordingProject old = bundle(QStringLiteral("Old"), day(1, 1));
    const RecordingProject single = bundle(QStringLiteral("Take [2]; kept?"), day(3, 1));
    const RecordingProject open = bundle(QStringLiteral("Open"), day(4, 1));
    for (const RecordingProject& project : { old, single, open })
        ASSERT_TRUE(DesktopRecents(list).note(project.url));
    reload();

    EXPECT_EQ(m_library.clear(day(2, 1)).trashed, QStringList { old.url });
    OpenDocuments::Hold hold = m_inUse.hold(open.url);
    EXPECT_EQ(m_library.trash(m_library.clips()).trashed, QStringList { single.url });
    ASSERT_TRUE(orderedWrites().waitForDone(30000));
    EXPECT_EQ(m_trash.trashed().size(), 2);
    EXPECT_EQ(glibUris(list), QStringList { glibFileUri(BundleFiles::standardized(open.url)) });
}

TEST_F(RecordingLibraryTest, AutoClearTrashesTheOldestClipsAboveTheLimit)
{
    // An edited project holding most of a gigabyte, and two clips; the older one is the larger.
    RecordingProject big = bundle(QStringLiteral("Big"), day(1, 1));
    edit(big);
    const RecordingProject older = bundle(QStringLiteral("Older"), day(2, 1), 300 * 1024);
    const RecordingProject newer = bundle(QStringLiteral("Newer"), day(3, 1), 200 * 1024);
    reload();
    const qint64 small = m_library.totalBytes();

    // Really allocated bytes (a sparse file would not count) that bring the total just past the limit.
    if (!allocateFile(big.path("filler.bin"), RecordingLibrary::limitBytes + 1 - small))
        GTEST_SKIP() << "this file system cannot allocate the space without writing it";
    setModified(big, day(1, 1));

    reload();
    ASSERT_GE(m_library.totalBytes(), RecordingLibrary::limitBytes + 1);
    ASSERT_LT(m_library.totalBytes() - RecordingLibrary::limitBytes, 300 * 1024); // the older clip covers it
    EXPECT_EQ(m_library.entries().size(), 3u); // auto-clear is off: nothing happened

    // Turning it off writes false and trashes nothing; turning it on trashes at once, oldest clip first.
    m_library.setAutoClear(false);
    EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).value(RecordingLibrary::autoClearKey).toString(),
              QStringLiteral("false"));
    EXPECT_EQ(m_library.entries().size(), 3u);
    const SignalCount autoClear(&m_library, &RecordingLibrary::autoClearChanged);
    m_library.setAutoClear(true);
    EXPECT_EQ(autoClear.count(), 1);
    EXPECT_EQ(names(m_library.entries()), (QStringList{"Newer", "Big"}));
    EXPECT_EQ(m_trash.trashed(), QStringList{QStringLiteral("Older.tavrin")});
    EXPECT_TRUE(QFileInfo::exists(newer.url));
    EXPECT_FALSE(QFileInfo::exists(older.url));

    // Stored as a Boolean that a new library reads back.
    EXPECT_TRUE(RecordingLibrary(settingsFile(), RecentProjects(settingsFile()), {}, m_inUse).autoClear());
}

// A row dragged out carries its movie under the recording's name (every bundle's movie is "capture.mov"): the
// file at the URL is the movie itself, whatever characters the name holds. A drag after it still carries its own.
TEST_F(RecordingLibraryTest, DraggingARowCarriesItsMovieUnderTheRecordingsName)
{
    for (const QString& name : {QStringLiteral("Drag"), QStringLiteral("Demo 100% done #2"),
             QStringLiteral("Caf\u00e9 \u00fcber")}) {
        SCOPED_TRACE(name.toStdString());
        const RecordingProject project = bundle(name, day(3, 1));
        writeFile(project.path(RecordingProject::captureFile), "the movie of " + name.toUtf8());
        const Entry row = *RecordingLibrary::entry(project.url);
        const QList<QUrl> urls = RecordingLibrary::dragData(row)->urls();
        ASSERT_EQ(urls.size(), 1);
        EXPECT_TRUE(urls[0].isLocalFile());
        EXPECT_EQ(urls[0].fileName(), name + QStringLiteral(".mov"));
        EXPECT_EQ(QUrl(urls[0].toString()).toLocalFile(), urls[0].toLocalFile()); // the URL's text reads back
        EXPECT_EQ(AtomicFile::read(urls[0].toLocalFile()), AtomicFile::read(project.path(RecordingProject::captureFile)));
        EXPECT_EQ(RecordingLibrary::entry(project.url)->bytes, row.bytes); // nothing was added to the bundle
        QFile::remove(project.path(RecordingProject::captureFile));
        EXPECT_FALSE(RecordingLibrary::dragData(row)->hasUrls());
    }
}

// A reload completes the recordings that were cut off and lists them like any other; each is announced once,
// by the reload that completed it.
TEST_F(RecordingLibraryTest, ReloadCompletesCutOffRecordingsAndAnnouncesThemOnce)
{
    bundle(QStringLiteral("Whole"), day(3, 1));
    const QString cut = makeInterruptedBundle(m_folder, QStringLiteral("Cut")).atStart.url;
    QStringList announced;
    QObject::connect(&m_library, &RecordingLibrary::interruptedRecordingsRecovered,
                     [&](const QStringList& bundles) { announced += bundles; });

    reload();
    EXPECT_EQ(names(m_library.entries()), (QStringList{"Cut", "Whole"}));
    EXPECT_EQ(announced, QStringList{cut});
    EXPECT_GT(m_library.entries().front().duration, 1);
    EXPECT_FALSE(m_library.entries().front().isEdited);
    reload();
    EXPECT_EQ(announced, QStringList{cut});
}

// A Trash that takes nothing more (its folders broken in ways that refuse root as well): trashing a clip by hand
// and clearing the whole history each end with the clip reported as not moved. The clip stays whole where it
// was, the Trash is left as it was (no record of it), and nothing lands in the working folder.
TEST_F(RecordingLibraryTest, ABrokenTrashLeavesTheClipWholeAndEveryClearEnds)
{
    for (const TrashBreakage& broken : trashBreakages()) {
        SCOPED_TRACE(broken.name);
        if (!broken.refusesThisProcess())
            continue;
        const QString name = QStringLiteral("Clip ") + QString::fromLatin1(broken.name);
        const RecordingProject clip = bundle(name, day(3, 1));
        reload();
        ASSERT_EQ(m_library.entries().size(), 1u);
        const QStringList clipBefore = treeState(clip.url);
        m_trash.breakTrash(broken.how);
        const QStringList trashBefore = treeState(m_trash.trashFolder());
        const QString trashLink = QFileInfo(m_trash.trashFolder() + QStringLiteral("/info")).symLinkTarget();

        EXPECT_EQ(m_library.trash(m_library.entries()).failed, QStringList { clip.url });
        EXPECT_EQ(m_library.clear().failed, QStringList { clip.url });
        EXPECT_EQ(names(m_library.entries()), QStringList { name });
        EXPECT_EQ(treeState(clip.url), clipBefore);
        EXPECT_EQ(treeState(m_trash.trashFolder()), trashBefore);
        EXPECT_EQ(QFileInfo(m_trash.trashFolder() + QStringLiteral("/info")).symLinkTarget(), trashLink);
        EXPECT_TRUE(QDir(m_trash.currentFolder()).isEmpty());
        QDir(clip.url).removeRecursively();
    }
}

// A clip on another drive than the home Trash goes to that drive's own Trash (<top>/.Trash-<uid>, owner-only), its
// record naming it from the drive's top as GLib reads it back; nothing is copied to the home Trash. Where that
// Trash cannot be made (a file in its place), the clip stays whole where it is and the refusal names the drive's
// Trash and what is wrong with it.
TEST_F(RecordingLibraryTest, AClipOnAnotherDriveGoesToThatDrivesTrash)
{
    const QString uid = QString::number(::getuid());
    for (const bool blocked : { false, true }) {
        SCOPED_TRACE(blocked ? "a file in place of the drive's Trash" : "a drive without a Trash yet");
        const SmallDisk drive(8 << 20);
        ASSERT_TRUE(drive.mounted());
        const QString driveTrash = drive.filePath(QStringLiteral(".Trash-") + uid);
        if (blocked)
            writeFile(driveTrash, "not a folder");
        const RecordingProject clip = bundle(QStringLiteral("Away 50%"), day(3, 1), 16, drive.path());
        const QStringList before = treeState(drive.path());
        const std::optional<Entry> row = RecordingLibrary::entry(clip.url);
        ASSERT_TRUE(row);

        const RecordingLibrary::TrashReport report = m_library.trash({ *row });
        EXPECT_TRUE(m_trash.trashed().isEmpty()) << "copied into the home Trash";
        if (blocked) {
            EXPECT_EQ(report.failed, QStringList { clip.url });
            ASSERT_EQ(report.refused.size(), 1);
            EXPECT_EQ(report.refused[0].sentence(),
                QStringLiteral("The Trash at %1 could not take \u201c%2\u201d: %1 is not a folder.")
                    .arg(driveTrash, clip.url));
            EXPECT_EQ(treeState(drive.path()), before);
            continue;
        }
        EXPECT_TRUE(report.failed.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(clip.url));
        EXPECT_TRUE(QFileInfo(driveTrash + QStringLiteral("/files/Away 50%.tavrin")).isDir());
        EXPECT_EQ(QFileInfo(driveTrash).permissions() & 0x0077, 0) << "the drive's Trash is open to others";
        const std::optional<QByteArray> recorded
            = pathReadByGLib(driveTrash + QStringLiteral("/info/Away 50%.tavrin.trashinfo"));
        ASSERT_TRUE(recorded);
        EXPECT_EQ(*recorded, QByteArray("Away 50%.tavrin"));
    }
}

// A recordings folder that is a link onto another drive (the folder itself, or a folder above it): auto-clear puts
// the oldest clip in the Trash at that drive's top (its mount point, as GLib finds it for the clip), never in a
// hidden Trash inside the linked folder, and its record names it from that top so that GLib reads back the path
// where it really was. The newer clip, the other files of the drive and the home Trash stay as they were.
TEST_F(RecordingLibraryTest, AutoClearInARecordingsFolderLinkedOntoAnotherDriveUsesThatDrivesTopTrash)
{
    const QString uid = QString::number(::getuid());
    // A large edited project kept elsewhere (the home drive), listed as a recent project, fills the library: with the
    // two clips it is past the limit by less than the older clip holds.
    RecordingProject big = bundle(QStringLiteral("Big"), day(1, 1), 16, m_trash.folder(QStringLiteral("other")));
    edit(big);
    if (!allocateFile(big.path("filler.bin"), RecordingLibrary::limitBytes - 400 * 1024))
        GTEST_SKIP() << "this file system cannot allocate the space without writing it";
    setModified(big, day(1, 1));
    RecentProjects(settingsFile()).add(big.url);

    struct Shape {
        const char* name;
        QString linkedFolder; // the link, in the home folder
        QString recordingsFolder; // below or at the link
        QString onDrive; // where the link points, from the drive's top
    };
    const QString home = m_trash.folder(QStringLiteral("home"));
    for (const Shape& shape : { Shape { "the recordings folder is the link", home + QStringLiteral("/Videos/Tavrin"),
                                    home + QStringLiteral("/Videos/Tavrin"), QStringLiteral("Takes/Tavrin") },
             Shape { "a folder above it is the link", home + QStringLiteral("/Movies"),
                 home + QStringLiteral("/Movies/Tavrin"), QStringLiteral("Movies") } }) {
        SCOPED_TRACE(shape.name);
        const SmallDisk drive(8 << 20);
        ASSERT_TRUE(drive.mounted());
        ASSERT_TRUE(QDir().mkpath(drive.filePath(shape.onDrive)));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(shape.linkedFolder).path()));
        ASSERT_TRUE(QFile::link(drive.filePath(shape.onDrive), shape.linkedFolder));
        m_folder = shape.recordingsFolder;
        ASSERT_TRUE(QDir().mkpath(m_folder));
        writeFile(drive.filePath(QStringLiteral("notes.txt")), "the drive's own file");
        const RecordingProject older = bundle(QStringLiteral("Older 50%"), day(2, 1), 300 * 1024);
        const RecordingProject newer = bundle(QStringLiteral("Newer"), day(3, 1), 200 * 1024);
        const QString realOlder = QFileInfo(m_folder).canonicalFilePath() + QStringLiteral("/Older 50%.tavrin");
        const QStringList newerBefore = treeState(newer.url);
        const QString topByGLib = mountPointByGLib(older.url);
        ASSERT_EQ(topByGLib, QFileInfo(drive.path()).canonicalFilePath());

        m_library.setAutoClear(false);
        reload();
        ASSERT_GT(m_library.totalBytes(), RecordingLibrary::limitBytes);
        ASSERT_LT(m_library.totalBytes() - RecordingLibrary::limitBytes, 300 * 1024);
        m_library.setAutoClear(true);
        EXPECT_EQ(names(m_library.entries()), (QStringList { "Newer", "Big" }));
        EXPECT_FALSE(QFileInfo::exists(older.url));
        EXPECT_TRUE(m_trash.trashed().isEmpty()) << "copied into the home Trash";
        EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/.Trash-") + uid)) << "a Trash no file manager shows";
        EXPECT_FALSE(QFileInfo::exists(shape.linkedFolder + QStringLiteral("/.Trash-") + uid));
        const QString driveTrash = topByGLib + QStringLiteral("/.Trash-") + uid;
        EXPECT_TRUE(QFileInfo(driveTrash + QStringLiteral("/files/Older 50%.tavrin")).isDir());
        const std::optional<QByteArray> recorded
            = pathReadByGLib(driveTrash + QStringLiteral("/info/Older 50%.tavrin.trashinfo"));
        ASSERT_TRUE(recorded);
        EXPECT_EQ(topByGLib + QLatin1Char('/') + QFile::decodeName(*recorded), realOlder);
        EXPECT_EQ(treeState(newer.url), newerBefore);
        EXPECT_EQ(AtomicFile::read(drive.filePath(QStringLiteral("notes.txt"))), QByteArray("the drive's own file"));
        QFile::remove(shape.linkedFolder);
    }
}

// An account that has never had a data folder (no ~/.local/share): the library's moves to the Trash make the
// home Trash, owner-only, and succeed. Each record names its item percent-encoded, so names with a space, a "%",
// an encoded-looking "%25", letters beyond ASCII, a tab or a line break read back, by GLib's reader as a file
// manager uses it, as the very path the item came from.
TEST(RecordingLibraryOnAFreshAccount, TrashMakesTheHomeTrashAndEachRecordReadsBackItsPath)
{
    PrivateTrash trash(PrivateTrash::Account::fresh);
    ASSERT_FALSE(QFileInfo::exists(trash.dataHome()));
    const QString settings = trash.folder(QStringLiteral("config")) + QStringLiteral("/Tavrin.conf");
    const QString folder = trash.folder(QStringLiteral("Recordings"));
    OpenDocuments inUse;
    RecordingLibrary library(settings, RecentProjects(settings), [folder] { return folder; }, inUse);
    QStringList bundles;
    for (const QString& name : { QStringLiteral("Plain"), QStringLiteral("Demo 100% done"),
             QStringLiteral("Sale 50%25"), QStringLiteral("Caf\u00e9 \u00fcber #1?"), QStringLiteral("Two\nlines"),
             QStringLiteral("Tab\tbed \\ [x]") })
        bundles << makeBundle(folder, name).url;
    reloadAndWait(library);
    ASSERT_EQ(library.entries().size(), 6u);

    const RecordingLibrary::TrashReport report = library.trash(library.entries());
    EXPECT_EQ(report.failed, QStringList());
    EXPECT_EQ(report.trashed.size(), 6);
    EXPECT_TRUE(library.entries().empty());
    const QString home = trash.dataHome();
    for (const QString& made : {home, home + QStringLiteral("/Trash"), home + QStringLiteral("/Trash/files"),
             home + QStringLiteral("/Trash/info")}) {
        SCOPED_TRACE(made.toStdString());
        EXPECT_TRUE(QFileInfo(made).isDir());
        // The owner's bits, the group's and the others' (the "user" bits repeat the owner's for the process).
        EXPECT_EQ(QFileInfo(made).permissions() & 0x7077,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    for (const QString& bundle : bundles) {
        const QString name = QFileInfo(bundle).fileName();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(QFileInfo::exists(bundle));
        EXPECT_TRUE(QFileInfo(trash.trashFiles() + QLatin1Char('/') + name).isDir());
        const QString record = home + QStringLiteral("/Trash/info/") + name + QStringLiteral(".trashinfo");
        QFile raw(record);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        QByteArray path;
        for (const QByteArray& line : raw.readAll().split('\n'))
            if (line.startsWith("Path="))
                path = line.mid(5);
        EXPECT_EQ(path, QUrl::toPercentEncoding(bundle, "/"));
        EXPECT_EQ(QUrl::fromPercentEncoding(path), bundle);
        EXPECT_EQ(pathReadByGLib(record), std::optional(QFile::encodeName(bundle)));
    }
}
