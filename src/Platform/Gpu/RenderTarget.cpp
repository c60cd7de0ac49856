#include "Platform/Gpu/RenderTarget.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/GpuError.h"
#include "Platform/Gpu/RenderQueue.h"
#include "Support/Log.h"

#include <epoxy/gl.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace tavrin {

std::shared_ptr<RenderTarget> RenderTarget::create(GpuDevice& device, QSize pixelSize)
{
    if (pixelSize.width() < 1 || pixelSize.height() < 1)
        return nullptr;
    std::shared_ptr<Texture> texture =
        Texture::create(device.m_queue, TextureFormat::BGRA8, pixelSize, nullptr, 0, false);
    if (!texture)
        return nullptr;
    GLuint framebuffer = 0;
    device.run([&] {
        // Made inside a job, a target must leave the framebuffer of an open pass bound.
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glName(), 0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            qCWarning(log::gpu) << "A frame of" << pixelSize << "cannot be drawn into: framebuffer status"
                                << Qt::hex << status;
            glDeleteFramebuffers(1, &framebuffer);
            framebuffer = 0;
        }
    });
    if (framebuffer == 0)
        return nullptr;
    return std::shared_ptr<RenderTarget>(new RenderTarget(std::move(texture), framebuffer));
}

RenderTarget::RenderTarget(std::shared_ptr<Texture> texture, GpuName framebuffer)
    : m_texture(std::move(texture))
    , m_framebuffer(framebuffer)
{
}

RenderTarget::~RenderTarget()
{
    const GLuint framebuffer = m_framebuffer;
    const GLuint pixelBuffer = m_pixelBuffer;
    m_texture->m_queue->release([framebuffer, pixelBuffer] {
        glDeleteFramebuffers(1, &framebuffer);
        if (pixelBuffer)
            glDeleteBuffers(1, &pixelBuffer);
    });
}

void RenderTarget::bindForDrawing() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, size().width(), size().height());
}

void RenderTarget::clear(const PremultipliedRgba& colour)
{
    m_texture->m_queue->runBlocking([&] {
        bindForDrawing();
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(colour[0], colour[1], colour[2], colour[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    });
}

QImage RenderTarget::readBack()
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw std::bad_alloc();
    readBack(image.bits(), image.bytesPerLine());
    return image;
}

void RenderTarget::readBack(void* bytes, qsizetype bytesPerRow)
{
    const int width = size().width();
    const int height = size().height();
    const qsizetype rowBytes = qsizetype(width) * 4;
    if (bytesPerRow < rowBytes)
        throw std::invalid_argument("RenderTarget::readBack: rows shorter than the target");
    const GLsizeiptr totalBytes = GLsizeiptr(rowBytes) * height;
    bool mapped = false;
    m_texture->m_queue->runBlocking([&] {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        if (m_pixelBuffer == 0) {
            glGenBuffers(1, &m_pixelBuffer);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, m_pixelBuffer);
            glBufferData(GL_PIXEL_PACK_BUFFER, totalBytes, nullptr, GL_STREAM_READ);
        } else {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, m_pixelBuffer);
        }
        // Framebuffer row 0 is the image's top row (see the header), so the rows arrive top-down.
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        const auto* source =
            static_cast<const unsigned char*>(glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, totalBytes, GL_MAP_READ_BIT));
        if (source) {
            auto* target = static_cast<unsigned char*>(bytes);
            if (bytesPerRow == rowBytes) {
                std::memcpy(target, source, size_t(totalBytes));
            } else {
                for (int y = 0; y < height; ++y)
                    std::memcpy(target + y * bytesPerRow, source + y * rowBytes, size_t(rowBytes));
            }
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            mapped = true;
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    });
    if (!mapped)
        throw GpuError(GpuError::Kind::NoDevice, QStringLiteral("The read-back buffer could not be mapped."));
}

} // namespace tavrin
