/*
 * Creates an off-screen colour target, a texture attached to a framebuffer, and moves its pixels
 * back to the CPU. GL work goes through the device's render thread: creation, clearing and
 * readBack hand it a job, while the two-step read-back must already be inside one. A two-step
 * read-back copies the frame into a slot's pixel buffer with a fence behind it, and finishing
 * waits for that fence, maps the buffer and passes the bytes on. Slots are reused with their
 * buffers, which fit because a target's size and format stay the same.
 */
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

namespace {

// A new target starts transparent. The GPU clears it (the software renderer in its own threads, tile by tile),
// rather than a picture's worth of zeros being made and copied on the render thread. The state a pass that is
// open around the job relies on is put back.
void clearToTransparent()
{
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean mask[4] = { GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE };
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    GLfloat colour[4] = { 0, 0, 0, 0 };
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    // glClear obeys the scissor and the colour mask, so either one left by an open pass could keep
    // some pixels or channels from being cleared.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

// Makes the framebuffer's colour the one read, rows of rowLength pixels (0: the width) packed tightly; returns the
// read framebuffer bound before, to be put back.
GLint bindForReading(GLuint framebuffer, GLint rowLength)
{
    GLint before = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &before);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // With an alignment of 1, GL adds no padding at row ends. The default of 4 would turn a 5-byte
    // row of a one-byte format into 8 bytes, and the rows would no longer match rowBytes().
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    return before;
}

} // namespace

std::shared_ptr<RenderTarget> RenderTarget::create(GpuDevice& device, QSize pixelSize, TextureFormat format)
{
    if (pixelSize.width() < 1 || pixelSize.height() < 1)
        return nullptr;
    std::shared_ptr<Texture> texture = Texture::createForDrawing(device.m_queue, format, pixelSize);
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
        // Clearing an incomplete framebuffer is a GL error, so the status is checked first.
        if (status == GL_FRAMEBUFFER_COMPLETE)
            clearToTransparent();
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            qCWarning(log::gpu) << "A frame of" << pixelSize << "cannot be drawn into: framebuffer status" << Qt::hex
                                << status;
            glDeleteFramebuffers(1, &framebuffer);
            // Zero is never a generated framebuffer name, so it tells the code after the job that
            // creation failed.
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
    // The job may run after this object is gone, so it captures copies of the names and slots
    // rather than the members. Read-backs that were started but not finished are dropped here
    // along with their fences.
    const GLuint framebuffer = m_framebuffer;
    std::array<ReadBackSlot, kReadBackSlots> readBacks = m_slots;
    m_texture->m_queue->release([framebuffer, readBacks] {
        glDeleteFramebuffers(1, &framebuffer);
        for (const ReadBackSlot& slot : readBacks) {
            if (slot.fence)
                glDeleteSync(static_cast<GLsync>(slot.fence));
            if (slot.buffer)
                glDeleteBuffers(1, &slot.buffer);
        }
    });
}

qsizetype RenderTarget::rowBytes() const noexcept
{
    // Widened before multiplying, so the product is not computed in int. A 5-pixel row is 20 bytes
    // in BGRA8 and 5 in R8.
    return qsizetype(size().width()) * Texture::bytesPerPixel(format());
}

void RenderTarget::bindForDrawing() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, size().width(), size().height());
}

void RenderTarget::clear(const PremultipliedRgba& colour)
{
    // The job borrows the colour by reference, which holds because runBlocking returns only after
    // the job has run.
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
    if (format() != TextureFormat::BGRA8)
        throw std::invalid_argument("RenderTarget::readBack: only a BGRA8 target reads back into an image");
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw std::bad_alloc();
    // On a little-endian machine this image format lies in memory as B, G, R, A, the target's own
    // byte order, so no channel needs swapping.
    readBack(image.bits(), image.bytesPerLine());
    return image;
}

void RenderTarget::readBack(void* bytes, qsizetype bytesPerRow)
{
    if (bytesPerRow < rowBytes())
        throw std::invalid_argument("RenderTarget::readBack: rows shorter than the target");
    const int pixelBytes = Texture::bytesPerPixel(format());
    m_texture->m_queue->runBlocking([&] {
        // GL takes the row stride in pixels, so only a whole number of them can be read directly.
        // In BGRA8 a stride of 48 bytes becomes a row length of 12, but 42 does not divide by 4
        // and goes through a slot, whose finishing step copies row by row. That detour needs a
        // free slot and throws std::logic_error when there is none.
        if (bytesPerRow % pixelBytes != 0) {
            finishReadBack(startReadBack(), bytes, bytesPerRow);
            return;
        }
        // The caller waits anyway, so the pixels go straight into its memory: no pixel buffer to fill, map and
        // copy out of, which for a large canvas is hundreds of megabytes touched twice.
        while (glGetError() != GL_NO_ERROR) { }
        const GLint drawn = bindForReading(m_framebuffer, GLint(bytesPerRow / pixelBytes));
        // With a pixel-pack buffer bound, GL would take the pointer as an offset into that buffer
        // instead of the caller's memory.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glReadPixels(
            0, 0, size().width(), size().height(), GLenum(Texture::glPixelFormat(format())), GL_UNSIGNED_BYTE, bytes);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(drawn));
        if (const GLenum error = glGetError(); error != GL_NO_ERROR)
            throw GpuError(GpuError::Kind::NoDevice,
                QStringLiteral("The frame could not be read back: GL error 0x%1.").arg(error, 0, 16));
    });
}

int RenderTarget::startReadBack()
{
    if (!m_texture->m_queue->isRenderThread())
        throw std::logic_error("RenderTarget::startReadBack: off the render thread");
    int index = 0;
    // Takes the first slot without a started read-back. With slots 0 and 2 started, index stops at
    // 1; with all of them started it reaches kReadBackSlots and the call throws.
    while (index < kReadBackSlots && m_slots[size_t(index)].started)
        ++index;
    if (index == kReadBackSlots)
        throw std::logic_error("RenderTarget::startReadBack: every read-back slot is in use");
    ReadBackSlot& slot = m_slots[size_t(index)];
    const GLsizeiptr totalBytes = GLsizeiptr(rowBytes()) * size().height();

    const GLint drawn = bindForReading(m_framebuffer, 0);
    // The buffer is allocated on the slot's first use and kept until the target is destroyed;
    // later read-backs overwrite it.
    if (slot.buffer == 0) {
        glGenBuffers(1, &slot.buffer);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, totalBytes, nullptr, GL_STREAM_READ);
    } else {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    }
    // Framebuffer row 0 is the image's top row (see the header), so the rows arrive top-down.
    glReadPixels(
        0, 0, size().width(), size().height(), GLenum(Texture::glPixelFormat(format())), GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(drawn));
    // The fence follows glReadPixels in the command stream, so once it signals, the copy into the
    // buffer is complete.
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush(); // the fence must reach the GPU, or waiting for it from the next job could wait forever
    slot.started = true;
    return index;
}

void RenderTarget::finishReadBack(int index, void* bytes, qsizetype bytesPerRow)
{
    const qsizetype rowLength = rowBytes();
    // Checked before the slot is touched: after this exception the read-back is still started and
    // can be finished with a proper stride.
    if (bytesPerRow < rowLength)
        throw std::invalid_argument("RenderTarget::finishReadBack: rows shorter than the target");
    finishReadBack(index, [&](const unsigned char* source) {
        auto* target = static_cast<unsigned char*>(bytes);
        // Equal strides allow one copy of the whole block. Otherwise each row goes to its own
        // offset: with 12-byte rows and a stride of 16, row 2 is read at 24 and written at 32, and
        // the 4 bytes between rows stay untouched.
        if (bytesPerRow == rowLength) {
            std::memcpy(target, source, size_t(rowLength) * size_t(size().height()));
        } else {
            for (int y = 0; y < size().height(); ++y)
                std::memcpy(target + y * bytesPerRow, source + y * rowLength, size_t(rowLength));
        }
    });
}

void RenderTarget::finishReadBack(int index, const std::function<void(const unsigned char* pixels)>& use)
{
    if (!m_texture->m_queue->isRenderThread())
        throw std::logic_error("RenderTarget::finishReadBack: off the render thread");
    if (index < 0 || index >= kReadBackSlots || !m_slots[size_t(index)].started)
        throw std::logic_error("RenderTarget::finishReadBack: no read-back was started in this slot");
    ReadBackSlot& slot = m_slots[size_t(index)];
    // Freed before anything below can throw, so a failed mapping or an exception from `use` does
    // not use up the slot for good.
    slot.started = false;
    if (slot.fence) {
        const auto fence = static_cast<GLsync>(slot.fence);
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(fence);
        slot.fence = nullptr;
    }
    const GLsizeiptr totalBytes = GLsizeiptr(rowBytes()) * size().height();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    // A read mapping is valid only until the buffer is unmapped, which is why the pointer must not
    // outlive `use`.
    const auto* source
        = static_cast<const unsigned char*>(glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, totalBytes, GL_MAP_READ_BIT));
    if (!source) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        throw GpuError(GpuError::Kind::NoDevice, QStringLiteral("The read-back buffer could not be mapped."));
    }
    // The buffer is unmapped and unbound however `use` ends.
    struct Unmap {
        ~Unmap()
        {
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
    } unmap;
    use(source);
}

} // namespace tavrin
