#include "Platform/Gpu/MipChain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace tavrin;

namespace {

using Bytes = std::vector<int>;

Bytes level(const MipChain& chain, int index, int channels)
{
    const QSize size = chain.size(index);
    const unsigned char* bytes = chain.bytes(index);
    return Bytes(bytes, bytes + std::size_t(size.width()) * size.height() * channels);
}

} // namespace

// Each level is the box-filtered mean of the one above: exact quarters on even sides, the covered parts of
// three texels on odd ones, rounded to the nearest byte; the sizes halve down to 1 × 1 as GL's do.
TEST(MipChain, EachLevelIsTheMeanOfWhatItCoversAbove)
{
    struct Case {
        const char* name;
        int channels;
        QSize size;
        std::ptrdiff_t bytesPerRow;
        std::vector<unsigned char> bytes; // level 0, rows bytesPerRow apart
        std::vector<QSize> sizes; // levels 1 and down
        std::vector<Bytes> levels;
    };
    const Case cases[] = {
        { "2 x 2 into its rounded mean", 1, { 2, 2 }, 2, { 10, 20, 30, 41 }, { { 1, 1 } }, { { 25 } } },
        { "4 x 2, four channels, into 2 x 1 then 1 x 1", 4, { 4, 2 }, 16,
            { 0, 0, 0, 0, 40, 40, 40, 40, 200, 100, 0, 255, 100, 50, 0, 255, //
                0, 0, 0, 0, 40, 40, 40, 40, 200, 100, 0, 255, 100, 50, 0, 255 },
            { { 2, 1 }, { 1, 1 } }, { { 20, 20, 20, 20, 150, 75, 0, 255 }, { 85, 48, 10, 138 } } },
        // 3 -> 1: all three texels count alike.
        { "an odd side of three", 1, { 3, 1 }, 3, { 0, 90, 255 }, { { 1, 1 } }, { { 115 } } },
        // 5 -> 2: each covers 2.5 texels, the middle one half each; 3 rows -> 1: a third each.
        { "odd on both sides", 1, { 5, 3 }, 5, { 0, 0, 100, 50, 50, 0, 0, 100, 50, 50, 0, 0, 100, 50, 50 },
            { { 2, 1 }, { 1, 1 } }, { { 20, 60 }, { 40 } } },
        { "rows with padding between them", 2, { 2, 2 }, 6, { 10, 100, 30, 200, 99, 99, 50, 0, 70, 0, 99, 99 },
            { { 1, 1 } }, { { 40, 75 } } },
        { "one texel wide keeps halving its height", 1, { 1, 4 }, 1, { 0, 100, 200, 255 }, { { 1, 2 }, { 1, 1 } },
            { { 50, 228 }, { 139 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int levels = int(c.sizes.size()) + 1;
        const MipChain chain(c.channels, c.size, c.bytes.data(), c.bytesPerRow, levels);
        ASSERT_EQ(chain.count(), int(c.sizes.size()));
        for (int i = 0; i < chain.count(); ++i) {
            EXPECT_EQ(chain.size(i), c.sizes[std::size_t(i)]) << "level " << i + 1;
            EXPECT_EQ(level(chain, i, c.channels), c.levels[std::size_t(i)]) << "level " << i + 1;
        }
    }
}

TEST(MipChain, PremultipliedPixelsStayPremultipliedAndNoBytesGiveZeros)
{
    // Colour never above alpha in any texel of any level, for uneven sides and a ragged mix of alphas.
    const QSize size(7, 5);
    std::vector<unsigned char> bytes;
    for (int i = 0; i < size.width() * size.height(); ++i) {
        const int alpha = (i * 53) % 256;
        bytes.insert(bytes.end(),
            { std::uint8_t(alpha * 3 / 4), std::uint8_t(alpha / 3), std::uint8_t(alpha), std::uint8_t(alpha) });
    }
    const MipChain chain(4, size, bytes.data(), size.width() * 4, 3);
    ASSERT_EQ(chain.count(), 2);
    for (int i = 0; i < chain.count(); ++i) {
        const Bytes texels = level(chain, i, 4);
        for (std::size_t t = 0; t < texels.size(); t += 4)
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(texels[t + c], texels[t + 3]) << "level " << i + 1 << " texel " << t / 4;
    }

    const MipChain zeros(4, { 6, 3 }, nullptr, 0, 3);
    ASSERT_EQ(zeros.count(), 2);
    EXPECT_EQ(level(zeros, 0, 4), Bytes(3 * 1 * 4, 0));
    EXPECT_EQ(level(zeros, 1, 4), Bytes(4, 0));
}

// Four channels are averaged a texel at a time: each channel must come out as it does alone, on even and odd sides,
// through every level, also where rows are padded.
TEST(MipChain, FourChannelsComeOutAsEachChannelAlone)
{
    const QSize sizes[] = { { 13, 7 }, { 1841, 5 }, { 6, 9 }, { 1, 11 }, { 64, 48 } };
    for (const QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        const std::ptrdiff_t row = std::ptrdiff_t(size.width()) * 4 + 8;
        std::vector<unsigned char> texels(std::size_t(row) * size.height());
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] = std::uint8_t((i * 2654435761u) >> 13);
        const int levels = 4;
        const MipChain together(4, size, texels.data(), row, levels);
        for (int c = 0; c < 4; ++c) {
            std::vector<unsigned char> plane(std::size_t(size.width()) * size.height());
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    plane[std::size_t(y * size.width() + x)] = texels[std::size_t(y * row + 4 * x + c)];
            const MipChain alone(1, size, plane.data(), size.width(), levels);
            ASSERT_EQ(alone.count(), together.count());
            for (int i = 0; i < alone.count(); ++i) {
                ASSERT_EQ(alone.size(i), together.size(i));
                const Bytes mixed = level(together, i, 4);
                const Bytes single = level(alone, i, 1);
                for (std::size_t t = 0; t < single.size(); ++t)
                    ASSERT_EQ(mixed[4 * t + std::size_t(c)], single[t]) << "channel " << c << " level " << i + 1
                                                                        << " texel " << t;
            }
        }
    }
}

// A screenshot's first level is made in bands of rows on several threads: every row comes out as it would alone, at
// the bands' edges too (even sides: the exact rounded mean of the four beneath; odd sides, on a plain picture: the
// picture's value everywhere, no row left unmade).
TEST(MipChain, AScreenshotSizedPictureIsMadeWholeAcrossItsBands)
{
    struct Case {
        const char* name;
        QSize size;
        bool plain;
    };
    for (const Case& c : { Case { "even sides, every texel its own", { 1024, 600 }, false },
             Case { "odd sides, one value", { 1025, 601 }, true } }) {
        SCOPED_TRACE(c.name);
        const std::ptrdiff_t bytesPerRow = std::ptrdiff_t(c.size.width()) * 4 + 8;
        const auto valueAt = [&](int x, int y, int channel) {
            return c.plain ? 77 : (x * 5 + y * 3 + channel * 61) & 255;
        };
        std::vector<unsigned char> bytes(std::size_t(bytesPerRow) * c.size.height(), 0);
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x)
                for (int channel = 0; channel < 4; ++channel)
                    bytes[std::size_t(y * bytesPerRow + x * 4 + channel)] = (unsigned char)valueAt(x, y, channel);
        const MipChain chain(4, c.size, bytes.data(), bytesPerRow, 3);
        ASSERT_EQ(chain.count(), 2);
        const QSize below = chain.size(0);
        ASSERT_EQ(below, QSize(c.size.width() / 2, c.size.height() / 2));
        int wrong = 0;
        for (int y = 0; y < below.height(); ++y)
            for (int x = 0; x < below.width(); ++x)
                for (int channel = 0; channel < 4; ++channel) {
                    const int expected = c.plain ? 77
                                                 : (valueAt(2 * x, 2 * y, channel) + valueAt(2 * x + 1, 2 * y, channel)
                                                       + valueAt(2 * x, 2 * y + 1, channel)
                                                       + valueAt(2 * x + 1, 2 * y + 1, channel) + 2)
                            >> 2;
                    const int made = chain.bytes(0)[std::size_t((y * below.width() + x) * 4 + channel)];
                    if (made != expected && wrong++ < 5)
                        ADD_FAILURE() << "level 1 at " << x << ", " << y << " channel " << channel << ": " << made
                                      << " instead of " << expected;
                }
        EXPECT_EQ(wrong, 0);
    }
}
