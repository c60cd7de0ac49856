/*
 * Pins the gradient table and the stored form, reading rules, equality and hashing of a background
 * style. A style is one of six cases and is written as an object with a single key, the case name,
 * whose value holds the payload. Reading reverses this and reports the path to whatever is wrong.
 * Equality looks at the case and its whole payload, and hashing has to agree with it for styles to
 * work in a QSet. Most checks are exact, down to the bytes, because stored numbers must not drift.
 */
#include "LookJson.h"

#include "Project/BackgroundStyle.h"

#include <QSet>

#include <cmath>
#include <numbers>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Style = BackgroundStyle;

// The name is fixed and the default angle of 0.5 has an exact binary form, so the expected JSON
// stays short and free of rounding digits.
GradientPreset twoStops(const char* id, OrvelColor from, OrvelColor to, double angle = 0.5)
{
    return {QString::fromLatin1(id), QStringLiteral("Custom"), {from, to}, angle};
}

} // namespace

TEST(GradientPreset, TableHoldsTheEightPickerPresets)
{
    constexpr double pi = std::numbers::pi;
    struct Row {
        const char* id;
        const char* name;
        int from[3];
        int to[3];
        double angle;
    };
    // Order matters, since the presets are compared by index and the first one is also the
    // default. Components are bytes from 0 to 255 and are divided when compared.
    const Row rows[] = {
        {"dusk", "Dusk", {46, 49, 146}, {27, 255, 255}, pi / 4},
        {"ember", "Ember", {255, 81, 47}, {240, 152, 25}, pi / 4},
        {"orchid", "Orchid", {142, 45, 226}, {74, 0, 224}, pi / 3},
        {"mint", "Mint", {17, 153, 142}, {56, 239, 125}, pi / 4},
        {"slate", "Slate", {35, 37, 38}, {65, 67, 69}, pi / 2},
        {"blush", "Blush", {255, 175, 189}, {255, 195, 160}, pi / 4},
        {"sky", "Sky", {79, 172, 254}, {0, 242, 254}, pi / 4},
        {"paper", "Paper", {245, 247, 250}, {195, 207, 226}, pi / 2},
    };
    const std::vector<GradientPreset>& all = GradientPreset::all();
    // A table of another length must stop the test, because the loop below indexes rows by
    // position in the preset list.
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(all[i].id, QLatin1String(row.id));
        EXPECT_EQ(all[i].name, QLatin1String(row.name));
        EXPECT_EQ(all[i].angle, row.angle);
        ASSERT_EQ(all[i].colors.size(), 2u);
        // Components are stored as n/255 exactly, every stop opaque.
        EXPECT_EQ(all[i].colors[0], (OrvelColor{row.from[0] / 255.0, row.from[1] / 255.0, row.from[2] / 255.0, 1.0}));
        EXPECT_EQ(all[i].colors[1], (OrvelColor{row.to[0] / 255.0, row.to[1] / 255.0, row.to[2] / 255.0, 1.0}));
    }

    // The default is the first entry, and the stored numbers are the documented ones.
    EXPECT_EQ(GradientPreset::defaultPreset(), all.front());
    EXPECT_EQ(GradientPreset::defaultPreset().id, QStringLiteral("dusk"));
    // Literals check the numbers independently of the division above: 46 / 255 is
    // 0.1803921568627451, and 153 / 255 for mint's green is 0.6. The angle two lines down is pi /
    // 3 for orchid.
    EXPECT_EQ(all[0].colors[0].r, 0.1803921568627451);
    EXPECT_EQ(all[3].colors[0].g, 0.6);
    EXPECT_EQ(all[2].angle, 1.0471975511965976);
    // Keys come out sorted, whole values without a decimal point, and fractions with the digits
    // needed to read the same double back.
    EXPECT_EQ(json::toCompactBytes(all[0].toJson()),
              QByteArray(R"({"angle":0.7853981633974483,"colors":[{"a":1,"b":0.5725490196078431,)"
                         R"("g":0.19215686274509805,"r":0.1803921568627451},{"a":1,"b":1,"g":1,)"
                         R"("r":0.10588235294117647}],"id":"dusk","name":"Dusk"})"));
}

TEST(GradientPreset, ReadsEveryKeyAsRequiredAndAnyNumberOfStops)
{
    expectEveryKeyRequired(GradientPreset::all()[4]);

    const OrvelColor red{1, 0, 0, 1};
    // The built-in presets have two stops each, but none, one and three have to be readable as
    // well, and the third list also has a half transparent stop.
    const std::vector<std::vector<OrvelColor>> stopLists = {{}, {red}, {red, {0, 0, 1, 1}, {0, 1, 0, 0.5}}};
    for (const auto& stops : stopLists) {
        SCOPED_TRACE(stops.size());
        // The angle is negative on purpose: it must come back as -2.5 and not be normalised into a
        // positive turn.
        const GradientPreset preset{QStringLiteral("odd"), QStringLiteral("Odd"), stops, -2.5};
        EXPECT_EQ(roundTrip(preset), preset);
    }
    EXPECT_EQ(decodeError<GradientPreset>(withValue(GradientPreset::all()[0].toJson(), "colors", QJsonValue(3))),
              QStringLiteral("Expected an array at colors."));
}

TEST(BackgroundStyle, WritesTheOneKeyFormAndReadsItBack)
{
    struct Case {
        Style style;
        const char* written;
    };
    // Solid and gradient have a payload without a name, stored under "_0", while image and system
    // name theirs "path" and "id". Cases without a payload still get an empty object. Accented
    // letters are written as UTF-8 bytes and not as escapes, which is why that row uses an
    // ordinary literal: a raw one would keep the backslashes.
    const Case cases[] = {
        {Style::None{}, R"({"none":{}})"},
        {Style::Solid{{1, 0.5, 0, 0.25}}, R"({"solid":{"_0":{"a":0.25,"b":0,"g":0.5,"r":1}}})"},
        // Out of range components are kept as they are.
        {Style::Solid{{-0.5, 2, 0, 1}}, R"({"solid":{"_0":{"a":1,"b":0,"g":2,"r":-0.5}}})"},
        {Style::Gradient{twoStops("dusk", {0, 0, 0, 1}, {1, 1, 1, 1})},
         R"({"gradient":{"_0":{"angle":0.5,"colors":[{"a":1,"b":0,"g":0,"r":0},{"a":1,"b":1,"g":1,"r":1}],)"
         R"("id":"dusk","name":"Custom"}}})"},
        {Style::Image{QStringLiteral("/home/ana/Pictures/desk \u00e9t\u00e9.png")},
         "{\"image\":{\"path\":\"/home/ana/Pictures/desk \xc3\xa9t\xc3\xa9.png\"}}"},
        {Style::Wallpaper{}, R"({"wallpaper":{}})"},
        {Style::System{QStringLiteral("debian-emerald")}, R"({"system":{"id":"debian-emerald"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(json::toCompactBytes(c.style.toJson()), QByteArray(c.written));
        EXPECT_EQ(roundTrip(c.style), c.style);
    }
    // The real preset is tried as well because its components and its angle of pi / 4 are not
    // short decimals, unlike the values in the table above.
    EXPECT_EQ(roundTrip(Style(Style::Gradient{GradientPreset::defaultPreset()})),
              Style(Style::Gradient{GradientPreset::defaultPreset()}));
}

TEST(BackgroundStyle, ReadsOnlyOneCaseKeyWithItsPayload)
{
    // The same message covers no case key and more than one.
    const QString oneKey = QStringLiteral("Invalid number of keys found, expected one.");
    struct Case {
        const char* json;
        std::optional<Style> style; // nothing: the read fails with `error`
        QString error;
    };
    // The count takes in case names alone: none beside colour and zzz is one key, while none
    // beside solid is two. Names are case sensitive, so "Solid" counts as no key at all. Once the
    // case is known its value must be an object, even for the cases without a payload, and null
    // gets a message of its own. Faults deeper down are reported with the full path, as in
    // gradient._0.angle.
    const Case cases[] = {
        // Keys that are not case names do not count, nor does the content of an empty case.
        {R"({"none": {}, "colour": {"r": 1}, "zzz": 1})", Style::None{}, {}},
        {R"({"wallpaper": {"path": "/x.png", "id": 4}})", Style::Wallpaper{}, {}},
        {R"({"image": {"path": "/x.png", "extra": true}})", Style::Image{QStringLiteral("/x.png")}, {}},
        {R"({"gradient": {"_0": {"id": "g", "name": "G", "colors": [], "angle": 0}}})",
         Style::Gradient{{QStringLiteral("g"), QStringLiteral("G"), {}, 0}},
         {}},
        {R"({})", std::nullopt, oneKey},
        {R"({"none": {}, "solid": {"_0": {"r": 1, "g": 0, "b": 0, "a": 1}}})", std::nullopt, oneKey},
        {R"({"Solid": {"_0": {"r": 1, "g": 0, "b": 0, "a": 1}}})", std::nullopt, oneKey},
        {R"({"solid": {"_0": {"r": 1, "g": 0, "b": 0}}})", std::nullopt,
         QStringLiteral("The key \u201ca\u201d is missing at solid._0.")},
        {R"({"solid": {"color": {"r": 1, "g": 0, "b": 0, "a": 1}}})", std::nullopt,
         QStringLiteral("The key \u201c_0\u201d is missing at solid.")},
        {R"({"image": {}})", std::nullopt, QStringLiteral("The key \u201cpath\u201d is missing at image.")},
        {R"({"system": {"id": 7}})", std::nullopt, QStringLiteral("Expected a string at system.id.")},
        {R"({"gradient": {"_0": {"id": "g", "name": "G", "colors": [], "angle": "flat"}}})", std::nullopt,
         QStringLiteral("Expected a number at gradient._0.angle.")},
        {R"({"none": 1})", std::nullopt, QStringLiteral("Expected an object at none.")},
        {R"({"wallpaper": null})", std::nullopt, QStringLiteral("Expected an object but found null at wallpaper.")},
        {R"(["none"])", std::nullopt, QStringLiteral("Expected an object at the top level.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<QString> error = decodeTextError<Style>(c.json);
        if (c.style) {
            EXPECT_EQ(error, std::nullopt);
            // Decoding is skipped after a failed read, as the expectation above has already
            // reported it and there would be no value to compare.
            if (!error) {
                EXPECT_EQ(decoded<Style>(c.json), *c.style);
            }
        } else {
            // An empty optional never equals a string, so a read that wrongly succeeds fails here
            // too.
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(BackgroundStyle, EqualityAndHashingFollowCaseAndPayload)
{
    // The whole preset is compared: a table id with other stops is another gradient.
    const GradientPreset dusk = GradientPreset::defaultPreset();
    GradientPreset recoloured = dusk;
    // One step in the blue of the last stop, 255 to 254, with id and name unchanged. Comparing by
    // id alone would miss it.
    recoloured.colors[1] = OrvelColor::bytes(27, 255, 254);
    EXPECT_NE(Style(Style::Gradient{recoloured}), Style(Style::Gradient{dusk}));

    // Doubles compare numerically, and equal values hash alike.
    const Style zero = Style::Solid{{0, 0, 0, 1}};
    const Style negativeZero = Style::Solid{{-0.0, 0, -0.0, 1}};
    EXPECT_EQ(zero, negativeZero);
    // Zero and negative zero are equal but differ in their sign bit. A hash taken from the raw
    // bits would put equal styles in different places, and a QSet could then hold both.
    EXPECT_EQ(qHash(zero), qHash(negativeZero));
    GradientPreset turned = dusk;
    turned.angle = -0.0;
    GradientPreset flat = dusk;
    flat.angle = 0.0;
    // The same rule for a number nested inside a preset: the angle must be treated like the colour
    // components.
    EXPECT_EQ(qHash(Style(Style::Gradient{turned})), qHash(Style(Style::Gradient{flat})));

    // Cases with the same payload shape or none are still different values.
    const QSet<Style> all{Style::None{},
                          Style::Wallpaper{},
                          Style::Image{QStringLiteral("a")},
                          Style::System{QStringLiteral("a")},
                          Style::Solid{{0, 0, 0, 1}},
                          Style::Gradient{dusk},
                          Style::Gradient{recoloured},
                          negativeZero,
                          Style::Gradient{GradientPreset::all()[0]}};
    // Nine entries leave seven: negativeZero equals the black solid, and the first table preset
    // equals dusk. Image and system both carry "a" and still count separately, as do the two cases
    // without a payload.
    EXPECT_EQ(all.size(), 7);

    // Image and system are left with empty payloads here, which shows that the answer depends on
    // the case and not on whether a path or id is set.
    const std::pair<Style, bool> imageLike[] = {
        {Style::None{}, false},       {Style::Solid{}, false},       {Style::Gradient{dusk}, false},
        {Style::Image{}, true},       {Style::Wallpaper{}, true},    {Style::System{}, true},
    };
    for (const auto& [style, expected] : imageLike)
        EXPECT_EQ(style.isImageLike(), expected) << json::toCompactBytes(style.toJson()).constData();
}
