#pragma once

#include <cstdint>

namespace tavrin {

// Times on a composition's timeline are whole ticks of 1/60000 s: every common frame rate (24, 25, 30, 50, 60
// and the NTSC rates 30000/1001 and 60000/1001) lands on whole ticks, and positions are sums of ticks, never of
// floating-point seconds, so a long edit does not drift.
//
// Time 0 of a media file is the presentation time of its first video frame (for a file without picture: of
// its first sound sample); every stream of the file is read on that one timeline. capture.mov and camera.mov
// are written with their first frame at time 0, so there the file's own times are capture and camera times.
using MediaTicks = std::int64_t;

inline constexpr MediaTicks kTicksPerSecond = 60000;

// The nearest tick, halves away from zero; not-a-number counts as 0 and infinities as the largest ticks.
MediaTicks ticksFromSeconds(double seconds);

inline double secondsFromTicks(MediaTicks ticks)
{
    return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}

// Where a moment of a stretched span lands: `offset` ticks into a source span of `sourceLength` ticks played
// over `outputLength` ticks, to the nearest tick (exact 128-bit arithmetic). A span of no length maps to 0.
MediaTicks scaledTicks(MediaTicks offset, MediaTicks sourceLength, MediaTicks outputLength);

} // namespace tavrin
