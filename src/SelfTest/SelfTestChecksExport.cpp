// The export checks: cut and retimed edits exported to MP4, and the whole fixture exported to MP4 and GIF.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"

#include "Composition/CutComposition.h"
#include "Project/ExportSettings.h"
#include "Export/GifExporter.h"
#include "Export/VideoExporter.h"
#include "Platform/Media/MediaProbe.h"
#include "Zoom/ZoomPlanner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrin::SelfTest {

namespace {

// Exports edited projects to real files and reads them back to compare length, size and picture
// dimensions with values worked out from the 6 s fixture. The two edit checks build a cut list
// with wholeRecording and splitAt, confirm the expected duration in the model, then export and
// measure the movie with MediaProbe. The two whole-project checks export unedited copies and time
// the work. Each export is waited for before its file is opened. The checks write to the given
// path or folder and leave their files there.
ExportSettings mp4Settings(bool includeAudio)
{
    return ExportSettings(ExportFormat::video, VideoQuality::p720, VideoCodec::h264, 30, CompressionPreset::social,
        GIFQuality::balanced, true, includeAudio, 1, 1);
}

void exportMp4(const RecordingProject& project, const ExportSettings& settings, const QString& path,
    const std::shared_ptr<Compositor>& compositor)
{
    // Blocks until the export has finished, so callers can open the file on the next line.
    VideoExporter::exportMovie(project, settings, path, compositor, QImage(), {}).waitForFinished();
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
    // The fixture's length is written out here and in the expected durations below, so a recording
    // of another length needs those changed together.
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

// The cut list is not handed to the planner, so the plan is in recording time. To place its
// segments in the edited movie it must be passed through resampled first.
ZoomTrack plannedZoom(const RecordingProject& project)
{
    return ZoomPlanner::plan(project.timeline, project.metadata, project.render.zoom, project.edits.removedZoomRanges());
}

// A missing file counts as 0 bytes, so a minimum size test also catches an export that wrote
// nothing.
qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

QString seconds(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

void checkCutExport(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& root)
{
    // The cut is made on a copy, because the untouched project is needed later for the zoom plan
    // before the cut.
    RecordingProject trimmed = project;
    CutList cuts = wholeRecording();
    splitAt(cuts, 2, "cut export");
    splitAt(cuts, 4, "cut export");
    // Copied out before the erase, which shifts the clips the index refers to.
    const QUuid middle = cuts.segments[1].id;
    std::erase_if(cuts.segments, [&](const ClipSegment& clip) { return clip.id == middle; });
    trimmed.edits.cuts = cuts;
    // Tests the model closely before the slower export, so a wrong cut list is not mistaken for an
    // exporter problem. The movie itself is given a wider margin of 0.25 s.
    if (std::fabs(trimmed.outputDuration() - 4) >= 0.01)
        fail(QStringLiteral("trimmed project should run 4s, got ") + number(trimmed.outputDuration()));

    const QString path = QDir(root).filePath(QStringLiteral("trimmed.mp4"));
    exportMp4(trimmed, mp4Settings(false), path, compositor);
    const double duration = movieDuration(path);
    if (std::fabs(duration - 4) >= 0.25)
        fail(QStringLiteral("exported cut is ") + number(duration) + QStringLiteral("s, expected 4s"));

    const ZoomTrack before = plannedZoom(project);
    // Cutting out source 2–4 should bring a zoom that starts after it 2 s forward, say from 4.5 to
    // 2.5.
    const ZoomTrack after = plannedZoom(trimmed).resampled(trimmed.edits.cuts);
    if (after.segments.empty())
        fail(QStringLiteral("all zoom segments vanished after a cut"));
    // back() needs a non-empty list. The comparison expects the last zoom to start after the cut,
    // as one before it would stay put, and it asks for a shift of more than 1.5 s to leave room
    // for small differences between the two plans.
    if (!before.segments.empty()) {
        const double beforeStart = before.segments.back().start;
        const double afterStart = after.segments.back().start;
        if (!(afterStart < beforeStart - 1.5))
            fail(QStringLiteral("zoom segment did not move with the cut (") + number(beforeStart)
                + QStringLiteral(" -> ") + number(afterStart) + QStringLiteral(")"));
    }
    pass(QStringLiteral("cut export: 6s -> ") + seconds(duration, 2) + QStringLiteral("s, zoom plan moved with it"));
}

void checkClipSpeedExport(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& root)
{
    CutList cuts = wholeRecording();
    splitAt(cuts, 2, "clip speed export");
    // Slowing one part and speeding up the other tests both directions in one export: 2 s at half
    // speed lasts 4 s, and 4 s at four times the speed lasts 1 s, 5 s in total.
    cuts.segments[0].speed = 0.5;
    cuts.segments[1].speed = 4;
    project.edits.cuts = cuts;
    if (std::fabs(project.outputDuration() - 5) >= 0.01)
        fail(QStringLiteral("retimed project should run 5s, got ") + number(project.outputDuration()));

    // Measured before the export, so a retiming error in the composition shows up here with the
    // tighter margin of 0.05 s.
    const double composition = CutComposition::makeNow(project).durationSeconds();
    if (std::fabs(composition - 5) >= 0.05)
        fail(QStringLiteral("retimed composition is ") + number(composition) + QStringLiteral("s, expected 5s"));
    // The camera has a composition of its own that must be retimed by the same cut list, or it
    // would drift from the screen. The optional is empty when there is none to test, and the step
    // is skipped.
    if (const std::optional<CutComposition> camera = CutComposition::cameraNow(project)) {
        const double length = camera->durationSeconds();
        if (std::fabs(length - 5) >= 0.05)
            fail(QStringLiteral("retimed camera is ") + number(length) + QStringLiteral("s, expected 5s"));
    }

    const QString path = QDir(root).filePath(QStringLiteral("retimed.mp4"));
    // Audio is switched on here, unlike in the other MP4 checks, so sound goes through the same
    // speed changes.
    exportMp4(project, mp4Settings(true), path, compositor);
    const double duration = movieDuration(path);
    if (std::fabs(duration - 5) >= 0.25)
        fail(QStringLiteral("exported retimed video is ") + number(duration) + QStringLiteral("s, expected 5s"));
    pass(QStringLiteral("clip speed export: 0.5x + 4x -> ") + seconds(duration, 2)
        + QStringLiteral("s, camera kept pace"));
}

void checkVideoExport(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    exportMp4(project, mp4Settings(false), path, compositor);
    // Read directly after the export, so probing the file is not part of the reported time.
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;

    const qint64 size = fileSize(path);
    if (size <= 20'000)
        fail(QStringLiteral("exported mp4 is only %1 bytes").arg(size));
    const MediaProbe probe = MediaProbe::of(path);
    if (std::fabs(probe.duration - 6) >= 0.25)
        fail(QStringLiteral("mp4 is ") + number(probe.duration) + QStringLiteral("s, expected ") + number(6)
            + QStringLiteral("s"));
    const MediaStreamInfo* video = probe.firstVideo();
    if (!video)
        fail(QStringLiteral("exported mp4 has no video track"));
    const QSize natural = video->naturalSize;
    // Height is the dimension fixed by the 720 setting; the width is just reported.
    if (natural.height() != 720)
        fail(QStringLiteral("mp4 is %1x%2, expected 720 tall").arg(natural.width()).arg(natural.height()));
    pass(QStringLiteral("mp4: %1x720, ").arg(natural.width()) + seconds(probe.duration, 2)
        + QStringLiteral("s, %1KB, rendered in ").arg(size / 1024) + seconds(elapsed, 1) + QStringLiteral("s"));
}

void checkGIFExport(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& path)
{
    // The expected frame count and width below follow from the GIF quality alone, not from the
    // 1080 and 60 given here.
    const ExportSettings settings(ExportFormat::gif, VideoQuality::p1080, VideoCodec::h264, 60,
        CompressionPreset::social, GIFQuality::balanced, true, true, 1, 1);
    QElapsedTimer clock;
    clock.start();
    GifExporter::exportProject(project, settings, path, compositor, QImage(), {}).waitForFinished();
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;

    const qint64 size = fileSize(path);
    if (size <= 10'000)
        fail(QStringLiteral("exported gif is only %1 bytes").arg(size));

    // Frames rendered and width at each GIF quality for the 6 s fixture: 12, 15 and 20 frames per second.
    const int quality = int(settings.gifQuality);
    const int renderedFrames = std::array { 72, 90, 120 }[quality];
    const int expectedWidth = 480 + 240 * quality;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("the image reader refused to open the exported gif"));
    // Without this setting the file's extension could influence the detected format; here the
    // bytes have to prove it is a GIF. The file is declared before the reader, so it outlives it.
    QImageReader reader;
    reader.setDecideFormatFromContent(true);
    reader.setDevice(&file);
    const QByteArray format = reader.format();
    if (format != "gif")
        fail(QStringLiteral("exported file is not a gif (")
            + (format.isEmpty() ? QStringLiteral("nil") : QString::fromLatin1(format)) + QStringLiteral(")"));
    const int count = reader.imageCount();
    if (count < 3)
        fail(QStringLiteral("gif has only %1 frames").arg(count));
    // Fewer frames than were rendered are accepted, down to 3, but at most one more: 91 when 90
    // were rendered.
    if (count > renderedFrames + 1)
        fail(QStringLiteral("gif has %1 frames, more than the %2 rendered").arg(count).arg(renderedFrames));

    QImage first;
    if (!reader.read(&first) || first.isNull())
        fail(QStringLiteral("could not decode gif frame 0"));
    // Asked between the first and the second read, because the answer depends on the reader's
    // position. A negative result becomes 0 and then fails the range test below.
    const int delayMs = std::max(reader.nextImageDelay(), 0); // the stored delay, unclamped
    if (first.width() != expectedWidth)
        fail(QStringLiteral("gif is %1px wide, expected %2").arg(first.width()).arg(expectedWidth));

    // Frames are decoded in order, each onto the ones before it, so the last is reached by reading them all.
    QImage last;
    for (int index = 1; index < count; ++index) {
        if (!reader.read(&last) || last.isNull())
            fail(QStringLiteral("could not decode gif frame %1").arg(index));
    }
    if (last.width() < 1 || last.height() < 1)
        fail(QStringLiteral("last gif frame is empty"));

    const double delay = delayMs / 1000.0;
    // At 15 frames per second a frame lasts 0.067 s, but GIF stores delays in hundredths of a
    // second, so 0.06 and 0.07 are both to be expected. The range also admits 12 and 20 frames per
    // second, at 0.083 and 0.05 s.
    if (!(delay > 0.03 && delay < 0.15))
        fail(QStringLiteral("frame delay is ") + number(delay) + QStringLiteral("s, expected about 0.067s"));
    pass(QStringLiteral("gif: %1x%2, %3 frames, ").arg(first.width()).arg(first.height()).arg(count) + number(delayMs)
        + QStringLiteral("ms delay, %1KB, encoded in ").arg(size / 1024) + seconds(elapsed, 1) + QStringLiteral("s"));
}

} // namespace tavrin::SelfTest
