/*
 * Checks the stored form of the zoom settings, alone and as the "zoom" part of the render
 * settings. An absent or null zoom gives the defaults, but an object that is present must carry
 * every key, since nothing is filled in from the defaults. Numbers pass through without range
 * checks, while style names must match exactly.
 */
#include "LookJson.h"

#include "Project/RenderSettings.h"
#include "Project/ZoomSettings.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The values are positional: six doubles in a row, from clusterGap to mergeGap, so swapping two of
// those fields would still compile but change the meaning.
const ZoomSettings kDefaultZoom{true, ZoomStyle::standard, true, 1.5, 0.25, 0.35, 0.9, 1.2, 0.8};

} // namespace

TEST(ZoomSettings, DefaultsApplyOnlyAsAWhole)
{
    EXPECT_EQ(ZoomSettings(), kDefaultZoom);
    EXPECT_EQ(decoded<RenderSettings>("{}").zoom, kDefaultZoom);
    EXPECT_EQ(decoded<RenderSettings>(R"({"zoom": null})").zoom, kDefaultZoom);
    // Compared byte for byte, so the keys must come out in alphabetical order, not in field order.
    EXPECT_EQ(json::toCompactBytes(kDefaultZoom.toJson()),
              QByteArray(R"({"clusterGap":1.5,"clusterRadius":0.25,"enabled":true,"holdOut":0.9,"leadIn":0.35,)"
                         R"("mergeGap":0.8,"minSegmentDuration":1.2,"respectNativeResolution":true,)"
                         R"("style":"standard"})"));

    // A partial object fails; all nine keys read.
    EXPECT_EQ(decodeTextError<RenderSettings>(R"({"zoom": {"enabled": false}})"),
              QStringLiteral("The key \u201cstyle\u201d is missing at zoom."));
    EXPECT_EQ(decoded<ZoomSettings>(
                  R"({"enabled": false, "style": "subtle", "respectNativeResolution": false, "clusterGap": 2,
                      "clusterRadius": 0.5, "leadIn": 0, "holdOut": 1, "minSegmentDuration": 0.5, "mergeGap": 0.1})"),
              (ZoomSettings{false, ZoomStyle::subtle, false, 2, 0.5, 0, 1, 0.5, 0.1}));
    expectEveryKeyRequired(kDefaultZoom);

    // The undecorated look only switches the zoom off.
    ZoomSettings off = kDefaultZoom;
    off.enabled = false;
    EXPECT_EQ(RenderSettings::plain().zoom, off);
}

TEST(ZoomSettings, RoundTripsAnyValues)
{
    // Thresholds are taken whatever their range.
    const ZoomSettings cases[] = {
        kDefaultZoom,
        {false, ZoomStyle::subtle, false, 0, 0, 0, 0, 0, 0},
        {true, ZoomStyle::dramatic, true, -1, 3.5, -0.25, 1e-9, 1e6, -0.5},
    };
    for (const ZoomSettings& zoom : cases) {
        SCOPED_TRACE(json::toCompactBytes(zoom.toJson()).constData());
        EXPECT_EQ(roundTrip(zoom), zoom);
        EXPECT_EQ(qHash(roundTrip(zoom)), qHash(zoom));
    }
    // Only the capital S is wrong here. The path is "style" without a "zoom" in front because
    // ZoomSettings itself is decoded as the root.
    EXPECT_EQ(decodeTextError<ZoomSettings>(
                  R"({"enabled": true, "style": "Standard", "respectNativeResolution": true, "clusterGap": 1.5,
                      "clusterRadius": 0.25, "leadIn": 0.35, "holdOut": 0.9, "minSegmentDuration": 1.2,
                      "mergeGap": 0.8})"),
              QStringLiteral("Unknown value \u201cStandard\u201d at style."));
}
