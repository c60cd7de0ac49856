/*
 * Exercises the GPU device as a queue of jobs on a render thread: submit hands back a future, run
 * hands back the result itself, and the GL queries here happen only inside such a job. The first
 * three tests share the test kit's device, so they must leave it usable, while the shutdown test
 * makes its own because it destroys it. The last two work as a pair: one restarts this executable
 * with a changed environment, the other does the check in that child and prints the message its
 * parent searches for.
 */
#include "GpuTestKit.h"

#include "Platform/Gpu/GpuError.h"

#include <QCoreApplication>
#include <QProcess>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <tuple>
#include <vector>

using namespace tavrin;
using gputest::device;

TEST(GpuDevice, GivesACoreContextOfAtLeast33OnItsOwnThread)
{
    const auto caller = std::this_thread::get_id();
    const auto [major, minor, profile, onRenderThread, thread] = device().run([] {
        GLint major = 0, minor = 0, profile = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        return std::tuple(major, minor, profile, device().isRenderThread(), std::this_thread::get_id());
    });
    // Folding both numbers into one lets 4.1 pass as 41 where comparing the minor version alone
    // would reject it.
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_TRUE(onRenderThread);
    EXPECT_NE(thread, caller);
    EXPECT_FALSE(device().isRenderThread());
    EXPECT_FALSE(device().renderer().isEmpty());
    EXPECT_GE(device().maxTextureSize(), 1024);
}

TEST(GpuDevice, RunsJobsInOrderAndCarriesResultsAndExceptions)
{
    // Filled on the render thread without a lock, which holds because jobs run one after another
    // and the test reads it only after every future has given its result.
    std::vector<int> order;
    std::vector<QFuture<int>> futures;
    for (int i = 0; i < 50; ++i)
        futures.push_back(device().submit([i, &order] {
            order.push_back(i);
            return i * 2;
        }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(futures[i].result(), i * 2);
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);

    // A move-only job and a move-only result.
    auto owned = std::make_unique<int>(7);
    // The lambda is mutable so that it can move its capture out, and takeResult moves the pointer
    // from the future, where result would need a copy.
    QFuture<std::unique_ptr<int>> moved =
        device().submit([owned = std::move(owned)]() mutable { return std::move(owned); });
    EXPECT_EQ(*moved.takeResult(), 7);

    // The exception is kept in the future and thrown again by waitForFinished; checking the kind
    // shows that its own type survives the change of thread.
    QFuture<void> failing = device().submit([] { throw GpuError(GpuError::Kind::NoShaderLibrary, "x"); });
    try {
        failing.waitForFinished();
        FAIL() << "the job's exception did not reach the future";
    } catch (const GpuError& error) {
        EXPECT_EQ(error.kind(), GpuError::Kind::NoShaderLibrary);
    }
    EXPECT_THROW(device().run([] { throw std::runtime_error("job failed"); }), std::runtime_error);
    // The thread survives a failed job.
    EXPECT_EQ(device().run([] { return 3; }), 3);
}

TEST(GpuDevice, RunInsideAJobRunsAtOnce)
{
    // The inner run is called on the render thread itself, so queueing it behind the job that
    // waits for it would never end; run at once, it gives 5 and the outer job 6.
    const int value = device().submit([] { return device().run([] { return 5; }) + 1; }).result();
    EXPECT_EQ(value, 6);
}

TEST(GpuDevice, FinishesQueuedJobsWhenDestroyedAndObjectsOutlivingItAreInert)
{
    auto own = std::make_unique<GpuDevice>();
    std::atomic<int> ran = 0;
    for (int i = 0; i < 20; ++i)
        own->submit([&ran] { ++ran; });
    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    auto texture = Texture::makeTexture(red, *own, false);
    ASSERT_TRUE(texture);
    own.reset();
    // No future was kept for these jobs, so the counter is what shows that destroying the device
    // ran all twenty.
    EXPECT_EQ(ran.load(), 20);

    try {
        texture->replace(red.constBits(), red.bytesPerLine());
        FAIL() << "a texture of a device that has shut down accepted new pixels";
    } catch (const GpuError& error) {
        EXPECT_EQ(error.kind(), GpuError::Kind::NoDevice);
    }
    texture.reset(); // must neither crash nor call GL here
}

// With no EGL vendor library (libglvnd finds none through the environment), creating the device fails with the
// user's sentence. Runs in a child process, since EGL reads its vendors once per process.
TEST(GpuDevice, WithoutEglCreationFailsWithTheSentence)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json");
    environment.insert("TAVRIN_GPU_TEST_CHILD", "no-egl");
    child.setProcessEnvironment(environment);
    // Merged so that one read holds both the test report and the printed message.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=GpuDevice.DISABLED_ChildWithoutEgl"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not enough, since a skipped test or a filter that matches nothing also ends
    // with it; this line appears only if the child's test passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_TRUE(output.contains("message: No GPU device is available on this computer.")) << output.toStdString();
}

TEST(GpuDevice, DISABLED_ChildWithoutEgl)
{
    // Running disabled tests by hand would get here with EGL's vendors in place, where creating a
    // device may well succeed.
    if (qgetenv("TAVRIN_GPU_TEST_CHILD") != "no-egl")
        GTEST_SKIP() << "runs only as the child of WithoutEglCreationFailsWithTheSentence";
    try {
        GpuDevice failing;
        FAIL() << "a device was made without any EGL vendor";
    } catch (const GpuError& error) {
        EXPECT_EQ(error.kind(), GpuError::Kind::NoDevice);
        EXPECT_FALSE(error.detail().isEmpty());
        std::printf("message: %s\ndetail: %s\n", qPrintable(error.message()), qPrintable(error.detail()));
    }
}
