#pragma once

#include "Platform/Gpu/Texture.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tavrin {

class GpuDevice;

// How a program's output meets the pixels already in the target.
enum class Blending {
    Off, // the output replaces the pixel
    PremultipliedOver, // source over destination for premultiplied colour: ONE, ONE_MINUS_SRC_ALPHA (RGB and alpha)
};

// A linked GLSL program (one vertex and one fragment shader) with its blending: what a pipeline is to the
// compositor. Owned by std::shared_ptr; the GL name is freed on the render thread when the last reference goes.
//
// What every shader of the program follows (GLSL 330 core; each file starts with its own #version):
// - Records: the draw's parameters are packed 32-bit floats in rows of four, uploaded by
//   RenderPass::setRows() into a plain uniform array: record 0 is `uniform vec4 u_rows[N];`, a second record
//   (record 1) is `uniform vec4 u_rows1[M];`. Row r, lane l of the record is u_rows[r][l] (x, y, z, w). Both
//   stages may declare the same array; it is one uniform of the program. N is the record's row count.
// - Textures: `uniform sampler2D u_texture0;` reads texture index 0, u_texture1 index 1, … up to
//   u_texture7 (the sampler units are set when the program links).
// - Vertices: no vertex buffers. A draw of 3 vertices (RenderPass::drawTriangle) covers the target with one
//   triangle; a draw of 4 (RenderPass::drawQuad) is a triangle strip whose corners come from gl_VertexID:
//   corner i = vec2(i & 1, i >> 1), i.e. top-left, top-right, bottom-left, bottom-right of the quad.
// - Positions: pixels from the top-left of the target; clip = pixel / outputSize * 2 - 1 with no y negation
//   (see GpuDevice.h), and texture coordinate v = 0 is the top row. The fragment output is premultiplied
//   colour written to one BGRA8 attachment.
class ShaderProgram {
public:
    // Reads both shaders from the program's Qt resources (":/…") or files, compiles them and links them on the
    // render thread. Throws GpuError(NoShaderLibrary) when a file is missing and GpuError(ShaderBuildFailed)
    // when compiling or linking fails; the compiler's log is the detail and is also written to the gpu log
    // category. Any thread.
    static std::shared_ptr<ShaderProgram> fromResources(GpuDevice& device, const QString& vertexPath,
                                                        const QString& fragmentPath, Blending blending);
    // The same from source text; label names the program in the log.
    static std::shared_ptr<ShaderProgram> fromSource(GpuDevice& device, const QByteArray& vertexSource,
                                                     const QByteArray& fragmentSource, Blending blending,
                                                     const QString& label);

    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    Blending blending() const noexcept { return m_blending; }
    const QString& label() const noexcept { return m_label; }
    GpuName glName() const noexcept { return m_name; }
    // How many rows of a record (0 or 1) the program reads; 0 when it declares none. The compiler may drop
    // rows past the last one the shaders use.
    int rowCount(int record) const noexcept;

    static constexpr int kRecordCount = 2;
    static constexpr int kTextureCount = 8;

private:
    friend class RenderPass;

    struct Record {
        int location = -1;
        int rows = 0;
    };

    ShaderProgram(std::shared_ptr<gpu::RenderQueue> queue, GpuName name, Blending blending, QString label);

    std::shared_ptr<gpu::RenderQueue> m_queue;
    GpuName m_name;
    Blending m_blending;
    QString m_label;
    Record m_records[kRecordCount];
};

} // namespace tavrin
