/*
 * Writes movies whose frames code their index as a colour, and finds the index again in what the
 * compositor draws. indexFrame() and indexOf() are the two directions of the code; writeMovie()
 * paints with the first, and indexShown() applies the second to the centre of the picture that
 * pictureShown() renders.
 */
#include "TestSupport/IndexedMovies.h"

#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/Texture.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>

namespace tavrin::test {
namespace {

int level(int digit)
{
    return 16 + 32 * digit;
}

// Levels lie 32 apart and the tolerance is 12, so neighbouring bands never meet: 4 to 28 reads as
// 0 and 36 to 60 as 1, while 30 gives -1.
int digitOf(int value)
{
    const int digit = int(std::lround((value - 16) / 32.0));
    return std::abs(value - level(digit)) <= 12 && digit >= 0 && digit < 8 ? digit : -1;
}

} // namespace

// Red holds the lowest digit. Index 83 is 3 + 8 * 2 + 64 * 1, so its levels are 112, 80 and 48.
// Three digits cover 0 to 511; 512 looks like 0 again.
QImage indexFrame(QSize size, int index)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(level(index % 8), level(index / 8 % 8), level(index / 64 % 8)));
    return image;
}

int indexOf(QRgb pixel)
{
    const int r = digitOf(qRed(pixel));
    const int g = digitOf(qGreen(pixel));
    const int b = digitOf(qBlue(pixel));
    if (r < 0 || g < 0 || b < 0)
        return -1;
    return r + 8 * g + 64 * b;
}

void writeMovie(const QString& path, const MovieRecipe& recipe)
{
    SyntheticMovie movie;
    movie.frameRate = AVRational{recipe.fps, 1};
    movie.startTime = recipe.startTime;
    movie.fragmented = recipe.fragmented;
    if (recipe.reordered)
        movie.preset = "superfast"; // ultrafast writes no B-frames
    if (recipe.frameCount > 0) {
        movie.frameCount = recipe.frameCount;
        movie.paintFrame = [size = movie.size, first = recipe.firstIndex](int i) { return indexFrame(size, first + i); };
    } else {
        // No paintFrame is set here, and the count only expresses the length: 2 seconds at 30 fps
        // make 60.
        movie.frameCount = int(std::lround(recipe.seconds * recipe.fps));
    }
    for (double frequency : recipe.tones)
        movie.tones.push_back({frequency, 0.5, SyntheticMovie::AudioCodec::PcmFloat});
    movie.write(path);
}

std::shared_ptr<GpuDevice> device()
{
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    EXPECT_TRUE(compositor) << "no compositor";
    return compositor ? compositor->sharedDevice() : nullptr;
}

QImage pictureShown(const std::shared_ptr<Texture>& texture)
{
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    if (!texture || !compositor)
        return {};
    CompositorFrame frame;
    // Plain settings and one size for output, plate and capture keep the texture at its own scale,
    // so its colours are not blended with decoration or neighbours.
    frame.settings = RenderSettings::plain();
    frame.outputSize = texture->size();
    frame.plateRect = QRectF(QPointF(0, 0), texture->size());
    frame.captureSize = texture->size();
    frame.video = texture;
    const std::shared_ptr<RenderTarget> target = RenderTarget::create(compositor->device(), texture->size());
    compositor->render(frame, *target);
    return target->readBack();
}

int indexShown(const std::shared_ptr<Texture>& texture)
{
    const QImage image = pictureShown(texture);
    return image.isNull() ? -1 : indexOf(image.pixel(image.width() / 2, image.height() / 2));
}

} // namespace tavrin::test
