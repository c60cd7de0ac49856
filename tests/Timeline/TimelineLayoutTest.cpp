/*
 * Pins down the timeline's geometry and wording: heights and tops of the lanes, ruler ticks, clip
 * pieces, block titles, annotation rows, and the spans that result from dragging. Times in seconds
 * become points through a scale passed to each call, so the expected numbers can be worked out by
 * hand from the inputs. Clip pieces take the most care, because narrow clips merge into runs that
 * must still break at a colour change, at a clip shown alone and at an insertion. Tables of named
 * cases carry the larger tests, and the symbol checks also depend on the icon theme set for the
 * whole process.
 */
#include "Timeline/TimelineLayout.h"

#include "Controls/DrawnSymbols.h"
#include "TestSupport/EditFixtures.h"
#include "Timeline/TimelinePalette.h"
#include "Timeline/TimelineSymbols.h"
#include "Zoom/ZoomSegment.h"

#include <QFont>
#include <QFontMetricsF>
#include <QIcon>
#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;

namespace {

QStringList labels(const std::vector<RulerTick>& ticks)
{
    QStringList out;
    for (const RulerTick& tick : ticks)
        out << tick.label;
    return out;
}

// Keeps the order of the list, which the row tests rely on because they compare indices into it.
std::vector<Annotation> spans(std::initializer_list<std::pair<double, double>> list)
{
    std::vector<Annotation> annotations;
    for (const auto& [start, end] : list)
        annotations.push_back(test::annotation(start, end));
    return annotations;
}

} // namespace

TEST(TimelineLayout, DurationHasAFloorAndAnEmptyCutListShowsEightSeconds)
{
    CutList one;
    one.segments.push_back(test::clip(0, 10));
    // The 8 s stand in only when there are neither clips nor a length. Once a clip exists, a
    // length of 0 becomes 0.01 instead, so dividing by the duration stays possible.
    EXPECT_EQ(TimelineLayout::duration(0, CutList {}), 8);
    EXPECT_EQ(TimelineLayout::duration(12, CutList {}), 12);
    EXPECT_EQ(TimelineLayout::duration(0, one), 0.01);
    EXPECT_EQ(TimelineLayout::duration(10, one), 10);
}

TEST(TimelineLayout, LanesHeightGrowsWithAnnotationRowsAndAudioRows)
{
    // Zero rows take the room of one. Each further row adds 29 points, so three rows give 148 + 2
    // * 29 = 206, and two audio rows that are not collapsed add 64 more.
    EXPECT_EQ(TimelineLayout::lanesHeight(0), 148);
    EXPECT_EQ(TimelineLayout::lanesHeight(1), 148);
    EXPECT_EQ(TimelineLayout::lanesHeight(3), 206);
    EXPECT_EQ(TimelineLayout::lanesHeight(3, TimelineLayout::audioRowsHeight(2, false)), 270);
    EXPECT_EQ(TimelineLayout::audioRowsHeight(2, true), 0);
    EXPECT_EQ(TimelineLayout::audioRowsHeight(0, false), 0);

    // Row 2 starts at 66 + 2 * 29 = 124. The audio band starts at 186 and its 20 points end at
    // 206, the height lanesHeight gives for three rows, so the two functions have to change
    // together.
    const LaneBands bands = TimelineLayout::bands(3);
    EXPECT_EQ(bands.clips, 21);
    EXPECT_EQ(bands.annotations, 66);
    EXPECT_EQ(bands.annotationRowTop(2), 124);
    EXPECT_EQ(bands.zoom, 155);
    EXPECT_EQ(bands.audio, 186);
}

TEST(TimelineLayout, RulerStepsAndLabels)
{
    // The step follows the seconds in view, not the whole duration: a minute seen whole has ticks
    // 10 s apart, but 1 s apart when 6 s of it are visible. A tick that would fall on the very end
    // of the content is left out, so 8 s stop at 00:07.
    const struct {
        const char* name;
        double contentWidth;
        double scroll;
        double duration;
        QStringList labels;
    } cases[] = {
        { "empty project", 1000, 0, 8, { "00:00", "00:01", "00:02", "00:03", "00:04", "00:05", "00:06", "00:07" } },
        { "a minute", 1000, 0, 60, { "00:00", "00:10", "00:20", "00:30", "00:40", "00:50" } },
        { "under a second", 1000, 0, 0.5, { "0.0s", "0.1s", "0.2s", "0.3s", "0.4s" } },
        { "over 3000 s", 1000, 0, 4000, { "00:00", "10:00", "20:00", "30:00", "40:00", "50:00", "1:00:00" } },
        // Zoomed in 10× on a minute: 6 s visible in the middle, one tick beyond each edge.
        { "zoomed", 10000, 5000, 60,
            { "00:29", "00:30", "00:31", "00:32", "00:33", "00:34", "00:35", "00:36", "00:37" } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(labels(TimelineLayout::rulerTicks(row.contentWidth, row.scroll, 1000, row.duration)), row.labels);
    }
    EXPECT_EQ(TimelineLayout::rulerStep(1), 0.1);
    // The limit of a step is inclusive: 3000 s still take 300, and anything longer moves on to
    // 600.
    EXPECT_EQ(TimelineLayout::rulerStep(3000), 300);
    EXPECT_EQ(TimelineLayout::rulerStep(3000.1), 600);
    const std::vector<RulerTick> ticks = TimelineLayout::rulerTicks(1000, 0, 1000, 8);
    // 8 s over 1000 points are 125 points a second, so the tick at 3 s lies at 375.
    EXPECT_EQ(ticks[3].contentX, 375);
}

TEST(TimelineLayout, ClipPiecesAndBadges)
{
    CutList cuts;
    // At normal speed these would span 10, 0.01 and 2 s. Speeds of 2 and 0.5 turn the first into 5
    // s and the last into 4 s of output.
    cuts.segments = { test::clip(0, 10, 2), test::clip(10, 10.01), test::clip(3, 5, 0.5, QStringLiteral("b.mov")) };
    const std::vector<ClipPiece> pieces = TimelineLayout::clipPieces(cuts, 10);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].x, 1);
    EXPECT_EQ(pieces[0].width, 48) << "10 s at 2× span 5 s of output";
    EXPECT_EQ(pieces[1].x, 51);
    EXPECT_EQ(pieces[1].width, 2) << "a very short clip is still 2 points wide";
    // The place comes from the output time, 5.01 s or 50.1 points plus 1, and not from the drawn
    // width of the clip before. Widening a short clip to 2 points therefore shifts nothing after
    // it, though the two pieces may overlap.
    EXPECT_DOUBLE_EQ(pieces[2].x, 51.1);
    EXPECT_DOUBLE_EQ(pieces[2].width, 38);
    EXPECT_EQ(pieces[2].id, cuts.segments[2].id);

    EXPECT_EQ(TimelineLayout::speedBadge(2), QStringLiteral("2×"));
    EXPECT_EQ(TimelineLayout::speedBadge(0.5), QStringLiteral("0.5×"));
    // Normal speed has no badge, so the text is empty rather than "1×".
    EXPECT_EQ(TimelineLayout::speedBadge(1), QString());
    EXPECT_EQ(TimelineLayout::speedTitle(1.5), QStringLiteral("1.5×"));

    EXPECT_EQ(TimelineLayout::clipColour(cuts.segments[0], false), TimelinePalette::accent());
    // A clip with a file of its own is orange and one without has the accent colour, but the flag
    // outranks both and makes it red.
    EXPECT_EQ(TimelineLayout::clipColour(cuts.segments[2], false), TimelinePalette::orange());
    EXPECT_EQ(TimelineLayout::clipColour(cuts.segments[2], true), TimelinePalette::red());
}

// With a pixel given, clips narrower than it come as one mark per run, and every clip a pixel wide or more keeps
// its own piece, exactly where it is without merging, so its edges (the gaps beside it) still show.
TEST(TimelineLayout, ClipsNarrowerThanAPixelMergeIntoOneMarkPerRun)
{
    // The vector is filled with copies of one clip, so the clips of a run share an id and only the
    // index tells them apart.
    const auto tiny = [](int count) {
        return std::vector<ClipSegment>(size_t(count), test::clip(0, 0.001));
    };
    CutList cuts;
    for (const std::vector<ClipSegment>& part :
        { std::vector { test::clip(0, 4) }, tiny(1000), std::vector { test::clip(0, 3) }, tiny(1),
            std::vector { test::clip(0, 0.5, 1, QStringLiteral("b.mov")) }, tiny(50'000) })
        cuts.segments.insert(cuts.segments.end(), part.begin(), part.end());
    // 10 points a second: a tiny clip spans 0.01 point.
    const std::vector<ClipPiece> all = TimelineLayout::clipPieces(cuts, 10);
    const std::vector<ClipPiece> merged = TimelineLayout::clipPieces(cuts, 10, std::nullopt, 1);
    ASSERT_EQ(merged.size(), 6u) << "three clips and three runs";
    // Index is the first clip's place in the cut list and count the number of clips the piece
    // stands for. Adding the count gives the next index, as in 1 + 1000 = 1001, so no clip is lost
    // or drawn twice.
    const struct {
        int index;
        int count;
    } expected[] = { { 0, 1 }, { 1, 1000 }, { 1001, 1 }, { 1002, 1 }, { 1003, 1 }, { 1004, 50'000 } };
    for (size_t i = 0; i < merged.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(merged[i].index, expected[i].index);
        EXPECT_EQ(merged[i].count, expected[i].count);
        // A count of 1 can also be a lone tiny clip, such as index 1002, and that too must match
        // its unmerged piece.
        if (merged[i].count == 1) {
            EXPECT_EQ(merged[i], all[size_t(merged[i].index)]) << "a clip's own piece is as it was";
        }
    }
    EXPECT_DOUBLE_EQ(merged[1].x, 41) << "a run starts where its first clip's piece does";
    EXPECT_NEAR(merged[1].width, 8, 1e-9) << "and spans the run's 10 points less the spacing";
    EXPECT_LT(merged[1].x + merged[1].width, merged[2].x) << "the gap before the next clip stays";
    EXPECT_EQ(merged[0].id, cuts.segments[0].id);
    EXPECT_EQ(merged[5].id, cuts.segments[1004].id);

    // The same clips spread wider than a pixel each are all drawn.
    EXPECT_EQ(TimelineLayout::clipPieces(cuts, 10'000, std::nullopt, 1).size(), cuts.segments.size());
    // A run ends at a held file's room.
    const std::vector<ClipPiece> held = TimelineLayout::clipPieces(cuts, 10, Insertion { 20, 30 }, 1);
    // The tiny clips at the end begin at 4 + 1 + 3 + 0.001 + 0.5 = 8.501 s and last 50 s, so an
    // insertion at 20 s falls among them and turns six pieces into seven.
    ASSERT_EQ(held.size(), 7u);
    EXPECT_EQ(held[5].index, 1004);
    EXPECT_GE(held[6].x - (held[5].x + held[5].width), 30) << "the room stays open";
    // The sum is only bounded from below, which allows a clip cut in two by the room to be counted
    // on both sides.
    EXPECT_GE(held[5].count + held[6].count, 50'000);
}

// A run of narrow clips is one colour: it ends where recorded clips meet imported ones, and a clip shown alone (the
// selected or the doomed one) keeps a piece of its own however short it is, as the piece it has without merging.
TEST(TimelineLayout, RunsEndAtAColourChangeAndAtAClipShownAlone)
{
    CutList cuts;
    // Each clip is built by its own call rather than copied, because the list of clips shown alone
    // must match a single id. All 40 are 0.01 point wide, so without a reason to break they would
    // form one run.
    for (int i = 0; i < 40; ++i)
        cuts.segments.push_back(
            test::clip(0, 0.001, 1, i >= 20 && i < 25 ? std::optional(QStringLiteral("b.mov")) : std::nullopt));
    const QUuid alone = cuts.segments[10].id;
    const std::vector<ClipPiece> all = TimelineLayout::clipPieces(cuts, 10);
    // A clip shown alone splits the run around it: 0 to 19 becomes 0 to 9, then 10, then 11 to 19.
    // At the first imported clip the colour already changes, so only the run after it gets
    // shorter, from five clips to four.
    const struct {
        const char* name;
        QList<QUuid> alone;
        std::vector<std::pair<int, int>> pieces; // first index, count
    } cases[] = {
        { "by colour", {}, { { 0, 20 }, { 20, 5 }, { 25, 15 } } },
        { "one shown alone", { alone }, { { 0, 10 }, { 10, 1 }, { 11, 9 }, { 20, 5 }, { 25, 15 } } },
        { "the first imported one alone", { cuts.segments[20].id }, { { 0, 20 }, { 20, 1 }, { 21, 4 }, { 25, 15 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ClipPiece> merged = TimelineLayout::clipPieces(cuts, 10, std::nullopt, 1, c.alone);
        ASSERT_EQ(merged.size(), c.pieces.size());
        for (size_t i = 0; i < merged.size(); ++i) {
            EXPECT_EQ(merged[i].index, c.pieces[i].first) << i;
            EXPECT_EQ(merged[i].count, c.pieces[i].second) << i;
            if (c.alone.contains(merged[i].id))
                EXPECT_EQ(merged[i], all[size_t(merged[i].index)]) << "a clip shown alone keeps its own piece";
        }
    }
}

// A short zoom block keeps its scale whole ("1.5×") rather than "Zoom 1…", without its symbol where the two do not
// fit, and shows nothing rather than "1…"; a title that fits shows whole beside its symbol; under 8 points nothing
// shows. Other titles are cut at their end where nothing fits whole.
TEST(TimelineLayout, BlockTitlesKeepWhatTellsBlocksApart)
{
    ZoomSegment zoom;
    zoom.scale = 1.5;
    const QStringList forms = TimelineLayout::zoomTitles(zoom);
    // Longest form first, since the titles are tried in that order. The check also guards the
    // indexing of both forms below.
    ASSERT_EQ(forms, (QStringList { QStringLiteral("Zoom 1.5\u00d7"), QStringLiteral("1.5\u00d7") }));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    // The expected widths are measured with the same metrics the layout receives, so the cases
    // hold even if the font is missing and Qt picks another one.
    const QFontMetricsF metrics(font);
    const double symbol = 11 + 4;
    // Rounded up to whole points, so that the exact width has room for the text and one point less
    // does not.
    const double label = std::ceil(metrics.horizontalAdvance(forms[0]));
    const double scale = std::ceil(metrics.horizontalAdvance(forms[1]));
    // The order of preference shows from top to bottom: the symbol with the long form, the symbol
    // with the short one, the short form alone, then nothing. Shortening the text comes before
    // dropping the symbol.
    const struct {
        const char* name;
        double width;
        BlockTitle title;
    } cases[] = {
        { "room for all", symbol + label, { true, forms[0] } },
        { "a point short of the label", symbol + label - 1, { true, forms[1] } },
        { "room for the scale", symbol + scale, { true, forms[1] } },
        { "a point short of the symbol and the scale", symbol + scale - 1, { false, forms[1] } },
        { "room for the scale alone", scale, { false, forms[1] } },
        { "a point short of the scale", scale - 1, {} },
        { "under 8 points", 7.5, {} },
    };
    // Otherwise the case a point short of the scale could be empty because of the 8 point minimum,
    // and would say nothing about whether the text fits.
    ASSERT_GT(scale - 1, 8) << "the scale is wider than the narrowest title";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockTitle title = TimelineLayout::blockTitle(forms, metrics, c.width, true, false);
        EXPECT_EQ(title, c.title) << title.text.toStdString();
        // U+2026 is the ellipsis, which must not appear when cutting is switched off by the last
        // argument.
        EXPECT_FALSE(title.text.contains(QChar(0x2026)));
    }
    // A title that may be cut keeps what fits of it.
    EXPECT_EQ(TimelineLayout::blockTitle(forms, metrics, symbol + 8, true),
        (BlockTitle { true, metrics.elidedText(forms[1], Qt::ElideRight, 8) }));
    EXPECT_EQ(TimelineLayout::blockTitle({ QStringLiteral("Title") }, metrics, 200, false),
        (BlockTitle { false, QStringLiteral("Title") }));
}

TEST(TimelineLayout, AnnotationsPackIntoAsFewRowsAsPossible)
{
    using Rows = std::vector<std::vector<int>>;
    // Rows hold indices into the given list, in order of start. Each annotation goes to the first
    // row that is free at its start: with 0 to 1, 0.5 to 3 and 1.5 to 2, the third returns to row
    // 0, which is free from 1 s. Equal starts must keep their order, or blocks could swap rows
    // between two layouts.
    const struct {
        const char* name;
        std::vector<Annotation> annotations;
        Rows rows;
    } cases[] = {
        { "none", {}, {} },
        { "overlapping", spans({ { 0, 2 }, { 1, 3 } }), { { 0 }, { 1 } } },
        { "touching", spans({ { 0, 2 }, { 2, 4 } }), { { 0, 1 } } },
        { "within the tolerance", spans({ { 0, 2 }, { 1.9995, 3 } }), { { 0, 1 } } },
        { "a gap filled later", spans({ { 0, 1 }, { 0.5, 3 }, { 1.5, 2 } }), { { 0, 2 }, { 1 } } },
        { "equal starts keep list order", spans({ { 1, 2 }, { 1, 3 }, { 1, 4 } }), { { 0 }, { 1 }, { 2 } } },
        { "sorted by start", spans({ { 5, 6 }, { 0, 1 } }), { { 1, 0 } } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TimelineLayout::annotationRows(row.annotations), row.rows);
    }
}

TEST(TimelineLayout, BlockWidthsHaveAMinimum)
{
    // 0.1 s at 10 points a second is 1 point, raised to 14. Unlike clip pieces, wider blocks lose
    // nothing to spacing: 2 s stay 20 points.
    EXPECT_EQ(TimelineLayout::annotationBlockWidth(1, 1.1, 10), 14);
    EXPECT_EQ(TimelineLayout::annotationBlockWidth(3, 1, 10), 14) << "end before start";
    EXPECT_EQ(TimelineLayout::annotationBlockWidth(1, 3, 10), 20);
    EXPECT_EQ(TimelineLayout::zoomBlockWidth(2, 2.1, 50), 14);
    EXPECT_EQ(TimelineLayout::zoomBlockWidth(2, 3, 50), 50);
}

TEST(TimelineLayout, AnnotationTitlesAndColours)
{
    // Every annotation gets the text, whatever its kind, so the rows also show that only the text
    // kind uses it as its title.
    const auto make = [](AnnotationKind kind, std::optional<QString> asset = std::nullopt) {
        Annotation annotation;
        annotation.kind = kind;
        annotation.text = QStringLiteral("Hello there");
        annotation.imageAsset = std::move(asset);
        return annotation;
    };
    // For images the file name's ending decides, in upper or lower case: webp is a sticker, gif a
    // GIF, and a png or no file at all a plain image.
    const struct {
        Annotation annotation;
        const char* title;
        const char* symbol;
        QColor colour;
    } cases[] = {
        { make(AnnotationKind::text), "Hello there", "textformat", TimelinePalette::orange() },
        { make(AnnotationKind::rectangle), "Rectangle", "rectangle", TimelinePalette::teal() },
        { make(AnnotationKind::ellipse), "Circle", "circle", TimelinePalette::teal() },
        { make(AnnotationKind::arrow), "Arrow", "arrow.up.right", TimelinePalette::pink() },
        { make(AnnotationKind::freehand), "Drawing", "pencil.tip", TimelinePalette::mint() },
        { make(AnnotationKind::image, QStringLiteral("photo.png")), "Image", "photo", TimelinePalette::indigo() },
        { make(AnnotationKind::image, QStringLiteral("wave.WEBP")), "Sticker", "face.smiling",
            TimelinePalette::indigo() },
        { make(AnnotationKind::image, QStringLiteral("cat.Gif")), "GIF", "face.smiling", TimelinePalette::indigo() },
        { make(AnnotationKind::image), "Image", "photo", TimelinePalette::indigo() },
    };
    // Every symbol the timeline draws has an icon in the theme the test machines have, or is one Tavrin draws.
    // (The offscreen platform searches no system folder; the application's shell sets the theme and its folders.)
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    // The theme is state of the whole process and is not put back, so tests that run later in the
    // same process see it too.
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    QStringList symbols = TimelineSymbols::symbols();
    for (const GutterSymbol& gutter : TimelineLayout::gutterSymbols(TimelineLayout::bands(1)))
        symbols << gutter.symbol;
    for (const auto& row : cases) {
        EXPECT_EQ(TimelineLayout::annotationTitle(row.annotation), QString::fromUtf8(row.title));
        EXPECT_EQ(TimelineLayout::annotationSymbol(row.annotation), QString::fromUtf8(row.symbol)) << row.title;
        EXPECT_EQ(TimelineLayout::annotationColour(row.annotation), row.colour) << row.title;
        symbols << TimelineLayout::annotationSymbol(row.annotation);
    }
    // A symbol needs one of the two sources, and its pixmap must not be null either, since a name
    // known to the theme does not prove that something can be drawn.
    for (const QString& symbol : symbols) {
        EXPECT_TRUE(QIcon::hasThemeIcon(TimelineSymbols::iconName(symbol)) || DrawnSymbols::symbols().contains(symbol))
            << symbol.toStdString();
        EXPECT_FALSE(TimelineSymbols::pixmap(symbol, 11, 1, Qt::white).isNull()) << symbol.toStdString();
    }
    // A symbol without a mapping gives an empty name rather than its own name.
    EXPECT_TRUE(TimelineSymbols::iconName(QStringLiteral("hare.fill")).isEmpty());
}

TEST(TimelineLayout, MovesAndResizesStayInBoundsAndKeepTheShortestLength)
{
    const double limit = 10;
    const double pps = 10;
    // dx is in points, so 10 at 10 points a second is 1 s. A move keeps the length even when it
    // exceeds the limit: 12 s are placed from 0 to 12. A resize holds the opposite edge and keeps
    // at least 0.3 s, which is why a block at 9.9 may end at 10.2, past the limit of 10.
    const struct {
        const char* name;
        TimeSpan origin;
        std::optional<BlockEdge> edge; // none: a move
        double dx;
        TimeSpan expected;
    } cases[] = {
        { "move far right", { 2, 5 }, std::nullopt, 10000, { 7, 10 } },
        { "move far left", { 2, 5 }, std::nullopt, -10000, { 0, 3 } },
        { "move by 1 s", { 2, 5 }, std::nullopt, 10, { 3, 6 } },
        { "longer than the timeline", { 1, 13 }, std::nullopt, 50, { 0, 12 } },
        { "trailing far left", { 2, 5 }, BlockEdge::trailing, -10000, { 2, 2.3 } },
        { "trailing far right", { 2, 5 }, BlockEdge::trailing, 10000, { 2, 10 } },
        { "leading far right", { 2, 5 }, BlockEdge::leading, 10000, { 4.7, 5 } },
        { "leading far left", { 2, 5 }, BlockEdge::leading, -10000, { 0, 5 } },
        { "shortest beats the limit", { 9.9, 10 }, BlockEdge::trailing, 0, { 9.9, 10.2 } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const TimeSpan span = row.edge ? TimelineLayout::resized(row.origin, *row.edge, row.dx, pps, limit)
                                       : TimelineLayout::moved(row.origin, row.dx, pps, limit);
        // The tolerance absorbs rounding in sums such as 5 - 0.3.
        EXPECT_NEAR(span.start, row.expected.start, 1e-12);
        EXPECT_NEAR(span.end, row.expected.end, 1e-12);
    }
}

TEST(TimelineLayout, ZoomBlocksOverlapADoomedRangeOnlyWhenTheyShareTime)
{
    const TimeRange range { 2, 6 };
    EXPECT_TRUE(TimelineLayout::overlaps(1, 3, range));
    EXPECT_TRUE(TimelineLayout::overlaps(5.9, 9, range));
    // Both comparisons are strict, so a block that merely starts or ends where the range does is
    // not marked with it.
    EXPECT_FALSE(TimelineLayout::overlaps(6, 9, range)) << "touching the end";
    EXPECT_FALSE(TimelineLayout::overlaps(0, 2, range)) << "touching the start";

    ZoomSegment segment;
    segment.scale = 1.9;
    EXPECT_EQ(TimelineLayout::zoomHelp(segment),
        QStringLiteral("Zoom 1.9×, following the cursor. Select it and press Backspace to remove it."));
}

TEST(TimelineLayout, TheGutterNamesTheSectionBesideIt)
{
    const LaneBands bands = TimelineLayout::bands(2);
    const std::vector<GutterSymbol> symbols = TimelineLayout::gutterSymbols(bands);
    // Must stop the test on failure, as the indices up to 3 are used next.
    ASSERT_EQ(symbols.size(), 4u);
    EXPECT_EQ(symbols[0].frame, QRectF(0, 21, 16, 26)) << "at most one annotation row high";
    EXPECT_EQ(symbols[1].frame, QRectF(0, 66, 16, 26));
    EXPECT_EQ(symbols[3].frame, QRectF(0, bands.audio, 16, 20)) << "the audio header alone is lower";
    // The help covers a section's whole height, not just its symbol: with two rows y 120 still
    // names the annotations, although their symbol ends at 66 + 26 = 92. Tops belong to the
    // section and bottoms do not, and the gaps between sections give an empty text.
    const struct {
        double y;
        const char* help;
    } cases[] = { { 5, "" }, { 21, "Clips" }, { 63, "" }, { 66, "Annotations" }, { 120, "Annotations" },
        { bands.zoom + 1, "Automatic zooms" }, { bands.audio + 19, "Audio" }, { bands.height, "" } };
    for (const auto& row : cases)
        EXPECT_EQ(TimelineLayout::gutterHelp(row.y, bands), QString::fromUtf8(row.help)) << row.y;
}
