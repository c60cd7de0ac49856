/*
 * Supplies the GPU tests with a shared device, two small shader programs and a ready-made textured
 * draw. A draw goes through a record of three rows of four floats, which quadRecord packs and the
 * shaders read as u_rows, so the two layouts must change together.
 */
#include "GpuTestKit.h"

#include "Platform/Gpu/RenderPass.h"

#include <QRectF>

namespace tavrin::gputest {

GpuDevice& device()
{
    static GpuDevice shared;
    return shared;
}

std::array<int, 4> bgraAt(const QImage& image, int x, int y)
{
    const uchar* pixel = image.constScanLine(y) + x * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// The vertex number alone gives the corner: 0 to 3 become (0,0), (1,0), (0,1) and (1,1). Pixels
// then map to clip space, so x = 25 in an output 100 wide becomes -0.5.
const char* const kQuadVertex = R"(#version 330 core
uniform vec4 u_rows[3];
out vec2 v_uv;
void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec2 pixel = u_rows[0].xy + corner * u_rows[0].zw;
    v_uv = corner;
    gl_Position = vec4(pixel / u_rows[1].xy * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Opacity scales alpha along with colour, which keeps a premultiplied texel premultiplied.
const char* const kTexturedFragment = R"(#version 330 core
uniform vec4 u_rows[3];
uniform sampler2D u_texture0;
in vec2 v_uv;
out vec4 colour;
void main()
{
    colour = texture(u_texture0, v_uv) * u_rows[1].z;
}
)";

const char* const kSolidFragment = R"(#version 330 core
uniform vec4 u_rows[3];
out vec4 colour;
void main()
{
    colour = u_rows[2];
}
)";

std::shared_ptr<ShaderProgram> texturedProgram(Blending blending)
{
    return ShaderProgram::fromSource(device(), kQuadVertex, kTexturedFragment, blending, QStringLiteral("textured"));
}

std::shared_ptr<ShaderProgram> solidProgram(Blending blending)
{
    return ShaderProgram::fromSource(device(), kQuadVertex, kSolidFragment, blending, QStringLiteral("solid"));
}

std::array<float, 12> quadRecord(const QRectF& quad, QSize output, float opacity, const PremultipliedRgba& colour)
{
    return {float(quad.x()),      float(quad.y()),      float(quad.width()), float(quad.height()),
            float(output.width()), float(output.height()), opacity,             0,
            colour[0],            colour[1],            colour[2],           colour[3]};
}

QImage drawTexture(const std::shared_ptr<Texture>& texture, QSize targetSize)
{
    auto target = RenderTarget::create(device(), targetSize);
    auto program = texturedProgram();
    // Capturing by reference works because run returns only once the job is done, so the locals
    // outlive it.
    device().run([&] {
        RenderPass pass(*target);
        pass.setProgram(*program);
        pass.setRows(quadRecord(QRectF(QPointF(0, 0), targetSize), targetSize));
        pass.setTexture(0, *texture);
        pass.drawQuad();
    });
    return target->readBack();
}

} // namespace tavrin::gputest
