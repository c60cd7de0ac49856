#include "TestSupport/InterruptedBundle.h"
#include "Support/AtomicFile.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/TestFiles.h"

#include "Project/BundleFiles.h"
#include "Project/RecordingLibrary.h"
#include "Project/RecordingMarker.h"
#include "Platform/Media/CutOffMovie.h"
#include "Project/RecordingRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>

using namespace tavrin;
using namespace tavrin::test;
using Outcome = RecordingRecovery::Outcome;

namespace {

// The bundle's files with their contents, to show that something was left exactly as it was.
QMap<QString, QByteArray> contents(const QString& bundle)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(bundle).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(bundle).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

bool exists(const RecordingProject& project, const char* entry)
{
    return QFileInfo::exists(project.path(entry));
}

// The edit of a fresh recording of that length (each one made has clips of its own identity).
void expectInitialEdit(const EditState& edits, double duration)
{
    EXPECT_FALSE(edits.isEdited(duration));
    ASSERT_EQ(edits.cuts.segments.size(), 1u);
    EXPECT_EQ(edits.cuts.segments[0].start, 0);
    EXPECT_EQ(edits.cuts.segments[0].end, duration);
}

// The names of the rows a scan of folder lists, and the bundles it completed.
QStringList listed(const QString& folder, QStringList* recovered = nullptr)
{
    QStringList names;
    for (const RecordingLibrary::Entry& entry : RecordingLibrary::scan(folder, {}, recovered))
        names.append(entry.name);
    return names;
}

} // namespace

// A recording cut off part-way through its third second: its bundle loads as a recording of length 0 before
// completion (older readers see a valid project), and afterwards as a normal stop would have saved it, with the
// pointer events of the journal up to the end of the movie's last complete frame. A cut inside a fragment's
// samples leaves the movie as it is; a cut inside a fragment's header, which would make the whole movie
// unreadable, takes the movie back to its last whole fragment.
TEST(RecordingRecovery, CompletesACutOffRecordingAsAStopWould)
{
    const struct {
        const char* name;
        MovieCut cut;
        double shortest, longest; // the recovered length in seconds
    } cases[] = {
        { "inside samples", MovieCut::insideMediaData, 0.9, 2.1 },
        { "inside a fragment header", MovieCut::insideFragmentHeader, 0.9, 2.1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const InterruptedBundle cut = makeInterruptedBundle(folder.path(), "Cut", 3, c.cut);
        const RecordingProject before = RecordingProject::load(cut.atStart.url);
        EXPECT_EQ(before.metadata.duration, 0);
        EXPECT_EQ(before.metadata.toJson(), cut.atStart.metadata.toJson());
        EXPECT_TRUE(RecordingMarker::isMarked(cut.atStart.url));
        const QString moviePath = cut.atStart.path(RecordingProject::captureFile);
        const qint64 movieBytes = QFileInfo(moviePath).size();

        EXPECT_EQ(RecordingRecovery::complete(cut.atStart.url), Outcome::recovered);

        const RecordingProject project = RecordingProject::load(cut.atStart.url);
        const double duration = project.metadata.duration;
        EXPECT_GT(duration, c.shortest);
        EXPECT_LT(duration, c.longest);
        CaptureMetadata expected = cut.atStart.metadata;
        expected.duration = duration;
        EXPECT_EQ(project.metadata.toJson(), expected.toJson());
        EXPECT_EQ(project.render, RenderSettings::defaultSettings());
        expectInitialEdit(project.edits, duration);
        EXPECT_EQ(project.timeline, cut.journal.capturedFrom(cut.firstFrame, duration));
        // Moves every 0.1 s: the events reach the end, the click is there, and what came before the first frame
        // by more than 0.05 s, or after the end, is not.
        ASSERT_FALSE(project.timeline.events.empty());
        EXPECT_GE(project.timeline.events.back().t, duration - 0.1);
        EXPECT_LE(project.timeline.events.back().t, duration + 0.05);
        EXPECT_GE(project.timeline.events.front().t, -0.05);
        EXPECT_EQ(std::count_if(project.timeline.events.begin(), project.timeline.events.end(),
                      [](const CursorEvent& e) { return e.kind == CursorEventKind::leftDown; }),
            1);
        ASSERT_EQ(project.timeline.originSamples.size(), 1u);
        EXPECT_EQ(project.timeline.originSamples[0].t, 0);

        EXPECT_FALSE(exists(project, RecordingProject::recordingMarkerFile));
        EXPECT_FALSE(exists(project, RecordingProject::cursorJournalFile));
        const qint64 kept = QFileInfo(moviePath).size();
        if (c.cut == MovieCut::insideMediaData)
            EXPECT_EQ(kept, movieBytes);
        else
            EXPECT_LT(kept, movieBytes);
        EXPECT_EQ(trimCutOffMovie(moviePath), 0) << "the movie ends in whole boxes or cut-off samples";
    }
}

// Completion twice, after a crash in its own middle, and from two places at once gives one and the same project,
// and only one of the completions reports it.
TEST(RecordingRecovery, IsSafeTwiceAndFromTwoPlacesAtOnce)
{
    QTemporaryDir folder;
    const InterruptedBundle cut = makeInterruptedBundle(folder.path(), "Twice");
    const QString bundle = cut.atStart.url;
    const QByteArray marker = AtomicFile::read(cut.atStart.path(RecordingProject::recordingMarkerFile));
    const QByteArray journal = AtomicFile::read(cut.atStart.path(RecordingProject::cursorJournalFile));

    ASSERT_EQ(RecordingRecovery::complete(bundle), Outcome::recovered);
    const RecordingProject first = RecordingProject::load(bundle);
    const QMap<QString, QByteArray> completed = contents(bundle);
    EXPECT_EQ(RecordingRecovery::complete(bundle), Outcome::notMarked);
    EXPECT_EQ(contents(bundle), completed);

    // Cut off after the project was saved, before the marker went: the marker goes, nothing else changes.
    AtomicFile::write(cut.atStart.path(RecordingProject::recordingMarkerFile), marker);
    AtomicFile::write(cut.atStart.path(RecordingProject::cursorJournalFile), journal);
    EXPECT_EQ(RecordingRecovery::complete(bundle), Outcome::alreadySaved);
    EXPECT_EQ(contents(bundle), completed);

    // Cut off after cursor.json, before project.json: completed again from the same files, to the same project.
    AtomicFile::write(cut.atStart.path(RecordingProject::recordingMarkerFile), marker);
    AtomicFile::write(cut.atStart.path(RecordingProject::cursorJournalFile), journal);
    cut.atStart.saveManifest();
    EXPECT_EQ(RecordingRecovery::complete(bundle), Outcome::recovered);
    const RecordingProject again = RecordingProject::load(bundle);
    EXPECT_EQ(again.metadata.toJson(), first.metadata.toJson());
    EXPECT_EQ(again.timeline, first.timeline);
    EXPECT_EQ(again.render, first.render);
    expectInitialEdit(again.edits, first.metadata.duration);

    // The library's scan and the application's start at the same moment, on several bundles.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const InterruptedBundle other = makeInterruptedBundle(folder.path(), QStringLiteral("Race %1").arg(round));
        std::atomic<int> ready = 0;
        const auto race = [&] {
            ++ready;
            while (ready < 2) { }
            return RecordingLibrary::recoverInterrupted(folder.path(), {});
        };
        QFuture<QStringList> a = QtConcurrent::run(race);
        QFuture<QStringList> b = QtConcurrent::run(race);
        const QStringList both = a.result() + b.result();
        EXPECT_EQ(both, QStringList { other.atStart.url });
        EXPECT_FALSE(RecordingMarker::isMarked(other.atStart.url));
        EXPECT_EQ(RecordingProject::load(other.atStart.url).timeline.events.size(),
            RecordingProject::load(bundle).timeline.events.size());
    }
}

// A bundle being recorded right now is not touched and not listed; once its recorder lets go, the next scan
// completes and lists it, and reports it once. Bundles with no picture, or whose marker does not read, are left
// exactly as they are, never listed and never reported.
TEST(RecordingRecovery, LeavesAloneWhatIsRecordedNowOrCannotBeCompleted)
{
    QTemporaryDir folder;

    InterruptedBundle live = makeInterruptedBundle(folder.path(), "Live");
    auto recorder = std::make_unique<RecordingMarker>(live.atStart); // this process records it again
    const InterruptedBundle noMovie = makeInterruptedBundle(folder.path(), "No movie", 0);
    const InterruptedBundle emptyMovie = makeInterruptedBundle(folder.path(), "Empty movie", 0);
    writeFile(emptyMovie.atStart.path(RecordingProject::captureFile), {});
    const InterruptedBundle headerOnly = makeInterruptedBundle(folder.path(), "Header only");
    {
        // The movie's header and no fragment: the recording was killed before its first frame was written.
        QFile movie(headerOnly.atStart.path(RecordingProject::captureFile));
        ASSERT_TRUE(movie.open(QIODevice::ReadWrite));
        const QByteArray bytes = movie.readAll();
        ASSERT_TRUE(movie.resize(bytes.indexOf("moof") - 4));
    }
    const InterruptedBundle badMarker = makeInterruptedBundle(folder.path(), "Bad marker");
    writeFile(badMarker.atStart.path(RecordingProject::recordingMarkerFile), "{\"version\": 1, \"metad");

    const struct {
        const InterruptedBundle& bundle;
        Outcome outcome;
    } cases[] = {
        { live, Outcome::inProgress },
        { noMovie, Outcome::noPicture },
        { emptyMovie, Outcome::noPicture },
        { headerOnly, Outcome::noPicture },
        { badMarker, Outcome::failed },
    };
    std::vector<QMap<QString, QByteArray>> before;
    for (const auto& c : cases)
        before.push_back(contents(c.bundle.atStart.url));
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(BundleFiles::stem(cases[i].bundle.atStart.url).toStdString());
            EXPECT_EQ(RecordingRecovery::complete(cases[i].bundle.atStart.url), cases[i].outcome);
            EXPECT_EQ(contents(cases[i].bundle.atStart.url), before[i]);
        }
        QStringList recovered;
        EXPECT_EQ(listed(folder.path(), &recovered), QStringList {});
        EXPECT_EQ(recovered, QStringList {});
    }

    recorder.reset(); // the recording process ended without stopping
    QStringList recovered;
    EXPECT_EQ(listed(folder.path(), &recovered), QStringList { "Live" });
    EXPECT_EQ(recovered, QStringList { live.atStart.url });
    EXPECT_EQ(listed(folder.path(), &recovered), QStringList { "Live" });
    EXPECT_EQ(recovered, QStringList { live.atStart.url });
    for (size_t i = 1; i < std::size(cases); ++i)
        EXPECT_TRUE(RecordingMarker::isMarked(cases[i].bundle.atStart.url));
}
