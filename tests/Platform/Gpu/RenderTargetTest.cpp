#include "GpuTestKit.h"

#include "Platform/Gpu/RenderPass.h"

#include <QRectF>

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace tavrin;
using gputest::bgraAt;
using gputest::device;

TEST(RenderTarget, StartsTransparentAndClears)
{
    auto target = RenderTarget::create(device(), {5, 3});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->size(), QSize(5, 3));
    QImage image = target->readBack();
    EXPECT_EQ(image.size(), QSize(5, 3));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(bgraAt(image, 4, 2), (std::array<int, 4>{0, 0, 0, 0}));

    target->clear({0.0f, 0.0f, 0.5f, 0.5f});
    image = target->readBack();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(bgraAt(image, x, y), (std::array<int, 4>{128, 0, 0, 128}));

    // A target made where another was just let go of (the driver may hand its memory on) starts transparent too.
    const QSize large(640, 480);
    for (int round = 0; round < 3; ++round) {
        auto fresh = RenderTarget::create(device(), large);
        ASSERT_TRUE(fresh);
        const QImage pixels = fresh->readBack();
        for (int y = 0; y < large.height(); y += 7)
            for (int x = 0; x < large.width(); x += 5)
                ASSERT_EQ(bgraAt(pixels, x, y), (std::array<int, 4>{0, 0, 0, 0})) << round << ": " << x << "," << y;
        fresh->clear({1.0f, 1.0f, 1.0f, 1.0f});
    }
}

TEST(RenderTarget, GivesNothingForEmptyOrOversizedSizes)
{
    EXPECT_FALSE(RenderTarget::create(device(), {0, 10}));
    EXPECT_FALSE(RenderTarget::create(device(), {10, -1}));
    EXPECT_FALSE(RenderTarget::create(device(), {device().maxTextureSize() + 1, 1}));
}

// Drawing a quad over the top rows of the target puts the colour into the first rows read back, with no flip.
TEST(RenderTarget, DrawsTopDownAndReadsBackIntoAnyStride)
{
    const QSize size(6, 4);
    auto target = RenderTarget::create(device(), size);
    auto solid = gputest::solidProgram();
    device().run([&] {
        RenderPass pass(*target);
        pass.setProgram(*solid);
        pass.setRows(gputest::quadRecord(QRectF(2, 0, 3, 1), size, 1, {1, 0, 0, 1}));
        pass.drawQuad();
    });
    const qsizetype stride = size.width() * 4 + 8;
    std::vector<uchar> bytes(size_t(stride) * size.height(), 0xAB);
    target->readBack(bytes.data(), stride);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const uchar* pixel = bytes.data() + y * stride + x * 4;
            const bool inside = y == 0 && x >= 2 && x < 5;
            const std::array<int, 4> expected = inside ? std::array{0, 0, 255, 255} : std::array{0, 0, 0, 0};
            EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), expected) << x << "," << y;
        }
        EXPECT_EQ(bytes[y * stride + size.width() * 4], 0xAB) << "padding of row " << y << " was written";
    }
    EXPECT_THROW(target->readBack(bytes.data(), size.width() * 4 - 1), std::invalid_argument);
}

// Two threads draw and read back at the same time, each into its own target with its own colours and
// places; the draw and the read-back are separate jobs, so the other thread's jobs run in between.
TEST(RenderTarget, ConcurrentCallersGetTheirOwnResults)
{
    const QSize size(16, 16);
    auto solid = gputest::solidProgram(Blending::Off);
    std::latch start(2);
    std::atomic<int> mismatches = 0;
    const auto worker = [&](int id) {
        auto target = RenderTarget::create(device(), size);
        start.arrive_and_wait();
        for (int i = 0; i < 40; ++i) {
            const int row = (i + id * 7) % size.height();
            const int level = 60 + i * 5; // whole bytes, so no rounding is involved
            const float shade = float(level) / 255.0f;
            const PremultipliedRgba colour =
                id == 0 ? PremultipliedRgba{shade, 0, 0, 1} : PremultipliedRgba{0, 0, shade, 1};
            device().submit([&] {
                RenderPass pass(*target);
                pass.setProgram(*solid);
                pass.setRows(gputest::quadRecord(QRectF(0, row, size.width(), 1), size, 1, colour));
                pass.drawQuad();
            }).waitForFinished();
            const QImage image = target->readBack();
            const int expectedRed = id == 0 ? level : 0;
            const int expectedBlue = id == 1 ? level : 0;
            for (int y = 0; y < size.height(); ++y) {
                const auto pixel = bgraAt(image, 3, y);
                const std::array<int, 4> expected =
                    y == row ? std::array{expectedBlue, 0, expectedRed, 255} : std::array{0, 0, 0, 0};
                if (pixel != expected)
                    ++mismatches;
            }
        }
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// A layer drawn in a pass of its own inside another pass (its target made there too) and copied in: the outer
// pass keeps its target and scissor, the copy is limited by the scissor, and only a same-size target copies.
TEST(RenderTarget, APassInsideAnotherDrawsALayerTheOuterOneCopies)
{
    const QSize size(6, 4);
    auto target = RenderTarget::create(device(), size);
    auto solid = gputest::solidProgram();
    std::shared_ptr<RenderTarget> layer;
    device().run([&] {
        RenderPass pass(*target);
        pass.setScissor(QRect(0, 0, 3, 4));
        layer = RenderTarget::create(device(), size);
        // Made inside the pass, a target starts transparent outside the pass's scissor as well.
        const QImage fresh = layer->readBack();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                EXPECT_EQ(bgraAt(fresh, x, y), (std::array<int, 4>{0, 0, 0, 0})) << x << "," << y;
        {
            RenderPass layerPass(*layer);
            layerPass.setProgram(*solid);
            layerPass.setRows(gputest::quadRecord(QRectF(0, 0, 6, 4), size, 1, {0, 0, 1, 1}));
            layerPass.drawQuad();
        }
        pass.copy(*layer);
        pass.setProgram(*solid);
        pass.setRows(gputest::quadRecord(QRectF(0, 3, 6, 1), size, 1, {1, 0, 0, 1}));
        pass.drawQuad();
        auto small = RenderTarget::create(device(), {2, 2});
        EXPECT_THROW(pass.copy(*small), std::invalid_argument);
    });
    const QImage image = target->readBack();
    const QImage layerImage = layer->readBack();
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            std::array<int, 4> expected{0, 0, 0, 0};
            if (x < 3)
                expected = y == 3 ? std::array{0, 0, 255, 255} : std::array{255, 0, 0, 255};
            EXPECT_EQ(bgraAt(image, x, y), expected) << x << "," << y;
            EXPECT_EQ(bgraAt(layerImage, x, y), (std::array{255, 0, 0, 255})) << x << "," << y;
        }
    }
}

// A copy of a rectangle takes only the source's pixels inside it, at the same place, the part outside the target
// left out; the rest of the target keeps its pixels.
TEST(RenderTarget, ARectangleCopyTakesOnlyItsPixels)
{
    const QSize size(6, 4);
    auto target = RenderTarget::create(device(), size);
    auto layer = RenderTarget::create(device(), size);
    ASSERT_TRUE(target && layer);
    target->clear({1, 0, 0, 1});
    layer->clear({0, 0, 1, 1});
    device().run([&] {
        RenderPass pass(*target, RenderPass::KeepPixels{});
        pass.copy(*layer, QRect(4, 1, 5, 2)); // reaches past the right edge
        pass.copy(*layer, QRect(0, 3, 1, 0)); // empty: copies nothing
        auto small = RenderTarget::create(device(), {2, 2});
        EXPECT_THROW(pass.copy(*small, QRect(0, 0, 1, 1)), std::invalid_argument);
    });
    const QImage image = target->readBack();
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const bool copied = x >= 4 && y >= 1 && y <= 2;
            EXPECT_EQ(bgraAt(image, x, y), copied ? (std::array{255, 0, 0, 255}) : (std::array{0, 0, 255, 255}))
                << x << "," << y;
        }
}

// Read-backs started one after another, with the target drawn over between them, each return what was drawn
// before their own start; a slot is free again once finished, and misuse is refused.
TEST(RenderTarget, AsynchronousReadBacksKeepWhatWasDrawnWhenTheyStarted)
{
    auto target = RenderTarget::create(device(), {3, 2}, TextureFormat::R8);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->rowBytes(), 3);
    const float levels[RenderTarget::kReadBackSlots] = {0.25f, 0.5f, 1.0f};
    device().run([&] {
        int started[RenderTarget::kReadBackSlots];
        for (int i = 0; i < RenderTarget::kReadBackSlots; ++i) {
            RenderPass(*target, {levels[i], 0, 0, 0});
            started[i] = target->startReadBack();
        }
        EXPECT_THROW(target->startReadBack(), std::logic_error); // every slot is taken
        for (int i = 0; i < RenderTarget::kReadBackSlots; ++i) {
            std::uint8_t bytes[2][4] = {};
            target->finishReadBack(started[i], bytes, 4); // rows of 4 bytes: a stride longer than the row
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(bytes[y][x], std::lround(levels[i] * 255)) << "read-back " << i;
                EXPECT_EQ(bytes[y][3], 0); // the padding is left alone
            }
        }
        EXPECT_THROW(target->finishReadBack(started[0], nullptr, 3), std::logic_error); // finished already
        EXPECT_NO_THROW(target->finishReadBack(target->startReadBack(), std::vector<std::uint8_t>(6).data(), 3));
    });
    EXPECT_THROW(target->startReadBack(), std::logic_error); // off the render thread
    EXPECT_THROW(target->readBack(), std::invalid_argument); // an image is BGRA only
}
