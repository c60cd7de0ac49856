#pragma once

#include <cstdint>

namespace tavrin {

// Converts width x height pixels of 8-bit B G R x (the x byte ignored; rows `stride` bytes apart) to planar
// 4:2:0 Y'CbCr with the BT.709 matrix in limited range, as the capture movie stores it: Y' per pixel, Cb and Cr
// from the mean of each 2 x 2 block. width and height are even. The planes are Y, Cb, Cr with their strides.
// Runs on the caller's thread; about a quarter of libswscale's time for a 1080p frame.
void convertBgrxToI420Bt709(const uint8_t* pixels, int stride, int width, int height, uint8_t* const planes[3],
    const int strides[3]);

} // namespace tavrin
