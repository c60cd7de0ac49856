/*
 * Tests the library sidebar model against real project bundles on disk, covering search, tabs,
 * notes, the current-entry mark and dropped files. The usual path is to write bundles, run a
 * library scan to its end, then build a sidebar and query it. Library and sidebar share one
 * settings file, which is how a chosen tab outlives the model that set it. What the model sends
 * out through its hooks is collected in lists on the fixture, so tests can check both the content
 * and the number of calls.
 */
#include "Library/LibrarySidebarModel.h"
#include "Project/OpenDocuments.h"
#include "Project/RecordingLibrary.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QFile>
#include <QFuture>
#include <QImage>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Entry = RecordingLibrary::Entry;
using Tab = LibrarySidebarModel::Tab;

// A recordings folder of real bundles, its library, and a sidebar model over it that records its hooks.
class LibrarySidebarModelTest : public testing::Test {
protected:
    LibrarySidebarModelTest()
        : m_library(
            settingsFile(), RecentProjects(settingsFile()), [this] { return m_folder; }, m_inUse)
    {
    }

    QString settingsFile() const { return m_trash.folder(QStringLiteral("config")) + QStringLiteral("/Tavrin.conf"); }

    // The hooks capture the fixture, so a returned model must not outlive the test. Every call
    // builds a new model over the same library and settings file.
    std::unique_ptr<LibrarySidebarModel> sidebar(const QString& current = {})
    {
        LibrarySidebarModel::Hooks hooks;
        // Appends one list per call rather than merging the paths, so the outer size counts how
        // often the hook ran.
        hooks.importVideos = [this](const QStringList& videos) { m_imported << videos; };
        hooks.addToProject = [this](const QStringList& files) { m_added << files; };
        hooks.typing = [this](bool typing) { m_typing.push_back(typing); };
        return std::make_unique<LibrarySidebarModel>(m_library, current, settingsFile(), hooks);
    }

    // With `edited` set, one annotation is added and the manifest saved again, so the next scan
    // finds the edit on disk and the entry counts as a project instead of a clip.
    RecordingProject bundle(const QString& name, bool edited = false)
    {
        RecordingProject project = makeBundle(m_folder, name);
        if (edited) {
            project.edits.annotations.push_back(Annotation {});
            project.edits.annotations.back().end = 1;
            project.saveManifest();
        }
        return project;
    }

    // Bundles written after a scan need another one to be seen. The assertion returns only from
    // this helper, so on a timeout the calling test still runs on.
    void reload()
    {
        const QFuture<void> scan = m_library.reload();
        ASSERT_TRUE(waitTurningEvents([&] { return scan.isFinished(); }));
    }

    // Sorted so that expectations don't depend on the order in which the library lists its
    // entries.
    static QStringList names(const std::vector<Entry>& entries)
    {
        QStringList out;
        for (const Entry& e : entries)
            out << e.name;
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declared first because the initializer of `m_folder` and, through `settingsFile()`, the
    // construction of `m_library` both use it. Members are built in declaration order, so moving
    // it down would use it before it exists.
    PrivateTrash m_trash;
    QString m_folder = m_trash.folder(QStringLiteral("Recordings"));
    OpenDocuments m_inUse;
    RecordingLibrary m_library;
    QList<QStringList> m_imported;
    QList<QStringList> m_added;
    std::vector<bool> m_typing;
};

TEST_F(LibrarySidebarModelTest, SearchKeepsWholeLibraryCountsAndIgnoresCase)
{
    bundle(QStringLiteral("DEMO take"));
    bundle(QStringLiteral("Other"));
    bundle(QStringLiteral("demo edited"), true);
    reload();
    auto model = sidebar();
    model->toggleSearch();
    model->setQuery(QStringLiteral("demo"));
    EXPECT_EQ(names(model->matchingClips()), QStringList { "DEMO take" });
    EXPECT_EQ(names(model->matchingProjects()), QStringList { "demo edited" });
    // The query matches one clip, yet the title says 2 because tab counts ignore the search.
    EXPECT_EQ(model->tabTitle(Tab::clips), QStringLiteral("Clips 2"));
    EXPECT_EQ(model->tabTitle(Tab::projects), QStringLiteral("Projects 1"));

    model->setQuery(QStringLiteral("nothing"));
    // The note for an empty tab also shows when the library has entries but the query matches
    // none. The query stays in force across the tab change below.
    EXPECT_EQ(model->note(), QStringLiteral("Recordings you edit or export show up here."));
    model->setTab(Tab::clips);
    EXPECT_EQ(model->note(), QStringLiteral("New recordings land here until you edit or export them."));
    // A query of spaces is used as typed.
    model->setQuery(QStringLiteral(" "));
    // Only "DEMO take" has a space in its name; trimming the query to nothing would let "Other"
    // match too.
    EXPECT_EQ(names(model->matchingClips()), QStringList { "DEMO take" });
}

TEST_F(LibrarySidebarModelTest, SeeAllAppearsFromTheSeventhMatchingClip)
{
    for (int i = 0; i < 6; ++i)
        bundle(QStringLiteral("Clip %1").arg(i));
    reload();
    auto model = sidebar();
    EXPECT_EQ(model->visibleClips().size(), 6u);
    EXPECT_FALSE(model->allClipsTitle());

    bundle(QStringLiteral("Clip 6"));
    reload();
    // The model built before the second scan picks up the seventh clip by itself, but still shows
    // six until the list is expanded.
    EXPECT_EQ(model->visibleClips().size(), 6u);
    EXPECT_EQ(model->allClipsTitle(), QStringLiteral("See all 7"));
    model->toggleAllClips();
    EXPECT_EQ(model->visibleClips().size(), 7u);
    EXPECT_EQ(model->allClipsTitle(), QStringLiteral("Show fewer"));
}

TEST_F(LibrarySidebarModelTest, LookingWhileScanningThenTheTabsNote)
{
    auto model = sidebar();
    const QFuture<void> scan = m_library.reload();
    // Checked before any wait, while the scan still counts as running. Once it ends, the empty
    // folder gives the note of the default projects tab.
    EXPECT_EQ(model->note(), QStringLiteral("Looking\u2026"));
    ASSERT_TRUE(waitTurningEvents([&] { return scan.isFinished(); }));
    EXPECT_EQ(model->note(), QStringLiteral("Recordings you edit or export show up here."));
}

TEST_F(LibrarySidebarModelTest, CurrentEntryIsFoundThroughCleanedPaths)
{
    const RecordingProject project = bundle(QStringLiteral("Mine"));
    bundle(QStringLiteral("Theirs"));
    reload();
    const QString path = m_folder + QStringLiteral("/Mine.tavrin");
    // Four spellings of one bundle path: plain, trailing slash, a detour through `x/..`, and `./`
    // with a trailing slash. The test never creates `x`.
    for (const QString& current : { path, path + QStringLiteral("/"), m_folder + QStringLiteral("/x/../Mine.tavrin"),
             m_folder + QStringLiteral("/./Mine.tavrin/") }) {
        auto model = sidebar(current);
        QStringList marked;
        for (const Entry& e : m_library.entries())
            if (model->isCurrent(e))
                marked << e.name;
        EXPECT_EQ(marked, QStringList { "Mine" }) << current.toStdString();
    }
}

TEST_F(LibrarySidebarModelTest, ChosenTabCarriesIntoASecondSidebar)
{
    EXPECT_EQ(sidebar()->tab(), Tab::projects);
    // Each sidebar here is a temporary destroyed at the end of its statement, so the next one has
    // to get the tab from what was stored.
    sidebar()->setTab(Tab::clips);
    EXPECT_EQ(sidebar()->tab(), Tab::clips);
    // The temporary QSettings writes its value out when destroyed, before the next sidebar reads
    // it. An unknown tab name falls back to projects.
    QSettings(settingsFile(), QSettings::IniFormat).setValue(LibrarySidebarModel::tabKey, QStringLiteral("bogus"));
    EXPECT_EQ(sidebar()->tab(), Tab::projects);
}

TEST_F(LibrarySidebarModelTest, EscapeClearsTheSearchAndTheTypingFlag)
{
    auto model = sidebar();
    model->toggleSearch();
    model->setSearchFocused(true);
    model->setQuery(QStringLiteral("demo"));
    model->cancelSearch();
    EXPECT_FALSE(model->searching());
    EXPECT_TRUE(model->query().isEmpty());
    // Exactly two reports: true on focus and false on cancel. Opening the search and setting the
    // query add none.
    EXPECT_EQ(m_typing, (std::vector<bool> { true, false }));
}

TEST_F(LibrarySidebarModelTest, DropsRouteVideosToImportAndTheRestToTheProject)
{
    const QString drops = m_trash.folder(QStringLiteral("drops"));
    const QString first = drops + QStringLiteral("/first.mov");
    const QString second = drops + QStringLiteral("/second.mp4");
    writeMovie(first, MovieRecipe { .frameCount = 10 });
    writeMovie(second, MovieRecipe { .frameCount = 10 });
    const QString png = drops + QStringLiteral("/still.png");
    ASSERT_TRUE(indexFrame(QSize(8, 8), 1).save(png));
    // A movie without an extension is still typed by its content; a file of no known type is left to the project.
    const QString bare = drops + QStringLiteral("/bare");
    ASSERT_TRUE(QFile::copy(first, bare));
    const QString unknown = drops + QStringLiteral("/notes.zzqq");
    writeFile(unknown, QByteArray(64, '\x01'));
    const QString missing = drops + QStringLiteral("/gone.mov");

    auto model = sidebar();
    model->receive({ first, png, second });
    // Both videos arrive in one call and in drop order, although the image lay between them.
    EXPECT_EQ(m_imported, (QList<QStringList> { { first, second } }));
    EXPECT_EQ(m_added, (QList<QStringList> { { png } }));

    m_imported.clear();
    m_added.clear();
    model->receive({ first, second });
    EXPECT_EQ(m_imported.size(), 1);
    // With nothing left over for the project, its hook isn't called at all, not even with an empty
    // list.
    EXPECT_TRUE(m_added.isEmpty());

    m_imported.clear();
    model->receive({ bare, unknown, missing });
    EXPECT_EQ(m_imported, (QList<QStringList> { { bare } }));
    // A missing file goes to the project despite its `.mov` extension, so the name alone doesn't
    // make it a video.
    EXPECT_EQ(m_added.last(), (QStringList { unknown, missing }));
}

} // namespace
