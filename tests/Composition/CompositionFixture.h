#pragma once

#include "Platform/Media/SyntheticMovie.h"
#include "Project/RecordingProject.h"
#include "TestSupport/ProjectBundles.h"

#include <QImage>
#include <QString>

#include <memory>

namespace tavrin {
class GpuDevice;
class Texture;
}

namespace tavrin::comptest {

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
    std::vector<double> tones;
    double seconds = 0; // length of a movie without picture
};
void writeMovie(const QString& path, const MovieRecipe& recipe);

// A project over a 64 × 48 capture at 30 fps (TestSupport/ProjectBundles.h).
using test::makeProject;

// The device of the application's compositor (the test fails without one).
std::shared_ptr<GpuDevice> device();

// The frame index a texture shows (its centre pixel), drawn by the compositor undecorated and read back; -1 for
// no texture.
int indexShown(const std::shared_ptr<Texture>& texture);

// The message of what `run` throws, or "(no error)".
template <class F>
QString failureOf(F&& run)
{
    try {
        run();
    } catch (const Error& error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace tavrin::comptest
