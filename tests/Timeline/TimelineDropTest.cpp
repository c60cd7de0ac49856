/*
 * Follows a file held over the timeline from pointer position to drawn gap. A position becomes a
 * time that may snap to a clip boundary, that time and a width form an insertion, and the clip
 * pieces after it move aside to leave room for a ghost. TimelineDrop supplies the times, widths
 * and texts, while TimelineLayout::clipPieces lays out the clips around the insertion it is
 * handed.
 */
#include "Timeline/TimelineDrop.h"

#include "TestSupport/EditFixtures.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

TEST(TimelineDrop, DropTimesSnapToNearBoundariesAndStayInsideThePreview)
{
    // At 20 points a second, 10 points are 0.5 s.
    const std::vector<double> oneBoundary { 5.0 };
    // The time is (x + offset) / pps, held to the preview before it is compared with the
    // boundaries. At 20 points a second x 400 is 20 s, held to 12, and 11.8 is then only 4 points
    // away; compared first, it would be out of reach.
    const struct {
        const char* what;
        double x;
        double pps;
        double offset;
        double duration;
        std::vector<double> boundaries;
        double time;
    } cases[] = {
        { "0.4 s before a boundary snaps", 92, 20, 0, 12, oneBoundary, 5.0 },
        { "0.6 s before stays", 88, 20, 0, 12, oneBoundary, 4.4 },
        { "exactly 10 points before snaps", 90, 20, 0, 12, oneBoundary, 5.0 },
        { "after the boundary, within reach", 106, 20, 0, 12, oneBoundary, 5.0 },
        { "scrolled by the offset", 2, 20, 90, 12, oneBoundary, 5.0 },
        { "equally near two: the earlier", 90, 20, 0, 12, { 4.0, 5.0 }, 4.0 },
        { "left of the start", -40, 20, 0, 12, {}, 0 },
        { "past the preview's end", 400, 20, 0, 12, {}, 12 },
        { "past the end, onto the output's end", 400, 20, 0, 12, { 0, 11.8 }, 11.8 },
        { "an empty cut list has only 0", 5, 20, 0, 12, { 0 }, 0 },
        { "a preview of 0 s", 300, 20, 0, 0, { 0 }, 0 },
        { "no scale yet", 300, 0, 0, 12, {}, 12 },
    };
    for (const auto& row : cases) {
        EXPECT_NEAR(TimelineDrop::time(row.x, row.pps, row.offset, row.duration, row.boundaries), row.time, 1e-9)
            << row.what;
    }

    CutList cuts;
    // The second clip's 6 s play at twice the speed and fill 3 s of output, so the last boundary
    // is 4 + 3 = 7.
    cuts.segments = { clip(0, 4), clip(0, 6, 2) };
    EXPECT_EQ(TimelineDrop::boundaries(cuts), (std::vector<double> { 0, 4, 7 }));
    EXPECT_EQ(TimelineDrop::boundaries(CutList {}), (std::vector<double> { 0 }));
}

TEST(TimelineDrop, TheInsertionMovesAndSplitsClipPieces)
{
    // Two clips of 4 s at 10 points a second, a ghost of 30 points.
    CutList cuts;
    cuts.segments = { clip(0, 4), clip(4, 8) };
    // A piece starts 1 point after its clip and is 2 points narrower, so 4 s to 8 s gives { 41, 38
    // }.
    const auto pieces = [&](std::optional<double> time) {
        std::vector<std::pair<double, double>> shown;
        const std::optional<Insertion> insertion
            = time ? std::optional<Insertion>(Insertion { *time, 30 }) : std::nullopt;
        for (const ClipPiece& piece : TimelineLayout::clipPieces(cuts, 10, insertion))
            shown.emplace_back(piece.x, piece.width);
        return shown;
    };
    using Pieces = std::vector<std::pair<double, double>>;
    // An insertion at 1.5 s leaves 15 points before it, drawn as 13. The other 25 begin at 15 + 30
    // + 1 = 46 and are drawn as 23.
    const struct {
        const char* what;
        std::optional<double> time;
        Pieces shown;
    } cases[] = {
        { "nothing held", std::nullopt, { { 1, 38 }, { 41, 38 } } },
        { "at the second clip's start, within 1 ms", 4.0005, { { 1, 38 }, { 71, 38 } } },
        { "inside the first clip", 1.5, { { 1, 13 }, { 46, 23 }, { 71, 38 } } },
        { "within 1 ms of the first clip's end", 3.9995, { { 1, 38 }, { 71, 38 } } },
        { "at 0 moves everything", 0, { { 31, 38 }, { 71, 38 } } },
        { "at the end moves nothing", 8, { { 1, 38 }, { 41, 38 } } },
        { "a sliver keeps 2 points", 0.05, { { 1, 2 }, { 31.5, 37.5 }, { 71, 38 } } },
    };
    for (const auto& row : cases)
        EXPECT_EQ(pieces(row.time), row.shown) << row.what;
}

TEST(TimelineDrop, GhostWidthAndTexts)
{
    IncomingClip incoming { 5, DropFeedback::supported(), {}, {} };
    // The lines below dereference the optional, so an empty one has to end the test here.
    ASSERT_TRUE(TimelineDrop::insertion(incoming, 20));
    // 3 s while the length is unknown, the file's length once it is; never narrower than 24 points.
    EXPECT_EQ(TimelineDrop::insertion(incoming, 20)->width, 60);
    // The ghost is spaced like a clip piece: 5 s is 100 points, plus 1, and its width of 60 loses
    // 2.
    EXPECT_EQ(TimelineDrop::ghostRect(*TimelineDrop::insertion(incoming, 20), 20, 40), QRectF(101, 0, 58, 40));
    EXPECT_EQ(TimelineDrop::ghostRect(*TimelineDrop::insertion(incoming, 2), 2, 40).width(), 24);
    EXPECT_EQ(TimelineDrop::ghostLabel(incoming), QString());
    incoming.name = QStringLiteral("talk.mov");
    EXPECT_EQ(TimelineDrop::ghostLabel(incoming), QStringLiteral("talk.mov"));
    incoming.length = 62.4;
    EXPECT_EQ(TimelineDrop::insertion(incoming, 20)->width, 1248);
    // The fraction of 62.4 s is dropped, and the ghost's minutes are not padded as those of
    // insertLabel are.
    EXPECT_EQ(TimelineDrop::ghostLabel(incoming), QStringLiteral("talk.mov \u00b7 1:02"));
    EXPECT_EQ(TimelineDrop::insertLabel(5), QStringLiteral("Insert at 00:05"));
    EXPECT_EQ(TimelineDrop::insertLabel(3603), QStringLiteral("Insert at 1:00:03"));

    // Only a supported drag shows an insertion.
    EXPECT_FALSE(TimelineDrop::insertion(IncomingClip { 5, DropFeedback::unsupported(QStringLiteral("PDF")) }, 20));
    EXPECT_FALSE(TimelineDrop::insertion(IncomingClip { 5, DropFeedback::none() }, 20));
    EXPECT_FALSE(TimelineDrop::insertion(std::nullopt, 20));
}
