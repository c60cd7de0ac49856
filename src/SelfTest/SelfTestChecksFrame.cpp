// The still-frame checks: background, plate, rounded corners, shadow and letterbox of rendered frames.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"
#include "SelfTest/SelfTestStill.h"

#include "Zoom/ZoomPlanner.h"

#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace tavrin::SelfTest {

namespace {

using Pixel = std::array<std::uint8_t, 4>; // blue, green, red, alpha

// Both checks below render at this time, and checkStillFrame also requires the planned zoom to
// exceed 1.3 here, so moving it or changing the fixture's timeline can fail that check.
constexpr double stillTime = 2.9; // the pointer rests on the second target, just after a click

// Works on its own copy of the project, so the caller keeps its look. With the shadow values at
// zero nothing blends into the flat colour beside the plate, and pixels there can be compared for
// equality.
RecordingProject solid(RecordingProject project, const OrvelColor& colour)
{
    project.render.background = BackgroundStyle::Solid { colour };
    project.render.shadow = ShadowSettings { 0, 0, 0 };
    return project;
}

void writePng(const StillRenderer::Frame& frame, const QString& path)
{
    const QImage image = frame.image();
    if (image.isNull())
        fail(QStringLiteral("could not build an image for the frame dump"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("could not create the png destination"));
    QImageWriter writer(&file, "png");
    // The encode runs before the commit and a failure skips the commit. QSaveFile then drops its
    // temporary file, so whatever was at the path before stays whole.
    if (!writer.write(image) || !file.commit())
        fail(QStringLiteral("could not write the frame dump to ") + path);
}

} // namespace

void checkStillFrame(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& pngPath)
{
    // A: a solid background without shadow, so that the plate's edges are the first pixels that differ.
    const StillRenderer::Frame a = renderStill(
        solid(project, OrvelColor { 18 / 255.0, 59 / 255.0, 79 / 255.0, 1 }), compositor, stillTime, 1080);
    const int w = a.width;
    const int h = a.height;
    const QRectF plate = a.scene.layout.plateRect;
    // A pixel inside the padding, taken as the reference for the edge and corner tests below. It
    // must lie outside the plate.
    const Pixel bg = a.pixel(4, 4);
    if (bg[3] < 251)
        fail(QStringLiteral("background should be opaque, alpha was %1").arg(int(bg[3])));
    // Pixels are stored blue first, so the red value 18 is compared with index 2 and the blue
    // value 79 with index 0. A difference of 1 is accepted as rounding.
    if (std::abs(bg[2] - 18) >= 2 || std::abs(bg[1] - 59) >= 2 || std::abs(bg[0] - 79) >= 2)
        fail(QStringLiteral("solid background painted the wrong colour"));

    // Walks the middle row, clear of the rounded corners, to the first pixel that is not
    // background. If there is none, left stays -1 and the comparison fails for a plate that starts
    // at 1 or beyond.
    int left = -1;
    for (int x = 0; x < w && left < 0; ++x) {
        if (a.pixel(x, h / 2) != bg)
            left = x;
    }
    if (std::abs(left - int(plate.left())) >= 2)
        fail(QStringLiteral("plate starts at x=%1, layout says %2").arg(left).arg(int(plate.left())));
    int top = -1;
    for (int y = 0; y < h && top < 0; ++y) {
        if (a.pixel(w / 2, y) != bg)
            top = y;
    }
    if (std::abs(top - int(plate.top())) >= 2)
        fail(QStringLiteral("plate starts at y=%1, layout says %2").arg(top).arg(int(plate.top())));
    // The edge was compared with the layout above; here it is compared with the setting itself,
    // which catches a wrong layout that was drawn faithfully. A padding of 0.05 in a 1920x1080
    // frame gives 54 pixels.
    const int padding = int(project.render.padding * std::min(w, h));
    if (std::abs(top - padding) >= 2)
        fail(QStringLiteral("padding gave %1px, expected %2px").arg(top).arg(padding));
    // One pixel inside the plate's rectangle is still outside a rounded corner, so the background
    // must show there unchanged.
    if (a.pixel(int(plate.left()) + 1, int(plate.top()) + 1) != bg)
        fail(QStringLiteral("plate corner is not rounded — it painted video at the very corner"));
    pass(QStringLiteral("geometry: %1x%2, plate at (%3, %4), corners rounded").arg(w).arg(h).arg(left).arg(top));

    // B: the default look.
    const StillRenderer::Frame b = renderStill(project, compositor, stillTime, 1080);
    const Pixel p = b.pixel(3, 3);
    const Pixel q = b.pixel(b.width - 4, 3);
    // Adds up the differences of three channels near the two upper corners, so the project's own
    // background has to vary from left to right by at least 31 in total.
    const int d = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
    if (d < 31)
        fail(QStringLiteral("gradient background barely varies across the frame (%1)").arg(d));
    pass(QStringLiteral("gradient background varies by %1 across the frame").arg(d));

    // C and D: grey without and with the default shadow, probed just left of the plate.
    const OrvelColor grey { 128 / 255.0, 128 / 255.0, 128 / 255.0, 1 };
    const StillRenderer::Frame c = renderStill(solid(project, grey), compositor, stillTime, 1080);
    RecordingProject shadowed = solid(project, grey);
    shadowed.render.shadow = ShadowSettings { 0.35, 0.035, 0.012 };
    const StillRenderer::Frame dFrame = renderStill(shadowed, compositor, stillTime, 1080);
    // Reuses the plate found in A, which holds as long as colour and shadow do not move it. A
    // plate at 54 is probed at 46; the clamp keeps the column inside the frame.
    const int probeX = std::max(int(plate.left()) - 8, 0);
    const int plain = c.pixel(probeX, c.height / 2)[1];
    const int darkened = dFrame.pixel(probeX, dFrame.height / 2)[1];
    // The drop has to be more than 8 levels: from 128, a reading of 119 passes and 120 fails.
    if (darkened >= plain - 8)
        fail(QStringLiteral("shadow did not darken the background beside the plate (%1 -> %2)")
                 .arg(plain)
                 .arg(darkened));
    pass(QStringLiteral("shadow darkens the background beside the plate (%1 -> %2)").arg(plain).arg(darkened));

    // Plans the zoom from the project directly, to confirm that the stills above were taken during
    // a punch-in and not at rest.
    const double scale = ZoomPlanner::plan(project.timeline, project.metadata, project.render.zoom,
                                           project.edits.removedZoomRanges())
                             .sample(stillTime)
                             .scale;
    if (scale <= 1.3)
        fail(QStringLiteral("expected to be punched in at ") + number(stillTime) + QStringLiteral("s, scale was ")
            + number(scale));

    writePng(b, pngPath);
}

void checkAspectPresets(RecordingProject project, const std::shared_ptr<Compositor>& compositor)
{
    RecordingProject vertical = project;
    vertical.render.aspect = AspectPreset::vertical;
    const StillRenderer::Frame frame = renderStill(vertical, compositor, stillTime, 1280);
    const int w = frame.width;
    const int h = frame.height;
    const double ratio = double(w) / double(h);
    // 9 / 16 is 0.5625, which 720x1280 meets exactly. The tolerance leaves room for sizes rounded
    // to whole pixels.
    if (std::fabs(ratio - 0.5625) >= 0.01)
        fail(QStringLiteral("vertical preset produced %1x%2, ratio ").arg(w).arg(h) + number(ratio));

    const QRectF plate = frame.scene.layout.plateRect;
    // The layout is in fractions of a pixel, so the right and bottom edges may pass the frame by
    // half a pixel.
    if (plate.left() < 0 || plate.right() > w + 0.5 || plate.top() < 0 || plate.bottom() > h + 0.5)
        fail(QStringLiteral("plate (") + number(plate.x()) + QStringLiteral(", ") + number(plate.y())
            + QStringLiteral(", ") + number(plate.width()) + QStringLiteral(", ") + number(plate.height())
            + QStringLiteral(") escapes the %1x%2 frame").arg(w).arg(h));
    // In a vertical frame the shorter side is the width, so the padding shows up as the plate's
    // distance from the left edge.
    const double expected = project.render.padding * std::min(w, h);
    if (std::fabs(plate.left() - expected) >= 2)
        fail(QStringLiteral("plate inset ") + number(plate.left()) + QStringLiteral(", expected ") + number(expected));

    // The first sample lies 12 pixels above the plate, in the letterbox area, the second at the
    // plate's centre. The test needs video that differs from the background at that centre.
    const Pixel above = frame.pixel(w / 2, std::max(int(plate.top()) - 12, 0));
    const Pixel middle = frame.pixel(w / 2, int(plate.center().y()));
    if (above == middle)
        fail(QStringLiteral("letterbox area is painting video"));
    if (above[3] <= 250)
        fail(QStringLiteral("letterbox area is transparent"));
    pass(QStringLiteral("vertical 9:16: %1x%2, plate %3x%4 inset %5px")
             .arg(w)
             .arg(h)
             .arg(int(plate.width()))
             .arg(int(plate.height()))
             .arg(int(plate.left())));
}

} // namespace tavrin::SelfTest
