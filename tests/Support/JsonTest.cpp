/*
 * Checks the JSON reader and writer through small records that decode themselves from a JsonReader
 * and give back a QJsonValue. Most decoding cases start from one valid text, kValid: it is read,
 * written and read again, or one fragment is swapped first so that a single rule is broken.
 * Failures arrive as JsonError, and the tests compare whole messages, because the path to the
 * faulty value is part of what is promised. The last tests build their own values for paths, dates
 * and numbers that JSON has no form for.
 */
#include "Support/Json.h"

#include <gtest/gtest.h>
#include <limits>

#include <functional>

using namespace tavrin;

namespace {

enum class Shade { light, dark };
// Anything but light is written as "dark", so a new enumerator needs its own branch here and in
// fromString, with the same spelling in both, or the round trip breaks.
QString toString(Shade s) { return s == Shade::light ? QStringLiteral("light") : QStringLiteral("dark"); }
// The match is exact and case-sensitive. On an unknown word the result is false and out keeps its
// old value.
bool fromString(const QString& raw, Shade& out)
{
    if (raw == QLatin1String("light"))
        out = Shade::light;
    else if (raw == QLatin1String("dark"))
        out = Shade::dark;
    else
        return false;
    return true;
}

// A small record family shaped like the project's: required, optional and defaulted keys, a nested record,
// an array of records and an enumeration with payloads.
struct Inner {
    double opacity = 0;
    std::optional<QString> label;
    bool operator==(const Inner&) const = default;
    static Inner fromJson(const JsonReader& r) { return {r.get<double>("opacity"), r.getOptional<QString>("label")}; }
    QJsonValue toJson() const
    {
        QJsonObject o{{"opacity", opacity}};
        // An empty label adds no key at all, which is what lets the round-trip test demand that
        // the written text holds no null.
        json::setOptional(o, "label", label);
        return o;
    }
};

struct Target {
    int kind = 0; // 0 display, 1 region
    quint32 id = 0;
    QRectF rect;
    // The comparison includes rect even for a display, whose JSON has no rect. Decoding therefore
    // leaves it default, so that a display equals itself after a round trip.
    bool operator==(const Target&) const = default;
    static Target fromJson(const JsonReader& r)
    {
        // kind is the position of the found key in this list, so the order here must agree with
        // the numbers tested below and in toJson.
        auto [kind, payload] = r.oneOf({"display", "region"});
        if (kind == 0)
            return {0, payload.get<quint32>("id"), {}};
        return {1, payload.get<quint32>("displayID"), payload.get<QRectF>("rect")};
    }
    QJsonValue toJson() const
    {
        // The cast picks one QJsonValue constructor, as a quint32 would be ambiguous, and qint64
        // holds the whole unsigned range.
        if (kind == 0)
            return json::oneKey("display", QJsonObject{{"id", qint64(id)}});
        return json::oneKey("region", QJsonObject{{"displayID", qint64(id)}, {"rect", json::fromRect(rect)}});
    }
};

struct Outer {
    int version = 0;
    Shade shade = Shade::light;
    double padding = 0.1;
    std::vector<Inner> items;
    Target target;
    QUuid id;
    QDateTime createdAt;
    bool operator==(const Outer&) const = default;
    static Outer fromJson(const JsonReader& r)
    {
        // The values fill the members by position, so this order must follow the declarations
        // above. Every member gets a value here, so the fallbacks that count are the ones passed
        // to get, not the member initialisers. Braces evaluate left to right: with several bad
        // keys, the first in this list is the one reported.
        return {r.get<int>("version"), r.get<Shade>("shade", Shade::light), r.get<double>("padding", 0.1),
                r.get<std::vector<Inner>>("items"), r.get<Target>("target"), r.get<QUuid>("id"),
                r.get<QDateTime>("createdAt")};
    }
    QJsonValue toJson() const
    {
        return QJsonObject{{"version", version},       {"shade", json::encode(shade)},
                           {"padding", padding},       {"items", json::encode(items)},
                           {"target", target.toJson()}, {"id", json::fromUuid(id)},
                           {"createdAt", json::fromIsoDate(createdAt)}};
    }
};

// The tests cut fragments out of this text by exact match, spaces included, so reformatting it
// means changing their patterns too. The UUID is in lower case on purpose: the writer's upper case
// then shows.
const char* kValid = R"({
  "version": 2, "shade": "dark", "padding": 0.25,
  "items": [{"opacity": 0.5}, {"opacity": 1, "label": "x"}],
  "target": {"region": {"displayID": 3, "rect": [[120, 80], [1280, 720]]}},
  "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
  "createdAt": "2025-03-01T14:05:09Z"
})";

// Works on a fresh copy, so cases don't affect each other. Every occurrence is replaced, and a
// fragment that isn't found leaves the document valid, which a failure case then reports as
// "decoded".
QByteArray withReplaced(const char* from, const char* to)
{
    return QByteArray(kValid).replace(from, to);
}

} // namespace

TEST(Json, DecodesAndRoundTrips)
{
    const Outer outer = json::decode<Outer>(kValid);
    EXPECT_EQ(outer.version, 2);
    EXPECT_EQ(outer.shade, Shade::dark);
    EXPECT_EQ(outer.items.size(), 2u);
    EXPECT_FALSE(outer.items[0].label.has_value());
    // The two pairs are origin and size, not two corners: the right edge lies at 120 + 1280 =
    // 1400.
    EXPECT_EQ(outer.target.rect, QRectF(120, 80, 1280, 720));
    EXPECT_EQ(outer.createdAt, QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC));

    const QByteArray written = json::toBytes(outer.toJson());
    EXPECT_EQ(json::decode<Outer>(written), outer);
    // Comparing decoded records can't show the letter case, since a QUuid holds none, so the text
    // itself is searched.
    EXPECT_TRUE(written.contains("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"")) << written.constData();
    EXPECT_TRUE(written.contains("\"2025-03-01T14:05:09Z\""));
    EXPECT_FALSE(written.contains("label\": null")) << "absent optionals are left out";
    EXPECT_FALSE(written.contains("null"));
}

TEST(Json, WritesSortedKeysAndShortestNumbers)
{
    // The keys are given out of order at the top and in the nested object, so sorting is checked
    // at both levels.
    const QJsonObject object{{"zeta", 0.1}, {"alpha", QJsonObject{{"b", 2.0}, {"a", 1e-7}}}, {"mid", 1.0 / 3.0}};
    const QByteArray bytes = json::toCompactBytes(object);
    EXPECT_EQ(bytes, QByteArray(R"({"alpha":{"a":1e-07,"b":2},"mid":0.3333333333333333,"zeta":0.1})"));
    // Shortest forms still read back to the same doubles.
    const JsonReader back = JsonReader::parse(bytes);
    EXPECT_EQ(back.get<double>("mid"), 1.0 / 3.0);
    EXPECT_EQ(back.required("alpha").get<double>("a"), 1e-7);
}

TEST(Json, DefaultsFillMissingOrNullKeys)
{
    // Covers both ways to reach a fallback: shade is gone and padding is null. A null under a key
    // without a fallback is an error instead, as the next test shows.
    QByteArray bytes = withReplaced("\"shade\": \"dark\", \"padding\": 0.25,", "\"padding\": null,");
    const Outer outer = json::decode<Outer>(bytes);
    EXPECT_EQ(outer.shade, Shade::light);
    EXPECT_EQ(outer.padding, 0.1);
}

TEST(Json, FailuresNameTheKeyPath)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    // A missing key is reported with the path of the object that lacks it, a bad value with its
    // own path. In rect[0][1] the indexes count from zero: first pair, second number, the 80 that
    // became true. 3000000000 fails because an int ends at 2147483647, and -1 because displayID is
    // unsigned. The last case moves the original array under "x", so the text stays well-formed
    // and only the type of items is wrong.
    const Case cases[] = {
        {"missing required key", withReplaced("\"version\": 2,", ""), "The key \u201cversion\u201d is missing at the top level."},
        {"null required key", withReplaced("\"version\": 2", "\"version\": null"),
         "Expected a value but found null at version."},
        {"wrong type deep inside", withReplaced("{\"opacity\": 1,", "{\"opacity\": \"1\","),
         "Expected a number at items[1].opacity."},
        {"wrong type in geometry", withReplaced("[[120, 80]", "[[120, true]"), "Expected a number at target.region.rect[0][1]."},
        {"short geometry", withReplaced("[1280, 720]", "[1280]"), "Expected a size [width, height] at target.region.rect[1]."},
        {"unknown enumeration value", withReplaced("\"dark\"", "\"dim\""), "Unknown value \u201cdim\u201d at shade."},
        {"fractional integer", withReplaced("\"version\": 2", "\"version\": 2.5"), "Expected a whole number at version."},
        {"integer out of range", withReplaced("\"displayID\": 3", "\"displayID\": -1"),
         "The number -1 is out of range at target.region.displayID."},
        {"int overflow", withReplaced("\"version\": 2", "\"version\": 3000000000"),
         "The number 3000000000 is out of range at version."},
        {"bad uuid", withReplaced("e621e1f8-c36c", "e621e1f8-c36"),
         "\u201ce621e1f8-c36-495a-93fc-0c247a3e6e5f\u201d is not a UUID at id."},
        {"date with fraction", withReplaced("14:05:09Z", "14:05:09.5Z"),
         "\u201c2025-03-01T14:05:09.5Z\u201d is not an ISO-8601 date at createdAt."},
        {"date without zone", withReplaced("14:05:09Z", "14:05:09"),
         "\u201c2025-03-01T14:05:09\u201d is not an ISO-8601 date at createdAt."},
        {"array expected", withReplaced("\"items\": [", "\"items\": {\"a\": 1}, \"x\": ["), "Expected an array at items."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            json::decode<Outer>(c.bytes);
            // Reached only when nothing was thrown. It doesn't end the test, so the remaining
            // cases still run.
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(Json, OneKeyEnumerationForm)
{
    struct Case {
        const char* json;
        bool ok;
        int kind;
    };
    // Exactly one of the known keys must be present: unrelated keys don't count, while none or two
    // fail with the same message. The kind in a failing row is not read.
    const Case cases[] = {
        {R"({"display": {"id": 1}})", true, 0},
        {R"({"display": {"id": 1}, "unrelated": 5})", true, 0},
        {R"({"display": {"id": 1}, "region": {"displayID": 1, "rect": [[0,0],[1,1]]}})", false, 0},
        {R"({})", false, 0},
        {R"({"window": {"id": 1}})", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.ok) {
            EXPECT_EQ(json::decode<Target>(c.json).kind, c.kind);
            continue;
        }
        try {
            json::decode<Target>(c.json);
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Invalid number of keys found, expected one."));
        }
    }
    EXPECT_EQ(json::toCompactBytes(json::oneKey("none")), QByteArray(R"({"none":{}})"));
}

TEST(Json, MalformedDocumentFails)
{
    EXPECT_THROW(JsonReader::parse("{\"a\": "), JsonError);
    // This text is well-formed JSON, but an array where the record needs an object.
    EXPECT_THROW(json::decode<Outer>("[1, 2]"), JsonError);
}

TEST(Json, ReferenceDateSeconds)
{
    EXPECT_EQ(json::fromReferenceSeconds(0), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    const QDateTime date(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC);
    // From 2001-01-01 to 2025-03-01 there are 24 × 365 + 6 leap days + 59 = 8825 days, or
    // 762480000 seconds; 14:05:09 adds 50709.
    EXPECT_EQ(json::toReferenceSeconds(date), 762530709.0);
    EXPECT_EQ(json::fromReferenceSeconds(762530709.0), date);
}

TEST(Json, PathsThroughDeepNestingAndLongKeys)
{
    const JsonReader root = JsonReader::parse(
        R"({"a": {"b": [{"c": {"aKeyLongerThanMostKeysInOurFiles": {"d": [1, "x"]}}}]}})");
    // Gives the error's message, or "(read)" when nothing was thrown, so an unexpected success
    // shows up as a plain mismatch.
    const auto messageOf = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const JsonError& error) {
            return error.message();
        }
        return QStringLiteral("(read)");
    };
    EXPECT_EQ(messageOf([&] {
                  root.required("a").required("b").element(0).required("c").required(
                      "aKeyLongerThanMostKeysInOurFiles").required("d").element(1).toDouble();
              }),
              QStringLiteral("Expected a number at a.b[0].c.aKeyLongerThanMostKeysInOurFiles.d[1]."));

    // A reader keeps its own copy of the key it was found under.
    std::string key = "b";
    // The reader for "a" is a temporary that ends with this statement, yet the path below must
    // still start with it.
    const JsonReader b = root.required("a").required(key.c_str());
    // Overwrites the characters that were passed in; a reader that had kept only the pointer could
    // now report "z".
    key = "z";
    EXPECT_EQ(messageOf([&] { b.element(0).get<int>("c"); }), QStringLiteral("Expected a number at a.b[0].c."));

    // A reader made with a path continues it.
    const JsonReader nested(QJsonObject{{"x", QJsonObject()}}, QStringLiteral("render.shadow"));
    EXPECT_EQ(messageOf([&] { nested.required("x").get<double>("y"); }),
              QStringLiteral("The key \u201cy\u201d is missing at render.shadow.x."));
}

TEST(Json, RefusesToWriteNumbersJsonCannotHold)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<QJsonValue, const char*> cases[] = {
        {QJsonObject{{"padding", nan}}, "Expected a finite number at padding."},
        {QJsonObject{{"shadow", QJsonObject{{"opacity", -inf}}}}, "Expected a finite number at shadow.opacity."},
        {QJsonObject{{"rect", QJsonArray{QJsonArray{1, 2}, QJsonArray{inf, 4}}}},
         "Expected a finite number at rect[1][0]."},
    };
    for (const auto& [value, message] : cases) {
        SCOPED_TRACE(message);
        // The braced list needs one common type, so both functions must keep the same signature,
        // and an overload of either would stop this compiling.
        for (auto write : {&json::toBytes, &json::toCompactBytes}) {
            try {
                write(value);
                ADD_FAILURE() << "written";
            } catch (const JsonError& error) {
                EXPECT_EQ(error.message(), QLatin1String(message));
            }
        }
    }
}
