// Textures filled from a thread of the caller's own through a context that shares the device's objects: the
// render thread's draws see each upload, and an upload never lands under a draw queued before it.
#include "GpuTestKit.h"

#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/UploadContext.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tavrin;
using gputest::bgraAt;
using gputest::device;

namespace {

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

std::array<int, 4> bgra(QColor colour)
{
    return { colour.blue(), colour.green(), colour.red(), 255 };
}

} // namespace

// Frames uploaded on one thread and drawn on another in turn, as a video export does: each draw shows the frame
// uploaded just before it, never the one before or after.
TEST(UploadContext, DrawsSeeEachUploadInTurn)
{
    const QSize size(64, 32);
    auto texture = Texture::makeTexture(filled(size, Qt::black), device(), false);
    ASSERT_TRUE(texture);
    std::mutex mutex;
    std::condition_variable wake;
    int uploaded = -1;
    int drawn = -1;
    const auto colourOf = [](int frame) { return QColor::fromHsv(frame * 37 % 360, 255, 255); };
    constexpr int kFrames = 12;

    std::thread uploader([&] {
        std::unique_ptr<UploadContext> context = UploadContext::create(device());
        ASSERT_TRUE(context);
        EXPECT_TRUE(context->usableOnThisThread());
        for (int frame = 0; frame < kFrames; ++frame) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return drawn == frame - 1; });
            }
            const QImage pixels = filled(size, colourOf(frame));
            context->replace(*texture, pixels.constBits(), pixels.bytesPerLine());
            {
                const std::lock_guard lock(mutex);
                uploaded = frame;
            }
            wake.notify_all();
        }
    });
    for (int frame = 0; frame < kFrames; ++frame) {
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return uploaded == frame; });
        }
        const QImage shown = gputest::drawTexture(texture, size);
        EXPECT_EQ(bgraAt(shown, 5, 5), bgra(colourOf(frame))) << "frame " << frame;
        EXPECT_EQ(bgraAt(shown, 60, 30), bgra(colourOf(frame))) << "frame " << frame;
        {
            const std::lock_guard lock(mutex);
            drawn = frame;
        }
        wake.notify_all();
    }
    uploader.join();
}

TEST(UploadContext, RefusesTheRenderThreadAndShortRows)
{
    auto texture = Texture::makeTexture(filled({ 4, 4 }, Qt::black), device(), false);
    ASSERT_TRUE(texture);
    std::thread([&] {
        std::unique_ptr<UploadContext> context = UploadContext::create(device());
        ASSERT_TRUE(context);
        const QImage pixels = filled({ 4, 4 }, Qt::red);
        EXPECT_THROW(context->replace(*texture, pixels.constBits(), 8), std::invalid_argument);
        device().run([&] {
            EXPECT_FALSE(context->usableOnThisThread());
            EXPECT_THROW(context->replace(*texture, pixels.constBits(), pixels.bytesPerLine()), std::logic_error);
        });
        context->replace(*texture, pixels.constBits(), pixels.bytesPerLine());
    }).join();
    EXPECT_EQ(bgraAt(gputest::drawTexture(texture, { 4, 4 }), 1, 1), bgra(Qt::red));
}

// A draw queued before an upload shows the pixels from before it, though the renderer has not run the draw yet
// when the upload comes: with the texture adopted (its passes leave fences) and without (the first upload waits
// for the render thread's work).
TEST(UploadContext, AnUploadNeverLandsUnderADrawQueuedBeforeIt)
{
    for (const bool adopted : { true, false }) {
        SCOPED_TRACE(adopted ? "adopted" : "not adopted");
        const QSize size(32, 32);
        auto texture = Texture::makeTexture(filled(size, Qt::blue), device(), false);
        auto target = RenderTarget::create(device(), size);
        auto program = gputest::texturedProgram();
        ASSERT_TRUE(texture && target && program);
        if (adopted)
            UploadContext::adopt(*texture);
        device().run([&] {
            RenderPass pass(*target);
            pass.setProgram(*program);
            pass.setRows(gputest::quadRecord(QRectF(QPointF(0, 0), size), size));
            pass.setTexture(0, *texture);
            pass.drawQuad();
        });
        std::thread([&] {
            std::unique_ptr<UploadContext> context = UploadContext::create(device());
            ASSERT_TRUE(context);
            const QImage red = filled(size, Qt::red);
            context->replace(*texture, red.constBits(), red.bytesPerLine());
        }).join();
        EXPECT_EQ(bgraAt(target->readBack(), 16, 16), bgra(Qt::blue));
        EXPECT_EQ(bgraAt(gputest::drawTexture(texture, size), 16, 16), bgra(Qt::red));
    }
}

// A texture made on the caller's thread is drawn by the render thread with the pixels it was made from (zeros
// without any), takes later uploads from either side, and a size beyond the device's gives nothing. The render
// thread and rows shorter than the width are refused.
TEST(UploadContext, MakesTexturesTheRenderThreadDraws)
{
    const QSize size(48, 24);
    std::shared_ptr<Texture> made;
    std::shared_ptr<Texture> zeros;
    std::thread([&] {
        std::unique_ptr<UploadContext> context = UploadContext::create(device());
        ASSERT_TRUE(context);
        QImage pixels = filled(size, Qt::green);
        pixels.setPixelColor(47, 23, Qt::red);
        made = context->make(TextureFormat::BGRA8, size, pixels.constBits(), pixels.bytesPerLine());
        zeros = context->make(TextureFormat::BGRA8, size, nullptr, 0);
        EXPECT_FALSE(context->make(TextureFormat::BGRA8, { device().maxTextureSize() + 1, 1 }, nullptr, 0));
        EXPECT_FALSE(context->make(TextureFormat::BGRA8, { 0, 4 }, nullptr, 0));
        EXPECT_THROW(context->make(TextureFormat::BGRA8, size, pixels.constBits(), 4), std::invalid_argument);
        device().run([&] { EXPECT_THROW(context->make(TextureFormat::BGRA8, size, nullptr, 0), std::logic_error); });
    }).join();
    ASSERT_TRUE(made && zeros);
    EXPECT_EQ(made->size(), size);
    EXPECT_EQ(made->mipLevelCount(), 1);
    const QImage shown = gputest::drawTexture(made, size);
    EXPECT_EQ(bgraAt(shown, 3, 3), bgra(Qt::green));
    EXPECT_EQ(bgraAt(shown, 47, 23), bgra(Qt::red));
    EXPECT_EQ(bgraAt(gputest::drawTexture(zeros, size), 10, 10), (std::array<int, 4> { 0, 0, 0, 0 }));

    const QImage blue = filled(size, Qt::blue);
    made->replace(blue.constBits(), blue.bytesPerLine());
    EXPECT_EQ(bgraAt(gputest::drawTexture(made, size), 3, 3), bgra(Qt::blue));
    std::thread([&] {
        std::unique_ptr<UploadContext> context = UploadContext::create(device());
        ASSERT_TRUE(context);
        const QImage red = filled(size, Qt::red);
        context->replace(*zeros, red.constBits(), red.bytesPerLine());
    }).join();
    EXPECT_EQ(bgraAt(gputest::drawTexture(zeros, size), 10, 10), bgra(Qt::red));
}
