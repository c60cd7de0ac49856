// Building the compositor, its failures, the shared render engine and the image-to-texture routine.
#include "RenderTestKit.h"
#include "TestSupport/ShaderFolders.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/GpuError.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/ShaderProgram.h"
#include "Platform/Gpu/Texture.h"
#include "Render/CompositorUniforms.h"
#include "Render/RenderEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <future>
#include <thread>
#include <vector>

using namespace tavrin;
using namespace tavrin::rendertest;

using tavrin::test::copyShaders;

namespace
{

// Draws a texture over a whole target of the given size with the sprite pipeline and reads it back.
QImage drawSprite(const Texture& texture, QSize size)
{
    // The pass lives inside the run call, so it has ended by the time readBack copies the pixels.
    // The sprite pipeline blends over what is already in the target, so a transparent result also
    // depends on the target starting out transparent.
    auto target = RenderTarget::create(compositor().device(), size);
    compositor().device().run([&] {
        RenderPass pass(*target);
        pass.setProgram(compositor().pipeline(Compositor::Pipeline::sprite));
        pass.setRows(spriteUniforms(QRectF(QPointF(0, 0), size), QSizeF(size), 1));
        pass.setTexture(0, texture);
        pass.drawQuad();
    });
    return target->readBack();
}

} // namespace

TEST(Compositor, HasEveryPipelineBothPointerSpritesAndATransparentPlaceholder)
{
    Compositor& shared = compositor();
    // Pipelines are reached by casting the index, so the enum has to number them from 0 to
    // kPipelineCount - 1 without gaps.
    for (int i = 0; i < Compositor::kPipelineCount; ++i) {
        const ShaderProgram& program = shared.pipeline(Compositor::Pipeline(i));
        EXPECT_NE(program.glName(), 0u);
        // The one-pass composite, a canvas's background, the plate's interior and an opaque canvas picture's
        // interior replace what lies beneath; everything else blends over.
        const auto kind = Compositor::Pipeline(i);
        // A pipeline added to the enum is expected to blend premultiplied-over unless it is listed
        // here.
        const bool replaces = kind == Compositor::Pipeline::composite || kind == Compositor::Pipeline::canvasBackground
            || kind == Compositor::Pipeline::plateInterior || kind == Compositor::Pipeline::plateInteriorOneTap
            || kind == Compositor::Pipeline::canvasImageInterior;
        EXPECT_EQ(program.blending(), replaces ? Blending::Off : Blending::PremultipliedOver) << "pipeline " << i;
    }
    for (CursorStyle style : {CursorStyle::white, CursorStyle::black}) {
        SCOPED_TRACE(toString(style).toStdString());
        const CursorSprite* sprite = shared.cursorSprite(style);
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->size, QSizeF(194, 282));
        // Each style's texture holds that style's picture.
        const QImage expected = CursorSprite::draw(style, 220);
        // Drawing at the picture's own size maps one texel to one pixel, so no scaling blurs the
        // comparison and a difference of 2 per byte is enough. The grid below samples 10 columns
        // (x 10 to 190) by 14 rows (y 10 to 270) for each style.
        const QImage shown = drawSprite(*sprite->texture, expected.size());
        for (int y = 10; y < expected.height(); y += 20) {
            for (int x = 10; x < expected.width(); x += 20) {
                const std::array<int, 4> want = bgraAt(expected, x, y);
                const std::array<int, 4> got = bgraAt(shown, x, y);
                for (std::size_t c = 0; c < 4; ++c)
                    ASSERT_NEAR(got[c], want[c], 2) << "at " << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(shared.placeholderTexture().size(), QSize(1, 1));
    EXPECT_EQ(bgraAt(drawSprite(shared.placeholderTexture(), {2, 2}), 1, 1), (std::array<int, 4>{0, 0, 0, 0}));
}

// A new compositor's pointer sprites are made from their pictures when first asked for, from whatever thread:
// callers on the render thread and off it at the same moment all get the one sprite of each style.
TEST(Compositor, ANewCompositorsSpritesAreTheSameForCallersOnAnyThread)
{
    // It shares the device with the common compositor but has not been asked for a sprite yet, so
    // the calls below compete to make the first one.
    Compositor fresh(compositor().sharedDevice());
    for (CursorStyle style : {CursorStyle::white, CursorStyle::black}) {
        SCOPED_TRACE(toString(style).toStdString());
        // Declared after fresh and so destroyed before it. A future from std::async waits for its
        // task when destroyed, so even if an assertion below returns early, no task outlives the
        // compositor it refers to.
        std::vector<std::future<const CursorSprite*>> asked;
        for (int i = 0; i < 4; ++i)
            asked.push_back(std::async(std::launch::async, [&fresh, style, i] {
                // Callers 1 and 3 ask from inside the device's run, callers 0 and 2 straight from
                // their own threads. The test's thread is a fifth caller, below.
                return i % 2 ? fresh.device().run([&] { return fresh.cursorSprite(style); }) : fresh.cursorSprite(style);
            }));
        const CursorSprite* sprite = fresh.cursorSprite(style);
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->size, QSizeF(194, 282));
        // Pointers are compared, not contents: a second sprite with the same picture would fail
        // here.
        for (std::future<const CursorSprite*>& answer : asked)
            EXPECT_EQ(answer.get(), sprite);
    }
}

TEST(Compositor, FailsWithTheSentenceOfWhatIsMissing)
{
    try {
        // The constructor has to throw. If it returns, FAIL ends the test, and an exception other
        // than GpuError is not caught here and fails the test too.
        Compositor none(nullptr);
        FAIL() << "a compositor was made without a device";
    } catch (const GpuError& error) {
        EXPECT_EQ(error.kind(), GpuError::Kind::NoDevice);
        EXPECT_EQ(error.message(), "No GPU device is available on this computer.");
    }

    // The device is a working one, so the empty folder is the sole reason for this failure.
    QTemporaryDir empty;
    try {
        Compositor missing(compositor().sharedDevice(), empty.path());
        FAIL() << "a compositor was made without shaders";
    } catch (const GpuError& error) {
        EXPECT_EQ(error.kind(), GpuError::Kind::NoShaderLibrary);
        EXPECT_EQ(error.message(), "Tavrin's shaders are missing from the program.");
    }

    // A shader that does not compile: the compiler's complaint comes with the error.
    QTemporaryDir broken;
    copyShaders(broken.path());
    QFile ripple(broken.path() + "/rippleFragment.frag");
    // Appending keeps the valid shader text and adds one bad line, so the file is found and read
    // but cannot be compiled.
    ASSERT_TRUE(ripple.open(QIODevice::Append));
    ripple.write("\nthis is not GLSL;\n");
    // Closing flushes the buffered write. The compositor reads the file by its path, and without
    // this it could still see the unbroken shader.
    ripple.close();
    try {
        Compositor failing(compositor().sharedDevice(), broken.path());
        FAIL() << "a compositor was made from a broken shader";
    } catch (const GpuError& error) {
        EXPECT_EQ(error.kind(), GpuError::Kind::ShaderBuildFailed);
        // The shader's name is checked but not the rest of the detail, since compilers word their
        // complaints differently.
        EXPECT_TRUE(error.detail().contains("rippleFragment")) << error.detail().toStdString();
    }

    // The same shaders unbroken make a working compositor.
    QTemporaryDir copy;
    // This is the counterpart of the broken case: it shows that copying the folder is not what
    // made that one fail.
    copyShaders(copy.path());
    Compositor own(compositor().sharedDevice(), copy.path());
    CompositorFrame frame = layoutFrame({32, 32}, {32, 32}, bareSettings(), Qt::red);
    auto target = RenderTarget::create(own.device(), {32, 32});
    own.render(frame, *target);
    EXPECT_EQ(bgraAt(target->readBack(), 16, 16), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST(Compositor, MakesTexturesFromImages)
{
    // When made is false, levels and bgra are not looked at, because the loop moves on as soon as
    // it has seen that there is no texture.
    struct Case {
        const char* name;
        QImage image;
        bool mipmapped;
        bool made;
        int levels;
        std::array<int, 4> bgra; // drawn into one pixel
    };
    // The format holds straight alpha, so any premultiplying is left to makeTexture.
    auto filled = [](QSize size, QColor colour) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    };
    // White with alpha 128 becomes 255 × 128 / 255 = 128 in each colour byte. A side of 256 = 2^8
    // halves down to 1 in eight steps, which makes nine levels counting the full size.
    const Case cases[] = {
        {"opaque red", filled({1, 1}, Qt::red), false, true, 1, {0, 0, 255, 255}},
        {"half-transparent white is premultiplied", filled({1, 1}, QColor(255, 255, 255, 128)), false, true, 1,
            {128, 128, 128, 128}},
        {"a mipmapped 256 × 256 picture has all nine levels filled", filled({256, 256}, Qt::red), true, true, 9,
            {0, 0, 255, 255}},
        {"0 pixels wide", QImage(0, 4, QImage::Format_ARGB32), false, false, 0, {}},
        {"no image", QImage(), true, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texture = Compositor::makeTexture(c.image, compositor().device(), c.mipmapped);
        // A mismatch ends the whole test, so past this line a null texture means a case that
        // expects none.
        ASSERT_EQ(texture != nullptr, c.made);
        if (!texture)
            continue;
        EXPECT_EQ(texture->size(), c.image.size());
        EXPECT_EQ(texture->mipLevelCount(), c.levels);
        // Drawn into one pixel, a mipmapped texture is read from its smallest level.
        const auto bgra = bgraAt(drawSprite(*texture, {1, 1}), 0, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(bgra[i], c.bgra[i], 1) << "byte " << i;
    }
}

// Without any EGL vendor library the shared compositor is absent, and the console hears about it once.
// Runs as a child process, since EGL reads its vendors once per process.
TEST(RenderEngine, WithoutGlThereIsNoCompositorAndOneConsoleLine)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable names the vendor files EGL should load in place of its usual search. The path
    // does not exist, so the child finds no implementation.
    environment.insert("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json");
    environment.insert("TAVRIN_RENDER_TEST_CHILD", "no-egl");
    // Logging settings inherited from the caller's shell could hide the console line or change its
    // form, and it is compared word for word below.
    environment.remove("QT_LOGGING_RULES");
    environment.remove("QT_MESSAGE_PATTERN");
    child.setProcessEnvironment(environment);
    // The test program starts itself. The child test carries the DISABLED_ prefix to stay out of
    // normal runs, so both the flag and the filter are needed to reach it.
    child.start(QCoreApplication::applicationFilePath(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=RenderEngine.DISABLED_ChildWithoutEgl"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QString err = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
    // Exit code 0 is not enough: a skipped test, or a filter that matches nothing, also exits with
    // 0. This text appears when exactly one test ran and passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    // Other libraries may write to the error stream as well, so just the lines that mention the
    // compositor are counted.
    const QStringList lines = err.split('\n', Qt::SkipEmptyParts).filter("compositor");
    ASSERT_EQ(lines.size(), 1) << err.toStdString();
    EXPECT_EQ(lines.front(),
              "Tavrin: could not create the compositor — No GPU device is available on this computer.");
}

TEST(RenderEngine, DISABLED_ChildWithoutEgl)
{
    // Without the variable, a run that includes disabled tests would get here with a normal EGL
    // setup, where a compositor can be made.
    if (qgetenv("TAVRIN_RENDER_TEST_CHILD") != "no-egl")
        GTEST_SKIP() << "runs only as the child of WithoutGlThereIsNoCompositorAndOneConsoleLine";
    // Asked twice on purpose: the second call has to give null again without a second console
    // line, which the parent counts.
    EXPECT_EQ(RenderEngine::shared(), nullptr);
    EXPECT_EQ(RenderEngine::shared(), nullptr);
}

TEST(RenderEngine, GivesTheOneCompositorToEveryThread)
{
    // Each thread writes its own slot, so the writes need no lock. The slots are read after the
    // joins.
    std::shared_ptr<Compositor> seen[4];
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = RenderEngine::shared(); });
    for (auto& thread : threads)
        thread.join();
    // Four null pointers would also be equal to each other, so the first is checked before
    // comparing.
    ASSERT_TRUE(seen[0]);
    for (const auto& compositor : seen)
        EXPECT_EQ(compositor, seen[0]);
    EXPECT_EQ(RenderEngine::shared(), seen[0]);
}
