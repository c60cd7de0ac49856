/*
 * Picks a layer's texture for a moment by wrapping time into the animation's loop.
 */
#include "Render/AnnotationLayer.h"

#include <algorithm>
#include <cmath>

namespace tavrin
{

const std::shared_ptr<Texture>& AnnotationLayer::textureAt(double time) const
{
    // Written negated so a NaN loop length also falls back to `texture`.
    if (frames.size() < 2 || frameEnds.empty() || !(frameEnds.back() > 0))
        return texture;
    const double loop = frameEnds.back();
    // With ends 0.1 and 0.3, 0.75 s after `start` wraps to 0.15: the second frame.
    const double local = std::fmod(time - start, loop);
    const size_t count = std::min(frames.size(), frameEnds.size());
    for (size_t i = 0; i < count; ++i) {
        if (frameEnds[i] > local)
            return frames[i];
    }
    return frames[count - 1];
}

} // namespace tavrin
