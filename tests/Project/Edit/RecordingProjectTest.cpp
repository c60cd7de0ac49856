/*
 * Checks how a recording project is kept on disk: its manifest and pointer timeline, the naming of
 * new bundle folders, imported images, and the lookup of video and camera files. Every test works
 * in a temporary folder of its own. The load tests save a filled project, alter or remove its
 * files directly, then compare what load returns, or the message it throws, with what was saved.
 * Expected values such as 12.5 and the 2025 creation date come from the shared edit fixtures, not
 * from the clock.
 */
#include "TestSupport/EditFixtures.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// GoogleTest builds a new fixture object for each test, so bundles made by one test can't take
// names or leave files in another.
class RecordingProjectTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on with an invalid
    // temporary folder.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString folder(const QString& name = {}) const
    {
        // Only builds a path and creates nothing; without a name it is the temporary folder
        // itself.
        return name.isEmpty() ? m_folder.path() : QDir(m_folder.path()).filePath(name);
    }

    // A saved project with an edited cut list, an annotation, a removed zoom and a pointer timeline.
    RecordingProject savedProject()
    {
        // makeBundleURL creates the folder as well as naming it. The current time goes into the
        // folder name only, so tests read the location from url.
        RecordingProject p = project(RecordingProject::makeBundleURL(folder(), QDateTime::currentDateTime()));
        p.edits.cuts.split(5);
        p.edits.annotations.push_back(annotation(1, 2));
        p.edits.removedZooms.push_back({3, 4});
        p.render.padding = 0.2;
        p.timeline.events.push_back({0.5, 10, 20, CursorEventKind::leftDown});
        p.timeline.originSamples.push_back({0, QRectF(0, 0, 1440, 900)});
        p.save();
        return p;
    }

    // A file that isn't valid JSON, or whose root isn't an object, gives an empty object here
    // instead of an error.
    static QJsonObject readObject(const QString& path)
    {
        return QJsonDocument::fromJson(AtomicFile::read(path)).object();
    }

    static void writeObject(const QString& path, const QJsonObject& object)
    {
        AtomicFile::write(path, QJsonDocument(object).toJson());
    }

    // The message of the error that load throws, or "(loaded)".
    static QString loadFailure(const QString& url)
    {
        // The loaded project is dropped, as only the message matters. An exception that isn't an
        // Error passes through and fails the test.
        try {
            RecordingProject::load(url);
        } catch (const Error& error) {
            return error.message();
        }
        return QStringLiteral("(loaded)");
    }

    // Compares part by part with EXPECT, so one run reports every part that differs. The url
    // counts too: a loaded project must carry the path it was loaded from.
    static void expectSameProject(const RecordingProject& a, const RecordingProject& b)
    {
        EXPECT_EQ(a.url, b.url);
        EXPECT_EQ(a.metadata.toJson(), b.metadata.toJson());
        EXPECT_EQ(a.timeline, b.timeline);
        EXPECT_EQ(a.render, b.render);
        EXPECT_EQ(a.edits, b.edits);
    }

    QTemporaryDir m_folder;
};

// ASSERT_TRUE needs a void function and leaves only this one, so the calling test carries on after
// a failed open. The bytes are flushed when file is destroyed on return.
void makeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST_F(RecordingProjectTest, SaveAndLoadRoundTrip)
{
    const RecordingProject saved = savedProject();
    expectSameProject(RecordingProject::load(saved.url), saved);

    // Written pretty-printed with sorted keys at every level: the file is its own canonical form.
    const QByteArray manifest = AtomicFile::read(saved.path(RecordingProject::manifestFile));
    // QJsonObject keeps its keys sorted, so parsing and printing again gives the same bytes only
    // if the file was already sorted and indented that way.
    EXPECT_EQ(QJsonDocument::fromJson(manifest).toJson(QJsonDocument::Indented), manifest);
    // keys() comes back sorted whatever the file's order, so this proves which keys exist; the
    // loop below checks their order in the text.
    EXPECT_EQ(readObject(saved.path(RecordingProject::manifestFile)).keys(),
              (QStringList{"edits", "metadata", "render", "version"}));
    // Starting at -1 lets a key match at any position, while a key that isn't found also gives -1
    // and fails the comparison.
    qsizetype last = -1;
    for (const char* key : {"\"edits\"", "\"metadata\"", "\"render\"", "\"version\": 2"}) {
        const qsizetype at = manifest.indexOf(key);
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_TRUE(manifest.contains("\"createdAt\": \"2025-03-01T14:05:09Z\""));
}

TEST_F(RecordingProjectTest, ManifestRules)
{
    // One change to a good manifest and its outcome: the complete error message, or a load equal
    // to the saved project.
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        const char* failure; // nullptr: loads
    };
    // The version key has to be present, yet 1 and 7 both load like the 2 that save writes.
    const Case cases[] = {
        {"version 7", [](QJsonObject& m) { m[QStringLiteral("version")] = 7; }, nullptr},
        {"version 1", [](QJsonObject& m) { m[QStringLiteral("version")] = 1; }, nullptr},
        {"unknown keys", [](QJsonObject& m) { m[QStringLiteral("future")] = true; }, nullptr},
        {"no version", [](QJsonObject& m) { m.remove(QStringLiteral("version")); },
         "The key \u201cversion\u201d is missing at the top level."},
        {"no metadata", [](QJsonObject& m) { m.remove(QStringLiteral("metadata")); },
         "The key \u201cmetadata\u201d is missing at the top level."},
        {"no render", [](QJsonObject& m) { m.remove(QStringLiteral("render")); },
         "The key \u201crender\u201d is missing at the top level."},
        {"date with fractional seconds",
         [](QJsonObject& m) {
             // toObject() returns a copy, so the edited metadata has to be put back into m.
             QJsonObject metadata = m[QStringLiteral("metadata")].toObject();
             metadata[QStringLiteral("createdAt")] = QStringLiteral("2025-03-01T14:05:09.5Z");
             m[QStringLiteral("metadata")] = metadata;
         },
         "\u201c2025-03-01T14:05:09.5Z\u201d is not an ISO-8601 date at metadata.createdAt."},
    };
    const RecordingProject saved = savedProject();
    const QString manifest = saved.path(RecordingProject::manifestFile);
    // Read once, before the loop: each case changes its own copy, so no change carries over to the
    // next.
    const QJsonObject original = readObject(manifest);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject changed = original;
        c.change(changed);
        writeObject(manifest, changed);
        if (!c.failure)
            expectSameProject(RecordingProject::load(saved.url), saved);
        else
            EXPECT_EQ(loadFailure(saved.url), QString::fromUtf8(c.failure));
        EXPECT_EQ(readObject(manifest), changed); // a load changes nothing
    }

    // From here each step destroys more than the one before: broken text, then no manifest, then
    // no bundle. The order can't be swapped.
    AtomicFile::write(manifest, "{\"version\": 2,");
    EXPECT_TRUE(loadFailure(saved.url).startsWith(QStringLiteral("The data is not valid JSON")));
    QFile::remove(manifest);
    EXPECT_EQ(loadFailure(saved.url), QStringLiteral("Could not read \u201cproject.json\u201d."));
    // A bundle that is not there at all was moved or deleted, and is said to be so: it is not reported as damaged.
    ASSERT_TRUE(QDir(saved.url).removeRecursively());
    EXPECT_EQ(loadFailure(saved.url),
        QStringLiteral("It is no longer in \u201c%1\u201d: it was moved or deleted.")
            .arg(QFileInfo(saved.url).absolutePath()));
}

TEST_F(RecordingProjectTest, ManifestWithoutEditsStartsFromTheInitialEdit)
{
    const RecordingProject saved = savedProject();
    QJsonObject manifest = readObject(saved.path(RecordingProject::manifestFile));
    manifest.remove(QStringLiteral("edits"));
    writeObject(saved.path(RecordingProject::manifestFile), manifest);

    const RecordingProject loaded = RecordingProject::load(saved.url);
    // Fatal, because the next line reads segments[0]. The split at 5 went with the removed key,
    // leaving one segment.
    ASSERT_EQ(loaded.edits.cuts.segments.size(), 1u);
    EXPECT_EQ(loaded.edits.cuts.segments[0].end, 12.5);
    EXPECT_FALSE(loaded.edits.isEdited(12.5));
    // The manifest gets its edits key back even though nothing has been edited.
    loaded.saveManifest();
    EXPECT_TRUE(readObject(saved.path(RecordingProject::manifestFile)).contains(QStringLiteral("edits")));
}

TEST_F(RecordingProjectTest, PointerTimelineFile)
{
    const RecordingProject saved = savedProject();
    const QString cursor = saved.path(RecordingProject::cursorFile);

    // A bad cursor.json fails the whole load, even with a good project.json.
    QJsonObject timeline = readObject(cursor);
    // Each JSON value taken out is a copy, so the changed kind is written back from the inside
    // out: event, events, timeline, file.
    QJsonArray events = timeline[QStringLiteral("events")].toArray();
    QJsonObject event = events[0].toObject();
    event[QStringLiteral("kind")] = QStringLiteral("middleDown");
    events[0] = event;
    timeline[QStringLiteral("events")] = events;
    writeObject(cursor, timeline);
    EXPECT_EQ(loadFailure(saved.url), QStringLiteral("Unknown value \u201cmiddleDown\u201d at events[0].kind."));

    // Without cursor.json the timeline is empty, and save() writes one with two empty lists.
    ASSERT_TRUE(QFile::remove(cursor));
    RecordingProject loaded = RecordingProject::load(saved.url);
    EXPECT_EQ(loaded.timeline, CursorTimeline());
    loaded.save();
    EXPECT_EQ(readObject(cursor), (QJsonObject{{"events", QJsonArray()}, {"originSamples", QJsonArray()}}));

    // saveManifest() leaves cursor.json alone.
    ASSERT_TRUE(QFile::remove(cursor));
    loaded.saveManifest();
    EXPECT_FALSE(QFile::exists(cursor));
}

TEST_F(RecordingProjectTest, FailedManifestWriteLeavesThePointerTimeline)
{
    RecordingProject saved = savedProject();
    const QString manifest = saved.path(RecordingProject::manifestFile);
    const QByteArray cursor = AtomicFile::read(saved.path(RecordingProject::cursorFile));
    ASSERT_TRUE(QFile::remove(manifest));
    ASSERT_TRUE(QDir().mkdir(manifest)); // a folder in the way makes the write fail
    // Makes the timeline in memory differ from the file. Had save() written cursor.json before the
    // manifest failed, the bytes compared below would differ.
    saved.timeline.events.clear();
    EXPECT_THROW(saved.save(), FileError);
    EXPECT_EQ(AtomicFile::read(saved.path(RecordingProject::cursorFile)), cursor);
}

TEST_F(RecordingProjectTest, BundleNames)
{
    const QDateTime date(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::LocalTime);
    const QString recordings = folder(QStringLiteral("Videos/Tavrin")); // made with its parents
    const QString first = RecordingProject::makeBundleURL(recordings, date);
    // Same date again: the first call already created its folder, so this one has to move on to
    // (2).
    const QString second = RecordingProject::makeBundleURL(recordings, date);
    EXPECT_EQ(first, QDir(recordings).filePath(QStringLiteral("Recording 2025-03-01 at 14.05.09.tavrin")));
    EXPECT_EQ(second, QDir(recordings).filePath(QStringLiteral("Recording 2025-03-01 at 14.05.09 (2).tavrin")));
    EXPECT_TRUE(QFileInfo(first).isDir() && QDir(first).isEmpty());

    // X.tavrin and X (2).tavrin taken: X (3); a plain file takes a name as a folder does.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("X.tavrin")));
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("X (2).tavrin")));
    EXPECT_EQ(RecordingProject::makeBundleURL(folder(), date, QStringLiteral("X")),
              folder(QStringLiteral("X (3).tavrin")));
    makeFile(folder(QStringLiteral("Y.tavrin")));
    EXPECT_EQ(RecordingProject::makeBundleURL(folder(), date, QStringLiteral("Y")),
              folder(QStringLiteral("Y (2).tavrin")));
    // A %1 in the name must survive as plain text and not be filled in as a QString::arg place
    // marker.
    EXPECT_EQ(RecordingProject::makeBundleURL(folder(), date, QStringLiteral("50%1 off")),
              folder(QStringLiteral("50%1 off.tavrin")));

    // A name from outside stays a plain name inside the folder.
    for (const char* name : {"../escape", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(RecordingProject::makeBundleURL(folder(), date, QString::fromUtf8(name)), Error);
    }
    // Refusing the name isn't enough: the failed calls must not leave a folder behind either.
    EXPECT_FALSE(QFileInfo::exists(folder(QStringLiteral("a"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("../escape.tavrin"))));

    // The date is written in local time.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    // Makes the C library read TZ again. The zone holds for the whole process, so it is put back
    // before the result is checked.
    tzset();
    const QString local =
        RecordingProject::makeBundleURL(folder(), QDateTime(QDate(2025, 3, 1), QTime(8, 35, 9), Qt::UTC));
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    tzset();
    EXPECT_EQ(QFileInfo(local).fileName(), QStringLiteral("Recording 2025-03-01 at 14.05.09.tavrin"));

    EXPECT_EQ(QFileInfo(RecordingProject::defaultDirectory()).fileName(), QStringLiteral("Tavrin"));
}

TEST_F(RecordingProjectTest, ImportedImagesGetFilesOfTheirOwn)
{
    const RecordingProject p = project(RecordingProject::makeBundleURL(folder(), QDateTime::currentDateTime()));
    const QString first = p.importImage("same bytes", QStringLiteral("gif"));
    // Equal bytes still get a second file, so images imported twice never share one.
    const QString second = p.importImage("same bytes", QStringLiteral("gif"));
    const QString unnamed = p.importImage("png bytes", QString());
    EXPECT_NE(first, second);
    const QDir assets(p.path(RecordingProject::assetsFolder));
    EXPECT_EQ(assets.entryList(QDir::Files).size(), 3);
    EXPECT_EQ(AtomicFile::read(assets.filePath(first)), QByteArray("same bytes"));
    EXPECT_EQ(AtomicFile::read(assets.filePath(second)), QByteArray("same bytes"));
    EXPECT_TRUE(unnamed.endsWith(QStringLiteral(".png")));
    // Drops the four characters of ".gif", leaving the upper-case UUID.
    const QString stem = first.chopped(4);
    EXPECT_EQ(stem, stem.toUpper());
    EXPECT_FALSE(QUuid::fromString(stem).isNull());

    EXPECT_THROW(p.importImage("bytes", QStringLiteral("png/../../x")), Error);
    // Still three: the refused extension left no file in the assets folder.
    EXPECT_EQ(assets.entryList(QDir::Files).size(), 3);
}

TEST_F(RecordingProjectTest, FilesOfTheBundle)
{
    RecordingProject p = project(RecordingProject::makeBundleURL(folder(), QDateTime::currentDateTime()));
    const QDir bundle(p.url);

    EXPECT_EQ(p.videoURL(clip(0, 1)), bundle.filePath(QStringLiteral("capture.mov")));
    // The clips folder doesn't exist yet, so a path is returned without the file being there.
    EXPECT_EQ(p.videoURL(clip(0, 1, 1, QStringLiteral("A.mov"))), bundle.filePath(QStringLiteral("clips/A.mov")));
    ASSERT_TRUE(bundle.mkdir(QStringLiteral("clips")));
    // The name looks harmless but the link leads out of the bundle, so a check of the text alone
    // would miss it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), bundle.filePath(QStringLiteral("clips/out.mov"))));
    EXPECT_THROW(p.videoURL(clip(0, 1, 1, QStringLiteral("out.mov"))), Error);
    EXPECT_THROW(p.videoURL(clip(0, 1, 1, QStringLiteral(".."))), Error);

    struct Camera {
        bool flag;
        bool file;
        bool expected;
    };
    for (const Camera c : {Camera{true, true, true}, Camera{true, false, false}, Camera{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.flag << c.file);
        p.metadata.hasCamera = c.flag;
        // Clears the file an earlier case made; otherwise the case with the flag but no file would
        // find it.
        QFile::remove(p.path(RecordingProject::cameraFile));
        if (c.file)
            makeFile(p.path(RecordingProject::cameraFile));
        EXPECT_EQ(p.hasCameraTrack(), c.expected);
    }

    // Four seconds come out as 400, so a third argument of 0 counts as 0.01 instead of dividing by
    // zero.
    p.edits.cuts.segments = {clip(2, 6, 0)};
    EXPECT_DOUBLE_EQ(p.outputDuration(), 400);
    // (6 - 2) / 2 gives 2, and the clip that ends before it starts adds 0 rather than -1.
    p.edits.cuts.segments = {clip(2, 6, 2), clip(6, 5)};
    EXPECT_DOUBLE_EQ(p.outputDuration(), 2);
    p.edits.cuts.segments.clear();
    EXPECT_EQ(p.outputDuration(), 0);
}
