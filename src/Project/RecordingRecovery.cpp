#include "Project/RecordingRecovery.h"

#include "Platform/Media/CutOffMovie.h"
#include "Platform/Media/MediaProbe.h"
#include "Project/CursorJournal.h"
#include "Project/RecordingMarker.h"
#include "Project/RecordingProject.h"
#include "Support/AtomicFile.h"
#include "Support/FileLock.h"
#include "Support/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <mutex>

namespace tavrin {

namespace {

// Every scan meets a bundle that cannot be completed again: it is reported once a process.
bool firstReportOf(const QString& bundle)
{
    static std::mutex lock;
    static QSet<QString> reported;
    const std::lock_guard guard(lock);
    if (reported.contains(bundle))
        return false;
    reported.insert(bundle);
    return true;
}

// The project was saved whole: a manifest with a real duration, and the pointer timeline beside it. The
// placeholder written at the start has duration 0 and no cursor.json.
bool isSavedWhole(const RecordingProject& bundle)
{
    if (!QFileInfo::exists(bundle.path(RecordingProject::cursorFile)))
        return false;
    try {
        const JsonReader manifest = JsonReader::parse(AtomicFile::read(bundle.path(RecordingProject::manifestFile)));
        return manifest.get<CaptureMetadata>("metadata").duration > 0;
    } catch (const Error&) {
        return false;
    }
}

// How long the picture of capture.mov runs, up to the end of its last complete frame; nothing when it holds no
// frame or cannot be read.
std::optional<double> pictureLength(const QString& movie)
{
    try {
        const MediaProbe probe = MediaProbe::of(movie);
        const MediaStreamInfo* video = probe.firstVideo();
        if (!video || !video->hasSamples || video->end() <= 0)
            return std::nullopt;
        return video->end();
    } catch (const Error& error) {
        qCDebug(log::library) << "no picture to recover in" << movie << error.message() << error.detail();
        return std::nullopt;
    }
}

// The pointer timeline of the journal for a recording of `duration`; empty when there is no journal.
CursorTimeline journalTimeline(const RecordingProject& bundle, double duration)
{
    const QString path = bundle.path(RecordingProject::cursorJournalFile);
    if (!QFileInfo::exists(path))
        return {};
    if (!QFileInfo(path).isFile())
        throw FileError(
            QStringLiteral("\u201c%1\u201d is not a file.").arg(QLatin1String(RecordingProject::cursorJournalFile)),
            path);
    const CursorJournal::Contents journal = CursorJournal::read(path);
    if (journal.damagedLines > 0)
        qCInfo(log::library) << "left out" << journal.damagedLines << "damaged lines of" << path;
    // Cut off before the first frame's time was written down: the first origin was taken just before the
    // screen stream started, a few milliseconds before its first frame.
    std::optional<double> start = journal.firstFrame;
    if (!start && !journal.recorded.originSamples.empty())
        start = journal.recorded.originSamples.front().t;
    if (!start)
        return {};
    return journal.recorded.capturedFrom(start, duration);
}

} // namespace

RecordingRecovery::Outcome RecordingRecovery::complete(const QString& bundle)
{
    const QString marker = RecordingMarker::path(bundle);
    if (!QFileInfo::exists(marker))
        return Outcome::notMarked;
    // Only a regular file is read: anything else in a marker's or journal's place (a pipe, a device) is no
    // recording of ours.
    if (!QFileInfo(marker).isFile()) {
        if (firstReportOf(bundle))
            qCWarning(log::library) << "not completing" << bundle << ": its recording marker is not a file";
        return Outcome::failed;
    }
    const std::unique_ptr<FileLock> lock = FileLock::acquire(marker, false);
    if (!lock)
        return QFileInfo::exists(marker) ? Outcome::inProgress : Outcome::notMarked;
    // Its holder finished with it between the look and the lock.
    if (!lock->stillAt(marker))
        return Outcome::notMarked;

    RecordingProject project;
    project.url = bundle;
    try {
        if (isSavedWhole(project)) {
            RecordingMarker::clear(bundle);
            return Outcome::alreadySaved;
        }
        project.metadata = RecordingMarker::read(bundle);
        const std::optional<double> duration = keepWholeFragments(bundle);
        if (!duration)
            return Outcome::noPicture;
        project.metadata.duration = *duration;
        project.timeline = journalTimeline(project, *duration);
        project.render = RenderSettings::defaultSettings();
        project.edits = EditState::initial(*duration);
        // The manifest last: until it has a duration, completing again starts over from the same files.
        RecordingMarker::releaseReserve(bundle);
        project.saveTimeline();
        project.saveManifest();
        RecordingMarker::clear(bundle);
    } catch (const Error& error) {
        if (firstReportOf(bundle))
            qCWarning(log::library) << "could not complete the interrupted recording" << bundle << ":"
                                    << error.message() << error.detail();
        return Outcome::failed;
    }
    qCInfo(log::library, "recovered an interrupted recording: %s (%.2fs, %zu pointer events)", qPrintable(bundle),
        project.metadata.duration, project.timeline.events.size());
    return Outcome::recovered;
}

std::optional<double> RecordingRecovery::keepWholeFragments(const QString& bundle)
{
    const QDir folder(bundle);
    for (const char* movie : {RecordingProject::captureFile, RecordingProject::cameraFile}) {
        const QString path = folder.filePath(QLatin1String(movie));
        if (!QFileInfo(path).isFile())
            continue;
        if (const qint64 removed = trimCutOffMovie(path); removed > 0)
            qCInfo(log::library) << "removed the cut-off last" << removed << "bytes of" << path;
    }
    return pictureLength(folder.filePath(QLatin1String(RecordingProject::captureFile)));
}

} // namespace tavrin
