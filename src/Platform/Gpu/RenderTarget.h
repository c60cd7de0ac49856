#pragma once

#include "Platform/Gpu/Texture.h"

#include <QImage>
#include <QSize>

#include <array>
#include <memory>

namespace tavrin {

class GpuDevice;

// A colour with premultiplied alpha, each channel 0…1: red, green, blue, alpha.
using PremultipliedRgba = std::array<float, 4>;

// A BGRA8 texture of a given pixel size with a framebuffer to draw into it (RenderPass) and a pixel-buffer
// object to read it back. Owned by std::shared_ptr; the GL names are freed on the render thread when the last
// reference goes.
//
// Orientation: row 0 of the target is the image's top row. Shaders draw into it with the flipped projection
// described in GpuDevice.h (pixel y from the top maps to clip y = y / height * 2 - 1), so that readBack()
// returns rows top-down with no CPU flip, and texture() samples the top row at v = 0 like any uploaded image.
class RenderTarget {
public:
    // Returns nullptr when the size is empty, larger than GpuDevice::maxTextureSize() on a side, or the driver
    // cannot make it. The pixels start out transparent (0, 0, 0, 0). Any thread.
    static std::shared_ptr<RenderTarget> create(GpuDevice& device, QSize pixelSize);

    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    QSize size() const noexcept { return m_texture->size(); }
    // The colour texture, for sampling what was drawn (for instance as a layer of another pass).
    const std::shared_ptr<Texture>& texture() const noexcept { return m_texture; }
    GpuName framebufferName() const noexcept { return m_framebuffer; }

    // Fills every pixel with the colour. Any thread.
    void clear(const PremultipliedRgba& colour);

    // Reads the pixels back after the jobs queued before: a QImage::Format_ARGB32_Premultiplied image of the
    // target's size, row 0 at the top. Any thread; throws GpuError(NoDevice) when the device has shut down.
    QImage readBack();
    // The same into the caller's memory: size().height() rows of width × 4 bytes (B, G, R, A), row 0 first,
    // each starting bytesPerRow after the previous (at least width × 4).
    void readBack(void* bytes, qsizetype bytesPerRow);

private:
    friend class RenderPass;

    RenderTarget(std::shared_ptr<Texture> texture, GpuName framebuffer);
    // Binds the framebuffer for drawing with a viewport of the whole target. Render thread only.
    void bindForDrawing() const;

    std::shared_ptr<Texture> m_texture;
    GpuName m_framebuffer;
    GpuName m_pixelBuffer = 0; // made by the first read-back; render thread only
};

} // namespace tavrin
