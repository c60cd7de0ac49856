#include "Platform/Media/PictureConversion.h"

#include <algorithm>

// The row loops are written for GCC to turn into vector code: at -O3, built twice (AVX2, chosen at run time where
// the processor has it, and the baseline), since SSE2 lacks 32-bit multiplies. The build's -O2 (GCC 12) does
// not vectorize them.
#pragma GCC optimize("O3")
#define TAVRIN_ROW_LOOP __attribute__((target_clones("avx2", "default")))

namespace tavrin {

namespace {

// BT.709 in limited range, times 2^16: Y' = 16 + 219/255 (Kr R + Kg G + Kb B), Cb and Cr scaled by 224/255.
// The chroma rows sum to 0, so grey stays at 128.
constexpr int32_t kYR = 11966, kYG = 40254, kYB = 4064;
constexpr int32_t kUR = -6596, kUG = -22188, kUB = 28784;
constexpr int32_t kVR = 28784, kVG = -26145, kVB = -2639;

TAVRIN_ROW_LOOP void lumaRow(const uint8_t* from, uint8_t* to, int width)
{
    for (int i = 0; i < width; ++i) {
        const int32_t b = from[4 * i], g = from[4 * i + 1], r = from[4 * i + 2];
        to[i] = uint8_t((kYR * r + kYG * g + kYB * b + (16 << 16) + (1 << 15)) >> 16);
    }
}

TAVRIN_ROW_LOOP void chromaRow(const uint8_t* top, const uint8_t* bottom, uint8_t* u, uint8_t* v, int halfWidth)
{
    for (int i = 0; i < halfWidth; ++i) {
        const int at = 8 * i;
        const int32_t b = top[at] + top[at + 4] + bottom[at] + bottom[at + 4];
        const int32_t g = top[at + 1] + top[at + 5] + bottom[at + 1] + bottom[at + 5];
        const int32_t r = top[at + 2] + top[at + 6] + bottom[at + 2] + bottom[at + 6];
        // Sums of four pixels: two more bits to shift out.
        u[i] = uint8_t((kUR * r + kUG * g + kUB * b + (128 << 18) + (1 << 17)) >> 18);
        v[i] = uint8_t((kVR * r + kVG * g + kVB * b + (128 << 18) + (1 << 17)) >> 18);
    }
}

// One chroma row from four picture rows weighted 1, 3, 3, 1 and two columns: sums of sixteen parts.
TAVRIN_ROW_LOOP void filteredChromaRow(const uint8_t* above, const uint8_t* top, const uint8_t* bottom,
    const uint8_t* below, uint8_t* u, uint8_t* v, int halfWidth)
{
    for (int i = 0; i < halfWidth; ++i) {
        const int at = 8 * i;
        int32_t sums[3];
        for (int c = 0; c < 3; ++c) {
            sums[c] = above[at + c] + above[at + 4 + c] + 3 * (top[at + c] + top[at + 4 + c])
                + 3 * (bottom[at + c] + bottom[at + 4 + c]) + below[at + c] + below[at + 4 + c];
        }
        const int32_t b = sums[0], g = sums[1], r = sums[2];
        // Sums of sixteen parts: four more bits to shift out.
        u[i] = uint8_t((kUR * r + kUG * g + kUB * b + (128 << 20) + (1 << 19)) >> 20);
        v[i] = uint8_t((kVR * r + kVG * g + kVB * b + (128 << 20) + (1 << 19)) >> 20);
    }
}

} // namespace

void convertBgrxToI420Bt709(
    const uint8_t* pixels, int stride, int width, int height, uint8_t* const planes[3], const int strides[3])
{
    for (int row = 0; row + 1 < height; row += 2) {
        const uint8_t* top = pixels + int64_t(row) * stride;
        const uint8_t* bottom = top + stride;
        lumaRow(top, planes[0] + int64_t(row) * strides[0], width);
        lumaRow(bottom, planes[0] + int64_t(row + 1) * strides[0], width);
        chromaRow(top, bottom, planes[1] + int64_t(row / 2) * strides[1], planes[2] + int64_t(row / 2) * strides[2],
            width / 2);
    }
}

void convertBgrxToI420Bt709Filtered(
    const uint8_t* pixels, int stride, int width, int height, uint8_t* const planes[3], const int strides[3])
{
    const auto rowAt = [&](int row) { return pixels + int64_t(std::clamp(row, 0, height - 1)) * stride; };
    for (int row = 0; row + 1 < height; row += 2) {
        lumaRow(rowAt(row), planes[0] + int64_t(row) * strides[0], width);
        lumaRow(rowAt(row + 1), planes[0] + int64_t(row + 1) * strides[0], width);
        filteredChromaRow(rowAt(row - 1), rowAt(row), rowAt(row + 1), rowAt(row + 2),
            planes[1] + int64_t(row / 2) * strides[1], planes[2] + int64_t(row / 2) * strides[2], width / 2);
    }
}

} // namespace tavrin
