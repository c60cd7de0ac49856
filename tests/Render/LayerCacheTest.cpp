// The cached layers of a frame (background, window shadow, title bar): frames drawn over them equal the one-pass
// composite, also drawn into a target that still holds another picture, and a change of the look draws them again
// while a change of the zoom does not.
#include "RenderTestKit.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Render/CompositorUniforms.h"
#include "TestSupport/Artefacts.h"

#include <functional>

using namespace tavrin;
using namespace tavrin::rendertest;

namespace
{

// The frame's composite drawn in one pass by the program that draws every layer per pixel.
QImage renderOnePass(const CompositorFrame& frame)
{
    Compositor& shared = compositor();
    auto target = RenderTarget::create(shared.device(), frame.outputSize.toSize());
    if (!target)
        throw std::runtime_error("no render target");
    shared.device().run([&] {
        RenderPass pass(*target);
        pass.setProgram(shared.pipeline(Compositor::Pipeline::composite));
        pass.setRows(compositeUniforms(frame, frame.effectiveZoom()));
        pass.setTexture(0, *frame.video);
        pass.setTexture(1, frame.background ? *frame.background : shared.placeholderTexture());
        pass.drawTriangle();
    });
    return target->readBack();
}

// The frame drawn as the exporter draws it: into a target that still holds an earlier, unrelated picture, kept.
QImage renderOverAnotherPicture(const CompositorFrame& frame)
{
    Compositor& shared = compositor();
    auto target = RenderTarget::create(shared.device(), frame.outputSize.toSize());
    if (!target)
        throw std::runtime_error("no render target");
    target->clear({0.1f, 0.8f, 0.3f, 1});
    shared.device().run([&] {
        RenderPass pass(*target, RenderPass::KeepPixels{});
        shared.encode(frame, pass);
    });
    return target->readBack();
}

struct Difference {
    int levels = 0; // the largest difference of a byte
    QPoint at;
};

Difference largestDifference(const QImage& a, const QImage& b)
{
    Difference largest;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const auto pa = bgraAt(a, x, y);
            const auto pb = bgraAt(b, x, y);
            for (int i = 0; i < 4; ++i)
                if (std::abs(pa[i] - pb[i]) > largest.levels)
                    largest = {std::abs(pa[i] - pb[i]), QPoint(x, y)};
        }
    return largest;
}

// Passes when the two images have the same size and no byte differs by more than two levels.
::testing::AssertionResult samePicture(const QImage& drawn, const QImage& expected)
{
    if (drawn.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes differ";
    const Difference d = largestDifference(drawn, expected);
    if (d.levels <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d.levels << " levels apart at (" << d.at.x() << ", " << d.at.y()
                                         << "): " << ::testing::PrintToString(bgraAt(drawn, d.at.x(), d.at.y()))
                                         << " instead of "
                                         << ::testing::PrintToString(bgraAt(expected, d.at.x(), d.at.y()));
}

// A picture with detail in both directions, so a background drawn from a stale or misplaced cache shows.
std::shared_ptr<Texture> pictureTexture(QColor corner, bool mipmapped = true)
{
    QImage image(96, 64, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(
                x, y, qRgb(corner.red() ^ (x * 2), corner.green() ^ (y * 3), corner.blue() ^ ((x + y) & 0xff)));
    return Compositor::makeTexture(image, compositor().device(), mipmapped);
}

// A padded window with corners, shadow and a light title bar over a picture, the zoom on.
RenderSettings windowLook()
{
    RenderSettings settings = bareSettings();
    settings.padding = 0.15;
    settings.cornerRadius = 0.1;
    settings.shadow = {0.8, 0.06, 0.02};
    settings.background = BackgroundStyle::Image{"/beach.png"};
    settings.titleBar = TitleBarStyle::light;
    settings.zoom.enabled = true;
    return settings;
}

} // namespace

TEST(LayerCache, FramesEqualTheOnePassCompositeColdAndWarm)
{
    struct Case {
        const char* name;
        std::function<void(RenderSettings&)> look;
        std::function<void(CompositorFrame&)> frame;
    };
    const Case cases[] = {
        {"gradient, shadow and light title bar",
            [](RenderSettings& s) {
                s = windowLook();
                s.background = BackgroundStyle::Gradient{GradientPreset::defaultPreset()};
            },
            {}},
        {"picture, dark title bar, zoomed in",
            [](RenderSettings& s) {
                s = windowLook();
                s.padding = 0.1;
                s.cornerRadius = 0.2;
                s.titleBar = TitleBarStyle::dark;
            },
            [](CompositorFrame& f) {
                f.background = pictureTexture(QColor(30, 140, 90));
                f.zoom = {2.5, QPointF(70, 20)};
            }},
        {"plate between pixels, half-transparent background",
            [](RenderSettings& s) {
                s.padding = 0.2;
                s.cornerRadius = 0.15;
                s.background = BackgroundStyle::Solid{{0.9, 0.3, 0.1, 0.5}};
            },
            [](CompositorFrame& f) {
                f.plateRect = QRectF(40.4, 27.6, 119.3, 57.7);
                f.titleBarHeight = 0;
            }},
        {"no background, no padding", [](RenderSettings& s) { s.background = BackgroundStyle::None{}; }, {}},
        {"a large video shrunk onto the plate: four taps a pixel",
            [](RenderSettings& s) {
                s = windowLook();
                s.titleBar = TitleBarStyle::none;
            },
            [](CompositorFrame& f) {
                f.video = quadrantTexture({400, 200});
                f.zoom = {1.3, QPointF(40, 30)};
            }},
        // The plate's interior is filled on the renderer's fast path for textured rectangles where the video has
        // no mipmaps: its filtering must match the composite's.
        {"a detailed video magnified onto the plate: one tap a pixel", [](RenderSettings& s) { s = windowLook(); },
            [](CompositorFrame& f) {
                f.video = pictureTexture(QColor(90, 20, 200), false);
                f.zoom = {1.4, QPointF(50, 30)};
            }},
        {"a detailed mipmapped video",
            [](RenderSettings& s) {
                s = windowLook();
                s.titleBar = TitleBarStyle::dark;
            },
            [](CompositorFrame& f) { f.video = pictureTexture(QColor(10, 200, 120), true); }},
        {"corners rounder than the plate is high",
            [](RenderSettings& s) {
                s.padding = 0.1;
                s.cornerRadius = 0.6;
            },
            {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings settings = bareSettings();
        c.look(settings);
        CompositorFrame frame = layoutFrame({200, 100}, {100, 50}, settings);
        frame.video = quadrantTexture({100, 50});
        if (c.frame)
            c.frame(frame);
        const QImage expected = renderOnePass(frame);
        const std::uint64_t builds = compositor().layerCacheBuilds();
        EXPECT_TRUE(samePicture(render(frame), expected)) << "drawing the layers";
        EXPECT_TRUE(samePicture(render(frame), expected)) << "from the cache";
        const QImage over = renderOverAnotherPicture(frame);
        EXPECT_TRUE(samePicture(over, expected)) << "over an earlier picture";
        test::keepGrab(over, QStringLiteral("layer-cache-%1.png").arg(&c - cases));
        EXPECT_EQ(compositor().layerCacheBuilds(), builds + 1);
    }
}

TEST(LayerCache, ALookChangeRedrawsTheLayersAZoomChangeDoesNot)
{
    const std::shared_ptr<Texture> beach = pictureTexture(QColor(200, 170, 60));
    struct Case {
        const char* name;
        std::function<void(RenderSettings&, QSize&)> look;
        std::function<void(CompositorFrame&)> frame;
        bool redraws;
    };
    const Case cases[] = {
        {"background", [](RenderSettings& s, QSize&) { s.background = BackgroundStyle::Solid{{0.2, 0.4, 0.9, 1}}; },
            {}, true},
        {"padding", [](RenderSettings& s, QSize&) { s.padding = 0.3; }, {}, true},
        {"shadow", [](RenderSettings& s, QSize&) { s.shadow.opacity = 0.1; }, {}, true},
        {"corner radius", [](RenderSettings& s, QSize&) { s.cornerRadius = 0.3; }, {}, true},
        {"title-bar style", [](RenderSettings& s, QSize&) { s.titleBar = TitleBarStyle::dark; }, {}, true},
        {"output size", [](RenderSettings&, QSize& output) { output = {240, 120}; }, {}, true},
        {"background picture", {}, [](CompositorFrame& f) { f.background = pictureTexture(QColor(20, 60, 220)); },
            true},
        {"zoom", {}, [](CompositorFrame& f) { f.zoom = {3, QPointF(25, 12)}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings settings = windowLook();
        QSize output(200, 100);
        const auto frameOf = [&] {
            CompositorFrame frame = layoutFrame(output, {100, 50}, settings);
            frame.video = quadrantTexture({100, 50});
            frame.background = beach;
            return frame;
        };
        CompositorFrame frame = frameOf();
        const QImage before = render(frame);
        const std::uint64_t builds = compositor().layerCacheBuilds();

        if (c.look) {
            c.look(settings, output);
            frame = frameOf();
        }
        if (c.frame)
            c.frame(frame);
        const QImage after = render(frame);
        EXPECT_EQ(compositor().layerCacheBuilds(), builds + (c.redraws ? 1 : 0));
        EXPECT_TRUE(samePicture(after, renderOnePass(frame)));
        if (before.size() == after.size()) {
            EXPECT_GT(largestDifference(before, after).levels, 40) << "the change shows in the frame";
        }
    }
}

// Looks let go of give their layers back (all at once when released with no idle time, and a look whose background
// picture is gone at the next frame drawn), and a look drawn again afterwards has its layers drawn anew, alike.
TEST(LayerCache, ReleasedLooksAreDrawnAgainAlike)
{
    Compositor& shared = compositor();
    const std::shared_ptr<Texture> beach = pictureTexture(QColor(200, 170, 60));
    const auto frameOf = [](const RenderSettings& settings, std::shared_ptr<Texture> background) {
        CompositorFrame frame = layoutFrame({200, 100}, {100, 50}, settings);
        frame.video = quadrantTexture({100, 50});
        frame.background = std::move(background);
        return frame;
    };
    RenderSettings gradient = windowLook();
    gradient.background = BackgroundStyle::Gradient{GradientPreset::defaultPreset()};
    const CompositorFrame window = frameOf(windowLook(), beach);
    const CompositorFrame plain = frameOf(gradient, nullptr);

    shared.releaseIdleLayers(std::chrono::milliseconds(0));
    EXPECT_EQ(shared.cachedLooks(), 0);
    const QImage windowBefore = render(window);
    const QImage plainBefore = render(plain);
    EXPECT_EQ(shared.cachedLooks(), 2);
    shared.releaseIdleLayers(std::chrono::milliseconds(0));
    EXPECT_EQ(shared.cachedLooks(), 0);

    const std::uint64_t builds = shared.layerCacheBuilds();
    const QImage windowAfter = render(window);
    EXPECT_EQ(shared.layerCacheBuilds(), builds + 1) << "the released look is drawn anew";
    EXPECT_TRUE(samePicture(windowAfter, windowBefore));
    EXPECT_TRUE(samePicture(windowAfter, renderOnePass(window)));
    test::keepGrab(windowAfter, QStringLiteral("layer-cache-released.png"));
    EXPECT_TRUE(samePicture(render(plain), plainBefore));
    EXPECT_EQ(shared.cachedLooks(), 2);

    // A third look over a picture nobody holds any more: it goes at the next frame, whatever its age.
    {
        CompositorFrame passing = frameOf(windowLook(), pictureTexture(QColor(20, 60, 220)));
        render(passing);
    }
    EXPECT_EQ(shared.cachedLooks(), 3);
    EXPECT_TRUE(samePicture(render(plain), plainBefore));
    EXPECT_EQ(shared.cachedLooks(), 2);
    EXPECT_EQ(shared.layerCacheBuilds(), builds + 3) << "the kept looks are not drawn again";
}
