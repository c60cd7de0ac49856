/*
 * Packs a BGRA frame into the Y, Cb and Cr planes of a 4:2:0 picture, either with two shader
 * passes into a pair of targets or with a processor routine. On the GPU path makeTargets() comes
 * first, then encode(), then readBack(); convert() does the whole work in one call. Both paths
 * rest on the same row rounding in groupsOfFour(), which is what makes their bytes fit the same
 * Layout.
 */
#include "Render/Yuv420Conversion.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/ShaderProgram.h"
#include "Platform/Gpu/Texture.h"
#include "Platform/Media/PictureConversion.h"
#include "Render/Compositor.h"

#include <stdexcept>

namespace tavrin {

namespace {

// Output pixels of a row of `samples` samples, four to a pixel.
int groupsOfFour(int samples)
{
    // Rounds up: 1920 samples take 480 pixels, 1922 take 481, which makes a row of 1924 bytes with
    // two of padding.
    return (samples + 3) / 4;
}

QSize lumaTargetSize(QSize frame)
{
    return { groupsOfFour(frame.width()), frame.height() };
}

QSize chromaTargetSize(QSize frame)
{
    // A chroma plane has half the frame's width and half its height; two of them stacked give the
    // full height again. A frame 1920 wide gets a target 240 wide.
    return { groupsOfFour(frame.width() / 2), frame.height() };
}

} // namespace

// For 1920x1080 the strides are 1920 and 960, so Cb starts at byte 2073600, Cr at 2592000, and the
// whole takes 3110400 bytes.
Yuv420Conversion::Layout Yuv420Conversion::layout(QSize frameSize)
{
    return { frameSize, lumaTargetSize(frameSize).width() * 4, chromaTargetSize(frameSize).width() * 4 };
}

Yuv420Conversion::Targets Yuv420Conversion::makeTargets(GpuDevice& device, QSize frameSize)
{
    Targets targets { RenderTarget::create(device, lumaTargetSize(frameSize)),
        RenderTarget::create(device, chromaTargetSize(frameSize)) };
    // One target without the other is of no use, so a half-made pair is dropped and the caller has
    // a single case to test.
    return targets ? targets : Targets {};
}

// Blending has to be off because the targets' alpha byte carries a sample like the other three;
// blending would mix neighbouring samples.
Yuv420Conversion::Yuv420Conversion(const Compositor& compositor)
    : m_luma(Compositor::buildProgram(
        compositor.device(), compositor.shaderFolder(), "fullscreenVertex", "yuvLumaFragment", Blending::Off))
    , m_chroma(Compositor::buildProgram(
          compositor.device(), compositor.shaderFolder(), "fullscreenVertex", "yuvChromaFragment", Blending::Off))
{
}

Yuv420Conversion::~Yuv420Conversion() = default;

void Yuv420Conversion::encode(const Texture& frame, const Targets& targets) const
{
    const QSize size = frame.size();
    if (size.width() % 2 != 0 || size.height() % 2 != 0)
        throw std::invalid_argument("Yuv420Conversion: a frame needs even sides");
    if (!targets || targets.luma->format() != TextureFormat::BGRA8 || targets.luma->size() != lumaTargetSize(size)
        || targets.chroma->format() != TextureFormat::BGRA8 || targets.chroma->size() != chromaTargetSize(size))
        throw std::invalid_argument("Yuv420Conversion: the planes' targets are not those of the frame's size");
    // The shaders get the frame's true size, which the rounded targets do not tell: widths of 1918
    // and 1920 both give targets 480 and 240 wide.
    const float record[4] = { float(size.width()), float(size.height()), 0, 0 };
    {
        // The inner block ends the luma pass before the chroma pass begins.
        RenderPass pass(*targets.luma, RenderPass::KeepPixels {}); // every pixel is written
        pass.setProgram(*m_luma);
        pass.setRows(record);
        pass.setTexture(0, frame);
        pass.drawTriangle();
    }
    RenderPass pass(*targets.chroma, RenderPass::KeepPixels {}); // every pixel is written
    pass.setProgram(*m_chroma);
    pass.setRows(record);
    pass.setTexture(0, frame);
    pass.drawTriangle();
}

// Both targets are dereferenced unchecked, so an empty Targets must not come here. The chroma
// bytes start right after the last luma row, which is where Layout puts blueOffset().
void Yuv420Conversion::readBack(const Targets& targets, std::uint8_t* bytes)
{
    const qsizetype lumaRow = targets.luma->rowBytes();
    targets.luma->readBack(bytes, lumaRow);
    targets.chroma->readBack(bytes + lumaRow * targets.luma->size().height(), targets.chroma->rowBytes());
}

void Yuv420Conversion::convert(
    const std::uint8_t* bgra, std::ptrdiff_t bytesPerRow, QSize frameSize, std::uint8_t* bytes)
{
    if (frameSize.width() % 2 != 0 || frameSize.height() % 2 != 0)
        throw std::invalid_argument("Yuv420Conversion: a frame needs even sides");
    const Layout planes = layout(frameSize);
    // Y, Cb, Cr: the order of the planes here must match the strides below and the order in which
    // readBack() lays them down.
    std::uint8_t* const to[3] = { bytes, bytes + planes.blueOffset(), bytes + planes.redOffset() };
    const int strides[3] = { planes.lumaStride, planes.chromaStride, planes.chromaStride };
    convertBgrxToI420Bt709Filtered(bgra, int(bytesPerRow), frameSize.width(), frameSize.height(), to, strides);
}

bool Yuv420Conversion::onGpu(const GpuDevice& device, Place place)
{
    // An explicit choice wins without a look at the device.
    if (place != Place::automatic)
        return place == Place::gpu;
    return !device.isSoftwareRenderer();
}

} // namespace tavrin
