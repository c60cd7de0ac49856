/*
 * Reads the kernel's monotonic clock as one double, seconds plus nanoseconds.
 */
#include "Support/Clock.h"

#include <time.h>

namespace tavrin {

double monotonicSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace tavrin
