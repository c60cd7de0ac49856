/*
 * Turns seconds into clamped whole ticks and rescales tick offsets between spans of different
 * length.
 */
#include "Composition/CompositionTime.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <cmath>
#include <limits>

namespace tavrin {

MediaTicks ticksFromSeconds(double seconds)
{
    // NaN fails both limit comparisons below and would reach the integer cast, which is undefined
    // for it.
    if (std::isnan(seconds))
        return 0;
    const double ticks = std::round(seconds * static_cast<double>(kTicksPerSecond));
    // As a double this is 2^62, which casts back without overflow.
    constexpr double limit = static_cast<double>(std::numeric_limits<MediaTicks>::max() / 2);
    if (ticks >= limit)
        return static_cast<MediaTicks>(limit);
    if (ticks <= -limit)
        return -static_cast<MediaTicks>(limit);
    return static_cast<MediaTicks>(ticks);
}

MediaTicks scaledTicks(MediaTicks offset, MediaTicks sourceLength, MediaTicks outputLength)
{
    if (sourceLength <= 0)
        return 0;
    if (sourceLength == outputLength)
        return offset;
    // av_rescale_rnd works on non-negative values; the sign is applied afterwards.
    const MediaTicks magnitude
        = av_rescale_rnd(offset < 0 ? -offset : offset, outputLength, sourceLength, AV_ROUND_NEAR_INF);
    // For example, -3 in a span of 2 played over 1 gives -2.
    return offset < 0 ? -magnitude : magnitude;
}

} // namespace tavrin
