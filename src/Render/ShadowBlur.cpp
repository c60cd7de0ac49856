/*
 * Softens a shadow by running one Gaussian kernel over the alpha along the rows, then along the
 * columns. With a sigma of 4 the radius is 12, so a pixel takes 2 × 25 samples instead of 625.
 */
#include "Render/ShadowBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin {

void blurBlackShadow(QImage& image, double sigma, double opacity)
{
    const int width = image.width();
    const int height = image.height();
    // Three deviations hold nearly all of the curve's weight. sigma must be above 0, since the
    // weights divide by its square.
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        sum += kernel[size_t(i + radius)];
    }
    // Weights summing to 1 keep the alpha inside a large even area unchanged.
    for (float& weight : kernel)
        weight /= sum;

    std::vector<float> alpha(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = float(qAlpha(line[x]));
    }
    std::vector<float> pass(alpha.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float value = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int sx = x + k;
                // Samples beyond the edge count as transparent, so a shape needs empty margin to
                // fade out fully.
                if (sx >= 0 && sx < width)
                    value += alpha[size_t(y) * width + sx] * kernel[size_t(k + radius)];
            }
            pass[size_t(y) * width + x] = value;
        }
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            float value = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int sy = y + k;
                if (sy >= 0 && sy < height)
                    value += pass[size_t(sy) * width + x] * kernel[size_t(k + radius)];
            }
            // Black stays valid premultiplied at whatever alpha; 200 at opacity 0.35 becomes 70.
            line[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(value * opacity)), 0, 255));
        }
    }
}

} // namespace tavrin
