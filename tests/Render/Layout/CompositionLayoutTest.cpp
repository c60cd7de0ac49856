/*
 * Checks the geometry of a composed frame against hand-computed tables: the output size, the plate
 * holding the capture with its title bar and decoration, the mapping of points under a zoom, and
 * the camera and logo rectangles. The size tests call a static function of the layout, while the
 * others first make a layout from a capture size, settings and an output size and then query it.
 * Layouts are built afresh in each test, so no test depends on another having run. Rectangle
 * positions are compared exactly after rounding to whole pixels, scales and mapped points mostly
 * within a small tolerance.
 */
#include "Project/RenderSettings.h"
#include "Render/CompositionLayout.h"
#include "TestSupport/Printers.h"
#include "Zoom/ZoomTrack.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tavrin;

namespace {

// Settings other than padding and title bar keep their defaults. The expected corner radius and
// shadow are therefore computed from the same settings object further down, not written as
// literals.
RenderSettings look(double padding, TitleBarStyle titleBar = TitleBarStyle::none)
{
    RenderSettings settings;
    settings.padding = padding;
    settings.titleBar = titleBar;
    return settings;
}

// Compares the four numbers one by one because QRectF's own == is approximate, and so that a
// failure names the side that is off. Failures are reported at these lines, so callers in a loop
// need their SCOPED_TRACE to tell which row failed.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_EQ(actual.x(), expected.x());
    EXPECT_EQ(actual.y(), expected.y());
    EXPECT_EQ(actual.width(), expected.width());
    EXPECT_EQ(actual.height(), expected.height());
}

} // namespace

TEST(CompositionLayout, ChoosesTheOutputSize)
{
    struct Case {
        const char* name;
        QSizeF capture;
        AspectPreset aspect;
        // Heights below 2 are lifted to 2 before the width is derived from them: wide at height 1
        // gives 2 * 16 / 9 = 3.56, so 4 x 2 and not 2 x 2.
        int targetHeight;
        QSizeF expected;
        // Rows that leave this out expect even sides, so a row about whole sides must name its
        // rounding.
        CompositionLayout::SideRounding rounding = CompositionLayout::SideRounding::even;
    };
    constexpr auto whole = CompositionLayout::SideRounding::whole;
    const QSizeF retina(2560, 1600);
    // With even sides, the width comes from the requested height before that height is made even:
    // wide at 1081 gives 1921.8, rounded to 1922, beside a height of 1080, where 1080 itself would
    // have given 1920. An odd result goes down, 1923 to 1922. The limit of 16384 scales both
    // sides, but the floor of 2 then outranks the ratio: 32768 x 1 shrinks to 16384 x 0.5 and
    // comes out as 16384 x 2.
    const Case cases[] = {
        { "original", retina, AspectPreset::original, 1080, { 1728, 1080 } },
        { "wide", retina, AspectPreset::wide, 1080, { 1920, 1080 } },
        { "vertical: 607.5 rounds up", retina, AspectPreset::vertical, 1080, { 608, 1080 } },
        { "square", retina, AspectPreset::square, 1080, { 1080, 1080 } },
        { "classic", retina, AspectPreset::classic, 1080, { 1440, 1080 } },
        { "width from the odd height", retina, AspectPreset::wide, 1081, { 1922, 1080 } },
        { "odd width made even", { 1923, 1080 }, AspectPreset::original, 1080, { 1922, 1080 } },
        { "target height 1", retina, AspectPreset::wide, 1, { 4, 2 } },
        { "target height 0", retina, AspectPreset::square, 0, { 2, 2 } },
        { "negative target height", retina, AspectPreset::classic, -40, { 2, 2 } },
        { "ratio rounding to 0", { 1, 1000 }, AspectPreset::original, 400, { 2, 400 } },
        { "ratio rounding to 1", { 3, 1000 }, AspectPreset::original, 400, { 2, 400 } },
        { "ratio rounding to 3", { 7, 1000 }, AspectPreset::original, 400, { 2, 400 } },
        { "capture height of 1 or less: its width is the ratio", { 3, 1 }, AspectPreset::original, 10, { 30, 10 } },
        { "a thin strip: the longer side at most 16384", { 32768, 1 }, AspectPreset::original, 1080, { 16384, 2 } },
        { "a capture of no height", { 32768, 0 }, AspectPreset::original, 2160, { 16384, 2 } },
        { "a tall target height", retina, AspectPreset::vertical, 1 << 30, { 9216, 16384 } },
        { "8K stays", { 7680, 4320 }, AspectPreset::original, 4320, { 7680, 4320 } },
        // Whole sides keep what rounding gives, odd or even, and the same floor of 2.
        { "whole: the odd height stays", { 1280, 720 }, AspectPreset::original, 405, { 720, 405 }, whole },
        { "whole: width from the odd height", retina, AspectPreset::wide, 1081, { 1922, 1081 }, whole },
        { "whole: odd width stays", { 1923, 1080 }, AspectPreset::original, 1080, { 1923, 1080 }, whole },
        { "whole: 607.5 rounds up", retina, AspectPreset::vertical, 1080, { 608, 1080 }, whole },
        { "whole: target height 1", retina, AspectPreset::wide, 1, { 4, 2 }, whole },
        { "whole: ratio rounding to 1", { 3, 1000 }, AspectPreset::original, 400, { 2, 400 }, whole },
        { "whole: ratio rounding to 3", { 7, 1000 }, AspectPreset::original, 400, { 3, 400 }, whole },
        { "whole: a thin strip", { 32768, 3 }, AspectPreset::original, 1081, { 16384, 2 }, whole },
        { "whole: a tall target height", retina, AspectPreset::vertical, (1 << 30) + 1, { 9216, 16384 }, whole },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompositionLayout::outputSizeFor(c.capture, c.aspect, c.targetHeight, c.rounding), c.expected);
    }
}

TEST(CompositionLayout, PlacesThePlate)
{
    struct Case {
        const char* name;
        QSizeF capture;
        RenderSettings settings;
        QSizeF output;
        // The capture's area alone; the title bar sits above it. In the tiny row, bar and plate
        // together are 14 + 20 = 34 px high and centred in 200, so the bar starts at 83 and the
        // plate at 97.
        QRectF plate;
        double titleBar;
        // The scale before the plate is rounded to pixels. With the dark title bar it is 972 /
        // 1126.08 = 0.86317, while the rounded plate would give 1657 / 1920 = 0.86302, far outside
        // the tolerance below.
        double plateScale;
        bool decorated; // corner radius and shadow from the settings
    };
    // A title bar adds 0.024 of the capture's width to the height that has to fit. For the 1000 x
    // 1000 capture that makes 1024, so the scale is 1080 / 1024, the plate 1054.7 rounded to 1055,
    // and the bar 25.3 rounded to 25.
    const Case cases[] = {
        {"padding 0.05", {1920, 1080}, look(0.05), {1920, 1080}, {96, 54, 1728, 972}, 0, 0.9, true},
        // 0.86317...; the title bar is 40 px (band 54 to 94) and x 131.5 rounds up.
        {"padding 0.05 with a title bar", {1920, 1080}, look(0.05, TitleBarStyle::dark), {1920, 1080},
         {132, 94, 1657, 932}, 40, 972 / (1080 + 1920 * 0.024), true},
        {"default look", {2560, 1600}, RenderSettings(), {1728, 1080}, {173, 108, 1382, 864}, 0, 0.54, true},
        {"no padding: the plate fills the frame", {2560, 1600}, look(0), {1728, 1080}, {0, 0, 1728, 1080}, 0,
         0.675, false},
        {"no padding: the limiting dimension", {1000, 1000}, look(0, TitleBarStyle::light), {1920, 1080},
         {433, 25, 1055, 1055}, 25, 1080 / 1024.0, false},
        {"negative padding counts as none", {1920, 1080}, look(-0.2), {1920, 1080}, {0, 0, 1920, 1080}, 0, 1, false},
        {"padding at the threshold: no decoration", {1920, 1080}, look(0.001), {1920, 1080},
         {2, 1, 1916, 1078}, 0, (1080 - 2 * 1.08) / 1080, false},
        {"a tiny plate still gets a 14 px title bar", {100, 100}, look(0.45, TitleBarStyle::light), {200, 200},
         {90, 97, 20, 20}, 14, 20 / 102.4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompositionLayout layout = CompositionLayout::make(c.capture, c.settings, c.output);
        EXPECT_EQ(layout.outputSize, c.output);
        expectRect(layout.plateRect, c.plate);
        EXPECT_EQ(layout.titleBarHeight, c.titleBar);
        EXPECT_NEAR(layout.plateScale, c.plateScale, 1e-12);
        // The shadow follows the frame's shorter side and the corners follow the plate's, so
        // padding changes the radius but not the blur. The plate's side is the rounded one without
        // the title bar: 932 in the dark title bar row, not 972.
        const double m = std::min(c.output.width(), c.output.height());
        const double side = std::min(c.plate.width(), c.plate.height());
        EXPECT_DOUBLE_EQ(layout.cornerRadius, c.decorated ? side * c.settings.cornerRadius : 0);
        EXPECT_DOUBLE_EQ(layout.shadowBlur, c.decorated ? m * c.settings.shadow.radius : 0);
        EXPECT_DOUBLE_EQ(layout.shadowOffsetY, c.decorated ? m * c.settings.shadow.offsetY : 0);
    }
}

TEST(CompositionLayout, MapsPointsUnderAZoom)
{
    const QSizeF capture(1920, 1080);
    // Without a title bar this plate is 1728 x 972 at (96, 54), a scale of 0.9 with its centre at
    // (960, 540), the numbers the checks below rely on.
    const CompositionLayout layout = CompositionLayout::make(capture, look(0.05), {1920, 1080});
    const QRectF plate = layout.plateRect;

    // Unzoomed, the capture's corners are the plate's corners.
    const ZoomSample wide{1, {960, 540}};
    EXPECT_EQ(layout.outputPoint({0, 0}, capture, wide), plate.topLeft());
    EXPECT_EQ(layout.outputPoint({1920, 1080}, capture, wide), plate.bottomRight());
    EXPECT_EQ(layout.outputPoint({1920, 0}, capture, wide), plate.topRight());

    // Some centres lie so near an edge that the view reaches past the capture: at 1.9 around x =
    // 1700 it extends 505 px to each side, to 2205 of 1920. The centre must still be used as
    // given.
    const ZoomSample zooms[] = {wide, {2, {500, 300}}, {1.9, {1700, 900}}, {2.6, {369.5, 208}}, {1.08, {960, 540}}};
    const QPointF points[] = {{0, 0}, {1920, 1080}, {123.25, 987}, {-40, 2000}, {960, 540}};
    for (const ZoomSample& zoom : zooms) {
        SCOPED_TRACE(zoom.scale);
        // The zoom's centre is always shown in the plate's centre.
        const QPointF centre = layout.outputPoint(zoom.center, capture, zoom);
        EXPECT_NEAR(centre.x(), plate.center().x(), 1e-9);
        EXPECT_NEAR(centre.y(), plate.center().y(), 1e-9);
        for (const QPointF& p : points) {
            // The two mappings must be exact inverses. The point (-40, 2000) lies outside the
            // capture, so clamping in either direction would break the round trip.
            const QPointF back = layout.capturePoint(layout.outputPoint(p, capture, zoom), capture, zoom);
            EXPECT_NEAR(back.x(), p.x(), 1e-9);
            EXPECT_NEAR(back.y(), p.y(), 1e-9);
        }
    }
    // Twice the zoom, twice the distance from the centre.
    EXPECT_EQ(layout.outputPoint({1060, 540}, capture, {2, {960, 540}}), QPointF(960 + 2 * 100 * 0.9, 540));

    // A capture of a single pixel row still maps there and back.
    const QSizeF line(400, 1);
    // One row of capture in two rows of output: the width already limits the scale to 1, so the
    // plate cannot fill the frame's height.
    const CompositionLayout flat = CompositionLayout::make(line, look(0), {400, 2});
    const ZoomSample z{1.5, {100, 0.25}};
    const QPointF back = flat.capturePoint(flat.outputPoint({30, 0.75}, line, z), line, z);
    EXPECT_NEAR(back.x(), 30, 1e-9);
    EXPECT_NEAR(back.y(), 0.75, 1e-9);
}

// The bubble's side is its size times the frame's shorter side, rounded: 0.24 * 1080 = 259.2 gives
// 259. Right and bottom positions count back from the far edge, as in 1920 - 38 - 216 = 1666. A
// size of 0.01 would be 10.8 px, which gives no rectangle at all.
TEST(CompositionLayout, PlacesTheCameraBubble)
{
    const CompositionLayout layout = CompositionLayout::make({1920, 1080}, RenderSettings(), {1920, 1080});
    struct Case {
        const char* name;
        bool enabled;
        double size;
        CameraCorner corner;
        std::optional<QRectF> expected;
    };
    // 216 px squares 38 px (0.035 of 1080, rounded) from the frame's edges.
    const Case cases[] = {
        {"bottom left", true, 0.2, CameraCorner::bottomLeading, QRectF(38, 826, 216, 216)},
        {"bottom right", true, 0.2, CameraCorner::bottomTrailing, QRectF(1666, 826, 216, 216)},
        {"top left", true, 0.2, CameraCorner::topLeading, QRectF(38, 38, 216, 216)},
        {"top right", true, 0.2, CameraCorner::topTrailing, QRectF(1666, 38, 216, 216)},
        {"default size", true, 0.24, CameraCorner::bottomLeading, QRectF(38, 783, 259, 259)},
        {"too small", true, 0.01, CameraCorner::bottomLeading, std::nullopt},
        {"switched off", false, 0.2, CameraCorner::bottomLeading, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraRenderSettings camera;
        camera.enabled = c.enabled;
        camera.size = c.size;
        camera.corner = c.corner;
        const std::optional<QRectF> rect = layout.cameraRect(camera);
        // Has to come before the comparison, since reading an empty expected value is undefined. A
        // mismatch here ends the whole test, so later rows are not run.
        ASSERT_EQ(rect.has_value(), c.expected.has_value());
        if (rect)
            expectRect(*rect, *c.expected);
    }
}

TEST(CompositionLayout, PlacesTheLogo)
{
    const CompositionLayout layout = CompositionLayout::make({1920, 1080}, RenderSettings(), {1920, 1080});
    struct Case {
        const char* name;
        bool enabled;
        TextAnchor anchor;
        double aspect;
        std::optional<QRectF> expected;
    };
    // A wide logo (aspect 12) would be 972 px wide: limited to 864 x 72. The margin is 38 px.
    const Case cases[] = {
        {"bottom right", true, TextAnchor::bottomTrailing, 12, QRectF(1018, 970, 864, 72)},
        {"top left", true, TextAnchor::topLeading, 12, QRectF(38, 38, 864, 72)},
        {"top", true, TextAnchor::top, 12, QRectF(528, 38, 864, 72)},
        {"centre", true, TextAnchor::center, 12, QRectF(528, 504, 864, 72)},
        {"left", true, TextAnchor::leading, 12, QRectF(38, 504, 864, 72)},
        {"square logo at the bottom", true, TextAnchor::bottom, 1, QRectF(920, 961, 81, 81)},
        {"halves round up", true, TextAnchor::trailing, 1.5, QRectF(1761, 500, 121.5, 81)},
        {"no usable aspect", true, TextAnchor::center, 0.001, std::nullopt},
        {"switched off", false, TextAnchor::center, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The logo's size stays at its default, so the 81 px in the table, and every row built on
        // it, changes if that default does.
        LogoSettings logo;
        logo.enabled = c.enabled;
        logo.anchor = c.anchor;
        const std::optional<QRectF> rect = layout.logoRect(logo, c.aspect);
        ASSERT_EQ(rect.has_value(), c.expected.has_value());
        if (rect) {
            EXPECT_EQ(rect->x(), c.expected->x());
            EXPECT_EQ(rect->y(), c.expected->y());
            // Width and height are left unrounded and come from a division or multiplication by
            // the aspect, hence a tolerance here but not for the position.
            EXPECT_NEAR(rect->width(), c.expected->width(), 1e-9);
            EXPECT_NEAR(rect->height(), c.expected->height(), 1e-9);
        }
    }
}
