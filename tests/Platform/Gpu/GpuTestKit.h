#pragma once

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/ShaderProgram.h"
#include "Platform/Gpu/Texture.h"

#include <QImage>

#include <array>
#include <memory>

namespace tavrin::gputest {

// One device for the whole test process.
GpuDevice& device();

// The bytes (B, G, R, A) of one pixel of an ARGB32 image.
std::array<int, 4> bgraAt(const QImage& image, int x, int y);

// Vertex shader of a quad placed by its record: row 0 = quad x, y, width, height; row 1 = output width,
// height, opacity, 0; row 2 = a premultiplied colour. Shared by the two fragment shaders below.
extern const char* const kQuadVertex;
extern const char* const kTexturedFragment; // texture 0 over the quad, times the opacity
extern const char* const kSolidFragment; // row 2's colour over the quad

std::shared_ptr<ShaderProgram> texturedProgram(Blending blending = Blending::Off);
std::shared_ptr<ShaderProgram> solidProgram(Blending blending = Blending::PremultipliedOver);

// The record of kQuadVertex.
std::array<float, 12> quadRecord(const QRectF& quad, QSize output, float opacity = 1,
                                 const PremultipliedRgba& colour = {0, 0, 0, 0});

// Draws the texture over a whole target of the given size (blending off) and reads it back.
QImage drawTexture(const std::shared_ptr<Texture>& texture, QSize targetSize);

} // namespace tavrin::gputest
