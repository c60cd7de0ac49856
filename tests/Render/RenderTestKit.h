#pragma once

#include "Render/Compositor.h"
#include "Render/CompositorFrame.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace tavrin::rendertest
{

// The shared compositor of the test process (the application's one); fails the test when there is none.
Compositor& compositor();

// A texture filled with one colour (straight, not premultiplied).
std::shared_ptr<Texture> solidTexture(QSize size, QColor colour);
// A texture whose four quadrants are red (top-left), green (top-right), blue (bottom-left) and yellow.
std::shared_ptr<Texture> quadrantTexture(QSize size);
inline const QColor kQuadrants[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0)};

// A frame of the given output size showing a capture of the given size, laid out the way the composition
// layout does it for the settings' padding, corner radius, shadow, title bar and camera. The video is a
// solid texture of `video` colour; the pointer is off unless a test turns it on.
CompositorFrame layoutFrame(
    QSize output, QSizeF capture, const RenderSettings& settings, QColor video = QColor(40, 90, 200));
// Settings with no background, no padding, no pointer, no camera and no zoom: just the video.
RenderSettings bareSettings();

// Draws the frame into a new target of its output size and reads it back.
QImage render(const CompositorFrame& frame);

// The bytes (B, G, R, A) of one pixel.
std::array<int, 4> bgraAt(const QImage& image, int x, int y);
std::array<int, 4> bgraAt(const QImage& image, QPointF p);
// The premultiplied bytes (B, G, R, A) of a straight colour.
std::array<int, 4> bgraOf(QColor colour);
// Passes when every byte of the pixel is within `tolerance` of the expected one.
::testing::AssertionResult pixelNear(const QImage& image, QPointF p, std::array<int, 4> expected, int tolerance = 2);

} // namespace tavrin::rendertest
