#pragma once

#include <QSize>

#include <memory>

namespace tavrin
{

class Compositor;
class RenderTarget;
class ShaderProgram;
class Texture;

// Turns drawn frames into 4:2:0 video for an encoder on the GPU, so that a frame is read back in 1.5 bytes a
// pixel and the encoder needs no conversion of its own: Y, Cb and Cr with the BT.709 matrix in limited range,
// each chroma sample the mean of the 2 × 2 pixels it stands for. The luma goes into an R8 target of the
// frame's size, the chroma into an R8 target of chromaSize(): Cb in its top half, Cr below. Read back one after
// the other into one buffer, the two make a planar 4:2:0 picture (Y, then Cb, then Cr, rows without padding).
// Alpha is ignored: the frame's colour is taken as it is.
class Yuv420Conversion
{
public:
    // Builds the conversion's programs from the compositor's shader folder, on its device. Throws GpuError
    // (NoShaderLibrary, ShaderBuildFailed, NoDevice) as the compositor's constructor does. Any thread.
    explicit Yuv420Conversion(const Compositor& compositor);
    ~Yuv420Conversion();

    // The chroma target's size for a frame: half its width, its full height.
    static QSize chromaSize(QSize frameSize) { return {frameSize.width() / 2, frameSize.height()}; }

    // Converts a BGRA8 frame of even sides into the two targets. Render thread only, inside a job. Throws
    // std::invalid_argument when a side is odd or a target's size or format is not the one described above.
    void encode(const Texture& frame, RenderTarget& luma, RenderTarget& chroma) const;

private:
    std::shared_ptr<ShaderProgram> m_luma;
    std::shared_ptr<ShaderProgram> m_chroma;
};

} // namespace tavrin
