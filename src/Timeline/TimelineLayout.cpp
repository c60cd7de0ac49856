/*
 * Turns edit times into lane geometry and describes the blocks drawn there, with no state kept
 * between calls. A duration kept above zero and the widget's width go into the lane scale, whose
 * pixels per second then size and place clips, annotations and zooms. Vertical positions build up
 * separately: the packed annotation rows and the height of the audio rows feed the bands, and the
 * gutter's symbols and help read those bands. The rest picks titles, symbols and colours for
 * blocks, and works out the new span when one is dragged.
 */
#include "Timeline/TimelineLayout.h"

#include "Controls/FittedText.h"
#include "Support/NumberText.h"
#include "Timeline/TimelinePalette.h"
#include "Zoom/ZoomSegment.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace tavrin {

namespace {

// An empty project still shows an axis of this many seconds.
constexpr double kEmptyDuration = 8;
// Keeps the duration above zero, because the scale and the ruler both divide by it.
constexpr double kShortestDuration = 0.01;
// Annotations this close count as not overlapping when packed into rows.
constexpr double kRowTolerance = 0.001;
// No tick is drawn this close to the content's end, where its label would be cut off.
constexpr double kRulerEndMargin = 30;
// Sets the ruler's step, not a hard cap: once the longest step is in use, more ticks can appear.
constexpr int kMostTicksInView = 10;
constexpr std::array<double, 12> kRulerSteps { 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300 };
constexpr double kLongestRulerStep = 600;

constexpr double kShortestBlock = 14;
constexpr double kClipSpacing = TimelineSizes::clipSpacing;
// Narrower than this, a block shows no title (not even an ellipsis fits); its symbol is 11 points, 4 from the text.
constexpr double kNarrowestTitle = 8;
// The symbol and its gap are taken out of the title's width before the text is fitted.
constexpr double kSymbolSide = 11;
constexpr double kSymbolGap = 4;

} // namespace

// The duration must be positive. For a width of 800, zoom 2, offset 1000 and 40 s, the content is
// 1600 wide, the scroll is held at 800 and a second takes 40 points.
LaneScale LaneScale::make(double measuredWidth, double zoom, double offset, double duration)
{
    LaneScale scale;
    scale.visibleWidth = std::max(measuredWidth, 1.0);
    scale.contentWidth = scale.visibleWidth * zoom;
    // A zoom below 1 leaves nothing to scroll, so the inner maximum stops the upper bound from
    // going negative.
    scale.scroll = std::min(std::max(scale.contentWidth - scale.visibleWidth, 0.0), std::max(offset, 0.0));
    scale.pixelsPerSecond = scale.contentWidth / duration;
    return scale;
}

// With no clips the axis is at least 8 s long, even when the preview reports less; with clips the
// preview's own length counts, down to the tiny minimum.
double TimelineLayout::duration(double previewDuration, const CutList& cuts)
{
    return std::max(previewDuration, cuts.segments.empty() ? kEmptyDuration : kShortestDuration);
}

// Gaps lie only between rows, so three rows have two gaps. Folded or absent rows give 0, which
// bands() takes to mean that only the header shows.
double TimelineLayout::audioRowsHeight(int rowCount, bool collapsed)
{
    if (rowCount <= 0 || collapsed)
        return 0;
    return rowCount * TimelineSizes::audioRow + (rowCount - 1) * TimelineSizes::audioRowGap;
}

LaneBands TimelineLayout::bands(int annotationRowCount, double audioRowsHeight)
{
    using S = TimelineSizes;
    LaneBands bands;
    // An edit without annotations still keeps one row's height, so the lane does not vanish.
    bands.annotationRows = std::max(annotationRowCount, 1);
    bands.annotationsHeight
        = S::annotationRow * bands.annotationRows + S::annotationRowGap * (bands.annotationRows - 1);
    bands.ruler = 0;
    // Each top is derived from the lane above it, so these assignments must stay in this order.
    bands.clips = bands.ruler + S::ruler + S::laneGap;
    bands.annotations = bands.clips + S::clip + S::laneGap;
    bands.zoom = bands.annotations + bands.annotationsHeight + S::laneGap;
    bands.audio = bands.zoom + S::zoom + S::laneGap;
    // The extra gap is added only when rows are showing; otherwise the audio band ends right below
    // its header.
    bands.height = bands.audio + S::audioHeader + (audioRowsHeight > 0 ? audioRowsHeight + S::laneGap : 0);
    return bands;
}

std::vector<GutterSymbol> TimelineLayout::gutterSymbols(const LaneBands& bands)
{
    const auto symbol = [](const char* help, double top, double height, const char* icon) {
        // The height is capped at one annotation row, so in a lane that grows the symbol stays
        // beside its top row.
        return GutterSymbol { QString::fromLatin1(help),
            QRectF(0, top, TimelineSizes::gutterWidth, std::min(TimelineSizes::annotationRow, height)), icon };
    };
    return {
        symbol("Clips", bands.clips, TimelineSizes::clip, "film"),
        symbol("Annotations", bands.annotations, bands.annotationsHeight, "square.on.square"),
        symbol("Automatic zooms", bands.zoom, TimelineSizes::zoom, "plus.magnifyingglass"),
        symbol("Audio", bands.audio, bands.height - bands.audio, "waveform"),
    };
}

QString TimelineLayout::gutterHelp(double y, const LaneBands& bands)
{
    // Matched by position with gutterSymbols(): the order and the number of entries must be the
    // same in both, since the loop below indexes this array with the symbols' index.
    const std::pair<double, double> sections[] = {
        { bands.clips, TimelineSizes::clip },
        { bands.annotations, bands.annotationsHeight },
        { bands.zoom, TimelineSizes::zoom },
        { bands.audio, bands.height - bands.audio },
    };
    const std::vector<GutterSymbol> symbols = gutterSymbols(bands);
    for (size_t i = 0; i < symbols.size(); ++i) {
        // The lower edge is excluded. A point on the ruler or in a gap between lanes matches
        // nothing and gets an empty string.
        if (y >= sections[i].first && y < sections[i].first + sections[i].second)
            return symbols[i].help;
    }
    return {};
}

// Picks the smallest step that gives at most ten intervals in view: for 45 s, a step of 2 gives
// 22.5 and is passed over, 5 gives 9 and is taken. Views longer than 3000 s use the longest step.
double TimelineLayout::rulerStep(double visibleSeconds)
{
    for (const double step : kRulerSteps) {
        if (visibleSeconds / step <= kMostTicksInView)
            return step;
    }
    return kLongestRulerStep;
}

std::vector<RulerTick> TimelineLayout::rulerTicks(
    double contentWidth, double scroll, double visibleWidth, double duration)
{
    const double secondsPerPoint = duration / contentWidth;
    const double step = rulerStep(visibleWidth * secondsPerPoint);
    // From here ticks are counted in whole steps. With 40 s over 1600 points, scrolled to 800 in a
    // view of 800, the step is 2 s and the view spans ticks 10 to 20.
    const auto first = static_cast<long long>(scroll * secondsPerPoint / step);
    const auto last = static_cast<long long>((scroll + visibleWidth) * secondsPerPoint / step);
    const auto count = static_cast<long long>(duration / step);
    // One more tick on each side lets a label that starts outside the view still show the part
    // that reaches into it.
    const long long lo = std::max(first - 1, 0LL);
    const long long hi = std::max(lo, std::min(last + 1, count));

    std::vector<RulerTick> ticks;
    for (long long i = lo; i <= hi; ++i) {
        // Multiplying rather than adding up steps keeps rounding errors from growing along the
        // axis.
        const double time = step * double(i);
        const double x = contentWidth * (time / duration);
        if (x >= contentWidth - kRulerEndMargin)
            continue;
        const QString label = step < 1 ? QString::asprintf("%.1fs", time) : NumberText::timecode(time);
        ticks.push_back({ time, x, label });
    }
    return ticks;
}

// Lays the clips end to end by output length. Clips narrower than `pixel` merge into one piece
// that keeps the index and id of its first clip and counts the rest; a `pixel` of 0 turns merging
// off. Ids in `alone` are never merged.
std::vector<ClipPiece> TimelineLayout::clipPieces(const CutList& cuts, double pixelsPerSecond,
    std::optional<Insertion> insertion, double pixel, const QList<QUuid>& alone)
{
    constexpr double kTolerance = 0.001;
    std::vector<ClipPiece> pieces;
    pieces.reserve(pixel > 0 ? 64 : cuts.segments.size() + 1);
    const auto width = [&](double from, double to) {
        // Half the spacing comes off each side, and the floor keeps a very short clip from getting
        // a zero or negative width.
        return std::max((to - from) * pixelsPerSecond - kClipSpacing, kClipSpacing);
    };
    // The run of narrow clips that the last piece stands for: where it starts, its shift and its colour.
    struct Run {
        double from;
        double shift;
        bool recorded;
    };
    std::optional<Run> run;
    const auto add = [&](size_t index, double from, double to, double shift) {
        const ClipSegment& clip = cuts.segments[index];
        const bool narrow = (to - from) * pixelsPerSecond < pixel && !alone.contains(clip.id);
        // Comparing the shifts exactly works because they are only ever 0 or the insertion's
        // width, passed on unchanged. Clips on either side of an insertion therefore stay apart,
        // as do recorded and other clips.
        if (narrow && run && run->shift == shift && run->recorded == clip.isFromRecording()) {
            // Measured again from the run's start, so the spacing is taken off once for the whole
            // run rather than once per clip.
            pieces.back().width = width(run->from, to);
            ++pieces.back().count;
            return;
        }
        pieces.push_back({ int(index), clip.id, from * pixelsPerSecond + kClipSpacing / 2 + shift, width(from, to) });
        // A wide clip, or one listed in `alone`, ends the run, so later narrow clips cannot join
        // across it.
        run = narrow ? std::optional(Run { from, shift, clip.isFromRecording() }) : std::nullopt;
    };
    double start = 0;
    for (size_t i = 0; i < cuts.segments.size(); ++i) {
        const double end = start + cuts.segments[i].outputLength();
        // With clips at 0–4 and 4–9 and an insertion at 6, the first stays put and the second
        // splits into 4–6 and a shifted 6–9. The tolerance keeps rounding at a boundary from
        // cutting off a sliver.
        if (!insertion || insertion->time >= end - kTolerance) {
            add(i, start, end, 0);
        } else if (insertion->time <= start + kTolerance) {
            add(i, start, end, insertion->width);
        } else {
            // Both halves carry the same index and id, so one clip can own two pieces.
            add(i, start, insertion->time, 0);
            add(i, insertion->time, end, insertion->width);
        }
        start = end;
    }
    return pieces;
}

QString TimelineLayout::speedTitle(double speed)
{
    return NumberText::compact(speed) + QChar(0x00d7);
}

QString TimelineLayout::speedBadge(double speed)
{
    return speed == 1 ? QString() : speedTitle(speed);
}

QColor TimelineLayout::clipColour(const ClipSegment& clip, bool doomed)
{
    if (doomed)
        return TimelinePalette::red();
    return clip.isFromRecording() ? TimelinePalette::accent() : TimelinePalette::orange();
}

// Packs annotations greedily by start time into the first row that is free, and returns indices
// into the given list. Spans 0–3, 1–2 and 3–5 give the rows {0, 2} and {1}. The stable sort keeps
// list order for equal starts, so rows do not swap between calls.
std::vector<std::vector<int>> TimelineLayout::annotationRows(const std::vector<Annotation>& annotations)
{
    std::vector<int> order(annotations.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
        [&](int a, int b) { return annotations[size_t(a)].start < annotations[size_t(b)].start; });

    std::vector<std::vector<int>> rows;
    std::vector<double> rowEnds;
    for (const int index : order) {
        const Annotation& annotation = annotations[size_t(index)];
        size_t row = 0;
        while (row < rows.size() && rowEnds[row] > annotation.start + kRowTolerance)
            ++row;
        if (row == rows.size()) {
            rows.emplace_back();
            // A placeholder, overwritten by the annotation's end just below.
            rowEnds.push_back(0);
        }
        rows[row].push_back(index);
        rowEnds[row] = annotation.end;
    }
    return rows;
}

double TimelineLayout::annotationBlockWidth(double start, double end, double pixelsPerSecond)
{
    // A reversed span counts as empty. At 40 points per second, 0.2 s would be 8 wide and is
    // widened to 14, so a block can reach past its real end.
    return std::max(kShortestBlock, std::max(0.0, end - start) * pixelsPerSecond);
}

// Goes by the file name's ending alone, ignoring case; the image itself is not opened, so a still
// WebP counts as animated too.
bool TimelineLayout::isAnimated(const Annotation& annotation)
{
    if (!annotation.imageAsset)
        return false;
    const QString name = annotation.imageAsset->toLower();
    return name.endsWith(QLatin1String(".gif")) || name.endsWith(QLatin1String(".webp"));
}

QString TimelineLayout::annotationTitle(const Annotation& annotation)
{
    switch (annotation.kind) {
    case AnnotationKind::text:
        return annotation.text;
    case AnnotationKind::rectangle:
        return QStringLiteral("Rectangle");
    case AnnotationKind::ellipse:
        return QStringLiteral("Circle");
    case AnnotationKind::arrow:
        return QStringLiteral("Arrow");
    case AnnotationKind::freehand:
        return QStringLiteral("Drawing");
    case AnnotationKind::image:
        if (!isAnimated(annotation))
            return QStringLiteral("Image");
        // The asset can be read without a check here, since isAnimated() returns false when there
        // is none.
        return annotation.imageAsset->toLower().endsWith(QLatin1String(".webp")) ? QStringLiteral("Sticker")
                                                                                 : QStringLiteral("GIF");
    }
    return {};
}

QString TimelineLayout::annotationSymbol(const Annotation& annotation)
{
    switch (annotation.kind) {
    case AnnotationKind::text:
        return QStringLiteral("textformat");
    case AnnotationKind::rectangle:
        return QStringLiteral("rectangle");
    case AnnotationKind::ellipse:
        return QStringLiteral("circle");
    case AnnotationKind::arrow:
        return QStringLiteral("arrow.up.right");
    case AnnotationKind::freehand:
        return QStringLiteral("pencil.tip");
    case AnnotationKind::image:
        return isAnimated(annotation) ? QStringLiteral("face.smiling") : QStringLiteral("photo");
    }
    return {};
}

QColor TimelineLayout::annotationColour(const Annotation& annotation)
{
    switch (annotation.kind) {
    case AnnotationKind::text:
        return TimelinePalette::orange();
    case AnnotationKind::rectangle:
    case AnnotationKind::ellipse:
        return TimelinePalette::teal();
    case AnnotationKind::arrow:
        return TimelinePalette::pink();
    case AnnotationKind::freehand:
        return TimelinePalette::mint();
    case AnnotationKind::image:
        return TimelinePalette::indigo();
    }
    return TimelinePalette::orange();
}

BlockTitle TimelineLayout::blockTitle(
    const QStringList& forms, const QFontMetricsF& metrics, double width, bool symbol, bool cutsLast)
{
    if (width < kNarrowestTitle)
        return {};
    // The symbol needs 11 + 4 + 8 = 23 points. A block 30 wide keeps it and leaves 15 for text;
    // one 20 wide gives all 20 to the text.
    const bool withSymbol = symbol && width >= kSymbolSide + kSymbolGap + kNarrowestTitle;
    const double room = withSymbol ? width - kSymbolSide - kSymbolGap : width;
    if (cutsLast)
        return { withSymbol, fittedText(metrics, forms, room, Qt::ElideRight) };
    // Whole forms only: an empty last form, which always fits, stands for nothing.
    const QStringList orNothing = forms + QStringList { QString() };
    // A form that fits beside the symbol comes first. Failing that, the symbol is given up and the
    // forms are tried again over the full width.
    if (const QString beside = fittedText(metrics, orNothing, room); withSymbol && !beside.isEmpty())
        return { true, beside };
    const QString alone = fittedText(metrics, orNothing, width);
    return alone.isEmpty() ? BlockTitle {} : BlockTitle { false, alone };
}

QStringList TimelineLayout::zoomTitles(const ZoomSegment& segment)
{
    return { segment.label(), segment.scaleLabel() };
}

double TimelineLayout::zoomBlockWidth(double start, double end, double pixelsPerSecond)
{
    return std::max((end - start) * pixelsPerSecond, kShortestBlock);
}

// Spans that only touch do not overlap: 2–4 and 4–6 give false.
bool TimelineLayout::overlaps(double start, double end, TimeRange range)
{
    return start < range.upper && range.lower < end;
}

QString TimelineLayout::zoomHelp(const ZoomSegment& segment)
{
    return segment.label() + QStringLiteral(", following the cursor. Select it and press Backspace to remove it.");
}

// Keeps the length and clamps the start. Moving 2–5 by 400 points at 40 per second asks for 12,
// but a limit of 10 holds it at 7–10. A span longer than the limit starts at 0 and runs past it.
TimeSpan TimelineLayout::moved(TimeSpan origin, double dx, double pixelsPerSecond, double limit)
{
    const double length = origin.end - origin.start;
    const double wanted = std::max(0.0, origin.start + dx / pixelsPerSecond);
    const double highest = std::max(0.0, limit - length);
    const double start = std::min(highest, wanted);
    return { start, start + length };
}

TimeSpan TimelineLayout::resized(TimeSpan origin, BlockEdge edge, double dx, double pixelsPerSecond, double limit)
{
    const double d = dx / pixelsPerSecond;
    // The limit is applied first and the minimum length last, so the minimum wins where the two
    // conflict.
    if (edge == BlockEdge::trailing)
        return { origin.start, std::max(std::min(origin.end + d, limit), origin.start + minimumAnnotationLength) };
    // The start stops at 0 on the left and at the minimum length before the fixed end on the
    // right.
    return { std::min(std::max(0.0, origin.start + d), origin.end - minimumAnnotationLength), origin.end };
}

} // namespace tavrin
