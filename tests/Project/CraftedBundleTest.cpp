#include "RecordJson.h"

#include "TestSupport/ProjectBundles.h"

#include "Platform/Media/CutOffMovie.h"
#include "Project/Autosave.h"
#include "Project/RecordingLibrary.h"
#include "Project/RecordingProject.h"
#include "Project/RecordingRecovery.h"
#include "Support/AtomicFile.h"
#include "TestSupport/InterruptedBundle.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A bundle as a hostile user might hand-make it: files that are no files, and numbers no project holds. Each
// either loads, or fails with its sentence; none may block, abort or allocate without bound.
class CraftedBundleTest : public testing::Test {
protected:
    // A saved bundle of the 12.5 s fixture recording with a text, a stroke and an added sound track, so that every
    // number below is in the file.
    QString makeBundle(const QString& name)
    {
        RecordingProject project;
        project.url = RecordingProject::makeBundleURL(m_dir.path(), QDateTime::currentDateTime(), name);
        project.metadata = bundleMetadata();
        project.edits = EditState::initial(12.5);
        Annotation stroke = Annotation::placed(AnnotationKind::freehand, 2, 12.5);
        stroke.setStroke({ { 0.2, 0.2 }, { 0.4, 0.3 } });
        project.edits.annotations = { Annotation::placed(AnnotationKind::text, 1, 12.5), stroke };
        AudioTrack track;
        track.source = QStringLiteral("voice.wav");
        track.label = QStringLiteral("Voice");
        track.duration = 3;
        project.edits.audio.added = { track };
        project.timeline.events = { { 0.5, 10, 20, CursorEventKind::move } };
        project.save();
        return project.url;
    }

    static void replaceWithFifo(const QString& path)
    {
        QFile::remove(path);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    static void replaceWithLink(const QString& path, const QString& target)
    {
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path));
    }
    static void editManifest(const QString& bundle, const char* keyPath, const QJsonValue& value)
    {
        const QString file = QDir(bundle).filePath(QLatin1String(RecordingProject::manifestFile));
        const QJsonValue root = QJsonDocument::fromJson(AtomicFile::read(file)).object();
        const QJsonValue changed = edited(root, QString::fromLatin1(keyPath), value);
        AtomicFile::write(file, QJsonDocument(changed.toObject()).toJson());
    }

    static QString loadResult(const QString& bundle)
    {
        try {
            RecordingProject::load(bundle);
        } catch (const Error& error) {
            return error.message();
        }
        return QStringLiteral("(loaded)");
    }

    QTemporaryDir m_dir;
};

QString outOfRange(const char* number, const char* path)
{
    return QStringLiteral("The number %1 is out of range at %2.").arg(QLatin1String(number), QLatin1String(path));
}

} // namespace

TEST_F(CraftedBundleTest, FilesThatAreNoFilesAreRefused)
{
    const Watchdog watchdog(120, rlim_t(4) << 30);
    const QString notRegular = QStringLiteral("Could not read \u201c%1\u201d: it is not a regular file.");
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const QString&)> craft;
    };
    const std::vector<Case> cases {
        { "a FIFO as project.json", RecordingProject::manifestFile, replaceWithFifo },
        { "a link to /dev/zero as project.json", RecordingProject::manifestFile,
            [](const QString& path) { replaceWithLink(path, QStringLiteral("/dev/zero")); } },
        { "a folder as project.json", RecordingProject::manifestFile,
            [](const QString& path) {
                QFile::remove(path);
                QDir().mkdir(path);
            } },
        { "a FIFO as cursor.json", RecordingProject::cursorFile, replaceWithFifo },
        { "a link to /dev/zero as cursor.json", RecordingProject::cursorFile,
            [](const QString& path) { replaceWithLink(path, QStringLiteral("/dev/zero")); } },
        { "a link to a FIFO as cursor.json", RecordingProject::cursorFile,
            [this](const QString& path) {
                const QString fifo = m_dir.filePath(QStringLiteral("outside.fifo"));
                if (!QFileInfo::exists(fifo))
                    replaceWithFifo(fifo);
                replaceWithLink(path, fifo);
            } },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bundle = makeBundle(QStringLiteral("Files %1").arg(++index));
        c.craft(QDir(bundle).filePath(QLatin1String(c.file)));
        EXPECT_EQ(loadResult(bundle), notRegular.arg(QLatin1String(c.file)));
        // The library scan skips what it cannot read, or lists the bundle by its manifest alone.
        const std::optional<RecordingLibrary::Entry> row = RecordingLibrary::entry(bundle);
        EXPECT_EQ(row.has_value(), QLatin1String(c.file) != QLatin1String(RecordingProject::manifestFile));
    }
    // The whole folder scans, every FIFO and device link skipped or left unread.
    EXPECT_EQ(RecordingLibrary::scan(m_dir.path(), {}).size(), 3u);
}

TEST_F(CraftedBundleTest, ExportNoteAndAutosaveThatAreNoFilesAreLeftAlone)
{
    const Watchdog watchdog(60, rlim_t(4) << 30);
    const QString bundle = makeBundle(QStringLiteral("Noted"));
    const QString note = QDir(bundle).filePath(QLatin1String(RecordingProject::exportedFile));
    replaceWithFifo(note);
    ASSERT_TRUE(RecordingLibrary::entry(bundle).has_value());
    EXPECT_FALSE(RecordingLibrary::entry(bundle)->exported.has_value());

    const Autosave autosave(m_dir.filePath(QStringLiteral("Autosave")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("Autosave")));
    for (const QString& slot : { autosave.livePath(), autosave.recoveredPath() }) {
        SCOPED_TRACE(slot.toStdString());
        slot == autosave.livePath() ? replaceWithFifo(slot) : replaceWithLink(slot, QStringLiteral("/dev/zero"));
        EXPECT_FALSE(Autosave::read(slot).has_value());
        EXPECT_TRUE(QFileInfo(slot).exists()) << "what cannot be read is not removed";
    }
}

// Every number a hand-made manifest may hold: out of all reason refuses the file with the key path; every value
// a real project holds (or that the records already treat leniently) loads.
TEST_F(CraftedBundleTest, NumbersOutOfAllReasonAreRefused)
{
    const Watchdog watchdog(120, rlim_t(4) << 30);
    struct Case {
        const char* path;
        QJsonValue value;
        QString result;
    };
    const QString loaded = QStringLiteral("(loaded)");
    const std::vector<Case> cases {
        { "metadata.duration", 36000.0, loaded }, // ten hours
        { "metadata.duration", 1e7, outOfRange("1e+07", "metadata.duration") },
        { "metadata.duration", 1e300, outOfRange("1e+300", "metadata.duration") },
        { "metadata.duration", -1.0, outOfRange("-1", "metadata.duration") },
        { "metadata.pixelSize", QJsonArray { 7680, 4320 }, loaded },
        { "metadata.pixelSize", QJsonArray { 1e300, 1080 }, outOfRange("1e+300", "metadata.pixelSize") },
        { "metadata.pointSize", QJsonArray { 1920, -1080 }, outOfRange("-1080", "metadata.pointSize") },
        { "metadata.scale", 1e300, outOfRange("1e+300", "metadata.scale") },
        { "metadata.frameRate", 240, loaded },
        { "metadata.frameRate", 1e9, outOfRange("1e+09", "metadata.frameRate") },
        { "metadata.frameRate", -30, outOfRange("-30", "metadata.frameRate") },
        { "metadata.cameraOffset", 1e300, outOfRange("1e+300", "metadata.cameraOffset") },
        { "edits.cuts.segments[0].speed", 0.01, loaded },
        { "edits.cuts.segments[0].speed", 100, loaded },
        { "edits.cuts.segments[0].speed", 0, loaded }, // counts as the slowest speed
        { "edits.cuts.segments[0].speed", -2, loaded }, // likewise
        { "edits.cuts.segments[0].speed", 1e300, outOfRange("1e+300", "edits.cuts.segments[0].speed") },
        { "edits.cuts.segments[0].start", 20, loaded }, // after its end: the clip has no length
        { "edits.cuts.segments[0].start", 1e300, outOfRange("1e+300", "edits.cuts.segments[0].start") },
        { "edits.cuts.segments[0].end", -1e300, outOfRange("-1e+300", "edits.cuts.segments[0].end") },
        { "edits.removedZooms", QJsonArray { QJsonObject { { "start", 0 }, { "end", 1e300 } } },
            outOfRange("1e+300", "edits.removedZooms[0].end") },
        { "edits.annotations[0].start", 1e300, outOfRange("1e+300", "edits.annotations[0].start") },
        { "edits.annotations[0].size", 2, loaded },
        { "edits.annotations[0].size", 1e300, outOfRange("1e+300", "edits.annotations[0].size") },
        { "edits.annotations[0].from", QJsonArray { 0.5, 1e300 }, outOfRange("1e+300", "edits.annotations[0].from") },
        { "edits.annotations[0].color.a", 1e300, outOfRange("1e+300", "edits.annotations[0].color.a") },
        { "edits.annotations[1].points[1]", QJsonArray { -1e300, 0 },
            outOfRange("-1e+300", "edits.annotations[1].points[1]") },
        { "edits.annotations[0].imageAspect", 1e300, outOfRange("1e+300", "edits.annotations[0].imageAspect") },
        { "edits.audio.added[0].duration", 1e300, outOfRange("1e+300", "edits.audio.added[0].duration") },
        { "edits.audio.added[0].gain", 1e300, outOfRange("1e+300", "edits.audio.added[0].gain") },
        { "edits.audio.microphone.gain", -1e300, outOfRange("-1e+300", "edits.audio.microphone.gain") },
        { "render.padding", 5, loaded },
        { "render.padding", 1e300, outOfRange("1e+300", "render.padding") },
        { "render.cornerRadius", -1e300, outOfRange("-1e+300", "render.cornerRadius") },
        { "render.shadow.radius", 1e300, outOfRange("1e+300", "render.shadow.radius") },
        { "render.camera.size", 1e300, outOfRange("1e+300", "render.camera.size") },
        { "render.cursor.scale", 1e300, outOfRange("1e+300", "render.cursor.scale") },
        { "render.subtitles.size", 1e300, outOfRange("1e+300", "render.subtitles.size") },
        { "render.branding.watermark.spacing", 1e300, outOfRange("1e+300", "render.branding.watermark.spacing") },
        { "render.background",
            QJsonObject { { "solid",
                QJsonObject { { "_0", QJsonObject { { "r", 1e300 }, { "g", 0 }, { "b", 0 }, { "a", 1 } } } } } },
            outOfRange("1e+300", "render.background.solid._0.r") },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " = "
            + QJsonDocument(QJsonArray { c.value }).toJson(QJsonDocument::Compact).toStdString());
        const QString bundle = makeBundle(QStringLiteral("Numbers %1").arg(++index));
        editManifest(bundle, c.path, c.value);
        EXPECT_EQ(loadResult(bundle), c.result);
    }
}

// A bundle whose files are links out of it, to a file elsewhere, a device or a FIFO: the completion of a cut-off
// recording, a save, the export note and the trimming of a cut-off movie all refuse to go through them, and
// everything outside the bundle, and every link, stays exactly as it was.
TEST_F(CraftedBundleTest, NothingIsWrittenOrShortenedThroughALinkOutOfTheBundle)
{
    const Watchdog watchdog(300);
    QTemporaryDir outside;
    const auto out = [&](const char* name) { return outside.filePath(QLatin1String(name)); };
    // A cut-off movie that trimming would shorten, a record that a save would replace, a FIFO and a device node
    // of the test's own (the null device's numbers) where it may make one.
    const InterruptedBundle source = makeInterruptedBundle(m_dir.path(), "Source", 3, MovieCut::insideFragmentHeader);
    ASSERT_TRUE(QFile::rename(source.atStart.path(RecordingProject::captureFile), out("movie.mov")));
    {
        QFile record(out("record.json"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write("{\"outside\": true}\n");
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(out("fifo")).constData(), 0600), 0);
    makeStandInDevice(out("device"));
    const QStringList before = folderState(outside.path());

    struct Kind {
        const char* name;
        QString movie; // what capture.mov leads to
        QString record; // what a JSON file leads to
    };
    const Kind kinds[] = {
        { "a file elsewhere", out("movie.mov"), out("record.json") },
        { "a device", out("device"), out("device") },
        { "a FIFO", out("fifo"), out("fifo") },
    };
    std::vector<std::pair<QString, QString>> links; // each link made, and what it leads to
    const auto link = [&](const RecordingProject& bundle, const char* file, const QString& target) {
        const QString path = bundle.path(file);
        replaceWithLink(path, target);
        links.emplace_back(path, target);
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto named = [&](const char* what) {
            return QStringLiteral("%1 %2").arg(QLatin1String(what), QLatin1String(kind.name));
        };
        // Start-up completion, with the movie a link: never trimmed through it.
        const InterruptedBundle movie
            = makeInterruptedBundle(m_dir.path(), named("Movie"), 3, MovieCut::insideFragmentHeader);
        link(movie.atStart, RecordingProject::captureFile, kind.movie);
        EXPECT_NE(RecordingRecovery::complete(movie.atStart.url), RecordingRecovery::Outcome::recovered);

        // Start-up completion, with the records links: neither is written through.
        const InterruptedBundle records = makeInterruptedBundle(m_dir.path(), named("Records"));
        link(records.atStart, RecordingProject::manifestFile, kind.record);
        link(records.atStart, RecordingProject::cursorFile, kind.record);
        EXPECT_EQ(RecordingRecovery::complete(records.atStart.url), RecordingRecovery::Outcome::failed);

        // A save and the export note.
        RecordingProject saved = RecordingProject::load(makeBundle(named("Saved")));
        link(saved, RecordingProject::manifestFile, kind.record);
        link(saved, RecordingProject::cursorFile, kind.record);
        link(saved, RecordingProject::exportedFile, kind.record);
        EXPECT_THROW(saved.saveManifest(), FileError);
        EXPECT_THROW(saved.saveTimeline(), FileError);
        RecordingLibrary::noteExport(saved.url, QStringLiteral("mp4"));
    }
    // Trimming itself, handed the link to the cut-off movie.
    EXPECT_THROW(trimCutOffMovie(links.front().first), FileError);

    EXPECT_EQ(folderState(outside.path()), before) << "everything outside is as it was";
    for (const auto& [path, target] : links)
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), target) << path.toStdString();
}
