#pragma once

#include <QSize>
#include <QtGlobal>

#include <memory>

namespace tavrin {

class GpuDevice;
class Texture;
enum class TextureFormat;

namespace gpu {
class RenderQueue;
}

// A second GL context of a device, sharing its textures, that fills textures from the caller's own thread while
// the render thread draws: the video frame source uploads the next frame this way, so the upload takes no time
// of the render thread. The context is made current on the calling thread for each call and released after it;
// one thread at a time may use an upload context, and not the render thread.
//
// The two sides keep to GL's rules for shared objects with fences kept by the texture: an upload first waits
// until the passes that sampled the texture before are done, and a pass that samples the texture afterwards
// waits (on the GPU) until the upload is complete.
class UploadContext {
public:
    // nullptr when the driver cannot make a context that shares the device's objects. Any thread.
    static std::unique_ptr<UploadContext> create(GpuDevice& device);
    // Frees the context. Any thread that is not using it.
    ~UploadContext();
    UploadContext(const UploadContext&) = delete;
    UploadContext& operator=(const UploadContext&) = delete;

    // Makes the render thread's passes that sample the texture leave fences for this context's uploads; call it
    // before the texture is first drawn, as soon as it is made. (replace() on a texture not adopted first waits
    // for everything queued on the render thread, since draws already made left no fences.) Any thread.
    static void adopt(Texture& texture);

    // True where replace() may run: off the render thread, on a thread with no context of its own current.
    bool usableOnThisThread() const;

    // Replaces level 0 of a texture of the device (and its other levels) with pixels of its format and size, as
    // Texture::replace() does, from the calling thread. Throws std::invalid_argument for rows shorter than the
    // texture or a texture of another device, std::logic_error on the render thread or on a thread where another
    // context is current, GpuError(NoDevice) when the device has shut down or the context cannot be made current.
    void replace(Texture& texture, const void* bytes, qsizetype bytesPerRow);

    // Makes a texture of the device (one level, adopted) from pixels as Texture::makeTexture does, from the calling
    // thread: the render thread neither waits for it nor spends the time, which for a large texture on a software
    // renderer is mostly the system handing over its memory page by page. Null bytes give zeros. nullptr when the
    // texture is larger than the device allows or cannot be made. Throws as replace() does.
    std::shared_ptr<Texture> make(TextureFormat format, QSize size, const void* bytes, qsizetype bytesPerRow);

private:
    // Throws where the calling thread cannot use the context or the device has shut down.
    void checkUsable() const;
    // Makes the context current on the calling thread.
    void enter();
    // Leaves a fence the render thread waits for before it samples the texture, and releases the context.
    void leave(Texture& texture);
    // Makes no context current on the calling thread.
    void release();

    UploadContext(std::shared_ptr<gpu::RenderQueue> queue, void* display, void* context);

    std::shared_ptr<gpu::RenderQueue> m_queue;
    void* m_display;
    void* m_context;
};

} // namespace tavrin
