/*
 * Uploads pixels into a device's textures on the calling thread, through a second EGL context that
 * shares objects with the render context. Each upload runs the same path: check the thread and the
 * device, make the context current, write the pixels, then leave a fence in the texture and
 * unbind. Two fences stored in the texture under its mutex order the two sides: replace() takes
 * the read fence and waits on it, and leave() stores the upload fence.
 */
#include "Platform/Gpu/UploadContext.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/GpuError.h"
#include "Platform/Gpu/RenderQueue.h"
#include "Platform/Gpu/Texture.h"
#include "Support/Log.h"

#include <epoxy/gl.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <stdexcept>
#include <utility>

namespace tavrin {

std::unique_ptr<UploadContext> UploadContext::create(GpuDevice& device)
{
    const gpu::ContextInfo& info = device.m_queue->info();
    if (!info.eglDisplay || !info.eglContext)
        return nullptr;
    void* display = nullptr;
    try {
        display = gpu::acquireEglDisplay();
    } catch (const GpuError&) {
        return nullptr;
    }
    void* context = gpu::createSharedContext(display, info.eglConfig, info.eglContext);
    if (context == EGL_NO_CONTEXT) {
        // eglGetError() reports on this thread's latest EGL call, so it is read before the display
        // is released, which could overwrite it.
        qCWarning(log::gpu) << "No context sharing the GPU device's objects: EGL error" << Qt::hex << eglGetError();
        gpu::releaseEglDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<UploadContext>(new UploadContext(device.m_queue, display, context));
}

UploadContext::UploadContext(std::shared_ptr<gpu::RenderQueue> queue, void* display, void* context)
    : m_queue(std::move(queue))
    , m_display(display)
    , m_context(context)
{
}

UploadContext::~UploadContext()
{
    // The context belongs to the display, so it goes first, and then the display reference taken
    // in create() is given back.
    eglDestroyContext(static_cast<EGLDisplay>(m_display), static_cast<EGLContext>(m_context));
    gpu::releaseEglDisplay(m_display);
}

void UploadContext::adopt(Texture& texture)
{
    texture.m_uploadedElsewhere.store(true, std::memory_order_release);
}

bool UploadContext::usableOnThisThread() const
{
    // enter() would displace a context already current here, and release() leaves none current
    // rather than restoring it.
    return !m_queue->isRenderThread() && eglGetCurrentContext() == EGL_NO_CONTEXT;
}

void UploadContext::checkUsable() const
{
    if (!usableOnThisThread())
        throw std::logic_error("UploadContext: the thread has a context of its own");
    if (m_queue->hasEnded())
        throw GpuError(GpuError::Kind::NoDevice, QStringLiteral("The GPU device has shut down."));
}

void UploadContext::enter()
{
    // The API a context is made current for is the thread's own setting.
    if (!eglBindAPI(EGL_OPENGL_API)
        || !eglMakeCurrent(
            static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_context)))
        throw GpuError(GpuError::Kind::NoDevice,
            QStringLiteral("The upload context could not be made current (EGL error %1).").arg(eglGetError(), 0, 16));
}

void UploadContext::leave(Texture& texture)
{
    GLsync written = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Without the flush the fence could stay in this context's command buffer, and a wait from
    // another context might never end.
    glFlush(); // the render thread waits for the fence from its own context
    GLsync unused = nullptr;
    {
        const std::lock_guard lock(texture.m_fenceMutex);
        // The exchange hands the older fence to this call alone, so it can be deleted once the
        // lock is dropped.
        unused = static_cast<GLsync>(std::exchange(texture.m_uploadFence, written));
    }
    if (unused)
        glDeleteSync(unused); // an upload no pass sampled
    release();
}

void UploadContext::release()
{
    eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void UploadContext::replace(Texture& texture, const void* bytes, qsizetype bytesPerRow)
{
    if (texture.m_queue != m_queue)
        throw std::invalid_argument("UploadContext::replace: a texture of another device");
    // At 4 bytes per pixel a texture 100 wide needs rows of at least 400 bytes, so 399 throws.
    // Null bytes skip the check.
    if (bytes && bytesPerRow < qsizetype(texture.size().width()) * Texture::bytesPerPixel(texture.format()))
        throw std::invalid_argument("UploadContext::replace: rows shorter than the texture");
    checkUsable();

    if (!texture.uploadedElsewhere()) {
        // Draws made before left no fence to wait for: wait until the GPU has done everything queued so far.
        m_queue->runBlocking([] { glFinish(); });
        adopt(texture);
    }
    enter();
    GLsync read = nullptr;
    {
        const std::lock_guard lock(texture.m_fenceMutex);
        // Taking the fence out makes this call its only owner, and the wait below happens without
        // holding the mutex. It is null when there is no read to wait for.
        read = static_cast<GLsync>(std::exchange(texture.m_readFence, nullptr));
    }
    if (read) {
        // The render thread flushed after making the fence, so it signals without help from this context.
        while (glClientWaitSync(read, 0, 1'000'000'000) == GL_TIMEOUT_EXPIRED) { }
        glDeleteSync(read);
    }
    texture.fill(bytes, bytesPerRow);
    leave(texture);
}

std::shared_ptr<Texture> UploadContext::make(TextureFormat format, QSize size, const void* bytes, qsizetype bytesPerRow)
{
    if (size.width() < 1 || size.height() < 1)
        return nullptr;
    if (bytes && bytesPerRow < qsizetype(size.width()) * Texture::bytesPerPixel(format))
        throw std::invalid_argument("UploadContext::make: rows shorter than the width");
    checkUsable();
    enter();
    std::shared_ptr<Texture> texture = Texture::createHere(m_queue, format, size, bytes, bytesPerRow);
    if (!texture) {
        release();
        return nullptr;
    }
    // Nobody else has the new texture yet, so it needs no wait for earlier draws, and adopting it
    // before it is returned covers its first one.
    adopt(*texture);
    leave(*texture);
    return texture;
}

} // namespace tavrin
