#pragma once

#include "Platform/Gpu/Texture.h"

#include <QImage>
#include <QSize>

#include <array>
#include <functional>
#include <memory>

namespace tavrin {

class GpuDevice;

// A colour with premultiplied alpha, each channel 0…1: red, green, blue, alpha.
using PremultipliedRgba = std::array<float, 4>;

// A texture of a given pixel size and format (BGRA8 unless asked otherwise) with a framebuffer to draw into it
// (RenderPass) and a few pixel-buffer objects to read it back. Owned by std::shared_ptr; the GL names are freed
// on the render thread when the last reference goes.
//
// Orientation: row 0 of the target is the image's top row. Shaders draw into it with the flipped projection
// described in GpuDevice.h (pixel y from the top maps to clip y = y / height * 2 - 1), so that readBack()
// returns rows top-down with no CPU flip, and texture() samples the top row at v = 0 like any uploaded image.
class RenderTarget {
public:
    // Returns nullptr when the size is empty, larger than GpuDevice::maxTextureSize() on a side, or the driver
    // cannot make it. The pixels start out transparent (0, 0, 0, 0). Any thread.
    static std::shared_ptr<RenderTarget> create(
        GpuDevice& device, QSize pixelSize, TextureFormat format = TextureFormat::BGRA8);

    // Read-backs that may be under way at once (startReadBack()).
    static constexpr int kReadBackSlots = 3;

    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    QSize size() const noexcept { return m_texture->size(); }
    TextureFormat format() const noexcept { return m_texture->format(); }
    // The bytes of one row without padding: width × the format's bytes per pixel.
    qsizetype rowBytes() const noexcept;
    // The colour texture, for sampling what was drawn (for instance as a layer of another pass).
    const std::shared_ptr<Texture>& texture() const noexcept { return m_texture; }
    GpuName framebufferName() const noexcept { return m_framebuffer; }

    // Fills every pixel with the colour. Any thread.
    void clear(const PremultipliedRgba& colour);

    // Reads the pixels back after the jobs queued before: a QImage::Format_ARGB32_Premultiplied image of the
    // target's size, row 0 at the top. Any thread; throws GpuError(NoDevice) when the device has shut down,
    // std::invalid_argument for a target that is not BGRA8.
    QImage readBack();
    // The same into the caller's memory: size().height() rows of rowBytes() bytes (B, G, R, A for BGRA8; one
    // byte a pixel for R8), row 0 first, each starting bytesPerRow after the previous (at least rowBytes()).
    void readBack(void* bytes, qsizetype bytesPerRow);

    // Read-back without waiting, in two steps, so the render thread can go on with other jobs while the copy of
    // a frame completes. Render thread only (inside a job).
    //
    // startReadBack() queues the copy of what has been drawn into the target so far into a pixel buffer of its
    // own and returns at once with the buffer's slot; the target may be drawn into again right away.
    // finishReadBack() waits until that copy is complete and moves it into the caller's memory (as readBack()),
    // freeing the slot. At most kReadBackSlots read-backs may be started and not finished: one more throws
    // std::logic_error, as does finishing a slot that was not started. finishReadBack() throws
    // GpuError(NoDevice) when the buffer cannot be mapped (the slot is freed all the same).
    int startReadBack();
    void finishReadBack(int slot, void* bytes, qsizetype bytesPerRow);
    // The same, handing the read-back pixels (size().height() rows of rowBytes() bytes, row 0 first) to `use`
    // where they lie instead of copying them: they are valid only while it runs. What `use` throws goes on to
    // the caller, the slot freed.
    void finishReadBack(int slot, const std::function<void(const unsigned char* pixels)>& use);

private:
    friend class RenderPass;

    RenderTarget(std::shared_ptr<Texture> texture, GpuName framebuffer);
    // Binds the framebuffer for drawing with a viewport of the whole target. Render thread only.
    void bindForDrawing() const;

    struct ReadBackSlot {
        GpuName buffer = 0; // made by the slot's first read-back
        void* fence = nullptr; // the GLsync of a started read-back
        bool started = false;
    };

    std::shared_ptr<Texture> m_texture;
    GpuName m_framebuffer;
    std::array<ReadBackSlot, kReadBackSlots> m_slots; // render thread only
};

} // namespace tavrin
