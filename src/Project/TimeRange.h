#pragma once

namespace tavrin {

// A half-open stretch of time in seconds: lower is inside, upper is not.
struct TimeRange {
    double lower = 0;
    double upper = 0;

    bool operator==(const TimeRange&) const = default;

    bool contains(double t) const { return lower <= t && t < upper; }
};

} // namespace tavrin
