#pragma once

#include "Project/Annotation.h"
#include "Project/CutList.h"
#include "Project/TimeRange.h"

#include <QColor>
#include <QFontMetricsF>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace tavrin {

struct ZoomSegment;

// The timeline's sizes in points (device-independent pixels).
struct TimelineSizes {
    static constexpr double ruler = 16;
    static constexpr double clip = 40;
    static constexpr double annotationRow = 26;
    static constexpr double annotationRowGap = 3;
    static constexpr double zoom = 26;
    static constexpr double laneGap = 5;
    static constexpr double audioHeader = 20;
    static constexpr double audioRow = 28;
    static constexpr double audioRowGap = 3;
    // A visible lane width below this shortens the toolbar's labels.
    static constexpr double compactBelowWidth = 600;
    static constexpr double gutterWidth = 16;
    // The gap between consecutive clips, which is also the least width of a clip's piece.
    static constexpr double clipSpacing = 2;
};

// How the lanes map output time to points at the current zoom and scroll.
struct LaneScale {
    double visibleWidth = 1; // V: the measured width of the lanes, at least 1
    double contentWidth = 1; // C = V × zoom
    double scroll = 0; // X: the content x at the left edge, within [0, C − V]
    double pixelsPerSecond = 1; // P = C ÷ duration

    static LaneScale make(double measuredWidth, double zoom, double offset, double duration);
    // Where output time t lies in the visible lanes, and the time under a visible x.
    double viewX(double time) const { return time * pixelsPerSecond - scroll; }
    double timeAt(double viewX) const { return (scroll + viewX) / pixelsPerSecond; }
};

// The tops of the lanes' sections (points from the top of the lanes) and their heights, top to bottom: ruler,
// clips, annotation rows, zooms, audio header and rows.
struct LaneBands {
    double ruler = 0;
    double clips = 0;
    double annotations = 0;
    double annotationsHeight = 0;
    double zoom = 0;
    double audio = 0;
    double height = 0; // the whole lanes' height
    int annotationRows = 1;

    // Top of annotation row `row` (0-based).
    double annotationRowTop(int row) const
    {
        return annotations + row * (TimelineSizes::annotationRow + TimelineSizes::annotationRowGap);
    }
};

struct RulerTick {
    double time = 0;
    double contentX = 0;
    QString label;
    bool operator==(const RulerTick&) const = default;
};

// One drawn piece of a clip block, in content points.
// What a block's title shows in its room: the symbol beside it, or not, and the text.
struct BlockTitle {
    bool symbol = false;
    QString text;
    bool operator==(const BlockTitle&) const = default;
};

struct ClipPiece {
    int index = 0; // into the cut list; a mark's first clip
    QUuid id;
    double x = 0;
    double width = 0;
    int count = 1; // the clips it stands for: more than one for a mark over a run of clips narrower than a pixel
    bool operator==(const ClipPiece&) const = default;
};

// A file held over the lanes, previewed as inserted at `time` (output seconds) with a ghost `width` points wide.
struct Insertion {
    double time = 0;
    double width = 0;
    bool operator==(const Insertion&) const = default;
};

struct TimeSpan {
    double start = 0;
    double end = 0;
    bool operator==(const TimeSpan&) const = default;
};

enum class BlockEdge { leading, trailing };

// One symbol of the gutter beside the lanes: the section it names, where it stands (points from the lanes' top)
// and the symbol's name (TimelineSymbols).
struct GutterSymbol {
    QString help;
    QRectF frame;
    QString symbol;
};

// Plain functions behind the timeline's lanes: sizes, ruler ticks, blocks, rows, titles and colours, and the
// arithmetic of moving and resizing an annotation. None touches a widget, so tests call them directly.
class TimelineLayout {
public:
    // The output's length, at least 0.01 s, or 8 s while the cut list is empty.
    static double duration(double previewDuration, const CutList& cuts);
    // Height of the audio rows below their header: none when there are no rows or the group is collapsed.
    static double audioRowsHeight(int rowCount, bool collapsed);
    static LaneBands bands(int annotationRowCount, double audioRowsHeight = 0);
    static double lanesHeight(int annotationRowCount, double audioRowsHeight = 0)
    {
        return bands(annotationRowCount, audioRowsHeight).height;
    }

    // The gutter's symbols beside the clip lane, the annotation rows, the zoom lane and the audio group (header
    // and rows), each framed to min(one annotation row, its section) at the section's top; and the help of the
    // section at a height (empty beside the ruler and the gaps).
    static std::vector<GutterSymbol> gutterSymbols(const LaneBands& bands);
    static QString gutterHelp(double y, const LaneBands& bands);

    // The labelled ticks of the visible content range [scroll, scroll + visibleWidth], one beyond each edge;
    // none within 30 points of the content's end.
    static std::vector<RulerTick> rulerTicks(double contentWidth, double scroll, double visibleWidth, double duration);
    // The step between ticks for a visible span of that many seconds.
    static double rulerStep(double visibleSeconds);

    // One piece per clip, end to end with 2 points between clips, never narrower than 2 points. While a file is
    // held over the lanes, room opens for it: a clip starting at the insertion (within 1 ms) or after it moves
    // right by the ghost's width, one across it shows in two pieces with only the right one moved, one ending
    // there (within 1 ms) or before it stays.
    // With a pixel (in points) given, consecutive clips each spanning less than a pixel are one mark over their
    // whole run, placed as the piece of one clip that long would be, so the lane draws no more marks than it has
    // pixels (and colour changes) however many clips it holds, and the edges of every clip that spans a pixel or
    // more stay where they were. A run ends at the insertion and where the clips' colour changes (a recorded clip
    // beside an imported one); a clip in `alone` (the selected and the doomed one) keeps its own piece and ends the
    // run before it, so that it shows however short it is.
    static std::vector<ClipPiece> clipPieces(const CutList& cuts, double pixelsPerSecond,
        std::optional<Insertion> insertion = std::nullopt, double pixel = 0, const QList<QUuid>& alone = {});
    // "2×", "0.5×"; empty at speed 1, where no badge shows.
    static QString speedBadge(double speed);
    // "2×" and the like, for menus and the compact speed title.
    static QString speedTitle(double speed);
    // Red when doomed, orange for an imported clip, else the accent colour.
    static QColor clipColour(const ClipSegment& clip, bool doomed);

    // The annotations packed into as few rows as possible: sorted by start (stable), each put in the first row
    // whose last annotation ends at most 0.001 s after its start. Indices into the list, rows in opening order.
    static std::vector<std::vector<int>> annotationRows(const std::vector<Annotation>& annotations);
    static double annotationBlockWidth(double start, double end, double pixelsPerSecond);
    static QString annotationTitle(const Annotation& annotation);
    // The symbol beside the title: "textformat", "rectangle", "circle", "arrow.up.right", "pencil.tip", "photo",
    // or "face.smiling" for an animated image.
    static QString annotationSymbol(const Annotation& annotation);
    static QColor annotationColour(const Annotation& annotation);
    // Whether an image annotation shows an animation: its asset ends with ".gif" or ".webp".
    static bool isAnimated(const Annotation& annotation);

    static double zoomBlockWidth(double start, double end, double pixelsPerSecond);
    // A zoom block goes with a doomed range when it overlaps it; touching at an end does not count.
    static bool overlaps(double start, double end, TimeRange range);
    static QString zoomHelp(const ZoomSegment& segment);

    // A block's title in a room `width` points wide: nothing under 8 points; the symbol (when the block has one)
    // where it leaves 8 points for text; then the first of the forms (longest first) that fits whole, else the last
    // cut at its end with an ellipsis. Without cutsLast a title shows only whole: a form beside the symbol, else a
    // form without it, else nothing. A zoom block's forms are its label and its scale alone ("Zoom 1.5×", "1.5×"),
    // never cut: "1…" says nothing of the zoom.
    static BlockTitle blockTitle(
        const QStringList& forms, const QFontMetricsF& metrics, double width, bool symbol, bool cutsLast = true);
    static QStringList zoomTitles(const ZoomSegment& segment);

    // The shortest span a resize leaves.
    static constexpr double minimumAnnotationLength = 0.3;
    // A move by dx points from the span at the drag's start: same length, held inside [0, limit] (at 0 when
    // longer than the limit).
    static TimeSpan moved(TimeSpan origin, double dx, double pixelsPerSecond, double limit);
    // A resize of one edge by dx points; the minimum length wins over the bounds 0 and limit.
    static TimeSpan resized(TimeSpan origin, BlockEdge edge, double dx, double pixelsPerSecond, double limit);
};

} // namespace tavrin
