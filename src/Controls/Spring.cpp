/*
 * Evaluates the motion in closed form, so any moment can be asked for without stepping through
 * earlier ones.
 */
#include "Controls/Spring.h"

#include <cmath>

namespace tavrin {

double springPosition(double seconds, double response, double damping)
{
    if (seconds <= 0)
        return 0;
    const double omega = 2 * M_PI / response;
    // Damping must stay below 1, since the return divides by this.
    const double damped = omega * std::sqrt(1 - damping * damping);
    const double envelope = std::exp(-damping * omega * seconds);
    return 1 - envelope * (std::cos(damped * seconds) + damping * omega / damped * std::sin(damped * seconds));
}

} // namespace tavrin
