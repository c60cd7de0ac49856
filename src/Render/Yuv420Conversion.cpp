#include "Render/Yuv420Conversion.h"

#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/ShaderProgram.h"
#include "Platform/Gpu/Texture.h"
#include "Render/Compositor.h"

#include <stdexcept>

namespace tavrin
{

Yuv420Conversion::Yuv420Conversion(const Compositor& compositor)
    : m_luma(Compositor::buildProgram(
          compositor.device(), compositor.shaderFolder(), "fullscreenVertex", "yuvLumaFragment", Blending::Off))
    , m_chroma(Compositor::buildProgram(
          compositor.device(), compositor.shaderFolder(), "fullscreenVertex", "yuvChromaFragment", Blending::Off))
{
}

Yuv420Conversion::~Yuv420Conversion() = default;

void Yuv420Conversion::encode(const Texture& frame, RenderTarget& luma, RenderTarget& chroma) const
{
    const QSize size = frame.size();
    if (size.width() % 2 != 0 || size.height() % 2 != 0)
        throw std::invalid_argument("Yuv420Conversion: a frame needs even sides");
    if (luma.format() != TextureFormat::R8 || luma.size() != size || chroma.format() != TextureFormat::R8
        || chroma.size() != chromaSize(size))
        throw std::invalid_argument("Yuv420Conversion: a plane's target has the wrong size or format");
    {
        RenderPass pass(luma, RenderPass::KeepPixels{}); // every pixel is written
        pass.setProgram(*m_luma);
        pass.setTexture(0, frame);
        pass.drawTriangle();
    }
    RenderPass pass(chroma, RenderPass::KeepPixels{}); // every pixel is written
    pass.setProgram(*m_chroma);
    const float record[4] = {float(size.width()), float(size.height()), 0, 0};
    pass.setRows(record);
    pass.setTexture(0, frame);
    pass.drawTriangle();
}

} // namespace tavrin
