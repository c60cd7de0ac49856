#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <memory>
#include <mutex>

namespace tavrin {

class GpuDevice;
namespace gpu {
class RenderQueue;
}

// A GL object name, for diagnostics, tests and sharing with other GL code; never an object's identity.
using GpuName = unsigned int;

// How a texture's pixels lie in memory (and are uploaded); sampling gives vec4(r, g, b, a) for BGRA8,
// vec4(r, 0, 0, 1) for R8 and vec4(r, g, 0, 1) for RG8.
enum class TextureFormat {
    BGRA8, // 4 bytes B, G, R, A with premultiplied alpha: QImage::Format_ARGB32_Premultiplied
    R8, // 1 byte, e.g. a video luma plane
    RG8, // 2 bytes, e.g. an interleaved video chroma plane
};

// A 2-D texture on a GpuDevice, owned by std::shared_ptr: the object is the texture's identity. When the last
// reference goes, on whatever thread, the GL name is freed on the render thread. Row 0 of the pixels is the
// top row and is sampled at v = 0. Sampling is bilinear and clamps to the edge; a mipmapped texture has the
// full chain of levels (down to 1×1) and samples trilinearly.
//
// size() and format() never change; mipLevelCount() and glName() never change once the texture is filled (at
// once, except for makeTextureQueued). All may be read on any thread.
class Texture {
public:
    // Turns a decoded image into a texture: the image is converted to premultiplied BGRA8 in sRGB (an image
    // tagged with another colour space is converted), uploaded as level 0, and with mipmapped the other levels
    // are generated. Returns nullptr when the image is empty, larger than the device allows
    // (GpuDevice::maxTextureSize()) or the texture cannot be made; with mipmapped, a failure to generate the
    // levels leaves a texture of level 0 only. Any thread; returns when the texture is ready for any later job.
    static std::shared_ptr<Texture> makeTexture(const QImage& image, GpuDevice& device, bool mipmapped);
    // The same from raw pixels of the given format: `size` rows of bytesPerRow bytes each, row 0 first (any
    // stride of at least width × bytes per pixel, else std::invalid_argument). Null bytes give a texture of
    // zeros.
    static std::shared_ptr<Texture> makeTexture(TextureFormat format, QSize size, const void* bytes,
                                                qsizetype bytesPerRow, GpuDevice& device, bool mipmapped);
    // The same as makeTexture from an image, without waiting: the image is converted on the caller's thread and
    // the upload (and the mipmaps) is a job queued on the device, so any job queued after this call, a draw
    // among them, finds the texture filled. Until that job has run, glName() is 0 and mipLevelCount() the
    // count asked for; a texture whose upload failed keeps name 0 and samples as nothing (the compositor leaves
    // such a picture out). nullptr at once for an empty image, one larger than the device allows or a
    // conversion that fails.
    static std::shared_ptr<Texture> makeTextureQueued(const QImage& image, GpuDevice& device, bool mipmapped);

    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Replaces level 0 with new pixels of the texture's format and size (and regenerates the other levels),
    // e.g. the next video frame. Any thread; throws GpuError(NoDevice) when the device has shut down.
    void replace(const void* bytes, qsizetype bytesPerRow);

    QSize size() const noexcept { return m_size; }
    TextureFormat format() const noexcept { return m_format; }
    int mipLevelCount() const noexcept { return m_mipLevelCount.load(std::memory_order_acquire); }
    GpuName glName() const noexcept { return m_name.load(std::memory_order_acquire); }
    // Whether every texel is known to be opaque: made from a picture without an alpha channel and not replaced
    // since. False when unknown.
    bool opaque() const noexcept { return m_opaque.load(std::memory_order_acquire); }

    static int bytesPerPixel(TextureFormat format);
    // The GL internal format and pixel-transfer format of a texture format (GLenum values), for the Gpu layer.
    static unsigned glInternalFormat(TextureFormat format);
    static unsigned glPixelFormat(TextureFormat format);
    // The length of the full mipmap chain of a size: 9 for 256×256, 1 for 1×1.
    static int fullMipLevelCount(QSize size);

private:
    friend class RenderTarget;
    friend class RenderPass;
    friend class UploadContext;

    // Fills level 0 (and the other levels) in whatever context is current on the calling thread.
    void fill(const void* bytes, qsizetype bytesPerRow);
    // Render thread: before a draw samples the texture, waits (on the GPU) for an upload from an upload context.
    void waitForUpload() const;
    // Render thread: after the draws of a pass that sampled the texture, a fence an upload context waits on before
    // it writes into the texture again.
    void markRead() const;
    bool uploadedElsewhere() const noexcept { return m_uploadedElsewhere.load(std::memory_order_acquire); }

    Texture(std::shared_ptr<gpu::RenderQueue> queue, GpuName name, TextureFormat format, QSize size,
            int mipLevelCount);
    static std::shared_ptr<Texture> create(const std::shared_ptr<gpu::RenderQueue>& queue, TextureFormat format,
                                           QSize size, const void* bytes, qsizetype bytesPerRow, bool mipmapped);
    // The same in whatever context is current on the calling thread (one sharing the queue's objects), one level.
    static std::shared_ptr<Texture> createHere(const std::shared_ptr<gpu::RenderQueue>& queue, TextureFormat format,
        QSize size, const void* bytes, qsizetype bytesPerRow);
    // One level whose pixels are left to the driver, for a texture that is cleared or drawn into before it is read.
    static std::shared_ptr<Texture> createForDrawing(
        const std::shared_ptr<gpu::RenderQueue>& queue, TextureFormat format, QSize size);

    std::shared_ptr<gpu::RenderQueue> m_queue;
    // Written once: at construction, or by the upload job of a queued texture.
    std::atomic<GpuName> m_name;
    TextureFormat m_format;
    QSize m_size;
    std::atomic<int> m_mipLevelCount;
    std::atomic<bool> m_opaque{false};

    // The GLsync objects between the render thread and an upload context (UploadContext). Whoever takes one out
    // of its place deletes it.
    std::atomic<bool> m_uploadedElsewhere{false};
    mutable std::mutex m_fenceMutex;
    mutable void* m_uploadFence = nullptr; // the last upload from an upload context
    mutable void* m_readFence = nullptr; // the last pass that sampled the texture
};

} // namespace tavrin
