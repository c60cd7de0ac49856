#include "Composition/PlaneReduction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

using namespace tavrin;

namespace {

// A plane of width x height samples with a stride wider than its rows, filled by sample(x, y).
template <class Sample> std::vector<std::uint8_t> plane(int width, int height, int stride, Sample sample)
{
    std::vector<std::uint8_t> samples(std::size_t(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            samples[std::size_t(y) * stride + x] = std::uint8_t(sample(x, y));
    return samples;
}

std::uint8_t noise(int x, int y)
{
    return std::uint8_t((x * 37 + y * 101 + x * y * 7) % 256);
}

} // namespace

// Each sample is the block's mean rounded half up, flat areas stay exactly as they were, and the reduced plane's
// stride is kept (the samples past its rows are not touched).
TEST(PlaneReduction, EachSampleIsItsBlocksRoundedMean)
{
    struct Case {
        const char* name;
        int reduction;
        int width, height; // of the reduced plane
    };
    const Case cases[] = {
        { "halved", 2, 6, 4 },
        { "quartered", 4, 5, 3 },
        { "one sample", 4, 1, 1 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const int fromWidth = row.width * row.reduction;
        const int fromHeight = row.height * row.reduction;
        const int fromStride = fromWidth + 7;
        const std::vector<std::uint8_t> from = plane(fromWidth, fromHeight, fromStride, noise);
        const int toStride = row.width + 3;
        std::vector<std::uint8_t> to(std::size_t(toStride) * row.height, 0x11);
        reducePlane(from.data(), fromStride, to.data(), toStride, row.width, row.height, row.reduction);
        for (int y = 0; y < row.height; ++y) {
            for (int x = 0; x < row.width; ++x) {
                int sum = 0;
                for (int j = 0; j < row.reduction; ++j)
                    for (int i = 0; i < row.reduction; ++i)
                        sum += noise(x * row.reduction + i, y * row.reduction + j);
                const int blockSize = row.reduction * row.reduction;
                EXPECT_EQ(to[std::size_t(y) * toStride + x], (sum + blockSize / 2) / blockSize) << x << "," << y;
            }
            for (int x = row.width; x < toStride; ++x)
                EXPECT_EQ(to[std::size_t(y) * toStride + x], 0x11) << "past the row at " << x << "," << y;
        }
    }

    // Flat planes, the extremes included, come out flat at the same value.
    for (const int value : { 0, 16, 128, 235, 255 }) {
        const std::vector<std::uint8_t> from = plane(16, 8, 16, [&](int, int) { return value; });
        std::vector<std::uint8_t> to(8 * 4);
        reducePlane(from.data(), 16, to.data(), 8, 8, 4, 2);
        EXPECT_EQ(to, std::vector<std::uint8_t>(32, std::uint8_t(value))) << value;
    }
    std::uint8_t sample = 0;
    EXPECT_THROW(reducePlane(&sample, 1, &sample, 1, 1, 1, 3), std::invalid_argument);
}

// A 4:2:0 picture reduced on several threads is the same as reduced plane by plane on one, whether or not the
// threads share its rows evenly (more threads than chroma rows included).
TEST(PlaneReduction, APictureSplitBetweenThreadsIsReducedWhole)
{
    for (const int reduction : { 2, 4 }) {
        const int width = 12, height = 10; // reduced
        const int lumaStride = width * reduction + 5;
        const int chromaStride = width * reduction / 2 + 3;
        const std::vector<std::uint8_t> y = plane(width * reduction, height * reduction, lumaStride, noise);
        const std::vector<std::uint8_t> u = plane(
            width * reduction / 2, height * reduction / 2, chromaStride, [](int x, int yy) { return noise(yy, x); });
        const std::vector<std::uint8_t> v = plane(width * reduction / 2, height * reduction / 2, chromaStride,
            [](int x, int yy) { return 255 - noise(x, yy); });
        const std::uint8_t* from[3] = { y.data(), u.data(), v.data() };
        const int fromStrides[3] = { lumaStride, chromaStride, chromaStride };
        const int toStrides[3] = { width, width / 2, width / 2 };

        std::vector<std::uint8_t> expected[3];
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? width : width / 2;
            const int h = p == 0 ? height : height / 2;
            expected[p].resize(std::size_t(toStrides[p]) * h);
            reducePlane(from[p], fromStrides[p], expected[p].data(), toStrides[p], w, h, reduction);
        }
        for (const int bands : { 1, 2, 3, 4, 9 }) {
            SCOPED_TRACE(testing::Message() << "reduction " << reduction << ", " << bands << " threads");
            std::vector<std::uint8_t> reduced[3];
            std::uint8_t* to[3];
            for (int p = 0; p < 3; ++p) {
                reduced[p].assign(expected[p].size(), 0);
                to[p] = reduced[p].data();
            }
            reduce420(from, fromStrides, to, toStrides, width, height, reduction, bands);
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(reduced[p], expected[p]) << "plane " << p;
        }
    }
}
