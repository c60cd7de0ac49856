#pragma once

// Movies whose frames carry their own index in their colour, and reading that index back from what the
// compositor draws, for the tests of frame reading and playback.

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

namespace tavrin {
class GpuDevice;
class Texture;
}

namespace tavrin::test {

// Frames carry their index as a colour code: red, green and blue each hold one base-8 digit (levels 16, 48,
// ..., 240), so H.264's small colour errors never change the index read back.
QImage indexFrame(QSize size, int index);
// The index a pixel codes for; -1 when it is no code.
int indexOf(QRgb pixel);

// A 64 × 48 movie of `frameCount` coded frames at `fps`, the first coding `firstIndex`; no picture when
// frameCount is 0 with `seconds` of sound instead. One PCM tone per entry of `tones` (Hz).
struct MovieRecipe {
    int frameCount = 90;
    int fps = 30;
    int firstIndex = 0;
    double startTime = 0;
    bool fragmented = false;
    bool reordered = false; // B-frames: stored in another order than they show
    std::vector<double> tones;
    double seconds = 0; // length of a movie without picture
};
void writeMovie(const QString& path, const MovieRecipe& recipe);

// The device of the application's compositor (the test fails without one).
std::shared_ptr<GpuDevice> device();

// The frame index a texture shows (its centre pixel), drawn by the compositor undecorated and read back; -1 for
// no texture.
int indexShown(const std::shared_ptr<Texture>& texture);
// The picture a texture holds, drawn and read back as indexShown() reads it; a null image for no texture.
QImage pictureShown(const std::shared_ptr<Texture>& texture);

} // namespace tavrin::test
