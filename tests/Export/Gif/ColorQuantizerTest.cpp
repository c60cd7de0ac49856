/*
 * Checks each stage that turns image frames into palette indices, against values worked out by
 * hand. Frames and pixel positions are picked for sampling, the samples are split into boxes whose
 * averages become the palette, a lookup table gives every five-bit colour cell its nearest entry,
 * and pixels are mapped through that table with or without an ordered dither. The tests share no
 * state. Colour lists are compared as text, and the dither test uses a hand-made lookup, so it
 * does not depend on how palettes are chosen.
 */
#include "Export/ColorQuantizer.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Expands (colour, count) runs into a flat list in the order given; the order matters because
// equal sort keys keep it when a box is split.
std::vector<RgbColor> repeat(std::initializer_list<std::pair<RgbColor, int>> runs)
{
    std::vector<RgbColor> samples;
    for (const auto& [color, count] : runs)
        samples.insert(samples.end(), count, color);
    return samples;
}

// Turning the colours into text makes a failed comparison print every channel of both lists, in
// palette order.
std::string describe(const std::vector<RgbColor>& colors)
{
    std::string text;
    for (const RgbColor& c : colors)
        text += "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
    return text;
}

// The 8x8 Bayer index matrix, written out.
constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
};

// The channel offset of index M: 7 * (M / 64 - 0.5) rounded half away from zero, by its ranges.
int expectedOffset(int m)
{
    // Index 0 gives exactly -3.5, which rounds away from zero to -4; no other index gets that
    // offset.
    if (m == 0)
        return -4;
    // Each entry is the last index that still gets offset k - 3. Index 9 gives 7 * 9 / 64 - 3.5 =
    // -2.52, so -3, while index 10 gives -2.41, so -2.
    const int upper[] = {9, 18, 27, 36, 45, 54, 63};
    for (int k = 0; k < 7; ++k)
        if (m <= upper[k])
            return k - 3;
    // Not reached for matrix indices 0 to 63; 99 matches no real offset.
    return 99;
}

} // namespace

TEST(ColorQuantizerPalette, MedianCutChoosesBoxesChannelsAndHalvesAsDesigned)
{
    const RgbColor a {100, 50, 50};
    const RgbColor b {200, 50, 50};
    struct Case {
        const char* name;
        std::vector<RgbColor> samples;
        int maxColors;
        std::vector<RgbColor> expected;
    };
    // Averages are cut down to whole numbers, not rounded: in the red case the lower half is
    // (0,10,10) and (5,5,5), whose mean 2.5, 7.5, 7.5 becomes (2,7,7). In A A A B the first split
    // gives {A,A} and {A,B}; only the second has any range left, so it is split, A stays at index
    // 1 and B goes to the end.
    const Case cases[] = {
        {"no samples", {}, 16, {{0, 0, 0}}},
        {"one colour only", repeat({{{10, 20, 30}, 5}}), 16, {{10, 20, 30}}},
        {"A A A B: the lower half stays, the upper half is appended", {a, a, a, b}, 3, {a, a, b}},
        {"a request for 1 colour builds 2", {a, b, a, b}, 1, {a, b}},
        {"a request for 0 colours builds 2", {a, b}, 0, {a, b}},
        // After the first split both boxes score 10 x 2; the earlier one is split, its upper half appended.
        {"equal scores: the earlier box is split", {{0, 0, 0}, {10, 0, 0}, {100, 0, 0}, {110, 0, 0}}, 3,
            {{0, 0, 0}, {105, 0, 0}, {10, 0, 0}}},
        {"equal ranges: red is the widest", {{0, 10, 10}, {10, 0, 10}, {10, 10, 0}, {5, 5, 5}}, 2,
            {{2, 7, 7}, {10, 5, 5}}},
        {"green and blue equal and above red: green", {{0, 10, 10}, {4, 0, 10}, {4, 10, 0}, {2, 5, 5}}, 2,
            {{3, 2, 7}, {2, 10, 5}}},
        {"blue strictly widest", {{0, 10, 20}, {10, 0, 20}, {10, 10, 0}, {5, 5, 10}}, 2, {{7, 7, 5}, {5, 5, 20}}},
        // Sorting on red keeps the three 10s in their order, so (10,0,0) joins the lower half.
        {"the sort is stable", {{10, 0, 0}, {0, 0, 0}, {10, 8, 0}, {10, 4, 0}}, 2, {{5, 0, 0}, {10, 6, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColorPalette palette = ColorQuantizer::palette(c.samples, c.maxColors);
        EXPECT_EQ(describe(palette.colors), describe(c.expected));
        // The lookup must refer to the colours in their final order, so it is rebuilt from the
        // returned list and compared.
        EXPECT_EQ(palette.lookup, ColorQuantizer::buildLookup(palette.colors));
    }
}

TEST(ColorQuantizerPalette, OneColourPalettesMapEverythingToZero)
{
    for (const auto& samples : {std::vector<RgbColor> {}, repeat({{{200, 1, 77}, 100}})}) {
        const ColorPalette palette = ColorQuantizer::palette(samples, 255);
        ASSERT_EQ(palette.colors.size(), 1u);
        ASSERT_EQ(palette.lookup.size(), size_t(ColorPalette::kLookupSize));
        EXPECT_EQ(std::count(palette.lookup.begin(), palette.lookup.end(), 0), ColorPalette::kLookupSize);
    }
}

TEST(ColorQuantizerPalette, NeverMoreThan255ColoursAndEveryColourNearASampleFindsIt)
{
    std::vector<RgbColor> samples;
    // Gives 4096 distinct colours, 16 levels per channel: i = 291 becomes (48, 32, 16). There are
    // enough to fill 300 entries, so only the limit can hold the palette at 255.
    for (int i = 0; i < 4096; ++i)
        samples.push_back({quint8(i * 16 % 256), quint8(i / 16 * 16 % 256), quint8(i / 256 * 16)});
    const ColorPalette palette = ColorQuantizer::palette(samples, 300);
    EXPECT_EQ(palette.colors.size(), 255u);

    // (A, A, A, B): colours around A take index 0, the first of the two A entries.
    const RgbColor a {100, 50, 50};
    const ColorPalette small = ColorQuantizer::palette({a, a, a, {200, 50, 50}}, 3);
    // The steps of 3 cross a cell border: green 47 and blue 47 fall in cell 5, while 50 is in cell
    // 6. Neighbouring cells must therefore find A too.
    for (int d : {-3, 0, 3})
        EXPECT_EQ(small.indexOf(a.red + d, a.green + d, a.blue - d), 0) << d;
    EXPECT_EQ(small.indexOf(200, 50, 50), 2);
}

TEST(ColorQuantizerLookup, WeightedDistanceAndTiesToTheLowerIndex)
{
    // Every case is read at cell (0, 0, 0), whose centre is (4, 4, 4).
    struct Case {
        const char* name;
        std::vector<RgbColor> colors;
        int expected;
    };
    // Distances are 3 * dr² + 6 * dg² + db² from the cell's centre. Black and (8,8,8) both come to
    // 160, so the order in the list decides. For green against blue, 6 * 4² = 96 loses to 9² = 81.
    const Case cases[] = {
        {"exactly between, darker first", {{0, 0, 0}, {8, 8, 8}}, 0},
        {"exactly between, lighter first", {{8, 8, 8}, {0, 0, 0}}, 0},
        {"the same colour twice", {{4, 4, 4}, {4, 4, 4}}, 0},
        {"green weighs 6, blue 1: 96 against 81", {{4, 8, 4}, {4, 4, 13}}, 1},
        {"red weighs 3, blue 1: 75 against 64", {{9, 4, 4}, {4, 4, 12}}, 1},
        {"red weighs 3, green 6: 150 against 147", {{4, 9, 4}, {11, 4, 4}}, 1},
        {"an exact match ends the search", {{60, 60, 60}, {4, 4, 4}, {4, 4, 4}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<quint8> lookup = ColorQuantizer::buildLookup(c.colors);
        ASSERT_EQ(lookup.size(), size_t(ColorPalette::kLookupSize));
        EXPECT_EQ(lookup[0], c.expected);
    }
    // With no colours the table still has its full size and holds only zeros.
    const std::vector<quint8> empty = ColorQuantizer::buildLookup({});
    EXPECT_EQ(std::count(empty.begin(), empty.end(), 0), ColorPalette::kLookupSize);

    // The cell index is red, green, blue from the top five bits: (255, 0, 8) is cell 31 << 10 | 1.
    const std::vector<quint8> two = ColorQuantizer::buildLookup({{0, 0, 0}, {255, 0, 8}});
    EXPECT_EQ(two[31 << 10 | 1], 1);
    EXPECT_EQ(two[1], 0);
}

TEST(ColorQuantizerDither, BayerThresholdsAndTheOffsetEachPixelGets)
{
    const std::array<double, 64>& bayer = ColorQuantizer::bayer();
    // Thresholds are stored row by row, from -0.5 up to 63 / 64 - 0.5. Division by 64 is exact in
    // binary, so the doubles can be compared for equality.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bayer[y * 8 + x], kBayer[y][x] / 64.0 - 0.5) << x << "," << y;

    // A lookup that tells grey cells apart (index = cell of the grey), and grey frames of every value from 0
    // to 15: the smallest grey that reaches cell 1 at a position is 8 - offset.
    ColorPalette palette;
    palette.colors = {{0, 0, 0}};
    palette.lookup.assign(ColorPalette::kLookupSize, 0);
    // Only cells with equal red, green and blue get their own number; the rest stay 0. The indices
    // are mere labels here and run past the single palette colour.
    for (int g = 0; g < 32; ++g)
        palette.lookup[g << 10 | g << 5 | g] = quint8(g);
    // A position that never reaches cell 1 keeps -1, which later gives 8 + 1 = 9 and fails against
    // every expected offset.
    std::array<int, 64> firstGreyInCell1;
    firstGreyInCell1.fill(-1);
    // Counting down lets the last write leave the smallest grey. The range is wide enough for both
    // extremes: offset +3 crosses at grey 5 and offset -4 at grey 12.
    for (int grey = 15; grey >= 0; --grey) {
        QImage frame(16, 8, QImage::Format_ARGB32_Premultiplied);
        frame.fill(qRgb(grey, grey, grey));
        std::vector<quint8> indices(16 * 8);
        ColorQuantizer::mapToIndices(frame, palette, true, indices);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Positions 8 columns apart share a threshold.
                EXPECT_EQ(indices[y * 16 + x], indices[y * 16 + x % 8]);
                // At least 1 rather than exactly 1, because grey 15 with offset +3 is 18, which
                // lies in cell 2.
                if (indices[y * 16 + x] >= 1)
                    firstGreyInCell1[y * 8 + x % 8] = grey;
            }
        }
        ColorQuantizer::mapToIndices(frame, palette, false, indices);
        EXPECT_EQ(std::count(indices.begin(), indices.end(), grey >> 3), 16 * 8) << "undithered grey " << grey;
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(8 - firstGreyInCell1[y * 8 + x], expectedOffset(kBayer[y][x])) << x << "," << y;

    // Black at the -4 position and white at the +3 position are clamped, not wrapped.
    struct Case {
        const char* name;
        QRgb pixel;
        int x, y;
        int expected;
    };
    // White with +3 is 258, held at 255 in cell 31; wrapped it would be 2, in cell 0. Black with
    // -4 would wrap to 252, in cell 31.
    const Case cases[] = {
        {"black where the index is 0", qRgb(0, 0, 0), 0, 0, 0},
        {"white where the index is 63", qRgb(255, 255, 255), 0, 7, 31},
        {"alpha is ignored", qRgba(255, 255, 255, 0), 0, 7, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This format is not premultiplied, so a pixel with alpha 0 still carries its white.
        QImage frame(8, 8, QImage::Format_ARGB32);
        frame.fill(c.pixel);
        std::vector<quint8> indices(64);
        ColorQuantizer::mapToIndices(frame, palette, true, indices);
        EXPECT_EQ(indices[c.y * 8 + c.x], c.expected);
    }
    // One entry short of the 64 pixels: the buffer is refused with an exception, not grown to fit.
    std::vector<quint8> wrongSize(63);
    EXPECT_THROW(ColorQuantizer::mapToIndices(QImage(8, 8, QImage::Format_RGB32), palette, true, wrongSize),
        std::invalid_argument);
}

TEST(ColorQuantizerSampling, PaletteFramesStrideAndPixelPositions)
{
    struct Case {
        int frameCount;
        size_t expectedCount;
        std::vector<int> expectedStart;
        int expectedLast;
    };
    // Up to 32 frames are all used; beyond that, entry i is i * frameCount / 32 cut down. For 100
    // frames, entry 8 is 25 and entry 31 is 96, so the last frame need not be included.
    const Case cases[] = {
        {0, 0, {}, -1},
        {1, 1, {0}, 0},
        {20, 20, {0, 1, 2, 3}, 19},
        {32, 32, {0, 1, 2}, 31},
        {33, 32, {0, 1, 2, 3, 4}, 31},
        {64, 32, {0, 2, 4, 6}, 62},
        {100, 32, {0, 3, 6, 9, 12, 15, 18, 21, 25}, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameCount);
        const std::vector<int> frames = ColorQuantizer::paletteFrameIndices(c.frameCount);
        // Must stop the test on a mismatch, since the comparison below reads from frames without
        // checking its length.
        ASSERT_EQ(frames.size(), c.expectedCount);
        EXPECT_TRUE(std::equal(c.expectedStart.begin(), c.expectedStart.end(), frames.begin()));
        if (!frames.empty()) {
            EXPECT_EQ(frames.back(), c.expectedLast);
        }
    }

    EXPECT_EQ(ColorQuantizer::samplePixelStride(640 * 360, 32), 122); // 230400 / (60000 / 32)
    // 518400 / 60000 = 8.64 is cut to 8. In the next check 100 / 1875 would be 0, and the stride
    // is raised to 1.
    EXPECT_EQ(ColorQuantizer::samplePixelStride(960 * 540, 1), 8);
    EXPECT_EQ(ColorQuantizer::samplePixelStride(100, 32), 1);

    // Positions 0, 4, 8 and 12 of a 5 x 3 frame are (0,0), (4,0), (3,1) and (2,2); alpha plays no part.
    QImage frame(5, 3, QImage::Format_ARGB32);
    // Each colour encodes its own position, so a sample shows which pixel it came from. Column 4
    // is fully transparent.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            frame.setPixel(x, y, qRgba(x * 10, y * 10, x + y, x == 4 ? 0 : 255));
    // The entry already present must survive, as samples are added behind it. The stride runs on
    // across row ends: position 8 is 5 + 3, so (3,1), and position 16 would be past the 15 pixels.
    std::vector<RgbColor> samples {{1, 2, 3}};
    ColorQuantizer::appendSamples(frame, 4, samples);
    const std::vector<RgbColor> expected {{1, 2, 3}, {0, 0, 0}, {40, 0, 4}, {30, 10, 4}, {20, 20, 4}};
    EXPECT_EQ(describe(samples), describe(expected));
}
