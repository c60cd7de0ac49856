#include "DocumentFixture.h"

#include <QFileInfo>
#include <QSettings>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class RecoveryTest : public DocumentFixture {
protected:
    static AutosaveRecord record(const QString& projectPath, double annotationStart = 1)
    {
        AutosaveRecord r;
        r.projectPath = projectPath;
        r.name = QFileInfo(projectPath).completeBaseName();
        r.savedAt = QDateTime(QDate(2025, 3, 2), QTime(9, 30, 0), Qt::UTC);
        r.render.padding = 0.25;
        r.edits = EditState::initial(12.5);
        r.edits.cuts.segments[0].id = QUuid(QStringLiteral("{0B0D2C5C-8E8B-4C56-9D43-6F5B8E0A1C11}"));
        addAnnotation(r.edits, annotationStart, QUuid(QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")));
        return r;
    }

    // Puts a record into recovered.json as a claim at launch would.
    void claimed(const AutosaveRecord& r) const
    {
        autosave().write(r);
        ASSERT_TRUE(QFile::rename(autosave().livePath(), autosave().recoveredPath()));
    }
};

} // namespace

TEST_F(RecoveryTest, RecordIsCompactWithItsKeysInOrder)
{
    const AutosaveRecord r = record(QStringLiteral("/home/ann/Videos/Tavrin/Demo.tavrin"));
    const QByteArray bytes = r.toBytes();
    EXPECT_TRUE(bytes.startsWith(R"({"projectPath":"/home/ann/Videos/Tavrin/Demo.tavrin","name":"Demo",)"
                                 R"("savedAt":"2025-03-02T09:30:00Z","render":{)"));
    EXPECT_LT(bytes.indexOf("\"render\":"), bytes.indexOf("\"edits\":"));
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(json::decode<AutosaveRecord>(bytes), r);
}

TEST_F(RecoveryTest, ClaimMovesTheLiveSlotAndOffersOnlyUsableRecords)
{
    const Autosave slot = autosave();
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"));
    const RecordingProject other = makeBundle(work(), QStringLiteral("Other"));

    // Neither file: nothing offered, nothing made.
    EXPECT_FALSE(slot.claimForRecovery());
    EXPECT_FALSE(QFileInfo::exists(slot.directory()));

    // Only recovered.json (a recovery left for later): offered again.
    claimed(record(demo.url));
    EXPECT_EQ(slot.claimForRecovery(), record(demo.url));
    EXPECT_EQ(slot.claimForRecovery(), record(demo.url));

    // Both: the live slot replaces the claimed one.
    slot.write(record(other.url));
    EXPECT_EQ(slot.claimForRecovery(), record(other.url));
    EXPECT_FALSE(QFileInfo::exists(slot.livePath()));

    // A record whose bundle is missing (a drive not mounted now) is kept but not offered, until it is back.
    const QString away = work() + QStringLiteral("/Away.tavrin");
    slot.write(record(away));
    EXPECT_FALSE(slot.claimForRecovery());
    EXPECT_TRUE(QFileInfo::exists(slot.recoveredPath()));
    EXPECT_FALSE(slot.claimForRecovery());
    QDir().mkdir(away);
    EXPECT_EQ(slot.claimForRecovery(), record(away));

    // A record that does not decode can never be offered: it is removed when read.
    QJsonObject broken = QJsonDocument::fromJson(record(demo.url).toBytes()).object();
    broken.remove(QStringLiteral("edits"));
    writeFile(slot.livePath(), QJsonDocument(broken).toJson());
    EXPECT_FALSE(slot.claimForRecovery());
    EXPECT_FALSE(QFileInfo::exists(slot.recoveredPath()));
    EXPECT_FALSE(QFileInfo::exists(slot.livePath()));
}

TEST_F(RecoveryTest, ClearRemovesOnlyThatProjectsSlot)
{
    const Autosave slot = autosave();
    const QString demo = work() + QStringLiteral("/Demo.tavrin");
    const struct {
        QString path;
        bool removes;
    } cases[] = {
        {work() + QStringLiteral("/Other.tavrin"), false},
        {work() + QStringLiteral("/./Demo.tavrin"), true},
        {work() + QStringLiteral("/sub/../Demo.tavrin"), true},
        {work() + QStringLiteral("/Demo.tavrin/"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        slot.write(record(demo));
        slot.clear(c.path);
        EXPECT_EQ(QFileInfo::exists(slot.livePath()), !c.removes);
    }
    // An unreadable slot stays for the next claim to dispose of.
    writeFile(slot.livePath(), "{");
    slot.clear(demo);
    EXPECT_TRUE(QFileInfo::exists(slot.livePath()));
    slot.clear();
    slot.clear(); // a missing file is no error
    slot.clearRecovery();
    EXPECT_FALSE(QFileInfo::exists(slot.livePath()));
}

TEST_F(RecoveryTest, OpeningTheRecoveredProject)
{
    const Autosave slot = autosave();
    EXPECT_EQ(ProjectDocument::openRecovered(services()), nullptr); // nothing claimed

    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"));
    const QString manifest = demo.path(RecordingProject::manifestFile);
    const QByteArray good = AtomicFile::read(manifest);
    claimed(record(demo.url));

    // The project does not load: the reason is told and the claimed slot stays for another try.
    writeFile(manifest, "{\"version\": 2");
    try {
        ProjectDocument::openRecovered(services());
        ADD_FAILURE() << "opened a project that does not load";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.kind(), DocumentError::Kind::recoveryFailed);
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Could not open the auto-saved project: The data is "
                                                              "not valid JSON")))
            << error.message().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(slot.recoveredPath()));
    EXPECT_FALSE(QFileInfo::exists(slot.livePath()));

    writeFile(manifest, good);
    const std::unique_ptr<ProjectDocument> document = ProjectDocument::openRecovered(services());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->isDirty());
    EXPECT_EQ(document->project().edits, record(demo.url).edits);
    EXPECT_EQ(document->project().render.padding, 0.25);
    EXPECT_FALSE(QFileInfo::exists(slot.recoveredPath()));
    // Written again at once, and once more a second after the recovery.
    EXPECT_EQ(Autosave::read(slot.livePath())->edits, record(demo.url).edits);
    EXPECT_TRUE(m_timer->pending);

    // Saving makes it clean against what is then on disk.
    document->save();
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(RecordingProject::load(demo.url).edits, record(demo.url).edits);
}

TEST_F(RecoveryTest, RecordEqualToTheDiskOpensClean)
{
    const RecordingProject demo = makeBundle(work(), QStringLiteral("Demo"));
    AutosaveRecord same = record(demo.url);
    same.render = demo.render;
    same.edits = demo.edits;
    const ProjectDocument document(same, RecordingProject::load(demo.url), services());
    EXPECT_FALSE(document.isDirty());
    EXPECT_FALSE(m_timer->pending);
}

TEST_F(RecoveryTest, RecentProjectsKeepTheTenNewestDistinctBundles)
{
    const RecentProjects recents(settingsFile());
    EXPECT_TRUE(recents.urls().isEmpty());

    // One path alone round-trips through the INI form, also with a comma in it.
    const RecordingProject comma = makeBundle(work(), QStringLiteral("One, two"));
    recents.add(comma.url);
    EXPECT_EQ(recents.urls(), QStringList{comma.url});

    QStringList bundles;
    for (int i = 0; i < 11; ++i)
        bundles.append(makeBundle(work(), QStringLiteral("B%1").arg(i)).url);
    recents.add(bundles[0]);
    recents.add(work() + QStringLiteral("/sub/../B0.tavrin")); // the same bundle, spelled otherwise
    EXPECT_EQ(recents.urls(), (QStringList{bundles[0], comma.url}));

    for (const QString& bundle : bundles)
        recents.add(bundle);
    QStringList newest;
    for (int i = 10; i >= 1; --i)
        newest.append(bundles[i]);
    EXPECT_EQ(recents.urls(), newest);

    // A deleted bundle is skipped when read but stays stored until it falls off the end.
    QDir(bundles[5]).removeRecursively();
    QStringList shown = newest;
    shown.removeAll(bundles[5]);
    EXPECT_EQ(recents.urls(), shown);
    EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).value(RecentProjects::key).toStringList(), newest);

    // A value that is no list of paths reads as an empty list.
    QSettings(settingsFile(), QSettings::IniFormat).setValue(RecentProjects::key, 42);
    EXPECT_TRUE(recents.urls().isEmpty());
}
