#pragma once

#include "Platform/Gpu/RenderTarget.h"

#include <QRect>
#include <QSize>

#include <span>

namespace tavrin {

class ShaderProgram;
class Texture;

// One pass of draws into a render target, like a command encoder: made inside a job (on the render thread,
// see GpuDevice::submit) and used only there, one pass at a time. The pass binds the target, sets the
// viewport to the whole target and clears it; each draw then sets its program, its records and its textures
// and draws. Nothing set in an earlier job is relied on. Creating or using a pass off the render thread
// throws std::logic_error.
//
//     device.submit([&] {
//         RenderPass pass(*target);
//         pass.setProgram(*sprite);
//         pass.setRows(spriteRecord);      // packed floats, rows of four, read as u_rows in the shaders
//         pass.setTexture(0, *image);      // u_texture0
//         pass.drawQuad();
//     });
//
// The target, programs and textures must stay alive until the job ends (they are freed after it at the
// earliest when their last reference goes inside the job).
class RenderPass {
public:
    explicit RenderPass(RenderTarget& target, const PremultipliedRgba& clearColour = {0, 0, 0, 0});
    ~RenderPass();
    RenderPass(const RenderPass&) = delete;
    RenderPass& operator=(const RenderPass&) = delete;

    QSize size() const noexcept { return m_target.size(); }

    // Makes the program current with its blending. Call before setRows() and the draws.
    void setProgram(const ShaderProgram& program);
    // Uploads a record of the current program: packed floats in rows of four (a short last row is padded
    // with zeros), record 0 to u_rows, record 1 to u_rows1. Rows the program does not read are ignored.
    void setRows(std::span<const float> floats, int record = 0);
    // Binds a texture to index 0…7 (u_texture0…u_texture7).
    void setTexture(int index, const Texture& texture);

    // Limits the following draws to a rectangle of the target: pixels from the top-left, clipped to the target
    // (a rectangle outside it lets nothing through). clearScissor() lets the draws reach the whole target
    // again; a new pass starts without a limit.
    void setScissor(const QRect& rect);
    void clearScissor();

    // One triangle of 3 vertices meant to cover the target (GL_TRIANGLES).
    void drawTriangle();
    // A quad of 4 vertices drawn as a triangle strip (GL_TRIANGLE_STRIP).
    void drawQuad();

private:
    void requireProgram(const char* what) const;

    RenderTarget& m_target;
    const ShaderProgram* m_program = nullptr;
};

} // namespace tavrin
