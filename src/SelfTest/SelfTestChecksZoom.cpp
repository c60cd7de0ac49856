// The automatic-zoom checks: what the planner makes of the fixture's clicks, and zooms the user removed.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"

#include "Zoom/ZoomPlanner.h"
#include "Zoom/ZoomStyleParameters.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace tavrin::SelfTest {

namespace {

// The fixture's capture size in pixels.
constexpr double captureWidth = 1600;
constexpr double captureHeight = 1000;

// Everything the planner reads comes from the given project, so a check copies a project, changes
// one setting or edit in the copy and plans again to see its effect. Cuts are not applied here: a
// caller that wants output time resamples the result.
ZoomTrack plan(const RecordingProject& project)
{
    return ZoomPlanner::plan(project.timeline, project.metadata, project.render.zoom, project.edits.removedZoomRanges());
}

// The zoom as the timeline removes it: by its capture-time range.
RemovedZoom removal(const ZoomSegment& segment)
{
    // After resampling, start and end are output times, so the source range goes first whenever
    // the segment carries one. Without it, start and end are taken as capture time.
    if (segment.sourceRange)
        return { segment.sourceRange->lower, segment.sourceRange->upper };
    return { segment.start, segment.end };
}

QString quotedList(const QStringList& texts)
{
    // The quotes make stray spaces and empty texts visible in a failure message; an empty list
    // reads [].
    QStringList quoted;
    for (const QString& text : texts)
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

void checkZoomPlanner(RecordingProject project)
{
    const ZoomTrack track = plan(project);
    if (track.segments.size() < 2)
        fail(QStringLiteral("expected at least 2 zoom segments, got %1").arg(track.segments.size()));

    const double maximum = ZoomStyleParameters::of(project.render.zoom.style).maximumScale;
    // Starting at 1 makes a track without samples fail the peak test below instead of passing
    // unseen.
    double peak = 1;
    for (const ZoomSample& sample : track.samples) {
        const double s = sample.scale;
        const double x = sample.center.x();
        const double y = sample.center.y();
        if (s < 0.999 || s > maximum + 0.001)
            fail(QStringLiteral("scale ") + number(s) + QStringLiteral(" outside 1...") + number(maximum));
        // At scale s the view is capture / s wide and high; its centre must keep half of that from the edges.
        const double halfWidth = captureWidth / 2 / s;
        // At scale 2 the halves are 400 and 250 px, so with half a pixel of tolerance x may run
        // from 399.5 to 1200.5 and y from 249.5 to 750.5. At scale 1 the centre is held to the
        // middle of the picture.
        const double halfHeight = captureHeight / 2 / s;
        if (x < halfWidth - 0.5 || x > captureWidth - halfWidth + 0.5)
            fail(QStringLiteral("camera x ") + number(x) + QStringLiteral(" lets the viewport off-frame"));
        if (y < halfHeight - 0.5 || y > captureHeight - halfHeight + 0.5)
            fail(QStringLiteral("camera y ") + number(y) + QStringLiteral(" lets the viewport off-frame"));
        peak = std::max(peak, s);
    }
    if (peak <= 1.2)
        fail(QStringLiteral("planner never actually zoomed in (peak ") + number(peak) + QLatin1Char(')'));

    double largestStep = 0;
    // Starts at 1 because each sample is measured against the one before it, as a straight-line
    // distance in capture pixels.
    for (size_t i = 1; i < track.samples.size(); ++i)
        largestStep = std::max(largestStep, QLineF(track.samples[i - 1].center, track.samples[i].center).length());
    if (largestStep >= 40)
        fail(QStringLiteral("camera jumped %1px in one sample").arg(qint64(largestStep)));

    pass(QStringLiteral("zoom planner: %1 segments, peak %2x, max step %3px")
             .arg(track.segments.size())
             .arg(peak, 0, 'f', 2)
             .arg(largestStep, 0, 'f', 1));

    RecordingProject off = project;
    off.render.zoom.enabled = false;
    // With zoom off the scale must be exactly 1, so this comparison has no tolerance, unlike the
    // range test above.
    const ZoomTrack identity = plan(off);
    if (std::any_of(identity.samples.begin(), identity.samples.end(),
            [](const ZoomSample& sample) { return sample.scale != 1; }))
        fail(QStringLiteral("zoom still applied with the toggle off"));
    pass(QStringLiteral("zoom toggle off produces an identity track"));
}

// Removes the first zoom, repeats that with a removal taken from a retimed track, then clears the
// removal; the segment count of the untouched plan is the yardstick throughout. Each stage works
// on a copy, so the project passed in stays as it was.
void checkRemovedZooms(RecordingProject project)
{
    const ZoomTrack track = plan(project);
    const size_t count = track.segments.size();
    if (count < 2)
        fail(QStringLiteral("need at least two zooms to remove one"));
    const ZoomSegment& first = track.segments.front();
    const double middle = (first.start + first.end) / 2;
    // The midpoint must be clearly zoomed in beforehand, or the later test at the same time would
    // prove nothing.
    if (track.sample(middle).scale <= 1.2)
        fail(QStringLiteral("the zoom to remove is not zoomed in at its midpoint"));

    RecordingProject removed = project;
    removed.edits.removedZooms = { removal(first) };
    const ZoomTrack without = plan(removed);
    // Exactly one fewer: the other zooms must neither vanish nor split.
    if (without.segments.size() != count - 1)
        fail(QStringLiteral("removing one zoom left %1 of %2").arg(without.segments.size()).arg(count));
    if (const double scale = without.sample(middle).scale; scale >= 1.05)
        fail(QStringLiteral("the camera still punches in where the zoom was removed (") + number(scale)
            + QStringLiteral("x)"));

    // A zoom removed on a retimed timeline is known by its recording-time range and stays removed.
    RecordingProject retimed = removed;
    retimed.edits.removedZooms.clear();
    retimed.edits.cuts.split(0.2);
    // At double speed a first piece of 0.2 s plays in 0.1 s, so later output times differ from
    // recording times and a removal stored in output time would miss its zoom.
    retimed.edits.cuts.segments.front().speed = 2;
    const ZoomTrack output = plan(retimed).resampled(retimed.edits.cuts);
    if (output.segments.empty())
        fail(QStringLiteral("zooms vanished after a retime"));
    retimed.edits.removedZooms = { removal(output.segments.front()) };
    // The new plan is not resampled, so its count compares directly with the first one.
    if (plan(retimed).segments.size() != count - 1)
        fail(QStringLiteral("a zoom removed from the retimed timeline did not stay removed"));

    removed.edits.removedZooms.clear();
    if (plan(removed).segments.size() != count)
        fail(QStringLiteral("restoring did not bring the zoom back"));

    ZoomSegment two;
    two.start = 0;
    two.end = 1;
    two.scale = 2;
    // 1.46 checks that the label rounds to one decimal, and 2 that a whole scale shows none.
    ZoomSegment oneAndAHalf = two;
    oneAndAHalf.scale = 1.46;
    const QStringList labels { two.label(), oneAndAHalf.label() };
    if (labels != QStringList { QStringLiteral("Zoom 2×"), QStringLiteral("Zoom 1.5×") })
        fail(QStringLiteral("zoom labels read ") + quotedList(labels));

    pass(QStringLiteral("zoom removal: camera stays wide, others kept, survives retiming, restores"));
}

} // namespace tavrin::SelfTest
