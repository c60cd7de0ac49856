#pragma once

#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavrin {

class Compositor;
class GpuDevice;
class RenderTarget;
class ShaderProgram;
class Texture;

// Turns drawn frames into 4:2:0 video for an encoder on the GPU, so that a frame is read back in about 1.5 bytes
// a pixel and the encoder needs no conversion of its own: Y, Cb and Cr with the BT.709 matrix in limited range.
// Alpha is ignored: the frame's colour is taken as it is.
//
// Each output pixel of the two BGRA8 targets carries four samples, so that a software renderer shades a quarter
// as many pixels; their bytes, read back as they lie, are the samples in order. The luma target has a quarter of
// the frame's width (rounded up) and its height; the chroma target an eighth (rounded up) and its height, Cb in
// its top half and Cr below. Read back one after the other into one buffer (Layout), the two make a planar 4:2:0
// picture whose rows are padded to whole groups of four samples.
class Yuv420Conversion {
public:
    // Where the planes of a frame lie in the bytes read back.
    struct Layout {
        QSize frame;
        int lumaStride = 0; // bytes from one luma row to the next
        int chromaStride = 0; // bytes from one Cb (or Cr) row to the next

        std::size_t blueOffset() const { return std::size_t(lumaStride) * std::size_t(frame.height()); }
        std::size_t redOffset() const
        {
            return blueOffset() + std::size_t(chromaStride) * std::size_t(frame.height() / 2);
        }
        std::size_t bytes() const { return redOffset() + std::size_t(chromaStride) * std::size_t(frame.height() / 2); }
    };
    static Layout layout(QSize frameSize);

    // The two targets of a frame's planes.
    struct Targets {
        std::shared_ptr<RenderTarget> luma;
        std::shared_ptr<RenderTarget> chroma;
        explicit operator bool() const { return luma && chroma; }
    };
    // Targets for frames of the given size; empty when the device cannot make them. Any thread.
    static Targets makeTargets(GpuDevice& device, QSize frameSize);

    // Builds the conversion's programs from the compositor's shader folder, on its device. Throws GpuError
    // (NoShaderLibrary, ShaderBuildFailed, NoDevice) as the compositor's constructor does. Any thread.
    explicit Yuv420Conversion(const Compositor& compositor);
    ~Yuv420Conversion();

    // Converts a BGRA8 frame of even sides into the targets. Render thread only, inside a job. Throws
    // std::invalid_argument when a side is odd or the targets are not those of makeTargets() for its size.
    void encode(const Texture& frame, const Targets& targets) const;
    // Reads converted planes back into `bytes` (layout().bytes() long), waiting for the jobs queued before. Any
    // thread.
    static void readBack(const Targets& targets, std::uint8_t* bytes);

    // The same conversion on the calling thread, from a read-back BGRA8 frame of even sides (rows bytesPerRow
    // apart) into `bytes` as layout() lays them out; the rows' padding is left as it is. Its codes match the
    // GPU's to within a level.
    static void convert(const std::uint8_t* bgra, std::ptrdiff_t bytesPerRow, QSize frameSize, std::uint8_t* bytes);

    // Where frames are converted.
    enum class Place {
        automatic, // the GPU, unless it is a software renderer
        gpu,
        processor,
    };
    // Whether frames drawn on `device` are converted on the GPU. A software renderer shades the conversion's
    // passes at several times the processor time that reading the frame back and converting it on the
    // processor take, so there the processor does it.
    static bool onGpu(const GpuDevice& device, Place place);

private:
    std::shared_ptr<ShaderProgram> m_luma;
    std::shared_ptr<ShaderProgram> m_chroma;
};

} // namespace tavrin
