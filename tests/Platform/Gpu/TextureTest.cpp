#include "GpuTestKit.h"

#include "Platform/Gpu/RenderPass.h"

#include <QColor>
#include <QColorSpace>
#include <QPainter>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace tavrin;
using gputest::bgraAt;
using gputest::device;

namespace {

QImage filled(QSize size, QColor colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

QImage tagged(QImage image, QColorSpace::NamedColorSpace colorSpace)
{
    image.setColorSpace(colorSpace);
    return image;
}

} // namespace

TEST(Texture, StoresImagesAsPremultipliedBgra)
{
    struct Case {
        const char* name;
        QImage image;
        std::array<int, 4> bgra;
    };
    const Case cases[] = {
        {"opaque red", filled({1, 1}, QColor(255, 0, 0)), {0, 0, 255, 255}},
        {"half-transparent white", filled({1, 1}, QColor(255, 255, 255, 128)), {128, 128, 128, 128}},
        {"RGB888 green", filled({1, 1}, QColor(0, 255, 0), QImage::Format_RGB888), {0, 255, 0, 255}},
        {"indexed blue", filled({1, 1}, QColor(0, 0, 255), QImage::Format_ARGB32).convertToFormat(
                             QImage::Format_Indexed8),
         {255, 0, 0, 255}},
        // Converted to sRGB: the same red is more saturated in Display P3.
        {"Display P3 tagged", tagged(filled({1, 1}, QColor(200, 100, 100)), QColorSpace::DisplayP3),
         {97, 93, 215, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto texture = Texture::makeTexture(c.image, device(), false);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->size(), QSize(1, 1));
        EXPECT_EQ(texture->format(), TextureFormat::BGRA8);
        const auto bgra = bgraAt(gputest::drawTexture(texture, {1, 1}), 0, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(bgra[i], c.bgra[i], 1) << "byte " << i;
    }
}

TEST(Texture, GivesNothingForEmptyOrOversizedImages)
{
    EXPECT_FALSE(Texture::makeTexture(QImage(), device(), false));
    EXPECT_FALSE(Texture::makeTexture(QImage(0, 5, QImage::Format_ARGB32), device(), true));
    EXPECT_FALSE(Texture::makeTexture(QImage(5, 0, QImage::Format_ARGB32), device(), false));
    const QImage tooWide = filled({device().maxTextureSize() + 1, 1}, Qt::red);
    EXPECT_FALSE(Texture::makeTexture(tooWide, device(), false));
    EXPECT_FALSE(Texture::makeTexture(TextureFormat::R8, {1, device().maxTextureSize() + 1}, nullptr, 0, device(),
                                      false));
}

TEST(Texture, RowZeroIsTheTopRow)
{
    // Top row red, the rest blue: drawn unscaled and read back, row 0 is red and the last row blue.
    QImage image = filled({4, 4}, Qt::blue);
    for (int x = 0; x < 4; ++x)
        image.setPixelColor(x, 0, Qt::red);
    auto texture = Texture::makeTexture(image, device(), false);
    ASSERT_TRUE(texture);
    const QImage back = gputest::drawTexture(texture, {4, 4});
    EXPECT_EQ(back.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(bgraAt(back, 1, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(bgraAt(back, 1, 3), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(back.copy(0, 0, 4, 1), image.convertToFormat(QImage::Format_ARGB32_Premultiplied).copy(0, 0, 4, 1));
}

TEST(Texture, MipmappedTextureHasTheFullChainFilledAndSamplesIt)
{
    // Black with a white 16×16 block in the middle: sampled at full size the centre is white, while the
    // 1×1 level holds the average (16·16 / 256·256 of white, about 1 in 255).
    QImage image = filled({256, 256}, Qt::black);
    QPainter(&image).fillRect(120, 120, 16, 16, Qt::white);
    auto mipmapped = Texture::makeTexture(image, device(), true);
    auto single = Texture::makeTexture(image, device(), false);
    ASSERT_TRUE(mipmapped && single);
    EXPECT_EQ(mipmapped->mipLevelCount(), 9);
    EXPECT_EQ(single->mipLevelCount(), 1);

    const auto levels = device().run([&] {
        glBindTexture(GL_TEXTURE_2D, mipmapped->glName());
        std::vector<int> widths;
        for (int level = 0; level <= 9; ++level) {
            GLint width = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
            widths.push_back(width);
        }
        GLint minFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        widths.push_back(minFilter);
        return widths;
    });
    EXPECT_EQ(levels, (std::vector<int>{256, 128, 64, 32, 16, 8, 4, 2, 1, 0, GL_LINEAR_MIPMAP_LINEAR}));

    const auto tiny = bgraAt(gputest::drawTexture(mipmapped, {1, 1}), 0, 0);
    EXPECT_LE(tiny[2], 3);
    EXPECT_EQ(tiny[3], 255);
    const auto sharp = bgraAt(gputest::drawTexture(single, {1, 1}), 0, 0);
    EXPECT_EQ(sharp[2], 255);

    // The second level holds the 2 x 2 means of the first: the block's edge texels stay whole.
    const std::vector<unsigned char> second = device().run([&] {
        glBindTexture(GL_TEXTURE_2D, mipmapped->glName());
        std::vector<unsigned char> bytes(128 * 128 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 1, GL_BGRA, GL_UNSIGNED_BYTE, bytes.data());
        return bytes;
    });
    auto secondAt = [&](int x, int y) { return int(second[std::size_t(y * 128 + x) * 4 + 2]); };
    EXPECT_EQ(secondAt(60, 60), 255);
    EXPECT_EQ(secondAt(67, 67), 255);
    EXPECT_EQ(secondAt(59, 60), 0);
    EXPECT_EQ(secondAt(68, 67), 0);
}

// A queued texture is returned before its upload runs: while a job queued ahead of it holds the render thread it
// has no GL name yet; a job queued after it finds it filled, with its mipmaps. Unusable images give nothing at once.
TEST(Texture, AQueuedTextureIsFilledBeforeAnyLaterJob)
{
    EXPECT_FALSE(Texture::makeTextureQueued(QImage(), device(), true));
    EXPECT_FALSE(Texture::makeTextureQueued(filled({device().maxTextureSize() + 1, 1}, Qt::red), device(), false));

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    // Bounded, so that a creation that waits fails here instead of hanging.
    QFuture<void> blocker = device().submit([&] {
        held = true;
        released.wait_for(std::chrono::seconds(30));
    });
    while (!held)
        std::this_thread::yield();
    QImage image = filled({64, 32}, Qt::blue);
    QPainter(&image).fillRect(0, 0, 64, 16, Qt::red);
    const std::shared_ptr<Texture> texture = Texture::makeTextureQueued(image, device(), true);
    ASSERT_TRUE(texture);
    const GpuName nameWhileHeld = texture->glName();
    release.set_value();
    blocker.waitForFinished();

    EXPECT_EQ(nameWhileHeld, 0u);
    EXPECT_EQ(texture->size(), QSize(64, 32));
    const QImage back = gputest::drawTexture(texture, {64, 32});
    EXPECT_NE(texture->glName(), 0u);
    EXPECT_EQ(texture->mipLevelCount(), 7);
    EXPECT_EQ(bgraAt(back, 10, 4), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(bgraAt(back, 10, 28), (std::array<int, 4>{255, 0, 0, 255}));
    // Drawn at a quarter, the smaller levels (averaged beside the upload) hold the same picture.
    const QImage quarter = gputest::drawTexture(texture, {16, 8});
    EXPECT_EQ(bgraAt(quarter, 8, 1), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(bgraAt(quarter, 8, 6), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(Texture, UploadsRawPlanesWithAnyStride)
{
    struct Case {
        const char* name;
        TextureFormat format;
        qsizetype bytesPerRow;
        std::array<int, 4> bgra; // what sampling the first pixel gives
    };
    // Pixel bytes are 10, 20, 30, 40 for BGRA8; 10 for R8; 10, 20 for RG8. Strides with padding, including
    // ones that are no whole number of pixels.
    const Case cases[] = {
        {"BGRA8 tight", TextureFormat::BGRA8, 12, {10, 20, 30, 40}},
        {"BGRA8 padded", TextureFormat::BGRA8, 20, {10, 20, 30, 40}},
        {"R8 odd stride", TextureFormat::R8, 7, {0, 0, 10, 255}},
        {"RG8 tight", TextureFormat::RG8, 6, {0, 20, 10, 255}},
        {"RG8 odd stride", TextureFormat::RG8, 9, {0, 20, 10, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize size(3, 2);
        const int pixelBytes = Texture::bytesPerPixel(c.format);
        std::vector<uchar> bytes(size_t(c.bytesPerRow) * size.height(), 0xEE); // padding stays out
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                for (int i = 0; i < pixelBytes; ++i)
                    bytes[y * c.bytesPerRow + x * pixelBytes + i] = uchar(10 * (i + 1));
        auto texture = Texture::makeTexture(c.format, size, bytes.data(), c.bytesPerRow, device(), false);
        ASSERT_TRUE(texture);
        const QImage back = gputest::drawTexture(texture, size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                EXPECT_EQ(bgraAt(back, x, y), c.bgra) << x << "," << y;
    }
    const uchar row[2] = {};
    EXPECT_THROW(Texture::makeTexture(TextureFormat::RG8, {3, 1}, row, 2, device(), false), std::invalid_argument);
}

TEST(Texture, ReplaceSwapsThePixelsAndTheLevels)
{
    auto texture = Texture::makeTexture(filled({8, 8}, Qt::red), device(), true);
    ASSERT_TRUE(texture);
    const QImage green = filled({8, 8}, Qt::green, QImage::Format_ARGB32_Premultiplied);
    texture->replace(green.constBits(), green.bytesPerLine());
    EXPECT_EQ(bgraAt(gputest::drawTexture(texture, {8, 8}), 3, 3), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(bgraAt(gputest::drawTexture(texture, {1, 1}), 0, 0), (std::array<int, 4>{0, 255, 0, 255}));
}

// Objects let go on a thread other than the render thread free their GL names on the render thread: once the
// jobs queued after the release have run, the names no longer name anything.
TEST(Texture, ReleaseFromAnotherThreadFreesTheNamesOnTheRenderThread)
{
    auto texture = Texture::makeTexture(filled({2, 2}, Qt::red), device(), true);
    auto target = RenderTarget::create(device(), {2, 2});
    auto program = gputest::solidProgram();
    ASSERT_TRUE(texture && target && program);
    target->readBack(); // makes the pixel buffer too
    const GpuName textureName = texture->glName();
    const GpuName targetTexture = target->texture()->glName();
    const GpuName framebuffer = target->framebufferName();
    const GpuName programName = program->glName();
    const auto alive = [&] {
        return device().run([&] {
            return std::array<bool, 4>{glIsTexture(textureName) == GL_TRUE, glIsTexture(targetTexture) == GL_TRUE,
                                       glIsFramebuffer(framebuffer) == GL_TRUE, glIsProgram(programName) == GL_TRUE};
        });
    };
    EXPECT_EQ(alive(), (std::array<bool, 4>{true, true, true, true}));

    std::thread([texture = std::move(texture), target = std::move(target), program = std::move(program)]() mutable {
        texture.reset();
        target.reset();
        program.reset();
    }).join();
    EXPECT_EQ(alive(), (std::array<bool, 4>{false, false, false, false}));
}
