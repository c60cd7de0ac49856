/*
 * Draws into a render target by setting OpenGL state directly on the render thread. Construction
 * saves the bindings and switches that an outer pass relies on, binds the target and clears it if
 * asked; destruction puts the saved state back, so passes nest like a stack. In between,
 * setProgram must come before setRows and the draws, which throw without it, while copies,
 * textures and the scissor need no program. Textures uploaded by another context are collected as
 * they are bound and marked as read when the pass ends.
 */
#include "Platform/Gpu/RenderPass.h"

#include "Platform/Gpu/RenderQueue.h"
#include "Platform/Gpu/ShaderProgram.h"
#include "Platform/Gpu/Texture.h"

#include <epoxy/gl.h>

#include <algorithm>

#include <stdexcept>
#include <vector>

namespace tavrin {

RenderPass::RenderPass(RenderTarget& target, const PremultipliedRgba& clearColour)
    : RenderPass(target, &clearColour)
{
}

RenderPass::RenderPass(RenderTarget& target, KeepPixels)
    : RenderPass(target, nullptr)
{
}

RenderPass::RenderPass(RenderTarget& target, const PremultipliedRgba* clearColour)
    : m_target(target)
{
    const gpu::RenderQueue& queue = *target.m_texture->m_queue;
    if (!queue.isRenderThread())
        throw std::logic_error("RenderPass used off the render thread");
    // The outer state is read before bindForDrawing replaces the framebuffer and viewport; read
    // any later, it would describe this pass and the outer one could not go on.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_outer.framebuffer);
    glGetIntegerv(GL_VIEWPORT, m_outer.viewport);
    m_outer.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, m_outer.scissor);
    glGetIntegerv(GL_CURRENT_PROGRAM, &m_outer.program);
    m_outer.blend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_outer.vertexArray);
    target.bindForDrawing();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    // glClear obeys the scissor and the colour mask, so both are reset before it; an outer pass's
    // scissor would otherwise leave part of this target uncleared.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (clearColour) {
        glClearColor((*clearColour)[0], (*clearColour)[1], (*clearColour)[2], (*clearColour)[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindVertexArray(queue.info().vertexArray);
}

RenderPass::~RenderPass()
{
    if (!m_uploaded.empty()) {
        for (const Texture* texture : m_uploaded)
            texture->markRead();
        glFlush(); // an upload context waits for these fences from another thread
    }
    if (m_outer.scissorTest)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    glScissor(m_outer.scissor[0], m_outer.scissor[1], m_outer.scissor[2], m_outer.scissor[3]);
    glBindVertexArray(GLuint(m_outer.vertexArray));
    glUseProgram(GLuint(m_outer.program));
    if (m_outer.blend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    // GL_FRAMEBUFFER sets the draw and the read binding together, as bindForDrawing did.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_outer.framebuffer));
    glViewport(m_outer.viewport[0], m_outer.viewport[1], m_outer.viewport[2], m_outer.viewport[3]);
}

void RenderPass::setProgram(const ShaderProgram& program)
{
    glUseProgram(program.m_name);
    switch (program.blending()) {
    case Blending::Off:
        glDisable(GL_BLEND);
        break;
    case Blending::PremultipliedOver:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // The source is already multiplied by its alpha, so it is added whole: (0.5, 0, 0, 0.5)
        // over opaque blue (0, 0, 1, 1) gives (0.5, 0, 0.5, 1).
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
    m_program = &program;
}

void RenderPass::setRows(std::span<const float> floats, int record)
{
    requireProgram("setRows");
    if (record < 0 || record >= ShaderProgram::kRecordCount)
        throw std::out_of_range("RenderPass::setRows: no such record");
    const ShaderProgram::Record& target = m_program->m_records[record];
    // Rounds up to whole rows, then cuts to what the record holds. Six floats make (6 + 3) / 4 = 2
    // rows and are padded to 8 values; if the record has one row, the first 4 go up unpadded.
    const int rows = std::min(int((floats.size() + 3) / 4), target.rows);
    if (target.location < 0 || rows == 0)
        return;
    if (floats.size() >= size_t(rows) * 4) {
        glUniform4fv(target.location, rows, floats.data());
        return;
    }
    std::vector<float> padded(size_t(rows) * 4, 0.0f);
    std::copy(floats.begin(), floats.end(), padded.begin());
    glUniform4fv(target.location, rows, padded.data());
}

void RenderPass::setTexture(int index, const Texture& texture)
{
    if (index < 0 || index >= ShaderProgram::kTextureCount)
        throw std::out_of_range("RenderPass::setTexture: no such texture index");
    if (texture.uploadedElsewhere()) {
        texture.waitForUpload();
        // A texture bound for several draws is listed once, so it is marked as read once per pass.
        if (std::find(m_uploaded.begin(), m_uploaded.end(), &texture) == m_uploaded.end())
            m_uploaded.push_back(&texture);
    }
    glActiveTexture(GLenum(GL_TEXTURE0 + index));
    glBindTexture(GL_TEXTURE_2D, texture.glName());
}

void RenderPass::setScissor(const QRect& rect)
{
    // Rows are stored top-down (see GpuDevice.h), so GL's window y is the row from the top.
    const QRect clipped = rect.intersected(QRect(QPoint(0, 0), size()));
    glEnable(GL_SCISSOR_TEST);
    // An empty box keeps the test on and blocks every pixel; merely skipping the call would leave
    // the previous rectangle in force.
    if (clipped.isEmpty())
        glScissor(0, 0, 0, 0);
    else
        glScissor(clipped.x(), clipped.y(), clipped.width(), clipped.height());
}

void RenderPass::clearScissor()
{
    glDisable(GL_SCISSOR_TEST);
}

void RenderPass::copy(const RenderTarget& source)
{
    copy(source, QRect(QPoint(0, 0), size()));
}

void RenderPass::copy(const RenderTarget& source, const QRect& area)
{
    if (source.size() != size())
        throw std::invalid_argument("RenderPass::copy: the source's size is not the target's");
    // Rows are stored top-down, as for the scissor.
    const QRect clipped = area.intersected(QRect(QPoint(0, 0), size()));
    if (clipped.isEmpty())
        return;
    // The far corner is exclusive, so it is position plus width: x 10 and width 5 give 15, where
    // QRect::right() would give 14 and lose a column.
    const int x0 = clipped.x(), y0 = clipped.y(), x1 = clipped.x() + clipped.width(),
              y1 = clipped.y() + clipped.height();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebufferName());
    glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Only the read binding was moved for the blit; it returns to this pass's target, where
    // bindForDrawing had put it.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_target.framebufferName());
}

void RenderPass::drawTriangle()
{
    requireProgram("drawTriangle");
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void RenderPass::drawQuad()
{
    requireProgram("drawQuad");
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void RenderPass::requireProgram(const char* what) const
{
    // Checks the pass's own pointer, not GL's current program, so a program left bound by an outer
    // pass does not count.
    if (!m_program)
        throw std::logic_error(std::string("RenderPass::") + what + " before setProgram");
}

} // namespace tavrin
