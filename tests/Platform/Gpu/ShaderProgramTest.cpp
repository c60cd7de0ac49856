/*
 * Checks how shader programs are built, fed and blended, and how build failures surface. Sources
 * go in as strings or as files, and a failure has to arrive as a GpuError whose kind, message and
 * detail are compared separately. The drawing tests run a RenderPass in a job on the render
 * thread, then read the target back on the test thread and compare BGRA bytes. GpuLogCapture swaps
 * the process-wide Qt message handler, so it is held only around the code whose warnings matter.
 */
#include "GpuTestKit.h"

#include "Platform/Gpu/GpuError.h"
#include "Platform/Gpu/RenderPass.h"

#include <QRectF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace tavrin;
using gputest::bgraAt;
using gputest::device;

namespace {

// Needs no vertex data: ids 0, 1 and 2 give corners (0,0), (2,0) and (0,2), hence clip positions
// (-1,-1), (3,-1) and (-1,3). That one triangle contains the whole -1 to 1 square.
const char* const kFullscreenVertex = R"(#version 330 core
void main()
{
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Record 0 row 0 is the colour of the top row, row 1 the rest; record 1 row 2 is added to everything.
const char* const kRowsFragment = R"(#version 330 core
uniform vec4 u_rows[2];
uniform vec4 u_rows1[3];
out vec4 colour;
void main()
{
    colour = (gl_FragCoord.y < 1.0 ? u_rows[0] : u_rows[1]) + u_rows1[2];
}
)";

// Captures what is written to the gpu log category while alive.
class GpuLogCapture {
public:
    // The text is static and outlives each capture, so it is emptied before the handler goes in;
    // otherwise an earlier test's warnings could satisfy this one.
    GpuLogCapture()
    {
        s_captured.clear();
        m_previous = qInstallMessageHandler(&GpuLogCapture::handle);
    }
    ~GpuLogCapture() { qInstallMessageHandler(m_previous); }
    QString text() const
    {
        std::lock_guard lock(s_mutex);
        return s_captured;
    }

private:
    // Static because Qt takes a plain function pointer with no user data, which is also why the
    // captured text and its mutex are static. Messages can come from any thread, hence the lock.
    // Nothing is passed on to the previous handler, so other messages are dropped while a capture
    // is alive.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("app.tavrin.recorder.gpu")) {
            std::lock_guard lock(s_mutex);
            s_captured += message + '\n';
        }
    }

    QtMessageHandler m_previous;
    static inline std::mutex s_mutex;
    static inline QString s_captured;
};

} // namespace

TEST(ShaderProgram, CompileFailureIsLoggedAndThrown)
{
    // The undeclared name doubles as a marker: finding it in the detail and in the log shows that
    // the compiler's own text got through.
    const char* const broken = "#version 330 core\nout vec4 colour;\nvoid main() { colour = undefinedThing; }\n";
    GpuLogCapture log;
    try {
        ShaderProgram::fromSource(device(), gputest::kQuadVertex, broken, Blending::Off, "broken");
        FAIL() << "a broken shader built";
    } catch (const GpuError& error) {
        EXPECT_EQ(error.kind(), GpuError::Kind::ShaderBuildFailed);
        EXPECT_EQ(error.message(), "Tavrin's shaders could not be built for this GPU.");
        EXPECT_TRUE(error.detail().contains("undefinedThing")) << error.detail().toStdString();
    }
    EXPECT_TRUE(log.text().contains("undefinedThing")) << log.text().toStdString();
    // This is the name given to fromSource, so the log tells which program failed.
    EXPECT_TRUE(log.text().contains("broken")) << log.text().toStdString();

    // A fragment shader without main() compiles but does not link.
    const char* const noMain = "#version 330 core\nout vec4 colour;\nvoid notMain() { colour = vec4(1.0); }\n";
    try {
        ShaderProgram::fromSource(device(), kFullscreenVertex, noMain, Blending::Off, "unlinked");
        FAIL() << "a program without main() linked";
    } catch (const GpuError& error) {
        EXPECT_EQ(error.kind(), GpuError::Kind::ShaderBuildFailed);
        // Tells a link failure from a compile failure, as both share the same kind.
        EXPECT_TRUE(error.detail().contains("linking")) << error.detail().toStdString();
    }
}

TEST(ShaderProgram, LoadsShaderFilesAndReportsMissingOnes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString vertexPath = folder.filePath("fullscreenVertex.vert");
    const QString fragmentPath = folder.filePath("rowsFragment.frag");
    QFile vertex(vertexPath);
    QFile fragment(fragmentPath);
    ASSERT_TRUE(vertex.open(QIODevice::WriteOnly) && fragment.open(QIODevice::WriteOnly));
    vertex.write(kFullscreenVertex);
    fragment.write(kRowsFragment);
    // Closing flushes QFile's buffer, so the loader below reads complete sources.
    vertex.close();
    fragment.close();

    auto program = ShaderProgram::fromResources(device(), vertexPath, fragmentPath, Blending::Off);
    ASSERT_TRUE(program);
    // The counts follow the array sizes in the fragment source: u_rows[2] for record 0 and
    // u_rows1[3] for record 1.
    EXPECT_EQ(program->rowCount(0), 2);
    EXPECT_EQ(program->rowCount(1), 3);

    // One path is in Qt's resources and one on disk; the fragment path stays valid, so only the
    // vertex file can be the cause.
    for (const QString& missing : {QStringLiteral(":/shaders/missingVertex.vert"), folder.filePath("gone.vert")}) {
        try {
            ShaderProgram::fromResources(device(), missing, fragmentPath, Blending::Off);
            FAIL() << "a missing shader file loaded";
        } catch (const GpuError& error) {
            EXPECT_EQ(error.kind(), GpuError::Kind::NoShaderLibrary);
            EXPECT_EQ(error.message(), "Tavrin's shaders are missing from the program.");
            EXPECT_TRUE(error.detail().contains(missing));
        }
    }
}

// The fullscreen triangle covers every pixel; records arrive as vec4 rows; gl_FragCoord counts from the top.
TEST(ShaderProgram, RecordsArriveAsRowsAndFragCoordCountsFromTheTop)
{
    auto program = ShaderProgram::fromSource(device(), kFullscreenVertex, kRowsFragment, Blending::Off, "rows");
    auto target = RenderTarget::create(device(), {3, 3});
    const float record0[] = {1, 0, 0, 1, 0, 0, 1, 1};
    const float record1[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f}; // a short last row: lanes 2 and 3 are 0
    device().run([&] {
        // Cleared to full green, which neither expected colour has, so a pixel the triangle missed
        // would show.
        RenderPass pass(*target, {0, 1, 0, 1});
        pass.setProgram(*program);
        pass.setRows(record0);
        pass.setRows(record1, 1);
        pass.drawTriangle();
    });
    const QImage image = target->readBack();
    for (int x = 0; x < 3; ++x) {
        // Row 0 has gl_FragCoord.y 0.5 and takes red, (1,0,0,1), plus (0,0.5,0,0); green 0.5 is
        // stored as 128. Row 2, at 2.5, takes blue instead.
        EXPECT_EQ(bgraAt(image, x, 0), (std::array<int, 4>{0, 128, 255, 255}));
        EXPECT_EQ(bgraAt(image, x, 2), (std::array<int, 4>{255, 128, 0, 255}));
    }
}

TEST(ShaderProgram, BlendsPremultipliedOver)
{
    auto over = gputest::solidProgram(Blending::PremultipliedOver);
    auto replace = gputest::solidProgram(Blending::Off);
    auto target = RenderTarget::create(device(), {2, 1});
    const QSize size(2, 1);
    device().run([&] {
        RenderPass pass(*target, {0, 0, 1, 1}); // opaque blue
        // Half-transparent red, premultiplied: over blue gives (0.5, 0, 0.5, 1) on the left pixel.
        pass.setProgram(*over);
        pass.setRows(gputest::quadRecord(QRectF(0, 0, 1, 1), size, 1, {0.5f, 0, 0, 0.5f}));
        pass.drawQuad();
        // With blending off, the same colour replaces the right pixel.
        pass.setProgram(*replace);
        pass.setRows(gputest::quadRecord(QRectF(1, 0, 1, 1), size, 1, {0.5f, 0, 0, 0.5f}));
        pass.drawQuad();
    });
    const QImage image = target->readBack();
    // In BGRA order. Over blue, red is 0.5 + 0 and blue 1 × (1 - 0.5); multiplying the source by
    // its alpha again would leave red near 64. One step of tolerance allows 127.5 to round either
    // way.
    const std::array<int, 4> expected[] = {{128, 0, 128, 255}, {0, 0, 128, 128}};
    for (int x = 0; x < 2; ++x)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(bgraAt(image, x, 0)[i], expected[x][i], 1) << "pixel " << x << " byte " << i;
}

TEST(ShaderProgram, PassesRefuseUseOffTheRenderThread)
{
    auto target = RenderTarget::create(device(), {1, 1});
    // The variable name matters: RenderPass(*target); alone would declare a pointer called target
    // and construct no pass.
    EXPECT_THROW(RenderPass pass(*target), std::logic_error);
    // Here the thread is right but no program was set; the exception thrown inside the job reaches
    // the caller through run().
    EXPECT_THROW(device().run([&] {
        RenderPass pass(*target);
        pass.drawQuad();
    }),
                 std::logic_error);
}
