/*
 * Checks the JSON form of a cursor timeline, its events and its origin samples: a full round trip,
 * the text of each event kind, and the refusal of missing or mistyped values with the path to
 * them. The round trip and the refusals share one fixture, the latter changing a single place in
 * it at a time.
 */
#include "Project/CursorTimeline.h"
#include "RecordJson.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Out of time order on purpose: reading keeps the order as stored.
const char* kTimeline =
    R"({"events":[{"kind":"leftDown","t":0.5,"x":100,"y":200.5},{"kind":"move","t":0.25,"x":-40,"y":12.125},)"
    R"({"kind":"key","t":-0.02,"x":1,"y":2}],"originSamples":[{"rect":[[100,50],[1280,800]],"t":0},)"
    R"({"rect":[[140,60],[1200,700]],"t":3.5}]})";

} // namespace

TEST(CursorTimeline, RoundTripsInStoredOrder)
{
    const CursorTimeline timeline = expectCanonical<CursorTimeline>(kTimeline);
    // ASSERT, because the indexing below would run past the end of a shorter vector. Sorting by
    // time would put the key event, at -0.02, first.
    ASSERT_EQ(timeline.events.size(), 3u);
    EXPECT_EQ(timeline.events[0], (CursorEvent{0.5, 100, 200.5, CursorEventKind::leftDown}));
    EXPECT_EQ(timeline.events[1].t, 0.25);
    EXPECT_EQ(timeline.events[2].kind, CursorEventKind::key);
    ASSERT_EQ(timeline.originSamples.size(), 2u);
    EXPECT_EQ(timeline.originSamples[0].rect.topLeft(), QPointF(100, 50));
    // The second pair in "rect" is width and height, not the opposite corner.
    EXPECT_EQ(timeline.originSamples[1], (CaptureOriginSample{3.5, QRectF(140, 60, 1200, 700)}));
    EXPECT_EQ(decoded<CursorTimeline>(timeline.toJson()), timeline);

    const CursorTimeline none = decoded<CursorTimeline>(parseJson(R"({"events":[],"originSamples":[]})"));
    EXPECT_EQ(none, CursorTimeline());
    // Empty lists are still written, since reading requires both keys.
    EXPECT_EQ(json::toCompactBytes(none.toJson()), QByteArray(R"({"events":[],"originSamples":[]})"));
}

TEST(CursorTimeline, EveryKindReadsBack)
{
    const QStringList raw{"move", "drag", "leftDown", "leftUp", "rightDown", "rightUp", "scroll", "key"};
    for (const QString& text : raw) {
        CursorEventKind kind{};
        // ASSERT stops the test here, so toString() is not tried on a kind that was never read.
        ASSERT_TRUE(fromString(text, kind)) << qPrintable(text);
        EXPECT_EQ(toString(kind), text);
    }
    CursorEventKind kind{};
    EXPECT_FALSE(fromString(QStringLiteral("middleDown"), kind));
}

TEST(CursorTimeline, RejectsBadInput)
{
    expectEachRequired<CursorTimeline>(kTimeline, "", {"events", "originSamples"});
    // Removing keys from the second element, not the first, shows that the reported index follows
    // the element.
    expectEachRequired<CursorTimeline>(kTimeline, "events[1]", {"t", "x", "y", "kind"});
    expectEachRequired<CursorTimeline>(kTimeline, "originSamples[1]", {"t", "rect"});
    // Kinds match by exact case, so "LeftDown" is unknown. An empty object in place of the events
    // is refused, not taken for an empty list.
    expectRejected<CursorTimeline>(
        kTimeline,
        {
            {"kind outside the eight", "events[2].kind", QJsonValue("middleDown"),
             "Unknown value \u201cmiddleDown\u201d at events[2].kind."},
            {"kind in another case", "events[0].kind", QJsonValue("LeftDown"),
             "Unknown value \u201cLeftDown\u201d at events[0].kind."},
            {"time as text", "events[0].t", QJsonValue("0.5"), "Expected a number at events[0].t."},
            {"rectangle as object", "originSamples[0].rect", QJsonObject{{"x", 1}},
             "Expected an array at originSamples[0].rect."},
            {"events as object", "events", QJsonObject(), "Expected an array at events."},
        });
}
