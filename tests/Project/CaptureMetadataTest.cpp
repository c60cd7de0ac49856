/*
 * Checks the JSON form of a recording's metadata and of the target it was captured from, in both
 * directions. The metadata tests share one fixture string, which is read whole and then altered
 * one key at a time to try the optional key, the required keys and the wording of each refusal.
 * The target tests bring their own tables, for picking the variant by its key and for equality
 * that must agree with hashing.
 */
#include "Project/CaptureMetadata.h"
#include "Project/CaptureTarget.h"
#include "RecordJson.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Compact, with keys in sorted order, because that is how Qt writes a QJsonObject; a new key
// belongs at its sorted place. hasMicrophone is the one false flag, so reading it from a
// neighbour's key would show.
const char* kMetadata =
    R"({"cameraOffset":0.25,"createdAt":"2025-03-01T14:05:09Z","duration":12.5,"frameRate":60,"hasCamera":true,)"
    R"("hasClickEvents":true,"hasMicrophone":false,"hasSystemAudio":true,"importedFrom":"/home/ann/Videos/demo.mp4",)"
    R"("pixelSize":[2880,1800],"pointSize":[1440,900],"scale":2,"target":{"window":{"app":"Files","id":4711,)"
    R"("title":"Home"}}})";

} // namespace

TEST(CaptureMetadata, RoundTripsEveryField)
{
    const CaptureMetadata m = expectCanonical<CaptureMetadata>(kMetadata);
    EXPECT_EQ(m.createdAt, QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC));
    EXPECT_EQ(m.duration, 12.5);
    EXPECT_EQ(m.pixelSize, QSizeF(2880, 1800));
    EXPECT_EQ(m.pointSize, QSizeF(1440, 900));
    EXPECT_EQ(m.scale, 2);
    EXPECT_EQ(m.frameRate, 60);
    // The aggregate takes id, title, app, while the JSON keys stand sorted as app, id, title;
    // swapping the two strings would still compile.
    EXPECT_EQ(m.target, CaptureTarget(CaptureTarget::Window{4711, "Home", "Files"}));
    EXPECT_TRUE(m.hasSystemAudio);
    EXPECT_FALSE(m.hasMicrophone);
    EXPECT_TRUE(m.hasCamera);
    EXPECT_EQ(m.cameraOffset, 0.25);
    EXPECT_TRUE(m.hasClickEvents);
    EXPECT_EQ(m.importedFrom, QStringLiteral("/home/ann/Videos/demo.mp4"));
}

TEST(CaptureMetadata, ImportSourceIsOptional)
{
    // std::nullopt takes the key out altogether, whereas a QJsonValue() would leave it there
    // holding null.
    const QJsonValue recording = edited(parseJson(kMetadata), QStringLiteral("importedFrom"), std::nullopt);
    const CaptureMetadata m = decoded<CaptureMetadata>(recording);
    EXPECT_FALSE(m.importedFrom.has_value());
    EXPECT_FALSE(m.toJson().toObject().contains(QStringLiteral("importedFrom")));
    // Comparing with the edited input also shows that the other keys came through unchanged.
    EXPECT_EQ(m.toJson(), recording);
}

TEST(CaptureMetadata, RejectsBadInput)
{
    // importedFrom is the one key of the fixture left out of this list, since it may be absent.
    expectEachRequired<CaptureMetadata>(kMetadata, "",
                                        {"createdAt", "duration", "pixelSize", "pointSize", "scale", "frameRate",
                                         "target", "hasSystemAudio", "hasMicrophone", "hasCamera", "cameraOffset",
                                         "hasClickEvents"});
    // A missing key is reported at the object that should hold it (target.window), a bad value at
    // its own path (target.window.id). Being optional does not loosen the type: importedFrom set
    // to 3 is refused, not read as absent.
    expectRejected<CaptureMetadata>(
        kMetadata,
        {
            {"date not ISO-8601", "createdAt", QJsonValue("1 March 2025"),
             "\u201c1 March 2025\u201d is not an ISO-8601 date at createdAt."},
            {"fractional frame rate", "frameRate", QJsonValue(29.97), "Expected a whole number at frameRate."},
            {"flag as text", "hasCamera", QJsonValue("true"), "Expected true or false at hasCamera."},
            {"size as object", "pixelSize", QJsonObject{{"width", 1}}, "Expected an array at pixelSize."},
            {"window without title", "target.window.title", std::nullopt,
             "The key \u201ctitle\u201d is missing at target.window."},
            {"negative window id", "target.window.id", QJsonValue(-1),
             "The number -1 is out of range at target.window.id."},
            {"import path as number", "importedFrom", QJsonValue(3), "Expected a string at importedFrom."},
        });
}

TEST(CaptureTarget, DecodesTheOneKeyForm)
{
    struct Case {
        const char* json;
        std::optional<CaptureTarget> expected; // absent: "Invalid number of keys found, expected one."
    };
    // Only known keys are counted. An unrelated key beside "display" is ignored, {"screen":...}
    // fails although it has exactly one key, and "display" together with "window" fails because
    // both are known.
    const Case cases[] = {
        {R"({"display":{"id":1}})", CaptureTarget::Display{1}},
        {R"({"display":{"id":1},"unrelated":{"id":2}})", CaptureTarget::Display{1}},
        {R"({"window":{"app":"","id":4711,"title":""}})", CaptureTarget::Window{4711, "", ""}},
        {R"({"region":{"displayID":1,"rect":[[120,80],[1280,720]]}})",
         CaptureTarget::Region{1, QRectF(120, 80, 1280, 720)}},
        {R"({"display":{"id":1},"window":{"app":"","id":1,"title":""}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"screen":{"id":1}})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (!c.expected) {
            EXPECT_EQ(failureOf([&] { decoded<CaptureTarget>(parseJson(c.json)); }),
                      QStringLiteral("Invalid number of keys found, expected one."));
            // The rest of the loop must be skipped, as dereferencing the empty expected value
            // would be undefined.
            continue;
        }
        const CaptureTarget target = decoded<CaptureTarget>(parseJson(c.json));
        EXPECT_EQ(target, *c.expected);
        EXPECT_EQ(decoded<CaptureTarget>(target.toJson()), target);
    }
    // A region keeps its rectangle as given when written.
    EXPECT_EQ(json::toCompactBytes(CaptureTarget(CaptureTarget::Region{2, QRectF(10, 10, -5, 20)}).toJson()),
              QByteArray(R"({"region":{"displayID":2,"rect":[[10,10],[-5,20]]}})"));
}

TEST(CaptureTarget, EqualityAndHashing)
{
    using D = CaptureTarget::Display;
    using W = CaptureTarget::Window;
    using R = CaptureTarget::Region;
    struct Case {
        const char* name;
        CaptureTarget a;
        CaptureTarget b;
        bool equal;
    };
    // A negative width means the rectangle extends left of x: x 10 with width -5 covers 5 to 10,
    // the same as x 5 with width 5. Negative heights work likewise, 30 with -30 giving 0 to 30.
    // The hair-apart row demands exact comparison: 1e-13 is well above the spacing of doubles near
    // 8, yet small enough for Qt's fuzzy comparison to call the two equal.
    const Case cases[] = {
        {"negative width equals its normalised form", R{1, QRectF(10, 10, -5, 20)}, R{1, QRectF(5, 10, 5, 20)}, true},
        {"negative height equals its normalised form", R{1, QRectF(0, 30, 8, -30)}, R{1, QRectF(0, 0, 8, 30)}, true},
        {"negative zero", R{1, QRectF(-0.0, 0, 8, 8)}, R{1, QRectF(0, 0, 8, 8)}, true},
        {"other display", R{1, QRectF(0, 0, 8, 8)}, R{2, QRectF(0, 0, 8, 8)}, false},
        {"rectangles a hair apart", R{1, QRectF(0, 0, 8, 8)}, R{1, QRectF(0, 0, 8, 8 + 1e-13)}, false},
        {"window and display with one id", W{7, "", ""}, D{7}, false},
        {"window titles differ", W{7, "A", "App"}, W{7, "B", "App"}, false},
        {"same window", W{7, "A", "App"}, W{7, "A", "App"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Equal values must hash alike under the same seed, negative zero included, though its
        // bits differ from zero's. Unequal values may collide, so nothing is asked of them.
        if (c.equal) {
            EXPECT_EQ(qHash(c.a, 17), qHash(c.b, 17));
        }
    }
    // The two regions are one rectangle and collapse into a single element; the display and the
    // window share id 1 but stay apart, which leaves three.
    QSet<CaptureTarget> set{R{1, QRectF(10, 10, -5, 20)}, R{1, QRectF(5, 10, 5, 20)}, D{1}, W{1, "", ""}};
    EXPECT_EQ(set.size(), 3);
}
