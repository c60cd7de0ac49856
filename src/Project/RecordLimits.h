#pragma once

#include "Support/Json.h"

#include <cmath>
#include <cstddef>

namespace tavrin {

// The ranges of the numbers a project file may hold. A value outside its range is one no real project holds (a
// duration of 1e300 s, a frame of 1e300 pixels), so the file is refused with the key path of the value, while
// every value a real project can hold (a 10-hour recording, 8K pixels, speeds from 0.01 to 100) reads. Values
// that the records already treat leniently (a speed of 0 or below counts as ClipSegment::minimumSpeed, a clip
// whose end lies before its start has no length) still read as stored.
//
// The ranges keep every later computation defined: a capture time times 60,000 ticks or 120 samples a second
// fits a 64-bit integer, a fraction times a frame side fits an int, and every value fits a float for the shaders.
namespace RecordLimits {

// Capture times and lengths (a recording's duration, clip ranges, the camera offset, removed zooms, the offsets
// and lengths of added sound): one day.
inline constexpr double kMaxCaptureSeconds = 24 * 3600.0;
// Output times (annotations, where added sound starts): the longest output one clip of a day makes at the
// slowest speed.
inline constexpr double kMaxOutputSeconds = kMaxCaptureSeconds * 100;
// A side of a captured frame, in pixels or screen points (8K is 7680 × 4320).
inline constexpr double kMaxFrameSide = 32768;
// Pixels per screen point.
inline constexpr double kMaxPixelScale = 64;
inline constexpr int kMaxFrameRate = 1000;
// Playback speeds, in either direction (a clip's speed, the zoom and pointer factors).
inline constexpr double kMaxSpeed = 1000;
// Fractions and factors of the look and of annotations (padding, radii, sizes, margins, opacities, colour
// components, gains, unit coordinates): far beyond anything drawn, small enough that times a frame side they
// still fit an int.
inline constexpr double kMaxFactor = 1000;

// The ranges the decoders check, as the strict coder takes them.
inline constexpr NumberRange captureTime { -kMaxCaptureSeconds, kMaxCaptureSeconds };
inline constexpr NumberRange captureLength { 0, kMaxCaptureSeconds };
inline constexpr NumberRange outputTime { -kMaxOutputSeconds, kMaxOutputSeconds };
inline constexpr NumberRange frameSide { 0, kMaxFrameSide };
inline constexpr NumberRange pixelScale { 0, kMaxPixelScale };
inline constexpr NumberRange frameRate { 0, double(kMaxFrameRate) };
inline constexpr NumberRange speed { -kMaxSpeed, kMaxSpeed };
inline constexpr NumberRange factor { -kMaxFactor, kMaxFactor };

// Tracks sampled over time (the zoom camera path, the pointer track) cover at most this much; past it their
// last sample holds.
inline constexpr double kMaxTrackSeconds = 2 * kMaxCaptureSeconds;

// The number of samples at `rate` a second that cover [0, seconds] (first and last included, at least two),
// within kMaxTrackSeconds; negative and not-a-number lengths count as 0.
inline std::size_t trackSampleCount(double seconds, double rate)
{
    const double covered = seconds > 0 ? (seconds < kMaxTrackSeconds ? seconds : kMaxTrackSeconds) : 0;
    const double count = std::trunc(covered * (rate > 0 ? rate : 0)) + 1;
    return count > 2 && count < double(std::size_t(1) << 40) ? std::size_t(count) : 2;
}

} // namespace RecordLimits

} // namespace tavrin
