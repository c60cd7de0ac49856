// The export checks: cut and retimed edits exported to MP4.
#include "App/SelfTest.h"
#include "App/SelfTestChecks.h"

#include "Export/CutComposition.h"
#include "Export/ExportSettings.h"
#include "Export/VideoExporter.h"
#include "Platform/Media/MediaProbe.h"
#include "Zoom/ZoomPlanner.h"

#include <QDir>
#include <QException>
#include <QFileInfo>
#include <QImage>

#include <cmath>

namespace tavrin::SelfTest {

namespace {

// Both checks export with the same picture settings so that only the edit differs between them;
// the sound is the one thing a caller chooses.
ExportSettings mp4Settings(bool includeAudio)
{
    return ExportSettings(ExportFormat::video, VideoQuality::p720, VideoCodec::h264, 30, CompressionPreset::social,
        GIFQuality::balanced, true, includeAudio, 1, 1);
}

// Waits for an export; its error comes out as the exporter threw it, not wrapped by the thread pool.
void finish(QFuture<void> future)
{
    // QtConcurrent-style futures wrap an exception that does not derive from QException in a
    // QUnhandledException. Unwrapping it keeps the original type, so a TestFailure or an exporter
    // error reaches the runner with its own message.
    try {
        future.waitForFinished();
    } catch (const QUnhandledException& wrapped) {
        // A wrapper may hold no exception pointer, and rethrowing a null one is undefined, so the
        // wrapper itself goes on in that case.
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

void exportMp4(const RecordingProject& project, const ExportSettings& settings, const QString& path,
    const std::shared_ptr<Compositor>& compositor)
{
    finish(VideoExporter::exportMovie(project, settings, path, compositor, QImage(), {}));
}

double movieDuration(const QString& path)
{
    return MediaProbe::of(path).duration;
}

// The whole recording as one clip at its own speed, for edits that start from scratch.
CutList wholeRecording()
{
    ClipSegment clip;
    clip.start = 0;
    clip.end = 6;
    clip.speed = 1;
    return CutList { { clip } };
}

// Splits at an output time; an edit that could not be made ends the check rather than edit the wrong clip.
void splitAt(CutList& cuts, double outputTime, const char* check)
{
    if (!cuts.split(outputTime))
        fail(QStringLiteral("%1: could not split the recording at ").arg(QLatin1String(check)) + number(outputTime)
            + QStringLiteral("s"));
}

// The plan is made from the recording's timeline and the removed zooms alone. The cuts are not
// applied here: a caller that wants output times calls resampled() with its cut list.
ZoomTrack plannedZoom(const RecordingProject& project)
{
    std::vector<TimeRange> removed;
    for (const RemovedZoom& zoom : project.edits.removedZooms)
        removed.push_back({ zoom.start, zoom.end });
    return ZoomPlanner::plan(project.timeline, project.metadata, project.render.zoom, removed);
}

QString seconds(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

// Deletes the middle of a 6 s recording and expects 4 s, first from the edit's arithmetic and then
// from the exported file. Last it tests that the zoom plan shifts with the cut.
void checkCutExport(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& root)
{
    RecordingProject trimmed = project;
    CutList cuts = wholeRecording();
    // The two splits give clips 0-2, 2-4 and 4-6. Output times equal recording times here, because
    // nothing is deleted yet and the speed is 1.
    splitAt(cuts, 2, "cut export");
    splitAt(cuts, 4, "cut export");
    // The id is copied because erase_if moves later clips into the freed place while the predicate
    // still compares against it.
    const QUuid middle = cuts.segments[1].id;
    std::erase_if(cuts.segments, [&](const ClipSegment& clip) { return clip.id == middle; });
    trimmed.edits.cuts = cuts;
    if (std::fabs(trimmed.outputDuration() - 4) >= 0.01)
        fail(QStringLiteral("trimmed project should run 4s, got ") + number(trimmed.outputDuration()));

    const QString path = QDir(root).filePath(QStringLiteral("trimmed.mp4"));
    exportMp4(trimmed, mp4Settings(false), path, compositor);
    const double duration = movieDuration(path);
    if (std::fabs(duration - 4) >= 0.25)
        fail(QStringLiteral("exported cut is ") + number(duration) + QStringLiteral("s, expected 4s"));

    // Both plans come from the same recording, and only the second goes through the cut list, so a
    // difference in start times comes from the cut.
    const ZoomTrack before = plannedZoom(project);
    const ZoomTrack after = plannedZoom(trimmed).resampled(trimmed.edits.cuts);
    if (after.segments.empty())
        fail(QStringLiteral("all zoom segments vanished after a cut"));
    if (!before.segments.empty()) {
        // A zoom behind the deleted clip should start 2 s earlier: one at 4.5 s lands at 2.5 s,
        // which is below the limit of 4.5 - 1.5 = 3 s.
        const double beforeStart = before.segments.back().start;
        const double afterStart = after.segments.back().start;
        if (!(afterStart < beforeStart - 1.5))
            fail(QStringLiteral("zoom segment did not move with the cut (") + number(beforeStart)
                + QStringLiteral(" -> ") + number(afterStart) + QStringLiteral(")"));
    }
    pass(QStringLiteral("cut export: 6s -> ") + seconds(duration, 2) + QStringLiteral("s, zoom plan moved with it"));
}

// At half speed the clip 0-2 lasts 4 s, and at four times its speed the clip 2-6 lasts 1 s, 5 s
// together. That length is tested on the edit, the compositions and the exported file in turn, so
// the message names the first stage that lost it.
void checkClipSpeedExport(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& root)
{
    CutList cuts = wholeRecording();
    splitAt(cuts, 2, "clip speed export");
    cuts.segments[0].speed = 0.5;
    cuts.segments[1].speed = 4;
    project.edits.cuts = cuts;
    if (std::fabs(project.outputDuration() - 5) >= 0.01)
        fail(QStringLiteral("retimed project should run 5s, got ") + number(project.outputDuration()));

    const double composition = CutComposition::makeNow(project).durationSeconds();
    if (std::fabs(composition - 5) >= 0.05)
        fail(QStringLiteral("retimed composition is ") + number(composition) + QStringLiteral("s, expected 5s"));
    if (const std::optional<CutComposition> camera = CutComposition::cameraNow(project)) {
        const double length = camera->durationSeconds();
        if (std::fabs(length - 5) >= 0.05)
            fail(QStringLiteral("retimed camera is ") + number(length) + QStringLiteral("s, expected 5s"));
    }

    const QString path = QDir(root).filePath(QStringLiteral("retimed.mp4"));
    // Exported with sound, unlike the cut check, so the retimed audio passes through the exporter
    // too.
    exportMp4(project, mp4Settings(true), path, compositor);
    const double duration = movieDuration(path);
    if (std::fabs(duration - 5) >= 0.25)
        fail(QStringLiteral("exported retimed video is ") + number(duration) + QStringLiteral("s, expected 5s"));
    pass(QStringLiteral("clip speed export: 0.5x + 4x -> ") + seconds(duration, 2)
        + QStringLiteral("s, camera kept pace"));
}

} // namespace tavrin::SelfTest
