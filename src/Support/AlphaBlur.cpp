/*
 * Blurs the alpha channel in whole numbers: it is copied into an array, averaged along rows and
 * columns three times, and written back as black pixels.
 */
#include "Support/AlphaBlur.h"

#include <cmath>
#include <vector>

namespace tavrin {

void blurBlackImage(QImage& image, double sigma)
{
    // Three boxes of radius r have a variance of r(r + 1), solved here for sigma squared: sigma
    // 2.5 gives 2.05, so radius 2.
    const int radius = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    if (radius < 1)
        return;
    const int width = image.width();
    const int height = image.height();
    std::vector<int> alpha(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = qAlpha(row[x]);
    }
    std::vector<int> line;
    // Reads from a copy, because the sliding sum still needs values already overwritten in alpha.
    // Outside pixels count as 0, so edges fade. With radius 1, 0 90 0 becomes 30 30 30.
    const auto boxPass = [&](int count, int stride, int start) {
        line.assign(size_t(count), 0);
        for (int i = 0; i < count; ++i)
            line[size_t(i)] = alpha[size_t(start) + size_t(i) * stride];
        const int window = 2 * radius + 1;
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < count) ? line[size_t(i)] : 0;
        for (int i = 0; i < count; ++i) {
            // Adding half the window rounds to nearest.
            alpha[size_t(start) + size_t(i) * stride] = (sum + window / 2) / window;
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            sum += (entering < count ? line[size_t(entering)] : 0) - (leaving >= 0 ? line[size_t(leaving)] : 0);
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            boxPass(width, 1, y * width);
        for (int x = 0; x < width; ++x)
            boxPass(height, width, x);
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgba(0, 0, 0, alpha[size_t(y) * width + x]);
    }
}

} // namespace tavrin
