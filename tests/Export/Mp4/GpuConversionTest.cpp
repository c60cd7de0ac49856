// The export's frames are converted to 4:2:0 on the GPU, or on the processor from the read-back frame where the
// GPU is a software renderer. On the self-test's project, the planes both make match those libswscale makes from
// the same drawn frames (the former conversion of the export, which ran on the encoder's thread), so the
// exported pictures stay as they were; and a GPU conversion that cannot be built fails the export with the
// sentence of a rendering failure, leaving nothing behind.
#include "Composition/CutComposition.h"
#include "Composition/ExportFailure.h"
#include "Composition/FrameSource.h"
#include "Export/VideoExporter.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Media/MediaOwners.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"
#include "Render/RenderScene.h"
#include "Render/Yuv420Conversion.h"
#include "SelfTest/SelfTestFixture.h"
#include "TestSupport/ShaderFolders.h"
#include "TestSupport/TestFiles.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tavrin {
namespace {

// A frame's planes as the export used to make them: libswscale, BGRA to 4:2:0 with the BT.709 matrix into
// limited range, bilinear with accurate rounding.
std::vector<std::uint8_t> cpuPlanes(const QImage& frame, const Yuv420Conversion::Layout& layout)
{
    const int width = frame.width();
    const int height = frame.height();
    ScalerContext scaler(sws_alloc_context());
    SwsContext* context = scaler.get();
    av_opt_set_int(context, "srcw", width, 0);
    av_opt_set_int(context, "srch", height, 0);
    av_opt_set_int(context, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(context, "dstw", width, 0);
    av_opt_set_int(context, "dsth", height, 0);
    av_opt_set_int(context, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(context, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
    EXPECT_GE(sws_init_context(context, nullptr, nullptr), 0);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(context, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    std::vector<std::uint8_t> planes(layout.bytes());
    std::uint8_t* targets[3]
        = { planes.data(), planes.data() + layout.blueOffset(), planes.data() + layout.redOffset() };
    const int strides[3] = { layout.lumaStride, layout.chromaStride, layout.chromaStride };
    const std::uint8_t* source[1] = { frame.constBits() };
    const int sourceStride[1] = { int(frame.bytesPerLine()) };
    sws_scale(context, source, sourceStride, 0, height, targets, strides);
    return planes;
}

class GpuConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_compositor = RenderEngine::shared();
        ASSERT_TRUE(m_compositor) << "no compositor";
    }

    QTemporaryDir m_folder;
    std::shared_ptr<Compositor> m_compositor;
};

TEST_F(GpuConversionTest, PlanesOfTheSelfTestProjectMatchTheFormerConversion)
{
    const RecordingProject project = SelfTest::makeFixture(m_folder.path());
    GpuDevice& device = m_compositor->device();
    const RenderScene scene = RenderScene::make(project, 1080, QImage(), m_compositor->sharedDevice());
    const QSize size = scene.layout.outputSize.toSize();
    FrameSource frames(CutComposition::makeNow(project), m_compositor->sharedDevice());
    const Yuv420Conversion conversion(*m_compositor);
    const auto target = RenderTarget::create(device, size);
    const Yuv420Conversion::Targets planes = Yuv420Conversion::makeTargets(device, size);
    const Yuv420Conversion::Layout layout = Yuv420Conversion::layout(size);
    ASSERT_TRUE(target && planes);

    const char* const planeNames[] = { "Y", "Cb", "Cr" };
    for (const double time : { 0.5, 1.7, 3.2, 5.5 }) { // the pointer, clicks, zooms and the moving square
        SCOPED_TRACE(time);
        m_compositor->render(scene.frame(time, frames.texture(time), nullptr), *target);
        const QImage drawn = target->readBack();
        device.run([&] { conversion.encode(*target->texture(), planes); });
        std::vector<std::uint8_t> gpu(layout.bytes());
        Yuv420Conversion::readBack(planes, gpu.data());
        std::vector<std::uint8_t> processor(layout.bytes());
        Yuv420Conversion::convert(drawn.constBits(), drawn.bytesPerLine(), size, processor.data());
        const std::vector<std::uint8_t> cpu = cpuPlanes(drawn, layout);

        // Each plane's samples, without the padding at the ends of its rows.
        const struct {
            std::size_t offset;
            int stride, width, rows;
        } layouts[3] = { { 0, layout.lumaStride, size.width(), size.height() },
            { layout.blueOffset(), layout.chromaStride, size.width() / 2, size.height() / 2 },
            { layout.redOffset(), layout.chromaStride, size.width() / 2, size.height() / 2 } };
        for (const auto& [ours, way] :
            { std::pair { &gpu, "on the GPU" }, std::pair { &processor, "on the processor" } }) {
            for (int plane = 0; plane < 3; ++plane) {
                int largest = 0;
                QPoint at;
                for (int row = 0; row < layouts[plane].rows; ++row) {
                    for (int x = 0; x < layouts[plane].width; ++x) {
                        const std::size_t i = layouts[plane].offset + std::size_t(row * layouts[plane].stride + x);
                        const int difference = std::abs(int((*ours)[i]) - int(cpu[i]));
                        if (difference > largest) {
                            largest = difference;
                            at = QPoint(x, row);
                        }
                    }
                }
                EXPECT_LE(largest, 2) << planeNames[plane] << " converted " << way << " differs at sample " << at.x()
                                      << ", " << at.y();
            }
        }
    }
}

TEST_F(GpuConversionTest, AConversionThatCannotBeBuiltFailsTheExportAsARenderingFailure)
{
    QTemporaryDir shaders;
    test::copyShaders(shaders.path());
    test::writeFile(shaders.filePath(QStringLiteral("yuvLumaFragment.frag")), "#version 330 core\nnot glsl\n");
    // The compositor itself does not need the conversion: it is built, and draws.
    const auto broken = std::make_shared<Compositor>(m_compositor->sharedDevice(), shaders.path());

    const RecordingProject project = SelfTest::makeFixture(m_folder.path());
    const QString destination = m_folder.filePath(QStringLiteral("movie.mp4"));
    test::writeEarlierExport(destination);
    ExportSettings settings = ExportSettings::defaultSettings();
    settings.videoQuality = VideoQuality::p720;
    QFuture<void> future = VideoExporter::exportMovie(
        project, settings, destination, broken, QImage(), {}, Yuv420Conversion::Place::gpu);
    try {
        future.waitForFinished();
        ADD_FAILURE() << "the export succeeded";
    } catch (const ExportFailure& failure) {
        EXPECT_EQ(failure.kind(), ExportFailure::Kind::RenderFailed);
        EXPECT_EQ(failure.message(), QStringLiteral("Rendering failed part-way through the export."));
    }
    EXPECT_EQ(test::fileBytes(destination), QByteArray("an earlier export"));
    EXPECT_EQ(test::entriesBesideProjects(m_folder.path()), QStringList { QStringLiteral("movie.mp4") });
}

} // namespace
} // namespace tavrin
