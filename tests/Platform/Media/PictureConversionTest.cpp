#include "Platform/Media/PictureConversion.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace tavrin;

namespace {

struct Planes {
    int width, height;
    std::vector<uint8_t> y, u, v;
    Planes(int w, int h)
        : width(w)
        , height(h)
        , y(size_t(w * h))
        , u(size_t(w * h / 4))
        , v(size_t(w * h / 4))
    {
    }
    uint8_t* data[3] = { nullptr, nullptr, nullptr };
    int strides[3] = { 0, 0, 0 };
    uint8_t* const* pointers()
    {
        data[0] = y.data(), data[1] = u.data(), data[2] = v.data();
        strides[0] = width, strides[1] = strides[2] = width / 2;
        return data;
    }
};

} // namespace

// The limited-range BT.709 values of the primaries, white, black and grey (the pad byte ignored).
TEST(PictureConversion, FlatColoursGiveTheirBt709Values)
{
    const struct {
        uint32_t bgrx; // as a Format_RGB32 pixel, 0xXXRRGGBB
        int y, u, v;
    } cases[] = {
        { 0x00000000, 16, 128, 128 },
        { 0x00ffffff, 235, 128, 128 },
        { 0xff808080, 126, 128, 128 },
        { 0x00ff0000, 63, 102, 240 },
        { 0xff00ff00, 173, 42, 26 },
        { 0x000000ff, 32, 240, 118 },
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> pixels(4 * 2, c.bgrx);
        Planes out(4, 2);
        convertBgrxToI420Bt709(reinterpret_cast<const uint8_t*>(pixels.data()), 16, 4, 2, out.pointers(), out.strides);
        SCOPED_TRACE(c.bgrx);
        for (uint8_t y : out.y)
            EXPECT_EQ(y, c.y);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(out.u[size_t(i)], c.u);
            EXPECT_EQ(out.v[size_t(i)], c.v);
        }
    }
}

// Gradients and hard edges, rows padded past the picture, agree with libswscale's BT.709 conversion: luma to
// within rounding; the chroma of the plain conversion within 2 of libswscale's unfiltered one (the mean of each
// 2 x 2 block, where libswscale weighs the rows otherwise), the filtered conversion's within rounding of
// libswscale's filtered one, the rows across the checkerboard's edges and the picture's first and last rows
// among them.
TEST(PictureConversion, AgreesWithSwscale)
{
    const int width = 64, height = 32, stride = width * 4 + 24;
    std::vector<uint8_t> pixels(size_t(stride * height), 0x5a);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[size_t(row * stride + x * 4)];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(row * 8);
            p[2] = ((x / 8 + row / 8) % 2) ? 230 : uint8_t(x * 3 + row);
        }
    using Conversion = void (*)(const uint8_t*, int, int, int, uint8_t* const[3], const int[3]);
    const struct {
        const char* name;
        Conversion convert;
        int swsFlags;
        int chromaTolerance;
    } cases[] = {
        { "plain", convertBgrxToI420Bt709, SWS_POINT, 2 },
        { "filtered", convertBgrxToI420Bt709Filtered, SWS_BILINEAR | SWS_ACCURATE_RND, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Planes ours(width, height);
        c.convert(pixels.data(), stride, width, height, ours.pointers(), ours.strides);

        Planes reference(width, height);
        SwsContext* scaler = sws_getContext(
            width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P, c.swsFlags, nullptr, nullptr, nullptr);
        ASSERT_TRUE(scaler);
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        const uint8_t* source[1] = { pixels.data() };
        const int sourceStride[1] = { stride };
        sws_scale(scaler, source, sourceStride, 0, height, reference.pointers(), reference.strides);
        sws_freeContext(scaler);

        const std::vector<uint8_t>* planes[3][2]
            = { { &ours.y, &reference.y }, { &ours.u, &reference.u }, { &ours.v, &reference.v } };
        for (int p = 0; p < 3; ++p) {
            int worst = 0;
            for (size_t i = 0; i < planes[p][0]->size(); ++i)
                worst = std::max(worst, std::abs(int((*planes[p][0])[i]) - int((*planes[p][1])[i])));
            EXPECT_LE(worst, p == 0 ? 1 : c.chromaTolerance) << "plane " << p;
        }
    }
}
