#pragma once

#include <cstdint>

namespace tavrin {

// Makes a plane of 8-bit samples `reduction` times smaller on each side (2 or 4): each sample of `to` is the
// rounded mean of the reduction x reduction block of `from` it covers. `to` is toWidth x toHeight samples; `from`
// holds at least reduction times as many on each side.
void reducePlane(
    const std::uint8_t* from, int fromStride, std::uint8_t* to, int toStride, int toWidth, int toHeight, int reduction);

// The three planes of an 8-bit 4:2:0 picture reduced as reducePlane() does, into a picture of toWidth x toHeight
// (both even), its rows split between `bands` threads, the caller's among them. A decoded picture reduced so is
// the same picture at the smaller size, still 4:2:0, which FFmpeg converts into RGB far faster than it scales the
// whole picture.
void reduce420(const std::uint8_t* const from[3], const int fromStrides[3], std::uint8_t* const to[3],
    const int toStrides[3], int toWidth, int toHeight, int reduction, int bands);

} // namespace tavrin
