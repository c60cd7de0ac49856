// The steps of a frame after the composite: camera bubble, click ripples and the pointer; and the pass as a
// whole (threads, bad input).
#include "RenderTestKit.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/Texture.h"

#include <QPainter>

#include <atomic>
#include <cmath>
#include <thread>

using namespace tavrin;
using namespace tavrin::rendertest;

namespace
{

const QColor kGrey(128, 128, 128);

// A frame whose plate fills the whole output with a plain video (no background shows), capture = output.
CompositorFrame fullPlate(QSize size, QColor video)
{
    return layoutFrame(size, QSizeF(size), bareSettings(), video);
}

bool isGreyish(const std::array<int, 4>& bgra)
{
    return std::abs(bgra[0] - bgra[2]) < 6 && std::abs(bgra[1] - bgra[2]) < 6 && bgra[3] == 255;
}

// The rows spanned by the pointer's own pixels over a green video: its white fill and black outline (its
// shadow, at most 0.42 black, leaves more green than the outline).
std::pair<int, int> arrowRows(const QImage& image)
{
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const auto p = bgraAt(image, x, y);
            if (p[1] < 60 || p[2] > 215) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    return {top, bottom};
}

} // namespace

TEST(FramePass, CameraBubbleIsACircleOrRoundedSquareFilledFromTheFramesMiddle)
{
    // A 16:9 camera frame, left half red and right half blue, in a 100 px bubble at (50, 50) over grey video.
    QImage picture(160, 90, QImage::Format_ARGB32);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 80, 90, Qt::red);
    painter.fillRect(80, 0, 80, 90, Qt::blue);
    painter.end();
    const auto camera = Compositor::makeTexture(picture, compositor().device(), false);
    const auto red = rendertest::bgraOf(QColor(Qt::red));
    const auto blue = rendertest::bgraOf(QColor(Qt::blue));

    struct Case {
        const char* name;
        CameraShape shape;
        bool mirrored;
        bool nearCornerIsCamera; // the pixel 8 px into the square's top-left corner
    };
    const Case cases[] = {
        {"circle", CameraShape::circle, false, false},
        {"circle, mirrored", CameraShape::circle, true, false},
        {"rounded", CameraShape::rounded, false, true},
        {"rounded, mirrored", CameraShape::rounded, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositorFrame frame = fullPlate({200, 200}, kGrey);
        frame.settings.camera = {true, c.shape, 0.5, CameraCorner::topLeading, 0.25, c.mirrored};
        frame.cameraRect = QRectF(50, 50, 100, 100);
        frame.camera = camera;
        const QImage image = render(frame);
        EXPECT_TRUE(pixelNear(image, {60, 100}, c.mirrored ? blue : red, 2)) << "left side";
        EXPECT_TRUE(pixelNear(image, {140, 100}, c.mirrored ? red : blue, 2)) << "right side";
        // The square's very corner is outside both shapes (rounded: radius 18).
        EXPECT_TRUE(isGreyish(bgraAt(image, 51, 51)));
        const auto nearCorner = bgraAt(image, 58, 58);
        if (c.nearCornerIsCamera)
            EXPECT_EQ(nearCorner, c.mirrored ? blue : red);
        else
            EXPECT_TRUE(isGreyish(nearCorner));
        // Away from the bubble the video is untouched.
        EXPECT_TRUE(pixelNear(image, {190, 10}, rendertest::bgraOf(kGrey), 0));
    }
}

TEST(FramePass, NoCameraBubbleWithoutFrameOrWhenOffOrTooSmall)
{
    const auto camera = solidTexture({16, 9}, Qt::red);
    struct Case {
        const char* name;
        bool giveFrame;
        bool enabled;
        double size;
        bool giveRect;
    };
    const Case cases[] = {
        {"no camera frame", false, true, 0.5, true},
        {"camera off", true, false, 0.5, true},
        {"size 0.01", true, true, 0.01, true},
        {"no rectangle", true, true, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositorFrame frame = fullPlate({200, 200}, kGrey);
        frame.settings.camera.enabled = c.enabled;
        frame.settings.camera.size = c.size;
        if (c.giveRect)
            frame.cameraRect = QRectF(50, 50, 100, 100);
        if (c.giveFrame)
            frame.camera = camera;
        const QImage image = render(frame);
        EXPECT_TRUE(pixelNear(image, {100, 100}, rendertest::bgraOf(kGrey), 0));
        EXPECT_TRUE(pixelNear(image, {100, 152}, rendertest::bgraOf(kGrey), 0));
    }
}

TEST(FramePass, ClickRipplesGrowAndFadeForHalfASecond)
{
    // Black 200 × 200 video, capture = output, a click at (100, 100) at 2.0 s. Base size 19 px (scale 1).
    struct Case {
        const char* name;
        double time;
        bool secondary;
        bool highlight;
        CompositorFrame::Zoom zoom; // with the zoom on
        double radius; // where the ring is expected; 0: no ring at all
        std::array<int, 4> ring;
    };
    const double base = 19;
    const double zoomedBase = 19 * std::pow(2.0, 0.6);
    const Case cases[] = {
        {"left click at its time: white, alpha 0.75", 2.0, false, true, {1, {100, 100}}, 0.35 * base,
            {191, 191, 191, 255}},
        {"right click at its time: orange", 2.0, true, true, {1, {100, 100}}, 0.35 * base, {57, 138, 191, 255}},
        {"a quarter second later: wider and fainter", 2.25, false, true, {1, {100, 100}},
            ((1 - std::pow(0.5, 2.2)) * 1.5 + 0.35) * base, {96, 96, 96, 255}},
        {"just before half a second: barely there", 2.49, false, true, {1, {100, 100}},
            ((1 - std::pow(0.02, 2.2)) * 1.5 + 0.35) * base, {4, 4, 4, 255}},
        {"half a second later: gone", 2.5, false, true, {1, {100, 100}}, 0, {}},
        {"before the click: nothing", 1.99, false, true, {1, {100, 100}}, 0, {}},
        {"click highlight off", 2.0, false, false, {1, {100, 100}}, 0, {}},
        {"under zoom: placed and grown with the zoom", 2.0, false, true, {2, {75, 75}}, 0.35 * zoomedBase,
            {191, 191, 191, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositorFrame frame = fullPlate({200, 200}, Qt::black);
        frame.settings.cursor.enabled = true;
        frame.settings.cursor.clickHighlight = c.highlight;
        frame.settings.zoom.enabled = true;
        frame.zoom = c.zoom;
        // Under the zoom the click at (75, 75) lands in the plate's middle.
        const QPointF click = c.zoom.scale == 1 ? QPointF(100, 100) : QPointF(75, 75);
        frame.clicks = {{0.5, click, false}, {2.0, click, c.secondary}, {9.0, click, false}};
        frame.time = c.time;
        const QImage image = render(frame);
        if (c.radius == 0) {
            for (int y = 0; y < 200; y += 3)
                for (int x = 0; x < 200; x += 3)
                    ASSERT_EQ(bgraAt(image, x, y), (std::array<int, 4>{0, 0, 0, 255})) << x << ", " << y;
            continue;
        }
        // On the ring to the right of the centre (pixel centres sit half a pixel off).
        const int x = int(std::floor(100 + c.radius));
        EXPECT_TRUE(pixelNear(image, QPointF(x, 100), c.ring, 2));
        EXPECT_TRUE(pixelNear(image, QPointF(199 - x, 100), c.ring, 2)) << "left side";
        EXPECT_TRUE(pixelNear(image, {100, 100}, {0, 0, 0, 255}, 0)) << "the ring's middle stays clear";
    }
}

TEST(FramePass, PointerIsDrawnAtItsTipWithTheConfiguredSize)
{
    // A 400 × 400 green video; the pointer at the capture's middle, which every zoom below keeps in the middle.
    struct Case {
        const char* name;
        double zoomScale;
        double compensation;
        double scale;
        double arrowHeight; // 19 px × scale × zoom ^ compensation
    };
    const Case cases[] = {
        {"scale 2 unzoomed", 1, 0.6, 2, 38},
        {"scale 1", 1, 0.6, 1, 19},
        {"zoom 2, compensation 0: same size", 2, 0, 2, 38},
        {"zoom 2, compensation 1: twice the size", 2, 1, 2, 76},
    };
    const QColor green(0, 160, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositorFrame frame = fullPlate({400, 400}, green);
        frame.settings.cursor.enabled = true;
        frame.settings.cursor.scale = c.scale;
        frame.settings.cursor.zoomCompensation = c.compensation;
        frame.settings.zoom.enabled = true;
        frame.zoom = {c.zoomScale, {200, 200}};
        frame.pointer = QPointF(200, 200);
        const QImage image = render(frame);

        // The tip is at (200, 200): dark outline there, untouched video just above and left of it.
        const auto tip = bgraAt(image, 200, 200);
        EXPECT_LT(tip[1], 110) << "the outline at the tip";
        EXPECT_TRUE(pixelNear(image, {196, 196}, rendertest::bgraOf(green), 3));
        EXPECT_TRUE(pixelNear(image, {200, 195}, rendertest::bgraOf(green), 3));
        EXPECT_TRUE(pixelNear(image, {195, 200}, rendertest::bgraOf(green), 3));
        // The arrow reaches from its tip down by its height (and half its outline's width further).
        const auto [top, bottom] = arrowRows(image);
        EXPECT_GE(top, 200 - 0.06 * c.arrowHeight - 1);
        EXPECT_LE(top, 201);
        EXPECT_GE(bottom - 200, 0.93 * c.arrowHeight);
        EXPECT_LE(bottom - 200, 1.07 * c.arrowHeight);
    }
}

TEST(FramePass, PointerFollowsItsStyleAndCanBeOff)
{
    const QColor green(0, 160, 0);
    struct Case {
        const char* name;
        bool enabled;
        CursorStyle style;
        std::optional<QPointF> pointer;
        bool drawn;
    };
    const Case cases[] = {
        {"white", true, CursorStyle::white, QPointF(50, 50), true},
        {"black", true, CursorStyle::black, QPointF(50, 50), true},
        {"pointer off", false, CursorStyle::white, QPointF(50, 50), false},
        {"no position at this time", true, CursorStyle::white, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositorFrame frame = fullPlate({200, 200}, green);
        frame.settings.cursor.enabled = c.enabled;
        frame.settings.cursor.style = c.style;
        frame.settings.cursor.scale = 3;
        frame.pointer = c.pointer;
        const QImage image = render(frame);
        // Inside the arrow, a little below the tip and right of its left edge: the fill colour.
        const auto inside = bgraAt(image, 54, 74);
        if (!c.drawn)
            EXPECT_EQ(inside, rendertest::bgraOf(green));
        else if (c.style == CursorStyle::white)
            EXPECT_EQ(inside, (std::array<int, 4>{255, 255, 255, 255}));
        else
            EXPECT_EQ(inside, (std::array<int, 4>{0, 0, 0, 255}));
    }
}

TEST(FramePass, TwoThreadsRenderingAtOnceGetTheirOwnFrames)
{
    struct Worker {
        QColor background;
        QColor video;
        std::atomic<int> good = 0;
    };
    Worker workers[2] = {{QColor(255, 0, 0), QColor(0, 0, 255)}, {QColor(0, 255, 0), QColor(255, 255, 0)}};
    const int rounds = 25;
    auto work = [&](Worker& worker) {
        RenderSettings settings = bareSettings();
        settings.padding = 0.2;
        settings.background = BackgroundStyle::Solid{
            OrvelColor::bytes(worker.background.red(), worker.background.green(), worker.background.blue())};
        const CompositorFrame frame = layoutFrame({96, 64}, {64, 32}, settings, worker.video);
        auto target = RenderTarget::create(compositor().device(), {96, 64});
        for (int i = 0; i < rounds; ++i) {
            compositor().render(frame, *target);
            const QImage image = target->readBack();
            if (bgraAt(image, 1, 1) == rendertest::bgraOf(worker.background)
                && bgraAt(image, 48, 32) == rendertest::bgraOf(worker.video))
                ++worker.good;
        }
    };
    std::thread first(work, std::ref(workers[0]));
    std::thread second(work, std::ref(workers[1]));
    first.join();
    second.join();
    EXPECT_EQ(workers[0].good.load(), rounds);
    EXPECT_EQ(workers[1].good.load(), rounds);
}

TEST(FramePass, RefusesAFrameWithoutVideoOrATargetOfAnotherSize)
{
    CompositorFrame frame = fullPlate({64, 64}, kGrey);
    auto wrongSize = RenderTarget::create(compositor().device(), {64, 48});
    EXPECT_THROW(compositor().render(frame, *wrongSize), std::invalid_argument);
    frame.video = nullptr;
    auto target = RenderTarget::create(compositor().device(), {64, 64});
    EXPECT_THROW(compositor().render(frame, *target), std::invalid_argument);
    // The compositor keeps working afterwards.
    EXPECT_TRUE(pixelNear(render(fullPlate({64, 64}, kGrey)), {32, 32}, rendertest::bgraOf(kGrey), 0));
}
