// The caption checks: where a new caption is placed in time and how it looks, and where captions land in a
// rendered frame.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"

#include "Render/AnnotationRenderer.h"
#include "Render/Compositor.h"
#include "Render/StillRenderer.h"

#include <cmath>

namespace tavrin::SelfTest {

namespace {

// Tests caption defaults by comparing model values, and caption drawing by comparing rendered
// frames with and without the caption. checkAnnotationPlacement needs no project: it asks for new
// captions at several playheads and passes each one to expectNewCaptionLook. checkCaptions builds
// captions with caption(), puts them into copies of the project through withOnly, renders them,
// and lets differences count what changed and where. It then inspects two text layers directly,
// for positions finer than those counts can show. Code after a fail relies on fail not returning.
bool about(double value, double expected, double tolerance = 0.001)
{
    return std::fabs(value - expected) < tolerance;
}

QString colourText(const OrvelColor& colour)
{
    return QLatin1Char('(') + number(colour.r) + QStringLiteral(", ") + number(colour.g) + QStringLiteral(", ")
        + number(colour.b) + QStringLiteral(", ") + number(colour.a) + QLatin1Char(')');
}

QString pointText(const QPointF& point)
{
    return QLatin1Char('(') + number(point.x()) + QStringLiteral(", ") + number(point.y()) + QLatin1Char(')');
}

// The look every newly placed caption must have; the first field that differs fails with its name and value.
void expectNewCaptionLook(const Annotation& caption)
{
    const auto wrong = [](const char* field, const QString& value) {
        fail(QStringLiteral("a new caption's %1 is %2").arg(QLatin1String(field), value));
    };
    if (caption.kind != AnnotationKind::text)
        wrong("kind", toString(caption.kind));
    if (caption.text != QLatin1String("Text"))
        wrong("text", QLatin1Char('"') + caption.text + QLatin1Char('"'));
    if (caption.color != OrvelColor { 1, 1, 1, 1 })
        wrong("colour", colourText(caption.color));
    // The backdrop is optional, and an empty optional is unequal to a colour, so a missing
    // backdrop also lands here and is reported as "none".
    if (caption.backdrop != OrvelColor { 0, 0, 0, 0.62 })
        wrong("backdrop", caption.backdrop ? colourText(*caption.backdrop) : QStringLiteral("none"));
    if (caption.anchor != TextAnchor::top)
        wrong("anchor", toString(caption.anchor));
    // Compared exactly, without a tolerance: a default worked out by arithmetic that came only
    // close to 0.055 would fail.
    if (caption.size != 0.055)
        wrong("size", number(caption.size));
    if (caption.placedFreely)
        wrong("placedFreely", QStringLiteral("true"));
    if (caption.isSubtitle)
        wrong("isSubtitle", QStringLiteral("true"));
    if (!caption.anchoredToContent)
        wrong("anchoredToContent", QStringLiteral("false"));
    if (caption.from != QPointF(0.3, 0.34))
        wrong("from", pointText(caption.from));
    if (caption.to != QPointF(0.62, 0.6))
        wrong("to", pointText(caption.to));
    if (caption.filled)
        wrong("filled", QStringLiteral("true"));
    if (!caption.points.empty())
        wrong("points", QStringLiteral("%1 points").arg(caption.points.size()));
    if (caption.imageAsset)
        wrong("imageAsset", *caption.imageAsset);
    if (caption.imageAspect != 1)
        wrong("imageAspect", number(caption.imageAspect));
}

// Builds a caption that shows from 2 s to 4 s, so a frame at 3 s falls in its middle and one at 1
// s comes before it. The look is set field by field, so a change to these defaults in Annotation
// cannot shift the rendered results.
Annotation caption(const QString& text, double backdropAlpha, double size, TextAnchor anchor, bool placedFreely,
    QPointF from, QPointF to)
{
    Annotation annotation;
    annotation.kind = AnnotationKind::text;
    annotation.start = 2;
    annotation.end = 4;
    annotation.color = OrvelColor { 1, 1, 1, 1 };
    annotation.text = text;
    annotation.backdrop = OrvelColor { 0, 0, 0, backdropAlpha };
    annotation.anchor = anchor;
    annotation.placedFreely = placedFreely;
    annotation.isSubtitle = false;
    annotation.size = size;
    annotation.from = from;
    annotation.to = to;
    annotation.filled = false;
    annotation.points.clear();
    annotation.imageAsset.reset();
    annotation.imageAspect = 1;
    annotation.anchoredToContent = true;
    return annotation;
}

// Takes the project by value, so the caller's copy keeps its annotations. The list is replaced,
// not extended: a comparison with the plain project isolates the new caption as long as that
// project shows no annotations of its own at the rendered time.
RecordingProject withOnly(RecordingProject project, const Annotation& annotation)
{
    project.edits.annotations = { annotation };
    return project;
}

enum class Region { lowerThird, upperThird, lowerLeft };

// Counts samples, not pixels: one pixel in four is looked at, so a total of 400 stands for roughly
// 1600 changed pixels.
struct Difference {
    int total = 0; // differing samples
    int inRegion = 0; // of them, those in the region
};

// Compares two frames of one size on every second pixel of every second row; a sample differs when its blue,
// green and red bytes differ by 25 or more in all.
Difference differences(const StillRenderer::Frame& a, const StillRenderer::Frame& b, Region region)
{
    // Must come before the loop, which uses the width and height of the first frame to index both
    // pixel buffers.
    if (a.width != b.width || a.height != b.height)
        fail(QStringLiteral("frames of %1x%2 and %3x%4 cannot be compared")
                 .arg(a.width)
                 .arg(a.height)
                 .arg(b.width)
                 .arg(b.height));
    const int w = a.width;
    const int h = a.height;
    Difference difference;
    for (int r = 0; r < h; r += 2) {
        for (int c = 0; c < w; c += 2) {
            // Four bytes per pixel and no padding between rows: in a frame 1920 wide, row 2,
            // column 4 starts at (2 * 1920 + 4) * 4 = 15376. The fourth byte of a pixel is not
            // compared.
            const size_t i = (size_t(r) * size_t(w) + size_t(c)) * 4;
            const int change = std::abs(a.pixels[i] - b.pixels[i]) + std::abs(a.pixels[i + 1] - b.pixels[i + 1])
                + std::abs(a.pixels[i + 2] - b.pixels[i + 2]);
            // Small changes spread over the three channels are ignored: 8 + 8 + 8 = 24 is skipped,
            // 9 + 8 + 8 = 25 counts.
            if (change < 25)
                continue;
            ++difference.total;
            // Row 0 is the top. For a 1920x1080 frame the lower third is rows after 720, the upper
            // third rows before 360, and the lower left rows after 540 with columns before 960.
            const bool inside = region == Region::lowerThird ? r > 2 * h / 3
                : region == Region::upperThird               ? r < h / 3
                                                             : r > h / 2 && c < w / 2;
            if (inside)
                ++difference.inRegion;
        }
    }
    return difference;
}

// Passes the same 1080 for each frame, so two renders of one recording have matching sizes, as
// differences demands.
StillRenderer::Frame render(const RecordingProject& project, const std::shared_ptr<Compositor>& compositor, double time)
{
    return StillRenderer::renderNow(project, compositor, time, 1080);
}

} // namespace

void checkAnnotationPlacement()
{
    struct Case {
        double playhead;
        double timeline;
        double start;
        double end;
    };
    const Case cases[] = {
        { 3, 6, 2, 5 }, // in the open: from a second before the playhead, for 3 s
        { 0.5, 6, 0, 3 }, // near the start: never before 0
        { 5, 6, 3, 6 }, // at the end: still 3 s, ending with the timeline
        { 1, 2, 0, 2 }, // a timeline shorter than 3 s: all of it
    };
    // The expected times follow one rule: start 1 s before the playhead, last 3 s, then fit the
    // timeline. With the playhead at 5 on a 6 s timeline, 4–7 would overrun, so the caption slides
    // back to 3–6 instead of being shortened. On a 2 s timeline there is no room to slide, and 0–3
    // is cut to 0–2.
    for (const Case& c : cases) {
        const Annotation placed = Annotation::placed(AnnotationKind::text, c.playhead, c.timeline);
        if (!about(placed.start, c.start) || !about(placed.end, c.end))
            fail(QStringLiteral("a new caption at ") + number(c.playhead) + QStringLiteral("s on a ")
                + number(c.timeline) + QStringLiteral("s timeline runs ") + number(placed.start) + QStringLiteral("–")
                + number(placed.end) + QStringLiteral("s, expected ") + number(c.start) + QStringLiteral("–")
                + number(c.end) + QLatin1Char('s'));
        // Repeated for each case, because the look must not depend on where the playhead was.
        expectNewCaptionLook(placed);
    }
    pass(QStringLiteral("new caption: starts 1s early, keeps 3s at the timeline end, top centre on dark"));
}

void checkCaptions(RecordingProject project, const std::shared_ptr<Compositor>& compositor)
{
    // The points 0.34 and 0.6 both lie in the middle third of the height, so a caption found in
    // the lower third got there through its anchor and not through from and to.
    const Annotation bottom = caption(
        QStringLiteral("Hello from Tavrin"), 0.7, 0.07, TextAnchor::bottom, false, { 0.3, 0.34 }, { 0.62, 0.6 });
    // The unchanged frame at 3 s is the baseline for the three placement comparisons below, so it
    // is rendered once.
    const StillRenderer::Frame plain3 = render(project, compositor, 3);
    const StillRenderer::Frame bottom3 = render(withOnly(project, bottom), compositor, 3);
    const Difference lower = differences(plain3, bottom3, Region::lowerThird);
    // Besides catching a caption that was not drawn, this keeps the total above zero for the
    // division that follows.
    if (lower.total <= 400)
        fail(QStringLiteral("caption barely changed the frame (%1 pixels)").arg(lower.total));
    // Up to 15 % of the changes may fall outside the region. Of 1000 changed samples at least 851
    // must be inside, since exactly 0.85 fails.
    if (double(lower.inRegion) / lower.total <= 0.85)
        fail(QStringLiteral("caption anchored to the bottom drew elsewhere (%1/%2 in the lower third)")
                 .arg(lower.inRegion)
                 .arg(lower.total));

    // One second before the caption starts. The region passed to differences has no effect here
    // because just the total is read, and a few stray samples, up to 39, are tolerated.
    const StillRenderer::Frame bottom1 = render(withOnly(project, bottom), compositor, 1);
    const StillRenderer::Frame plain1 = render(project, compositor, 1);
    if (differences(plain1, bottom1, Region::lowerThird).total >= 40)
        fail(QStringLiteral("caption is showing before its start time"));

    // Repeats the backdrop, size, anchor and points that expectNewCaptionLook requires, so this
    // renders what a new caption looks like.
    const Annotation top
        = caption(QStringLiteral("Top centre"), 0.62, 0.055, TextAnchor::top, false, { 0.3, 0.34 }, { 0.62, 0.6 });
    const Difference upper = differences(plain3, render(withOnly(project, top), compositor, 3), Region::upperThird);
    if (upper.total <= 200)
        fail(QStringLiteral("default caption barely changed the frame (%1 pixels)").arg(upper.total));
    if (double(upper.inRegion) / upper.total <= 0.85)
        fail(QStringLiteral("default caption is not at the top (%1/%2 in the upper third)")
                 .arg(upper.inRegion)
                 .arg(upper.total));

    // With placedFreely set, the point is expected to override the top anchor. A centre of (0.25,
    // 0.8) is pixel (480, 864) in a 1920x1080 frame, well within the lower left region.
    const Annotation dropped
        = caption(QStringLiteral("Dropped here"), 0.62, 0.055, TextAnchor::top, true, { 0.25, 0.8 }, { 0.25, 0.8 });
    const Difference lowerLeft
        = differences(plain3, render(withOnly(project, dropped), compositor, 3), Region::lowerLeft);
    if (lowerLeft.total <= 200)
        fail(QStringLiteral("dragged caption barely changed the frame (%1 pixels)").arg(lowerLeft.total));
    if (double(lowerLeft.inRegion) / lowerLeft.total <= 0.85)
        fail(QStringLiteral("dragged caption is not where it was dropped (%1/%2 in the lower left)")
                 .arg(lowerLeft.inRegion)
                 .arg(lowerLeft.total));

    // The text layers themselves, as the renderer's layer builder makes them for a 1080p frame.
    Annotation corner = dropped;
    // The top right corner. A layer centred on this point would hang over two edges, so the layer
    // has to be pushed inwards to stay in the frame.
    corner.from = QPointF(1, 0);
    const QSizeF output(1920, 1080);
    const QString assets = project.path(RecordingProject::assetsFolder);
    const std::optional<AnnotationLayer> cornerLayer
        = AnnotationRenderer::makeLayer(corner, output, project.metadata.pixelSize, assets, compositor->device());
    const std::optional<AnnotationLayer> droppedLayer
        = AnnotationRenderer::makeLayer(dropped, output, project.metadata.pixelSize, assets, compositor->device());
    if (!cornerLayer || !droppedLayer)
        fail(QStringLiteral("dragged caption made no layer"));

    // unitRect is in fractions of the frame, with 0 at the left and top. The caption must be moved
    // just far enough: its right edge touches 1 and its top edge touches 0. The right and bottom
    // edges get 0.0001 of slack for rounding, the left and top none below zero.
    const QRectF rect = cornerLayer->unitRect;
    if (rect.left() < 0 || rect.top() < 0 || rect.right() > 1.0001 || rect.bottom() > 1.0001
        || !about(rect.right(), 1, 0.0001) || !about(rect.top(), 0, 0.0001))
        fail(QStringLiteral("caption dropped at the corner hangs off the frame: (") + number(rect.x())
            + QStringLiteral(", ") + number(rect.y()) + QStringLiteral(", ") + number(rect.width())
            + QStringLiteral(", ") + number(rect.height()) + QLatin1Char(')'));
    // Away from the edges nothing should be shifted, so the centre must match the drop point to
    // within 0.001, about 2 pixels across and 1 down at this output size.
    const QPointF centre = droppedLayer->unitRect.center();
    if (!about(centre.x(), 0.25) || !about(centre.y(), 0.8))
        fail(QStringLiteral("dragged caption is not centred where it was dropped: ") + pointText(centre));

    pass(QStringLiteral("captions: %1 pixels changed, absent outside range, default lands top centre, dragged ones "
                        "land where dropped and stay in frame")
             .arg(lower.total));
}

} // namespace tavrin::SelfTest
