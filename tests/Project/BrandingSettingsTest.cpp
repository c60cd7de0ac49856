/*
 * Pins how branding settings pass between JSON and memory. Absent and null keys read as defaults,
 * the defaults are written out in full apart from the logo path, and a value written and read back
 * stays equal with an equal hash. Both tests take their filled-in value from fullBranding() and
 * their baseline from a default-constructed BrandingSettings.
 */
#include "LookJson.h"

#include "Project/BrandingSettings.h"
#include "Project/RenderSettings.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Each field in these two must differ from its default; one left equal would hide a lost key,
// because the default read in its place would still match.
const LogoSettings kFullLogo{true, TextAnchor::center, 0.2, 0.5};
const WatermarkSettings kFullWatermark{true, WatermarkPattern::grid, 0.3, 0.1, 2.5};

BrandingSettings fullBranding()
{
    return {QStringLiteral("/home/ana/.local/share/Tavrin/Branding/3F2A.png"), kFullLogo, kFullWatermark};
}

} // namespace

TEST(BrandingSettings, ReadsMissingKeysAsTheDefaults)
{
    // Spelled out as literals, not taken from LogoSettings(), so that a changed default fails here
    // instead of moving both sides together.
    const LogoSettings defaultLogo{false, TextAnchor::bottomTrailing, 0.075, 0.9};
    const WatermarkSettings defaultWatermark{false, WatermarkPattern::diagonal, 0.14, 0.07, 1.6};
    struct Case {
        const char* json;
        BrandingSettings expected;
    };
    const Case cases[] = {
        {R"({})", {std::nullopt, defaultLogo, defaultWatermark}},
        {R"({"logoPath": null, "logo": null, "watermark": {}})", {std::nullopt, defaultLogo, defaultWatermark}},
        {R"({"logo": {"enabled": true}})",
         {std::nullopt, {true, TextAnchor::bottomTrailing, 0.075, 0.9}, defaultWatermark}},
        // The middle pattern is spelled the British way.
        {R"({"logoPath": "/a b/l.png", "watermark": {"pattern": "centre", "opacity": 0}})",
         {QStringLiteral("/a b/l.png"), defaultLogo, {false, WatermarkPattern::centre, 0, 0.07, 1.6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decoded<BrandingSettings>(c.json), c.expected);
    }
    EXPECT_EQ(BrandingSettings(), cases[0].expected);
    // Render settings without "branding" carry the default branding.
    EXPECT_EQ(decoded<RenderSettings>(R"({"padding": 0})").branding, cases[0].expected);

    // The key lists come from the written defaults, where logoPath does not appear, so that key is
    // covered by the table above.
    expectEveryKeyDefaulted(fullBranding(), objectOf(BrandingSettings().toJson()));
    expectEveryKeyDefaulted(kFullLogo, objectOf(LogoSettings().toJson()));
    expectEveryKeyDefaulted(kFullWatermark, objectOf(WatermarkSettings().toJson()));
}

TEST(BrandingSettings, WritesTheLogoPathOnlyWhenThereIsOne)
{
    EXPECT_EQ(json::toCompactBytes(BrandingSettings().toJson()),
              QByteArray(R"({"logo":{"anchor":"bottomTrailing","enabled":false,"opacity":0.9,"size":0.075},)"
                         R"("watermark":{"enabled":false,"opacity":0.14,"pattern":"diagonal","size":0.07,)"
                         R"("spacing":1.6}})"));
    // A watermark switched on without a logo image keeps its settings and still has no path.
    BrandingSettings watermarkOnly;
    watermarkOnly.watermark.enabled = true;
    const std::pair<const char*, BrandingSettings> cases[] = {
        {"default", BrandingSettings()},
        {"full", fullBranding()},
        {"watermark without image", watermarkOnly},
    };
    for (const auto& [name, branding] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(roundTrip(branding), branding);
        // A null logoPath also reads back as no path, so the round trip alone could not tell a
        // written null from an absent key.
        EXPECT_EQ(objectOf(branding.toJson()).contains("logoPath"), branding.logoPath.has_value());
    }
    EXPECT_EQ(valueAt(fullBranding().toJson(), "logoPath"), QJsonValue(*fullBranding().logoPath));
    EXPECT_EQ(qHash(fullBranding()), qHash(roundTrip(fullBranding())));
    EXPECT_NE(BrandingSettings(), (BrandingSettings{QString(), {}, {}})) << "an empty path is still a path";
}
