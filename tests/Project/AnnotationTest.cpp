/*
 * Pins how an annotation is stored as JSON, placed on the timeline, drawn as a stroke and compared
 * by look. The complete sample text feeds both the round trip and the rejection table, where a row
 * swaps or removes one value and names the message it expects. The colour constants stand for the
 * expected defaults, so a changed default in Annotation has to be changed here too. Strokes are
 * kept as a box plus points relative to it, and the stroke cases follow setStroke() and stroke()
 * through that conversion in both directions.
 */
#include "Project/Annotation.h"
#include "RecordJson.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Keys are in alphabetical order, and each key that may be left out has a value other than its
// default, such as size 0.03 against 0.055 or anchoredToContent false against true. A field lost
// on the way in or out therefore can't hide behind its default.
const char* kAnnotation =
    R"({"anchor":"bottomTrailing","anchoredToContent":false,"backdrop":{"a":0.9,"b":0.5,"g":0.25,"r":0.125},)"
    R"("color":{"a":1,"b":0.75,"g":0,"r":1},"end":7.5,"filled":true,"from":[0.1,0.2],)"
    R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","imageAspect":1.5,"imageAsset":"5D5F2F0B.png",)"
    R"("isSubtitle":true,"kind":"image","placedFreely":true,"points":[[0,0.5],[1,0.25]],"size":0.03,"start":4,)"
    R"("text":"Hello","to":[0.6,0.7]})";

const OrvelColor white{1, 1, 1, 1};
// Dividing by 255.0 keeps the fractions; 59 / 255 in integers would be 0. The Red swatch is
// compared with this value exactly, so both must come from the same division.
const OrvelColor red{1, 59 / 255.0, 48 / 255.0, 1};
const OrvelColor dark{0, 0, 0, 0.62};

} // namespace

TEST(Annotation, RoundTripsEveryField)
{
    const Annotation a = expectCanonical<Annotation>(kAnnotation);
    EXPECT_EQ(a.kind, AnnotationKind::image);
    EXPECT_EQ(a.anchor, TextAnchor::bottomTrailing);
    // OrvelColor is initialised as r, g, b, a while the JSON lists a, b, g, r, so the same four
    // numbers appear here in reverse.
    EXPECT_EQ(a.backdrop, (OrvelColor{0.125, 0.25, 0.5, 0.9}));
    EXPECT_EQ(a.imageAsset, QStringLiteral("5D5F2F0B.png"));
    EXPECT_EQ(a.points, (std::vector<QPointF>{{0, 0.5}, {1, 0.25}}));
    EXPECT_FALSE(a.anchoredToContent);
    EXPECT_EQ(decoded<Annotation>(a.toJson()), a);
}

TEST(Annotation, SmallestObjectTakesTheStoredDefaults)
{
    const QJsonValue json = parseJson(R"({"start":1,"end":2})");
    const Annotation a = decoded<Annotation>(json);
    EXPECT_FALSE(a.id.isNull());
    // The JSON has no id, so each read makes a fresh one; reading the same value twice must not
    // give two annotations that share an identity.
    EXPECT_NE(a.id, decoded<Annotation>(json).id);
    EXPECT_EQ(a.kind, AnnotationKind::text);
    EXPECT_EQ(a.start, 1);
    EXPECT_EQ(a.end, 2);
    EXPECT_EQ(a.color, white);
    EXPECT_EQ(a.text, QStringLiteral("Text"));
    EXPECT_EQ(a.backdrop, std::nullopt) << "a stored annotation without backdrop has none";
    EXPECT_EQ(a.anchor, TextAnchor::top);
    EXPECT_FALSE(a.placedFreely);
    EXPECT_FALSE(a.isSubtitle);
    EXPECT_EQ(a.size, 0.055);
    EXPECT_EQ(a.from, QPointF(0.3, 0.34));
    EXPECT_EQ(a.to, QPointF(0.62, 0.6));
    EXPECT_FALSE(a.filled);
    EXPECT_TRUE(a.points.empty());
    EXPECT_EQ(a.imageAsset, std::nullopt);
    EXPECT_EQ(a.imageAspect, 1);
    EXPECT_TRUE(a.anchoredToContent);

    QStringList keys = a.toJson().toObject().keys();
    // QJsonObject returns its keys sorted, so the list can be compared directly. These are sixteen
    // keys against the eighteen in kAnnotation: backdrop and imageAsset are empty here and are
    // left out instead of being written as null.
    EXPECT_EQ(keys, (QStringList{"anchor", "anchoredToContent", "color", "end", "filled", "from", "id",
                                 "imageAspect", "isSubtitle", "kind", "placedFreely", "points", "size", "start",
                                 "text", "to"}));

    // A new annotation, unlike a stored one, has the dark backdrop.
    EXPECT_EQ(Annotation().backdrop, dark);
    // An explicit false has to win over the default of true that the first read got for the absent
    // key.
    EXPECT_FALSE(decoded<Annotation>(parseJson(R"({"start":0,"end":1,"anchoredToContent":false})")).anchoredToContent);
}

TEST(Annotation, RejectsBadInput)
{
    // The other keys may be absent, as the smallest object shows. A time range has no sensible
    // default, so start and end must be given.
    expectEachRequired<Annotation>(kAnnotation, "", {"start", "end"});
    // A row holds a label, the path of the value to replace, the replacement and the message;
    // nullopt takes the key out instead. The message names the place with the same path, down to
    // an index such as points[1]. Types are not converted: 1 is not true and 5 is not a text. An
    // asset must be a bare file name, so a climb through .. and an absolute path are both refused.
    expectRejected<Annotation>(
        kAnnotation,
        {
            {"unknown kind", "kind", QJsonValue("circle"), "Unknown value \u201ccircle\u201d at kind."},
            {"kind by case index", "kind", QJsonValue(1), "Expected a string at kind."},
            {"unknown anchor", "anchor", QJsonValue("middle"), "Unknown value \u201cmiddle\u201d at anchor."},
            {"colour without alpha", "color.a", std::nullopt, "The key \u201ca\u201d is missing at color."},
            {"backdrop as text", "backdrop", QJsonValue("dark"), "Expected an object at backdrop."},
            {"point of three numbers", "from", QJsonArray{1, 2, 3}, "Expected a point [x, y] at from."},
            {"stroke point as number", "points[1]", QJsonValue(4), "Expected an array at points[1]."},
            {"flag as number", "filled", QJsonValue(1), "Expected true or false at filled."},
            {"text as number", "text", QJsonValue(5), "Expected a string at text."},
            {"asset leaves the assets folder", "imageAsset", QJsonValue("../../secret.png"),
             "\u201c../../secret.png\u201d is not a plain file name at imageAsset."},
            {"absolute asset", "imageAsset", QJsonValue("/home/ann/secret.png"),
             "\u201c/home/ann/secret.png\u201d is not a plain file name at imageAsset."},
        });
}

TEST(Annotation, EveryRawValueReadsBack)
{
    for (AnnotationKind kind : allAnnotationKinds) {
        AnnotationKind back{};
        EXPECT_TRUE(fromString(toString(kind), back));
        EXPECT_EQ(back, kind);
    }
    EXPECT_EQ(toString(AnnotationKind::freehand), QStringLiteral("freehand"));
    // The order must match allTextAnchors, since the loop pairs the two by index: row by row from
    // the top, and leading to trailing within a row. A new anchor needs its name here at the same
    // position, or the loop reads past the end of this list.
    const QStringList anchors{"topLeading", "top",           "topTrailing", "leading",       "center",
                              "trailing",   "bottomLeading", "bottom",      "bottomTrailing"};
    for (size_t i = 0; i < allTextAnchors.size(); ++i) {
        EXPECT_EQ(toString(allTextAnchors[i]), anchors[qsizetype(i)]);
        TextAnchor back{};
        EXPECT_TRUE(fromString(anchors[qsizetype(i)], back));
        EXPECT_EQ(back, allTextAnchors[i]);
    }
    TextAnchor untouched = TextAnchor::center;
    // Raw values are case sensitive: "top" is an anchor and "Top" is not.
    EXPECT_FALSE(fromString(QStringLiteral("Top"), untouched));
}

TEST(Annotation, PlacedAtThePlayhead)
{
    struct Case {
        AnnotationKind kind;
        double playhead;
        double duration;
        double start;
        double end;
        OrvelColor color;
        double size;
    };
    // The usual span starts one second before the playhead and lasts three: 5 gives 4 to 7. Near
    // the end it slides back to keep its length, so 19.5 of 20 gives 17 to 20 and not 18.5 to
    // 21.5. A recording shorter than three seconds is filled from 0 to its end. A duration of zero
    // or below leaves 0 to 0, wherever the playhead is. Colour and size depend on the kind: text
    // and images are white, while the drawn shapes are red with smaller sizes.
    const Case cases[] = {
        {AnnotationKind::text, 5, 20, 4, 7, white, 0.055},
        {AnnotationKind::text, 19.5, 20, 17, 20, white, 0.055},
        {AnnotationKind::text, 0.2, 2, 0, 2, white, 0.055},
        {AnnotationKind::text, 3, 0, 0, 0, white, 0.055},
        {AnnotationKind::image, 40, -5, 0, 0, white, 0.055},
        {AnnotationKind::arrow, 10, 30, 9, 12, red, 0.03},
        {AnnotationKind::rectangle, 10, 30, 9, 12, red, 0.007},
        {AnnotationKind::ellipse, 10, 30, 9, 12, red, 0.007},
        {AnnotationKind::freehand, 10, 30, 9, 12, red, 0.009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << qPrintable(toString(c.kind)) << " at " << c.playhead << " of "
                                        << c.duration);
        const Annotation a = Annotation::placed(c.kind, c.playhead, c.duration);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.start, c.start);
        EXPECT_EQ(a.end, c.end);
        EXPECT_EQ(a.color, c.color);
        EXPECT_EQ(a.size, c.size);
        // The dark backdrop is set for each kind, shapes included, and not just for text.
        EXPECT_EQ(a.backdrop, dark);
        EXPECT_EQ(a.anchor, TextAnchor::top);
        EXPECT_TRUE(a.anchoredToContent);
    }
    EXPECT_NE(Annotation::placed(AnnotationKind::text, 1, 5).id, Annotation::placed(AnnotationKind::text, 1, 5).id);
}

TEST(Annotation, StoresAndReadsStrokes)
{
    struct Case {
        const char* name;
        std::vector<QPointF> stroke;
        QPointF from;
        QPointF to;
        std::vector<QPointF> points;
    };
    // The box comes from the smallest and largest coordinates, and the points become fractions of
    // it: in the last case x and y both run from 0.1 to 0.5, so (0.1, 0.3) is stored as (0, 0.5).
    // A side without extent is widened by 0.001 each way, because dividing by zero would give no
    // usable fraction. The flat stroke at y 0.5 gets the box 0.499 to 0.501 and its points land at
    // 0.5, the middle.
    const Case cases[] = {
        {"flat stroke widens its height", {{0.2, 0.5}, {0.6, 0.5}}, {0.2, 0.499}, {0.6, 0.501}, {{0, 0.5}, {1, 0.5}}},
        {"single point", {{0.4, 0.4}}, {0.399, 0.399}, {0.401, 0.401}, {{0.5, 0.5}}},
        {"box from the extremes", {{0.5, 0.1}, {0.1, 0.3}, {0.3, 0.5}}, {0.1, 0.1}, {0.5, 0.5},
         {{1, 0}, {0, 0.5}, {0.5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Annotation a;
        a.setStroke(c.stroke);
        EXPECT_DOUBLE_EQ(a.from.x(), c.from.x());
        EXPECT_DOUBLE_EQ(a.from.y(), c.from.y());
        EXPECT_DOUBLE_EQ(a.to.x(), c.to.x());
        EXPECT_DOUBLE_EQ(a.to.y(), c.to.y());
        ASSERT_EQ(a.points.size(), c.points.size());
        const std::vector<QPointF> back = a.stroke();
        for (size_t i = 0; i < c.points.size(); ++i) {
            // The tolerance is wider than for the corners because a widened side is just 0.002
            // long, and dividing by it magnifies the rounding error of the subtraction.
            EXPECT_NEAR(a.points[i].x(), c.points[i].x(), 1e-12);
            EXPECT_NEAR(a.points[i].y(), c.points[i].y(), 1e-12);
            EXPECT_NEAR(back[i].x(), c.stroke[i].x(), 1e-12);
            EXPECT_NEAR(back[i].y(), c.stroke[i].y(), 1e-12);
        }
    }

    Annotation a;
    a.setStroke({{0.2, 0.5}, {0.6, 0.5}});
    const Annotation before = a;
    // Without points there are no extremes to make a box from, so the earlier box and points have
    // to survive.
    a.setStroke({});
    EXPECT_EQ(a, before) << "an empty stroke changes nothing";

    // Swapping the box's corners reads the same stroke; moving the box moves it.
    std::swap(a.from, a.to);
    // If stroke() simply measured from the from corner, the first x would now be 0.6 instead of
    // 0.2. It has to start at the smaller coordinate, whichever corner holds it.
    EXPECT_EQ(a.stroke(), before.stroke());
    a.from += QPointF(0.1, 0);
    a.to += QPointF(0.1, 0);
    // The left edge moved from 0.2 to 0.3 and the stored fraction 0 still points at it. The points
    // themselves are not touched by a move.
    EXPECT_NEAR(a.stroke()[0].x(), 0.3, 1e-12);
    EXPECT_TRUE(Annotation().stroke().empty());
}

TEST(Annotation, AppearanceLeavesOutTimingAndIdentity)
{
    Annotation base;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; one with a
        // capture would not convert.
        void (*change)(Annotation&);
        bool sameAppearance;
    };
    const Case cases[] = {
        {"start", [](Annotation& a) { a.start = 3; }, true},
        {"end", [](Annotation& a) { a.end = 9; }, true},
        {"id", [](Annotation& a) { a.id = QUuid::createUuid(); }, true},
        {"isSubtitle", [](Annotation& a) { a.isSubtitle = true; }, true},
        {"imageAspect", [](Annotation& a) { a.imageAspect = 2; }, true},
        {"imageAsset", [](Annotation& a) { a.imageAsset = QStringLiteral("a.png"); }, false},
        {"text", [](Annotation& a) { a.text = QStringLiteral("Hi"); }, false},
        {"backdrop", [](Annotation& a) { a.backdrop.reset(); }, false},
        {"points", [](Annotation& a) { a.points.push_back({0, 0}); }, false},
        {"anchoredToContent", [](Annotation& a) { a.anchoredToContent = false; }, false},
        {"to", [](Annotation& a) { a.to = {1, 1}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Annotation changed = base;
        c.change(changed);
        // Proves that the change took effect. Without it a row that sets a field to the value it
        // already has would pass as the same appearance. The backdrop row relies on a new
        // annotation having one to reset.
        EXPECT_NE(changed, base);
        EXPECT_EQ(changed.appearance() == base.appearance(), c.sameAppearance);
    }
}

TEST(Annotation, ColourAndBackdropChoices)
{
    std::vector<std::string> names;
    for (const auto& choice : Annotation::colorChoices)
        names.emplace_back(choice.name);
    // The names were copied into std::string so that the comparison goes by content and not by
    // pointer.
    EXPECT_EQ(names, (std::vector<std::string>{"White", "Black", "Yellow", "Red", "Green", "Blue"}));
    // This is 59 / 255 written out as a double, which pins the number itself independently of the
    // division in red.
    EXPECT_EQ(Annotation::colorChoices[3].color.g, 0.23137254901960785);
    EXPECT_EQ(Annotation::colorChoices[3].color, red) << "the shapes' red is the Red swatch";
    EXPECT_EQ(Annotation::colorChoices[2].color, OrvelColor::bytes(255, 213, 74));
    EXPECT_EQ(Annotation::colorChoices[4].color, OrvelColor::bytes(61, 220, 132));
    EXPECT_EQ(Annotation::colorChoices[5].color, OrvelColor::bytes(90, 169, 255));

    EXPECT_STREQ(Annotation::backdropChoices[0].name, "None");
    // None is the absence of a colour, not a transparent one, and so matches an annotation whose
    // backdrop was reset.
    EXPECT_EQ(Annotation::backdropChoices[0].color, std::nullopt);
    EXPECT_STREQ(Annotation::backdropChoices[1].name, "Dark");
    EXPECT_EQ(Annotation::backdropChoices[1].color, Annotation().backdrop);
    EXPECT_STREQ(Annotation::backdropChoices[2].name, "Light");
    EXPECT_EQ(Annotation::backdropChoices[2].color, (OrvelColor{1, 1, 1, 0.82}));
    EXPECT_STREQ(Annotation::backdropChoices[3].name, "Accent");
    EXPECT_EQ(Annotation::backdropChoices[3].color, (OrvelColor{46 / 255.0, 107 / 255.0, 230 / 255.0, 0.9}));
}
