#pragma once

#include <cstdint>

namespace tavrin {

// Converts width x height pixels of 8-bit B G R x (the x byte ignored; rows `stride` bytes apart) to planar
// 4:2:0 Y'CbCr with the BT.709 matrix in limited range, as the capture movie stores it: Y' per pixel, Cb and Cr
// from the mean of each 2 x 2 block. width and height are even. The planes are Y, Cb, Cr with their strides.
// Runs on the caller's thread; about a quarter of libswscale's time for a 1080p frame.
void convertBgrxToI420Bt709(
    const uint8_t* pixels, int stride, int width, int height, uint8_t* const planes[3], const int strides[3]);

// The same conversion with the chroma filtered as libswscale filters it when it makes 4:2:0 from RGB: each Cb
// and Cr sample from the mean of its block's two columns and, down the rows, weights 1/8, 3/8, 3/8, 1/8 over the
// row above the block, its two rows and the row below (the top and bottom rows stand in for the rows beyond
// them). The export uses it so that its pictures keep the colours libswscale gave them. The padding at the ends
// of the planes' rows is left as it is.
void convertBgrxToI420Bt709Filtered(
    const uint8_t* pixels, int stride, int width, int height, uint8_t* const planes[3], const int strides[3]);

} // namespace tavrin
