#include "Composition/PlaneReduction.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavrin {

void reducePlane(
    const std::uint8_t* from, int fromStride, std::uint8_t* to, int toStride, int toWidth, int toHeight, int reduction)
{
    // Plain loops over whole rows, which the compiler turns into vector code.
    if (reduction == 2) {
        for (int y = 0; y < toHeight; ++y) {
            const std::uint8_t* top = from + std::ptrdiff_t(2 * y) * fromStride;
            const std::uint8_t* bottom = top + fromStride;
            std::uint8_t* row = to + std::ptrdiff_t(y) * toStride;
            for (int x = 0; x < toWidth; ++x)
                row[x] = std::uint8_t((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
        }
        return;
    }
    if (reduction == 4) {
        for (int y = 0; y < toHeight; ++y) {
            const std::uint8_t* rows[4];
            for (int i = 0; i < 4; ++i)
                rows[i] = from + std::ptrdiff_t(4 * y + i) * fromStride;
            std::uint8_t* row = to + std::ptrdiff_t(y) * toStride;
            for (int x = 0; x < toWidth; ++x) {
                unsigned sum = 8;
                for (int i = 0; i < 4; ++i)
                    sum += rows[i][4 * x] + rows[i][4 * x + 1] + rows[i][4 * x + 2] + rows[i][4 * x + 3];
                row[x] = std::uint8_t(sum >> 4);
            }
        }
        return;
    }
    throw std::invalid_argument("reducePlane: a reduction of 2 or 4");
}

void reduce420(const std::uint8_t* const from[3], const int fromStrides[3], std::uint8_t* const to[3],
    const int toStrides[3], int toWidth, int toHeight, int reduction, int bands)
{
    if (reduction != 2 && reduction != 4)
        throw std::invalid_argument("reduce420: a reduction of 2 or 4");
    if (toWidth % 2 || toHeight % 2)
        throw std::invalid_argument("reduce420: an odd size");
    bands = std::clamp(bands, 1, std::max(toHeight / 2, 1));
    // Each band takes the same share of rows of every plane: a chroma row covers two luma rows.
    const auto reduceBand = [&](int band) {
        const int chromaRows = toHeight / 2;
        const int first = chromaRows * band / bands;
        const int end = chromaRows * (band + 1) / bands;
        for (int plane = 0; plane < 3; ++plane) {
            const int scale = plane == 0 ? 2 : 1;
            const int width = plane == 0 ? toWidth : toWidth / 2;
            reducePlane(from[plane] + std::ptrdiff_t(first * scale) * reduction * fromStrides[plane],
                fromStrides[plane], to[plane] + std::ptrdiff_t(first * scale) * toStrides[plane], toStrides[plane],
                width, (end - first) * scale, reduction);
        }
    };
    // The decoder's threads have just written the picture: one thread alone reading it back took three times as
    // long as four side by side (1.7 ms for a 1080p frame against 0.6).
    std::vector<std::thread> helpers;
    // Joined however this ends: a helper that could not be started leaves the ones that were still running.
    struct Join {
        std::vector<std::thread>& threads;
        ~Join()
        {
            for (std::thread& thread : threads)
                thread.join();
        }
    } join { helpers };
    helpers.reserve(std::size_t(bands - 1));
    for (int band = 1; band < bands; ++band)
        helpers.emplace_back(reduceBand, band);
    reduceBand(0);
}

} // namespace tavrin
