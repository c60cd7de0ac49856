// The camera bubble and scene-update checks.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"

#include "Cursor/CursorTrack.h"
#include "Render/Compositor.h"
#include "Render/StillRenderer.h"

#include <algorithm>
#include <cmath>

namespace tavrin::SelfTest {

namespace {

using Pixel = std::array<std::uint8_t, 4>; // blue, green, red, alpha

// The fixture's camera picture: a gradient from dark purple to magenta, no green.
bool showsCamera(const Pixel& p)
{
    // Low green with raised blue and red: blue 120, green 20, red 100 passes, a mid grey fails on
    // green, and black fails on blue and red.
    return p[1] <= 59 && p[0] >= 61 && p[2] >= 61;
}

// A track without samples counts as scale 1, no zoom. Otherwise the search starts from the first
// sample, so the result is a scale that really occurs in the track.
double largestScale(const ZoomTrack& track)
{
    double largest = 1;
    if (!track.samples.empty()) {
        largest = track.samples.front().scale;
        for (const ZoomSample& sample : track.samples)
            largest = std::max(largest, sample.scale);
    }
    return largest;
}

} // namespace

void checkCameraPiP(RecordingProject project, const std::shared_ptr<Compositor>& compositor)
{
    if (!project.hasCameraTrack())
        fail(QStringLiteral("camera.mov was not written"));
    const StillRenderer::Frame frame = StillRenderer::renderNow(project, compositor, 2.9, 1080);
    const std::optional<QRectF> bubble = frame.scene.layout.cameraRect(project.render.camera);
    if (!bubble)
        fail(QStringLiteral("no camera rect for a project that has a camera"));
    // The centre is worked out once and read again in the later frames, which works because they
    // are all rendered at the same size.
    const int centreX = int(bubble->center().x());
    const int centreY = int(bubble->center().y());
    if (!showsCamera(frame.pixel(centreX, centreY)))
        fail(QStringLiteral("no camera in the middle of the cutout"));
    // Three pixels in from the box's corner is outside the circle: in a 200 pixel box that point
    // is about 137 from the centre, against a radius of 100.
    if (showsCamera(frame.pixel(int(bubble->left() + 3), int(bubble->top() + 3))))
        fail(QStringLiteral("camera painted into the corner of its box — the circle mask is not applied"));
    // Index 2 is red, read a quarter of the width to each side of the centre. Mirrored, the redder
    // side is on the left: 180 against 120 gives 60 and passes, while the unmirrored picture would
    // give -60 and fail.
    const int left = frame.pixel(int(bubble->center().x() - bubble->width() / 4), centreY)[2];
    const int right = frame.pixel(int(bubble->center().x() + bubble->width() / 4), centreY)[2];
    if (left - right <= 20)
        fail(QStringLiteral("camera is not mirrored (left %1, right %2)").arg(left).arg(right));

    // At 0.05 s the camera has not started yet, so the pixel that showed it at 2.9 s must not show
    // it here.
    const StillRenderer::Frame early = StillRenderer::renderNow(project, compositor, 0.05, 1080);
    if (showsCamera(early.pixel(centreX, centreY)))
        fail(QStringLiteral("camera drawn before it started recording — the offset is being ignored"));
    RecordingProject off = project;
    off.render.camera.enabled = false;
    const StillRenderer::Frame without = StillRenderer::renderNow(off, compositor, 2.9, 1080);
    if (showsCamera(without.pixel(centreX, centreY)))
        fail(QStringLiteral("camera still drawn with the toggle off"));

    pass(QStringLiteral("camera PiP: %1px circle at (%2, %3), mirrored, offset respected")
             .arg(int(bubble->width()))
             .arg(int(bubble->left()))
             .arg(int(bubble->top())));
}

void checkSceneUpdates(RecordingProject project, const std::shared_ptr<Compositor>& compositor)
{
    // The common starting point: each case below changes one setting of the project's own and
    // updates from this scene, so no case builds on another.
    const RenderScene base = RenderScene::make(project, 1080, QImage(), compositor->sharedDevice());

    RenderSettings padded = project.render;
    padded.padding = 0.14;
    const RenderScene afterPadding = base.updating(padded, project);
    if (afterPadding.zoomTrack.samples != base.zoomTrack.samples)
        fail(QStringLiteral("changing padding re-planned the camera"));
    if (afterPadding.cursorTrack.positions != base.cursorTrack.positions)
        fail(QStringLiteral("changing padding rebuilt the cursor track"));
    // The plate has to move, which proves the new padding was applied; without this, an update
    // that did nothing would pass the two comparisons above.
    if (afterPadding.layout.plateRect == base.layout.plateRect)
        fail(QStringLiteral("changing padding did not move the plate"));
    pass(QStringLiteral("padding change reuses the camera and cursor plans"));

    RenderSettings dramatic = project.render;
    dramatic.zoom.style = ZoomStyle::dramatic;
    const double before = largestScale(base.zoomTrack);
    const double after = largestScale(base.updating(dramatic, project).zoomTrack);
    // The new peak must beat the old by more than 0.05: from 1.80 it has to exceed 1.85. Two
    // tracks without zooms give 1 and 1 and fail.
    if (after <= before + 0.05)
        fail(QStringLiteral("changing the zoom style did not re-plan (") + number(before) + QStringLiteral(" -> ")
            + number(after) + QLatin1Char(')'));
    pass(QStringLiteral("zoom style change re-plans the camera (%1x -> %2x)")
             .arg(before, 0, 'f', 2)
             .arg(after, 0, 'f', 2));

    RenderSettings smoother = project.render;
    smoother.cursor.smoothing = 0.9;
    if (base.updating(smoother, project).cursorTrack.positions == base.cursorTrack.positions)
        fail(QStringLiteral("changing cursor smoothing did not rebuild the cursor track"));
    pass(QStringLiteral("cursor smoothing change rebuilds the cursor track"));

    // A steady 1000 px sweep in one second, then a rest, under the strongest smoothing.
    CursorTimeline sweep;
    // Events come 0.01 s apart with x at 1000 times the time, so k = 50 is 0.5 s and 500 px, the
    // value expected at the halfway mark.
    for (int k = 0; k <= 100; ++k)
        sweep.events.push_back({ k / 100.0, 1000 * (k / 100.0), 300, CursorEventKind::move });
    // Repeats the end position at 2 s, which makes the pointer rest from 1 s on and gives the
    // settling test its still stretch.
    sweep.events.push_back({ 2, 1000, 300, CursorEventKind::move });
    CaptureMetadata metadata;
    metadata.createdAt = QDateTime::currentDateTimeUtc();
    metadata.duration = 2;
    // Equal pixel and point sizes with a scale of 1 keep the track's positions in the same numbers
    // as the events.
    metadata.pixelSize = QSizeF(2000, 1000);
    metadata.pointSize = QSizeF(2000, 1000);
    metadata.scale = 1;
    metadata.frameRate = 60;
    metadata.target = CaptureTarget::Display { 0 };
    CursorRenderSettings strongest;
    strongest.enabled = true;
    strongest.clickHighlight = true;
    strongest.smoothing = 1;
    const CursorTrack track = CursorTrack::build(sweep, metadata, strongest);
    const std::optional<QPointF> halfway = track.position(0.5);
    // A missing position becomes 0, which is 500 px off and so fails the next test.
    const double x = halfway ? halfway->x() : 0;
    // At 1000 px a second, 25 px stands for 25 ms, so a lag or a lead of that much fails.
    if (std::fabs(x - 500) >= 25)
        fail(QStringLiteral("smoothed cursor lags: %1 px at the halfway mark, not ~500").arg(qint64(x)));
    // 0.6 s after the sweep ends, the smoothed pointer must be within 5 px of where it stopped.
    const std::optional<QPointF> rest = track.position(1.6);
    if (!rest || std::fabs(rest->x() - 1000) >= 5)
        fail(QStringLiteral("smoothed cursor did not settle where the pointer stopped"));
    pass(QStringLiteral("heavy cursor smoothing adds no lag (%1 px halfway through a 1000 px sweep)").arg(qint64(x)));
}

} // namespace tavrin::SelfTest
