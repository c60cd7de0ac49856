/*
 * Pins down how the render settings are written, read, compared and hashed. The tests start from
 * two looks: the default one, and a full one that differs from it in every field, so a field that
 * was dropped or defaulted by mistake shows up as a difference. The helpers of LookJson.h change
 * or remove one key of the written JSON at a time and decode the result, which must give either a
 * predicted look or an exact error sentence. Nested records follow different rules for missing
 * keys, and these are tested separately.
 */
#include "LookJson.h"

#include "Project/RenderSettings.h"

#include <functional>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Kept apart from full() because the pointer's own keys are also tested alone. Each value must
// differ from the default, such as a scale of 1.5 against 2, or expectEveryKeyDefaulted stops at
// its own assertion.
CursorRenderSettings fullCursor()
{
    return {false, 1.5, 0.0, false, 1.0, CursorStyle::black};
}

// The backdrop has to be set: an absent one writes no key, and the test of missing keys would then
// never reach it.
SubtitleStyle fullSubtitles()
{
    return {{1, 0.85, 0, 1}, OrvelColor{0.2, 0, 0, 0.5}, 0.06, TextAnchor::top};
}

// Every field, and every field of every nested record, differs from the default.
RenderSettings full()
{
    RenderSettings s;
    s.background = BackgroundStyle::Gradient{
        {QStringLiteral("mine"), QStringLiteral("Mine"), {{0.1, 0.2, 0.3, 1}, {0.9, 0.8, 0.7, 0.5}}, 2.0}};
    s.padding = 0.05;
    s.cornerRadius = 0.5;
    s.shadow = {0.5, 0.1, -0.02};
    s.aspect = AspectPreset::vertical;
    s.cursor = fullCursor();
    s.camera = {false, CameraShape::rounded, 0.3, CameraCorner::topTrailing, 0.01, false};
    // The zero and the negative number are deliberate values too: the round trip expects them back
    // unchanged, so reading must not clamp them.
    s.zoom = {false, ZoomStyle::dramatic, false, 0.5, 0.1, 0, 2, 0.25, -1};
    s.branding = {QStringLiteral("/home/ana/.local/share/Tavrin/Branding/logo.png"),
                  {true, TextAnchor::topLeading, 0.2, 0.5},
                  {true, WatermarkPattern::centre, 0.3, 0.1, 2.5}};
    s.titleBar = TitleBarStyle::dark;
    s.subtitles = fullSubtitles();
    return s;
}

} // namespace

TEST(RenderSettings, DefaultLookIsWrittenWithSortedKeys)
{
    // Three ways to the same look must agree: the default constructor, defaultSettings() and an
    // empty document. With no subtitles key at all, the captions are the default ones with their
    // backdrop, unlike an empty subtitles object.
    const RenderSettings settings;
    EXPECT_EQ(RenderSettings::defaultSettings(), settings);
    EXPECT_EQ(decoded<RenderSettings>("{}"), settings);
    // The camera bubble sits bottom left, the logo bottom right; no logo path is written.
    EXPECT_EQ(json::toCompactBytes(settings.toJson()),
              QByteArray(R"({"aspect":"original",)"
                         R"("background":{"gradient":{"_0":{"angle":0.7853981633974483,"colors":[)"
                         R"({"a":1,"b":0.5725490196078431,"g":0.19215686274509805,"r":0.1803921568627451},)"
                         R"({"a":1,"b":1,"g":1,"r":0.10588235294117647}],"id":"dusk","name":"Dusk"}}},)"
                         R"("branding":{"logo":{"anchor":"bottomTrailing","enabled":false,"opacity":0.9,)"
                         R"("size":0.075},"watermark":{"enabled":false,"opacity":0.14,"pattern":"diagonal",)"
                         R"("size":0.07,"spacing":1.6}},)"
                         R"("camera":{"corner":"bottomLeading","enabled":true,"margin":0.035,"mirrored":true,)"
                         R"("shape":"circle","size":0.24},)"
                         R"("cornerRadius":0.022,)"
                         R"("cursor":{"clickHighlight":true,"enabled":true,"scale":2,"smoothing":0.35,"style":"white",)"
                         R"("zoomCompensation":0.6},)"
                         R"("padding":0.1,)"
                         R"("shadow":{"offsetY":0.012,"opacity":0.35,"radius":0.035},)"
                         R"("subtitles":{"anchor":"bottom","backdrop":{"a":0.62,"b":0,"g":0,"r":0},)"
                         R"("color":{"a":1,"b":1,"g":1,"r":1},"size":0.042},)"
                         R"("titleBar":"none",)"
                         R"("zoom":{"clusterGap":1.5,"clusterRadius":0.25,"enabled":true,"holdOut":0.9,)"
                         R"("leadIn":0.35,"mergeGap":0.8,"minSegmentDuration":1.2,"respectNativeResolution":true,)"
                         R"("style":"standard"}})"));
}

TEST(RenderSettings, RoundTripsThroughTheFile)
{
    // Each variant takes full() and changes one optional or one alternative, so a failing case
    // points at that field alone.
    RenderSettings withoutBackdrop = full();
    withoutBackdrop.subtitles.backdrop.reset();
    RenderSettings withoutLogoPath = full();
    withoutLogoPath.branding.logoPath.reset();
    RenderSettings imageBackground = full();
    imageBackground.background = BackgroundStyle::Image{QStringLiteral("/tmp/back.jpg")};

    const std::pair<const char*, RenderSettings> cases[] = {
        {"default", RenderSettings::defaultSettings()}, {"plain", RenderSettings::plain()},
        {"full", full()},                               {"no backdrop", withoutBackdrop},
        {"no logo path", withoutLogoPath},              {"image background", imageBackground},
    };
    for (const auto& [name, settings] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(roundTrip(settings), settings);
    }
    // Absent optionals are left out, never written as null.
    const QJsonValue written = withoutBackdrop.toJson();
    EXPECT_FALSE(objectOf(valueAt(written, "subtitles")).contains("backdrop"));
    EXPECT_FALSE(objectOf(valueAt(withoutLogoPath.toJson(), "branding")).contains("logoPath"));
    // Searching the whole text works because no string in full() contains "null".
    EXPECT_FALSE(json::toBytes(written).contains("null"));
}

TEST(RenderSettings, MissingOrNullKeysTakeTheirDefaults)
{
    // Top level: every key may be missing or null.
    expectEveryKeyDefaulted(full(), objectOf(RenderSettings().toJson()));
    // The pointer: every key defaulted.
    expectEveryKeyDefaulted(fullCursor(), objectOf(CursorRenderSettings().toJson()));
    // Captions: every key defaulted, except that a missing backdrop means none.
    QJsonObject subtitleDefaults = objectOf(SubtitleStyle().toJson());
    // With the key gone from the defaults, the helper expects a missing or null backdrop to stay
    // out of the result instead of turning into the default colour.
    subtitleDefaults.remove("backdrop");
    expectEveryKeyDefaulted(fullSubtitles(), subtitleDefaults);

    struct Case {
        const char* json;
        std::function<void(RenderSettings&)> change; // applied to the default look
    };
    // The expected look is the default with one change applied. In the second row the unknown keys
    // version and render are ignored, so padding is 0.2 and not the nested 0.4. The shadow row
    // gives all three keys, since a shadow that is present may not leave any out.
    const Case cases[] = {
        {R"({"padding": null})", [](RenderSettings&) {}},
        {R"({"padding": 0.2, "version": 3, "render": {"padding": 0.4}})", [](RenderSettings& s) { s.padding = 0.2; }},
        {R"({"cursor": {}})",
         [](RenderSettings& s) { s.cursor = {true, 2.0, 0.35, true, 0.6, CursorStyle::white}; }},
        // Unlike the default captions, captions read from {} have no backdrop.
        {R"({"subtitles": {}})",
         [](RenderSettings& s) { s.subtitles = {{1, 1, 1, 1}, std::nullopt, 0.042, TextAnchor::bottom}; }},
        {R"({"subtitles": {"backdrop": null, "size": 1}})",
         [](RenderSettings& s) { s.subtitles = {{1, 1, 1, 1}, std::nullopt, 1, TextAnchor::bottom}; }},
        {R"({"shadow": {"opacity": 0, "radius": 0, "offsetY": 0}, "titleBar": "light"})",
         [](RenderSettings& s) {
             s.shadow = {0, 0, 0};
             s.titleBar = TitleBarStyle::light;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        RenderSettings expected;
        c.change(expected);
        EXPECT_EQ(decoded<RenderSettings>(c.json), expected);
    }
    // Guards the rows above: if the default captions had no backdrop either, those rows could not
    // tell the two rules apart.
    EXPECT_NE(decoded<RenderSettings>(R"({"subtitles": {}})").subtitles, SubtitleStyle());
}

TEST(RenderSettings, PresentShadowCameraAndZoomNeedEveryKey)
{
    // Tested as top-level documents, these two name the missing key "at the top level"; the loop
    // below repeats the check inside the settings and adds zoom.
    expectEveryKeyRequired(full().shadow);
    expectEveryKeyRequired(full().camera);

    // Through the render settings, the failure names the nested path.
    const QJsonValue written = full().toJson();
    for (const char* record : {"shadow", "camera", "zoom"}) {
        // The keys come from the written JSON, so a field added to one of these records is covered
        // without a change here. Removing shadow.radius, for example, must report radius missing
        // at shadow.
        for (const QString& key : objectOf(valueAt(written, record)).keys()) {
            const QString path = QLatin1String(record) + QLatin1Char('.') + key;
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(decodeError<RenderSettings>(withValue(written, path, std::nullopt)),
                      QStringLiteral("The key %1 is missing at %2.").arg(quoted(key), QLatin1String(record)));
        }
    }
    // Both radius and offsetY are absent, yet radius is the one named: the first failure follows
    // the order in which the record is read, not the sorted order of the written keys.
    EXPECT_EQ(decodeTextError<RenderSettings>(R"({"shadow": {"opacity": 0.5}})"),
              QStringLiteral("The key \u201cradius\u201d is missing at shadow."));
    EXPECT_EQ(decodeTextError<RenderSettings>(R"({"camera": {"enabled": true, "shape": "circle", "size": 0.2,
                                                             "corner": "topLeading", "margin": 0}})"),
              QStringLiteral("The key \u201cmirrored\u201d is missing at camera."));
}

TEST(RenderSettings, RejectsWrongTypesAndUnknownRawValues)
{
    struct Case {
        const char* path;
        QJsonValue value;
        const char* error;
    };
    // Each row replaces one value of an otherwise valid document, so the error can only come from
    // that path. Numbers do not pass for booleans, nor numeric text for numbers. The two spellings
    // are not interchangeable: an anchor is "center" and a watermark pattern "centre", and each is
    // rejected in the other's place.
    const Case cases[] = {
        {"padding", "0.1", "Expected a number at padding."},
        {"background", "none", "Expected an object at background."},
        {"shadow", 1, "Expected an object at shadow."},
        {"cursor.enabled", 1, "Expected true or false at cursor.enabled."},
        {"camera.size", "big", "Expected a number at camera.size."},
        {"camera.mirrored", QJsonValue(), "Expected a value but found null at camera.mirrored."},
        {"subtitles.backdrop", "black", "Expected an object at subtitles.backdrop."},
        {"subtitles.color", QJsonObject{{"r", 1}, {"g", 1}, {"b", 1}},
         "The key \u201ca\u201d is missing at subtitles.color."},
        {"branding.logoPath", 5, "Expected a string at branding.logoPath."},
        {"branding.watermark.spacing", "wide", "Expected a number at branding.watermark.spacing."},
        {"zoom.respectNativeResolution", "yes", "Expected true or false at zoom.respectNativeResolution."},
        {"aspect", 1, "Expected a string at aspect."},
        // Raw values are exact.
        {"aspect", "cinema", "Unknown value \u201ccinema\u201d at aspect."},
        {"aspect", "Original", "Unknown value \u201cOriginal\u201d at aspect."},
        {"cursor.style", "red", "Unknown value \u201cred\u201d at cursor.style."},
        {"camera.shape", "square", "Unknown value \u201csquare\u201d at camera.shape."},
        {"camera.corner", "bottomLeft", "Unknown value \u201cbottomLeft\u201d at camera.corner."},
        {"titleBar", "glass", "Unknown value \u201cglass\u201d at titleBar."},
        {"subtitles.anchor", "middle", "Unknown value \u201cmiddle\u201d at subtitles.anchor."},
        {"branding.logo.anchor", "centre", "Unknown value \u201ccentre\u201d at branding.logo.anchor."},
        {"branding.watermark.pattern", "center", "Unknown value \u201ccenter\u201d at branding.watermark.pattern."},
        {"zoom.style", "extreme", "Unknown value \u201cextreme\u201d at zoom.style."},
    };
    const QJsonValue written = full().toJson();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(decodeError<RenderSettings>(withValue(written, c.path, c.value)), QString::fromUtf8(c.error));
    }
}

TEST(RenderSettings, PlainDropsOnlyTheDecorationAndTheZoom)
{
    const RenderSettings& plain = RenderSettings::plain();
    // The background counts twice because its alternative is itself a key: gradient exists only in
    // the default look and none only in the plain one. As zoom.enabled is the only zoom path, the
    // other zoom settings must keep their defaults.
    const QSet<QString> expected{"background.gradient", "background.none", "padding", "cornerRadius",
                                 "shadow.opacity",      "shadow.radius",   "shadow.offsetY", "zoom.enabled"};
    EXPECT_EQ(differingPaths(plain.toJson(), RenderSettings::defaultSettings().toJson()), expected);
    EXPECT_EQ(plain.background, BackgroundStyle::None{});
    EXPECT_EQ(plain.padding, 0);
    EXPECT_EQ(plain.cornerRadius, 0);
    EXPECT_EQ(plain.shadow, (ShadowSettings{0, 0, 0}));
    EXPECT_FALSE(plain.zoom.enabled);
}

TEST(RenderSettings, EqualityCoversEveryFieldAndHashesAgree)
{
    // Changing any one written value, the gradient stops included, gives a different look.
    const RenderSettings base = full();
    const QJsonValue written = base.toJson();
    // Another valid raw value for each enumeration value that full() holds.
    const QHash<QString, QString> rawSwaps{
        {"vertical", "square"},      {"black", "white"},  {"dramatic", "subtle"}, {"rounded", "circle"},
        {"topTrailing", "topLeading"}, {"topLeading", "center"}, {"top", "bottom"},    {"centre", "grid"},
        {"dark", "light"},
    };
    // Walks down through the objects, building the dotted path, and tests each value that is not
    // an object. It is a std::function because the lambda has to call itself by name.
    const std::function<void(const QJsonValue&, const QString&)> visit = [&](const QJsonValue& value,
                                                                              const QString& path) {
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                visit(it.value(), path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key());
            return;
        }
        // The replacement must differ and still decode. Booleans flip, numbers grow by 0.25, and
        // the stops shrink to the first one. Enumeration text is swapped through rawSwaps, so
        // "vertical" becomes "square"; free text gains an x, so "mine" becomes "minex". A new
        // enumeration value in full() needs an entry in rawSwaps, or it gets the x too and no
        // longer decodes.
        QJsonValue changed;
        if (value.isBool())
            changed = !value.toBool();
        else if (value.isDouble())
            changed = value.toDouble() + 0.25;
        else if (value.isArray()) // the gradient stops
            changed = QJsonArray{value.toArray().first()};
        else if (!rawSwaps.contains(value.toString()))
            changed = value.toString() + QLatin1String("x");
        else
            changed = rawSwaps.value(value.toString());
        SCOPED_TRACE(path.toStdString());
        const RenderSettings other = decoded<RenderSettings>(withValue(written, path, changed));
        EXPECT_NE(other, base);
        // Putting the original value back must give base again, which shows that the difference
        // above comes from the changed value and not from the editing.
        EXPECT_EQ(decoded<RenderSettings>(withValue(written, path, value)), base);
    };
    visit(written, {});

    // Doubles compare numerically, and equal values hash alike.
    RenderSettings a = base;
    RenderSettings b = base;
    // 0.0 and -0.0 compare equal but have different bits, so a hash taken from the raw bits would
    // break the rule that equal looks hash alike. The lead-in and the backdrop's green are already
    // 0 in full(), so a and b differ only in the sign of zeros; changing those values there would
    // break this check.
    a.padding = 0.0;
    b.padding = -0.0;
    b.zoom.leadIn = -0.0;
    b.subtitles.backdrop = OrvelColor{0.2, -0.0, 0, 0.5};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(qHash(RenderSettings()), qHash(RenderSettings::defaultSettings()));
    const QSet<RenderSettings> looks{RenderSettings(), RenderSettings::plain(), base, a, b,
                                     RenderSettings::defaultSettings()};
    // Six looks go in and four remain: the default one is given twice, and a and b are equal.
    EXPECT_EQ(looks.size(), 4);
}
