/*
 * Checks how frame geometry, colours and settings are packed into the flat float records given to
 * the shaders. A record is read as rows of four floats, and the expectations fix which value
 * stands at which place, so a change of order here has to be matched in the shader that reads it.
 * The composite record is built from a frame with known numbers and compared row by row; the
 * smaller records are compared whole. Nothing is drawn.
 */
#include "Render/CompositorUniforms.h"

#include "Platform/Gpu/Texture.h"
#include "RenderTestKit.h"

#include <cmath>
#include <numbers>

using namespace tavrin;

namespace
{

// Row r (0-based) of a record.
template <size_t N> std::array<float, 4> row(const std::array<float, N>& record, int r)
{
    // Row r starts at float 4r, so row 6 is floats 24 to 27. The index is not checked: r has to be
    // below N / 4.
    return {record[size_t(r) * 4], record[size_t(r) * 4 + 1], record[size_t(r) * 4 + 2], record[size_t(r) * 4 + 3]};
}

CompositorFrame frameOf(BackgroundStyle background, bool hasTexture)
{
    CompositorFrame frame;
    frame.settings.background = std::move(background);
    frame.outputSize = {1920, 1080};
    frame.plateRect = {96, 94, 1657, 932};
    frame.cornerRadius = 20.5;
    frame.shadowBlur = 37.8;
    frame.shadowOffsetY = 12.96;
    frame.titleBarHeight = 40;
    frame.captureSize = {1920, 1080};
    // The texture's presence is what matters to the record, not its pixels: it decides whether a
    // picture background is drawn as a picture or replaced by a gradient.
    if (hasTexture)
        frame.background = rendertest::solidTexture({2, 2}, Qt::white);
    return frame;
}

} // namespace

TEST(CompositorUniforms, CompositeRecordFollowsTheBackgroundTable)
{
    const GradientPreset& dusk = GradientPreset::defaultPreset();
    const auto& first = dusk.colors.front();
    const auto& last = dusk.colors.back();
    // Taken by position, so the list needs at least three presets, and this one at least two
    // colours.
    const GradientPreset orchid = GradientPreset::all()[2];
    struct Case {
        const char* name;
        BackgroundStyle background;
        bool hasTexture;
        std::array<float, 4> a, b, directionAndKind;
    };
    // The expected values are narrowed to float just as the record's are, which lets the rows be
    // compared exactly.
    const auto f = [](double v) { return float(v); };
    // The third value of directionAndKind is 0 for none, 1 for solid, 2 for a gradient and 3 for a
    // picture. A picture without its texture becomes kind 2 with the default preset's first and
    // last colours, running along (1, 0). A gradient without colours runs from black to white, and
    // its angle 0 gives cos 0 = 1 and sin 0 = 0.
    const Case cases[] = {
        {"solid", BackgroundStyle::Solid{{0.2, 0.4, 0.6, 0.8}}, false, {0.2f, 0.4f, 0.6f, 0.8f}, {0, 0, 0, 0},
            {1, 0, 1, 0}},
        {"gradient", BackgroundStyle::Gradient{orchid}, false,
            {f(orchid.colors[0].r), f(orchid.colors[0].g), f(orchid.colors[0].b), 1},
            {f(orchid.colors[1].r), f(orchid.colors[1].g), f(orchid.colors[1].b), 1},
            {f(std::cos(orchid.angle)), f(std::sin(orchid.angle)), 2, 0}},
        {"gradient without colours", BackgroundStyle::Gradient{{"x", "X", {}, 0}}, false, {0, 0, 0, 1}, {1, 1, 1, 1},
            {1, 0, 2, 0}},
        {"picture with texture", BackgroundStyle::Image{"/a.png"}, true, {f(first.r), f(first.g), f(first.b), 1},
            {f(last.r), f(last.g), f(last.b), 1}, {1, 0, 3, 0}},
        {"picture without texture", BackgroundStyle::Image{"/a.png"}, false, {f(first.r), f(first.g), f(first.b), 1},
            {f(last.r), f(last.g), f(last.b), 1}, {1, 0, 2, 0}},
        {"system wallpaper without texture", BackgroundStyle::System{"x"}, false,
            {f(first.r), f(first.g), f(first.b), 1}, {f(last.r), f(last.g), f(last.b), 1}, {1, 0, 2, 0}},
        {"desktop picture with texture", BackgroundStyle::Wallpaper{}, true, {f(first.r), f(first.g), f(first.b), 1},
            {f(last.r), f(last.g), f(last.b), 1}, {1, 0, 3, 0}},
        {"none", BackgroundStyle::None{}, false, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompositorFrame frame = frameOf(c.background, c.hasTexture);
        // The zoom centre is given in capture pixels and stored as a fraction of the capture: 480
        // / 1920 = 0.25 and 810 / 1080 = 0.75, as row 6 expects.
        const CompositeUniforms record = compositeUniforms(frame, {2, {480, 810}});
        EXPECT_EQ(row(record, 0), (std::array<float, 4>{1920, 1080, 96, 94}));
        EXPECT_EQ(row(record, 1), (std::array<float, 4>{1657, 932, 20.5f, 0}));
        // The 0.35 is not set by frameOf; it is what a frame with default settings yields.
        EXPECT_EQ(row(record, 2), (std::array<float, 4>{0.35f, 37.8f, 12.96f, 0}));
        EXPECT_EQ(row(record, 3), c.a);
        EXPECT_EQ(row(record, 4), c.b);
        EXPECT_EQ(row(record, 5), c.directionAndKind);
        EXPECT_EQ(row(record, 6), (std::array<float, 4>{0.25f, 0.75f, 2, 0}));
        EXPECT_EQ(row(record, 7), (std::array<float, 4>{40, 1, 0, 0}));
    }
}

TEST(CompositorUniforms, ZoomCentreAndTitleBarStyle)
{
    CompositorFrame frame = frameOf(BackgroundStyle::None{}, false);
    // A capture dimension of one pixel or less is not divided by.
    frame.captureSize = {1, 0.5};
    frame.settings.titleBar = TitleBarStyle::dark;
    CompositeUniforms record = compositeUniforms(frame, {1.5, {0.3, 0.2}});
    // The height shows the rule: 0.2 stays 0.2, where dividing by 0.5 would have given 0.4.
    EXPECT_EQ(row(record, 6), (std::array<float, 4>{0.3f, 0.2f, 1.5f, 0}));
    EXPECT_EQ(row(record, 7)[1], 2);
    frame.settings.titleBar = TitleBarStyle::none;
    frame.titleBarHeight = 0;
    record = compositeUniforms(frame, {1, {0.5, 0.5}});
    // The style value is 1 here too, as with the default settings above, so it is the height of 0
    // that tells there is no bar.
    EXPECT_EQ(row(record, 7), (std::array<float, 4>{0, 1, 0, 0}));
}

TEST(CompositorUniforms, OtherRecordsPackTheirRowsInOrder)
{
    const auto sprite = spriteUniforms({10, 20, 30, 40}, {1920, 1080}, 0.5);
    EXPECT_EQ(sprite, (SpriteUniforms{10, 20, 30, 40, 1920, 1080, 0.5f, 0}));
    const auto camera = cameraUniforms({1, 2, 3, 4}, {640, 360}, 1.5, true);
    EXPECT_EQ(camera, (CameraUniforms{1, 2, 3, 4, 640, 360, 1.5f, 1}));
    const auto ripple = rippleUniforms({5, 6}, 7, 8, {100, 50}, 0.75, {1, 0.72, 0.3, 1});
    EXPECT_EQ(ripple, (RippleUniforms{5, 6, 7, 8, 100, 50, 0.75f, 0, 1, 0.72f, 0.3f, 1}));
    // The rectangle is stored as its four corners, top left, top right, bottom left, bottom right:
    // 10 + 100 = 110 and 20 + 50 = 70. The other records keep x, y, width and height.
    const auto shape
        = shapeUniforms({10, 20, 100, 50}, {1920, 1080}, 4, 0.9, {60, 45, 50, 25}, {1, 0, 0, 1}, 11.2, true);
    EXPECT_EQ(shape,
        (ShapeUniforms{
            10, 20, 110, 20, 10, 70, 110, 70, 1920, 1080, 4, 0.9f, 60, 45, 50, 25, 1, 0, 0, 1, 11.2f, 1, 0, 0}));
    const auto watermark = watermarkUniforms(
        {1920, 1080}, {96, 54, 1728, 972}, 21, {300, 75}, 120, -std::numbers::pi / 6, 0.14, true, true);
    EXPECT_EQ(watermark,
        (WatermarkUniforms{
            1920, 1080, 96, 54, 1728, 972, 21, 0, 300, 75, 120, float(-std::numbers::pi / 6), 0.14f, 1, 1, 0}));
    // The last argument, a count of 40, is stored as 32, the same limit that canvasBlurRects puts
    // on its list, so the count does not exceed the rectangles kept.
    const auto canvas = canvasImageUniforms(
        {70, 70, 160, 160}, {100, 100, 100, 100}, {800, 600}, 8, 5.26, 0.35, 20, 8, {0, 0, 0.5, 1}, 40);
    EXPECT_EQ(canvas,
        (CanvasImageUniforms{
            70, 70, 160, 160, 100, 100, 100, 100, 800, 600, 8, 5.26f, 0.35f, 20, 8, 0, 0, 0, 0.5f, 1, 32, 0, 0, 0}));
}

TEST(CompositorUniforms, CanvasBlurListKeepsTheFirst32AndIsNeverEmpty)
{
    EXPECT_EQ(canvasBlurRects({}), std::vector<float>(4, 0.0f));
    std::vector<QRectF> rects;
    // Rectangle i starts at (i, i + 1), so its numbers tell which one it is.
    for (int i = 0; i < 40; ++i)
        rects.emplace_back(i, i + 1, 10, 20);
    const std::vector<float> list = canvasBlurRects(rects);
    ASSERT_EQ(list.size(), 32u * 4);
    // The last rectangle kept is number 31, at (31, 32). Had the list kept the final 32 instead,
    // this would read 39.
    EXPECT_EQ(list[31 * 4], 31);
    EXPECT_EQ(list[31 * 4 + 1], 32);
}
