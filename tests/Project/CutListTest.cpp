/*
 * Tests a cut list: an ordered run of clips, each a stretch of source time with a speed, played
 * back to back. A clip's output length is its source length divided by its speed, and its output
 * start is the sum of the lengths before it; the expected numbers in the tables follow from those
 * two rules. The query tests read shared const fixtures, while the tests that split or insert work
 * on copies, so the fixtures stay the same whatever order the tests run in. The last tests cover
 * the JSON form: round trip, defaults and error messages.
 */
#include "Project/CutList.h"
#include "RecordJson.h"
#include "TestSupport/EditFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A clip of another file, labelled with its name as the editor labels an inserted clip.
ClipSegment inserted(double start, double end, double speed, const QString& source)
{
    ClipSegment c = clip(start, end, speed, source);
    c.label = source;
    return c;
}

CutList cuts(std::initializer_list<ClipSegment> clips)
{
    return {std::vector<ClipSegment>(clips)};
}

// Fixtures shared by the query tables.
const CutList fresh = cuts({clip(0, 10)});                          // a 10 s recording, untouched
const CutList twoClips = cuts({clip(0, 4, 2), clip(6, 8)});         // output 0-2 and 2-4
const CutList withInsert = cuts({clip(0, 4), inserted(0, 2, 1, "a.mov"), clip(4, 10)}); // output 0-4, 4-6, 6-12
// Ends on a clip of another file, so a time past the end clamps into a clip that has no time in
// the recording.
const CutList endsInserted = cuts({clip(0, 4), inserted(0, 2, 1, "a.mov")});
// The middle clip ends before it starts. It keeps its place in the list but plays for no time, so
// clips 1 and 2 both start at output 4.
const CutList reversedMiddle = cuts({clip(0, 4), clip(5, 3), clip(6, 8)});
const CutList stalled = cuts({clip(2, 6, 0)}); // speed 0, as a file may hold it
const CutList empty;

// Comparisons with NaN are false, so a clamp built from plain comparisons could let it through;
// the mapping is expected to treat it as time 0.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Speeds below 0.01 count as 0.01 when lengths are worked out, which keeps the division finite:
// 2-6 at speed 0 lasts 4 / 0.01 = 400 s. A speed of 0.02 is above that floor and is used as it is,
// giving 1 / 0.02 = 50 s.
TEST(CutList, LengthsAndStarts)
{
    struct Case {
        const char* name;
        CutList list;
        double duration;
        std::vector<double> starts;
    };
    const Case cases[] = {
        {"empty", empty, 0, {}},
        {"speed 2 then 1", twoClips, 4, {0, 2}},
        {"speed 0 counts as 0.01", stalled, 400, {0}},
        {"negative speed counts as 0.01", cuts({clip(0, 1, -1)}), 100, {0}},
        {"speed just above the floor is used", cuts({clip(0, 1, 0.02)}), 50, {0}},
        {"reversed clip has length 0", reversedMiddle, 6, {0, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.list.outputDuration(), c.duration);
        EXPECT_EQ(c.list.outputStarts(), c.starts);
    }
}

TEST(CutList, MapsOutputTimeToSourceTime)
{
    // `source` is the time within whichever file plays, while `capture` is set only when that file
    // is the recording. `index` is absent only for the empty list, because times outside a filled
    // list clamp to its first or last clip.
    struct Case {
        const char* name;
        CutList list;
        double output;
        double source;
        std::optional<double> capture;
        std::optional<int> index;
    };
    // Twice-as-fast example: output 1 in twoClips is source 0 + 1 * 2 = 2. Output 2 is where clip
    // 0 ends and clip 1 starts, and the later clip wins, giving 6. The row just before it steps
    // back by one representable double, to show that clip 0 holds right up to that point.
    const Case cases[] = {
        {"inside", fresh, 4, 4, 4, 0},
        {"past the end", fresh, 12, 10, 10, 0},
        {"at the end", fresh, 10, 10, 10, 0},
        {"negative", fresh, -1, 0, 0, 0},
        {"not a number", fresh, notANumber, 0, 0, 0},
        {"boundary belongs to the later clip", twoClips, 2, 6, 6, 1},
        {"inside a fast clip", twoClips, 1, 2, 2, 0},
        {"just before the boundary", twoClips, std::nextafter(2.0, 0.0), 4 - 2 * (2 - std::nextafter(2.0, 0.0)),
         4 - 2 * (2 - std::nextafter(2.0, 0.0)), 0},
        {"empty list", empty, 1, 0, std::nullopt, std::nullopt},
        {"reversed clip is skipped", reversedMiddle, 4, 6, 6, 2},
        {"stored speed 0 holds the start", stalled, 100, 2, 2, 0},
        {"inside an inserted clip", withInsert, 5, 1, std::nullopt, 1},
        {"after an inserted clip", withInsert, 6, 4, 4, 2},
        {"past the end of an inserted last clip", endsInserted, 7, 2, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.list.sourceTime(c.output), c.source);
        const std::optional<double> capture = c.list.captureTime(c.output);
        EXPECT_EQ(capture.has_value(), c.capture.has_value());
        // Guards the dereferences; when only one side has a value, the check above has already
        // failed the case.
        if (capture && c.capture) {
            EXPECT_DOUBLE_EQ(*capture, *c.capture);
        }
        EXPECT_EQ(c.list.indexOfOutput(c.output), c.index);
    }
}

// The way back, from a time in a file to the output. A clip covers its start but not its end, so
// source 4 in clips 0-4 and 4-8 belongs to the second one, and source 10 of a 0-10 clip is
// nowhere.
TEST(CutList, MapsSourceTimeToOutputTime)
{
    struct Case {
        const char* name;
        CutList list;
        double source;
        // Absent means the recording. Times of different files overlap, so the file decides: in
        // withInsert, source 1 is output 1 in the recording but 5 in a.mov.
        std::optional<QString> file;
        std::optional<double> output;
    };
    // Source 5 after the insert is 6 + (5 - 4) = 7. At stored speed 0 this direction divides by
    // the floor, (3 - 2) / 0.01 = 100, whereas sourceTime holds the clip's start, so the two
    // mappings do not undo each other there.
    const Case cases[] = {
        {"end of the range is outside", fresh, 10, {}, std::nullopt},
        {"just inside the end", fresh, 9.999, {}, 9.999},
        {"start", fresh, 0, {}, 0},
        {"in the cut-out gap", twoClips, 5, {}, std::nullopt},
        {"fast clip", twoClips, 2, {}, 1},
        {"start of the second clip", twoClips, 6, {}, 2},
        {"recording after an inserted clip", withInsert, 5, {}, 7},
        {"recording before an inserted clip", withInsert, 1, {}, 1},
        {"inserted clip by its file", withInsert, 1, QStringLiteral("a.mov"), 5},
        {"another file", withInsert, 1, QStringLiteral("b.mov"), std::nullopt},
        {"end found in the later clip that starts there", cuts({clip(0, 4), clip(4, 8)}), 4, {}, 4},
        {"speed 0 uses the 0.01 floor", stalled, 3, {}, 100},
        {"empty list", empty, 0, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.list.outputTime(c.source, c.file), c.output);
    }
}

TEST(CutList, RangesOfClips)
{
    EXPECT_EQ(withInsert.outputRange(withInsert.segments[1].id), (TimeRange{4, 6}));
    EXPECT_EQ(withInsert.outputRange(withInsert.segments[2].id), (TimeRange{6, 12}));
    // An id that no clip carries gives no range rather than an empty one.
    EXPECT_EQ(withInsert.outputRange(QUuid::createUuid()), std::nullopt);
    // Only clips with a source count as added, so the recording's clips on either side leave no
    // range.
    EXPECT_EQ(withInsert.addedRanges(), (std::vector<TimeRange>{{4, 6}}));
    EXPECT_TRUE(withInsert.hasRecording());
    EXPECT_TRUE(fresh.addedRanges().empty());
    EXPECT_FALSE(cuts({inserted(0, 2, 1, "a.mov")}).hasRecording());
    EXPECT_FALSE(empty.hasRecording());
}

TEST(CutList, SplitsOnlyWellInsideAClip)
{
    // Has a label, a source and a speed other than 1, so the checks on the halves would notice a
    // field that split failed to copy.
    ClipSegment labelled = inserted(0, 10, 2, "b.mov");
    struct Case {
        const char* name;
        CutList list;
        double output;
        std::optional<double> cut; // source time of the new boundary; absent: no split
        int index = 0;             // index of the first half
    };
    // A split needs more than 0.05 s of output on both sides, so a 0.1 s clip has no point that
    // qualifies. The 0.95 row is sensitive to rounding: in doubles 1 - 0.95 is slightly more than
    // 0.05, while 1 - 0.05 equals 0.95, so the way the limit is compared decides the result. In
    // the second clip, output 3 is source 6 + (3 - 2) = 7.
    const Case cases[] = {
        {"0.05 s after the start", cuts({clip(0, 1)}), 0.05, std::nullopt},
        {"0.05 s before the end", cuts({clip(0, 1)}), 0.95, std::nullopt},
        {"0.06 s inside", cuts({clip(0, 1)}), 0.06, 0.06},
        {"a 0.1 s clip never splits", cuts({clip(0, 0.1)}), 0.05, std::nullopt},
        {"stored speed maps the point", cuts({labelled}), 2, 4},
        {"second clip", twoClips, 3, 7, 1},
        {"on a boundary", twoClips, 2, std::nullopt},
        {"empty list", empty, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutList list = c.list;
        EXPECT_EQ(list.split(c.output), c.cut.has_value());
        if (!c.cut) {
            // Compares the ids too: a refused split must not renew them.
            EXPECT_EQ(list, c.list);
            continue;
        }
        // Stops the test here on a wrong count, since the lines below index the clip after
        // c.index.
        ASSERT_EQ(list.segments.size(), c.list.segments.size() + 1);
        const ClipSegment& original = c.list.segments[c.index];
        const ClipSegment& head = list.segments[c.index];
        const ClipSegment& tail = list.segments[c.index + 1];
        EXPECT_EQ(head.start, original.start);
        EXPECT_DOUBLE_EQ(head.end, *c.cut);
        EXPECT_DOUBLE_EQ(tail.start, *c.cut);
        EXPECT_EQ(tail.end, original.end);
        for (const ClipSegment* half : {&head, &tail}) {
            // Both halves get new ids, so after a split the old id names neither of them.
            EXPECT_NE(half->id, original.id);
            EXPECT_EQ(half->speed, original.speed);
            EXPECT_EQ(half->source, original.source);
            EXPECT_EQ(half->label, original.label);
        }
        EXPECT_NE(head.id, tail.id);
        EXPECT_DOUBLE_EQ(list.outputDuration(), c.list.outputDuration());
    }
}

// Lists that play the same sources at the same output times, whatever their cuts and ids, play alike; any
// change of what plays when does not.
TEST(CutList, PlaysAsAnotherListOnlyWhereTheSameThingsPlayAtTheSameTimes)
{
    CutList split = twoClips;
    ASSERT_TRUE(split.split(1));
    CutList splitTwice = withInsert;
    ASSERT_TRUE(splitTwice.split(1));
    // Splitting leaves output times alone, so 9 still means the same moment after the first split:
    // source 4 + (9 - 6) = 7 in the last clip.
    ASSERT_TRUE(splitTwice.split(9));
    struct Case {
        const char* name;
        CutList a;
        CutList b;
        bool alike;
    };
    // Neighbours count as one clip when they share file and speed and the first ends where the
    // next starts. The reversed row shows why a clip of no length must stay out of this: joining
    // 5-3 with 3-8 at their common 3 would give 5-8 and wrongly match the other list.
    const Case cases[] = {
        {"the same list", twoClips, twoClips, true},
        {"split", twoClips, split, true},
        {"split twice, around an inserted clip", withInsert, splitTwice, true},
        {"new ids", cuts({clip(0, 4, 2), clip(6, 8)}), twoClips, true},
        {"an inserted clip labelled otherwise", cuts({inserted(0, 2, 1, "a.mov")}),
            cuts({clip(0, 2, 1, QStringLiteral("a.mov"))}), true},
        {"joined halves", cuts({clip(0, 5), clip(5, 10)}), fresh, true},
        {"a trimmed end", cuts({clip(0, 9)}), fresh, false},
        {"a trimmed start", cuts({clip(1, 10)}), fresh, false},
        {"halves at other speeds", cuts({clip(0, 5), clip(5, 10, 2)}), fresh, false},
        {"halves swapped", cuts({clip(5, 10), clip(0, 5)}), fresh, false},
        {"halves of another file", cuts({clip(0, 5), inserted(5, 10, 1, "a.mov")}), fresh, false},
        {"a gap between the halves", cuts({clip(0, 5), clip(5.5, 10)}), fresh, false},
        {"a reversed clip is not joined", cuts({clip(0, 4), clip(5, 3), clip(3, 8)}), cuts({clip(0, 4), clip(5, 8)}),
            false},
        {"a clip more", cuts({clip(0, 10), clip(0, 1)}), fresh, false},
        {"empty lists", empty, empty, true},
        {"empty against one clip", empty, fresh, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.playsAs(c.b), c.alike);
        // Asked both ways round, as the answer must not depend on which list is the longer or the
        // more finely cut.
        EXPECT_EQ(c.b.playsAs(c.a), c.alike);
    }
}

// An insert inside a clip splits it first; near a clip's edge it moves to that edge, so no sliver
// is left. The edge tolerance is wider than the 0.05 s split guard.
TEST(CutList, InsertsAtAnOutputTime)
{
    struct Case {
        const char* name;
        CutList list;
        double output;
        int index;
        size_t count; // clips afterwards, the inserted one included
    };
    // At 2.5 in twoClips, clip 1 (output 2-4) is split, so the new clip gets index 2 among 4. At
    // 2.04 the start of clip 1 is near enough, so nothing is split and the new clip takes index 1
    // among 3.
    const Case cases[] = {
        {"inside: split and placed at the point", fresh, 3.03, 1, 3},
        {"near the start: before the clip", fresh, 0.04, 0, 2},
        {"near the end: after the clip", fresh, 9.97, 1, 2},
        {"past the end: appended", fresh, 15, 1, 2},
        {"on a boundary", twoClips, 2, 1, 3},
        {"0.04 s after a boundary: before the later clip", twoClips, 2.04, 1, 3},
        {"well after a boundary: split there", twoClips, 2.5, 2, 4},
        // Split 0.055 s in, and the clip lands before the 0.055 s head because of the wider tolerance.
        {"between the split guard and the tolerance", fresh, 0.055, 0, 3},
        {"empty list", empty, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutList list = c.list;
        const ClipSegment added = inserted(0, 2, 1, "new.mov");
        const int index = list.insert(added, c.output);
        EXPECT_EQ(index, c.index);
        ASSERT_EQ(list.segments.size(), c.count);
        // The inserted clip keeps its own id and fields, unlike the halves of a split.
        EXPECT_EQ(list.segments[index], added);
        EXPECT_EQ(list.outputRange(added.id)->lower, list.outputStarts()[index]);
        // The new clip lasts 2 s at speed 1, and the total grows by just that wherever it lands,
        // so a split on the way loses no time.
        EXPECT_DOUBLE_EQ(list.outputDuration(), c.list.outputDuration() + 2);
    }
    CutList list = fresh;
    list.insert(inserted(0, 2, 1, "new.mov"), 3.03);
    // Away from the edges the point is kept exactly; it is not moved to a rounder time.
    EXPECT_DOUBLE_EQ(list.outputStarts()[1], 3.03);
}

namespace {

// One clip of the recording, without label or source, and one inserted clip that has both. The
// rejection test addresses values in it by path, such as segments[1].source, so the order of the
// clips matters there too.
const char* kCuts = R"({"segments":[{"end":4,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","speed":2,"start":0},)"
                    R"({"end":8.5,"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","label":"Intro clip.mov",)"
                    R"("source":"5D5F2F0B-6B0E-4C0B-9C43-2C4A8F3D3E11.mov","speed":0.5,"start":6}]})";

} // namespace

TEST(CutList, RoundTripsItsJson)
{
    const CutList list = expectCanonical<CutList>(kCuts);
    ASSERT_EQ(list.segments.size(), 2u);
    EXPECT_EQ(list.segments[0].id, QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
    EXPECT_FALSE(list.segments[0].source.has_value());
    EXPECT_FALSE(list.segments[0].label.has_value());
    EXPECT_EQ(list.segments[1].source, QStringLiteral("5D5F2F0B-6B0E-4C0B-9C43-2C4A8F3D3E11.mov"));
    EXPECT_EQ(list.segments[1].label, QStringLiteral("Intro clip.mov"));
    // Equality covers the ids, so a stored id must come back unchanged.
    EXPECT_EQ(decoded<CutList>(list.toJson()), list);
}

TEST(CutList, SmallestClipTakesDefaults)
{
    const QJsonValue json = parseJson(R"({"segments":[{"start":2,"end":6}]})");
    const CutList first = decoded<CutList>(json);
    const CutList second = decoded<CutList>(json);
    ASSERT_EQ(first.segments.size(), 1u);
    const ClipSegment& c = first.segments[0];
    EXPECT_EQ(c.speed, 1);
    EXPECT_FALSE(c.id.isNull());
    EXPECT_NE(c.id, second.segments[0].id) << "a clip without id gets a new one on every load";
    const QJsonObject written = c.toJson().toObject();
    // A missing label or source is left out when written, but the defaulted speed and the new id
    // are written, so the id lasts once the list has been saved.
    EXPECT_EQ(written.keys(), (QStringList{"end", "id", "speed", "start"}));

    // A speed of 0 read from a file stays 0; only lengths floor it.
    const CutList stopped = decoded<CutList>(parseJson(R"({"segments":[{"start":2,"end":6,"speed":0}]})"));
    EXPECT_EQ(stopped.segments[0].speed, 0);
    EXPECT_EQ(stopped.outputDuration(), 400);
    // At the 0.01 floor, output 150 would be source 3.5; the stored 0 holds the picture at the
    // start instead.
    EXPECT_EQ(stopped.sourceTime(150), 2);
}

TEST(CutList, RejectsBadInput)
{
    expectEachRequired<CutList>(kCuts, "", {"segments"});
    // Only these two are required of a clip; speed and id have defaults, and label and source may
    // be absent.
    expectEachRequired<CutList>(kCuts, "segments[1]", {"start", "end"});
    // Each row replaces one value and expects a message that names its path. A source must be a
    // plain file name, so a step to a parent folder, an absolute path and empty text are all
    // refused.
    expectRejected<CutList>(
        kCuts,
        {
            {"segments as object", "segments", QJsonObject(), "Expected an array at segments."},
            {"speed as text", "segments[0].speed", QJsonValue("fast"), "Expected a number at segments[0].speed."},
            {"id not a UUID", "segments[0].id", QJsonValue("clip-1"),
             "\u201cclip-1\u201d is not a UUID at segments[0].id."},
            {"label as number", "segments[1].label", QJsonValue(1), "Expected a string at segments[1].label."},
            {"source leaves the clips folder", "segments[1].source", QJsonValue("../project.json"),
             "\u201c../project.json\u201d is not a plain file name at segments[1].source."},
            {"absolute source", "segments[1].source", QJsonValue("/etc/passwd"),
             "\u201c/etc/passwd\u201d is not a plain file name at segments[1].source."},
            {"empty source", "segments[1].source", QJsonValue(""),
             "\u201c\u201d is not a plain file name at segments[1].source."},
        });
}
