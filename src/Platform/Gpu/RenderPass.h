#pragma once

#include "Platform/Gpu/RenderTarget.h"

#include <QRect>
#include <QSize>

#include <span>
#include <vector>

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
//
// A pass may be made while another is open in the same job (to draw a layer the outer pass then uses): when
// it ends, the outer pass's target, viewport, scissor and program are bound again, so the outer pass goes on
// as before. Textures bound by the inner pass stay bound; each draw sets its own.
class RenderPass {
public:
    explicit RenderPass(RenderTarget& target, const PremultipliedRgba& clearColour = {0, 0, 0, 0});
    // A pass that keeps the target's pixels as they are, for a first draw that writes every pixel anyway (with
    // blending off, or a copy): a clear would only cost a write of the whole target.
    struct KeepPixels {};
    RenderPass(RenderTarget& target, KeepPixels);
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

    // Copies every pixel of another target of the same size into this pass's target, as they are (no program,
    // no blending; the scissor applies). Throws std::invalid_argument when the sizes differ.
    void copy(const RenderTarget& source);
    // Copies the pixels of a rectangle of another target of the same size into the same rectangle of this pass's
    // target (clipped to it; no program, no blending). Call it with no scissor set: unscissored, a software
    // renderer copies the rows as memory instead of drawing them. Throws std::invalid_argument when the sizes
    // differ.
    void copy(const RenderTarget& source, const QRect& area);

    // One triangle of 3 vertices meant to cover the target (GL_TRIANGLES).
    void drawTriangle();
    // A quad of 4 vertices drawn as a triangle strip (GL_TRIANGLE_STRIP).
    void drawQuad();

private:
    RenderPass(RenderTarget& target, const PremultipliedRgba* clearColour);
    void requireProgram(const char* what) const;

    // The GL state of what was bound when the pass began (an outer pass, or nothing), put back at its end.
    struct Outer {
        int framebuffer = 0;
        int viewport[4] = {0, 0, 0, 0};
        bool scissorTest = false;
        int scissor[4] = {0, 0, 0, 0};
        int program = 0;
        bool blend = false;
        int vertexArray = 0;
    };

    RenderTarget& m_target;
    const ShaderProgram* m_program = nullptr;
    Outer m_outer;
    // Textures filled by an upload context that the pass sampled: each gets a fence when the pass ends.
    std::vector<const Texture*> m_uploaded;
};

} // namespace tavrin
