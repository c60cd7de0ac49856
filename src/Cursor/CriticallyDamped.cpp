/*
 * Runs one CriticallyDampedFollower over a list and overwrites each value with the follower's
 * position; reverse iterators give the backward run.
 */
#include "Cursor/CriticallyDamped.h"

namespace tavrin {

namespace {

template <class Iterator>
void follow(Iterator first, Iterator last, double dt, double omega)
{
    CriticallyDampedFollower follower(*first, dt, omega);
    for (Iterator it = first; it != last; ++it)
        *it = follower.step(*it);
}

} // namespace

void criticallyDampedInPlace(std::span<double> values, double dt, double omega, bool backwards)
{
    // The negated comparisons also turn away NaN, and an empty list must stop here because
    // follow() reads the first value.
    if (values.empty() || !(dt > 0) || !(omega > 0))
        return;
    if (backwards)
        follow(values.rbegin(), values.rend(), dt, omega);
    else
        follow(values.begin(), values.end(), dt, omega);
}

std::vector<double> criticallyDamped(std::vector<double> values, double dt, double omega)
{
    criticallyDampedInPlace(values, dt, omega);
    return values;
}

} // namespace tavrin
