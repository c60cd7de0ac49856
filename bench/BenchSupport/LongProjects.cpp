/*
 * Builds hour-long inputs in memory from fixed formulas, so each run gets the same edits and
 * pointer path. hourLongProject() starts from recordingProject() and then overrides the display
 * scale and adds cuts and captions; hourOfPointer() stands apart from both.
 */
#include "LongProjects.h"

#include <cmath>

namespace tavrin::bench {

RecordingProject recordingProject(const QString& url, double duration, QSize pixelSize, int frameRate)
{
    RecordingProject project;
    project.url = url;
    project.metadata.createdAt = QDateTime::currentDateTimeUtc();
    project.metadata.duration = duration;
    project.metadata.pixelSize = QSizeF(pixelSize);
    project.metadata.pointSize = QSizeF(pixelSize);
    project.metadata.frameRate = frameRate;
    project.edits = EditState::initial(duration);
    return project;
}

RecordingProject hourLongProject(const QString& folder, const std::optional<QString>& name)
{
    RecordingProject project = recordingProject(
        RecordingProject::makeBundleURL(folder, QDateTime::currentDateTime(), name), 3600, QSize(3840, 2160), 60);
    // Half the pixel size, to agree with scale 2; recordingProject() had set both sizes equal.
    project.metadata.pointSize = QSizeF(1920, 1080);
    project.metadata.scale = 2;
    // 59 cuts make 60 clips. The last cut is at 3522.3 s, so the final clip is longer than the
    // others, 77.7 s.
    for (int i = 1; i < 60; ++i)
        project.edits.cuts.split(i * 59.7);
    for (int i = 0; i < 1200; ++i) {
        Annotation caption;
        // Captions last 2.7 s with a gap of 0.2 s, so they never overlap; the last ends at 3479.8
        // s, within the hour.
        caption.start = i * 2.9;
        caption.end = caption.start + 2.7;
        caption.isSubtitle = true;
        caption.text = QStringLiteral("Now open the settings and choose the folder\nwhere recordings go %1").arg(i);
        project.edits.annotations.push_back(caption);
    }
    return project;
}

CursorTimeline hourOfPointer()
{
    CursorTimeline timeline;
    timeline.events.reserve(kHourOfPointerEvents + kHourOfPointerEvents / 240);
    QPointF from(960, 540);
    QPointF to(960, 540);
    for (int i = 0; i < kHourOfPointerEvents; ++i) {
        // The wobble of at most 0.2 ms is far below the 8.3 ms between events, so times still
        // increase.
        const double t = i / 120.0 + 0.0002 * std::sin(i * 0.37);
        const int phase = i % 720; // 6 s per stop
        if (phase == 0) {
            const int stop = i / 720;
            from = to;
            // The sine and cosine keep stops within x 80 to 1840 and y 60 to 1020, inside the
            // display.
            to = { 960 + 880 * std::sin(stop * 1.7), 540 + 480 * std::cos(stop * 2.3) };
        }
        const double f = std::min(phase / 180.0, 1.0); // 1.5 s of gliding, then at rest
        // Smoothstep easing: the glide starts and ends at zero speed. At phase 90, f is 0.5 and
        // the pointer is exactly halfway; from phase 180 on it stays at the stop.
        const QPointF p = from + (to - from) * (f * f * (3 - 2 * f));
        CursorEventKind kind = CursorEventKind::move;
        if (phase == 300)
            kind = CursorEventKind::leftDown;
        else if (phase == 310)
            kind = CursorEventKind::leftUp;
        else if ((i / 720) % 3 == 0 && phase >= 400 && phase < 480 && phase % 10 == 0)
            kind = phase < 440 ? CursorEventKind::key : CursorEventKind::scroll;
        timeline.events.push_back({ t, std::round(p.x()), std::round(p.y()), kind });
    }
    timeline.originSamples = { { 0, QRectF(0, 0, 1920, 1080) } };
    return timeline;
}

} // namespace tavrin::bench
