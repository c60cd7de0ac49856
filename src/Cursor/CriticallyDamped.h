#pragma once

#include <span>
#include <vector>

namespace tavrin {

// The one smoothing filter of the pointer path and the zoom camera: a critically damped spring pulls a follower
// towards each value in turn (semi-implicit Euler steps of dt seconds, angular frequency omega per second).
// The follower starts at rest on the first value, so the first output equals the first input; a moving input
// is followed with a lag of about 2 / omega seconds and never overshot. An empty list, dt <= 0 or
// omega <= 0 gives the values back unchanged.
std::vector<double> criticallyDamped(std::vector<double> values, double dt, double omega);

// The same filter in place. Run backwards, it walks the list from its last value to its first, exactly as
// filtering the reversed list and reversing the result; a forward run followed by a backward run cancels the
// lag of a single run.
void criticallyDampedInPlace(std::span<double> values, double dt, double omega, bool backwards = false);

// One follower of the filter, for callers that walk values kept in their own records (the x and y of points).
// Stepping it over a list gives exactly what criticallyDamped gives; the caller checks dt and omega. Running
// the x and y followers side by side also lets the processor overlap their two chains of arithmetic.
class CriticallyDampedFollower {
public:
    CriticallyDampedFollower(double start, double dt, double omega)
        : m_x(start), m_dt(dt), m_stiffness(omega * omega), m_damping(2 * omega)
    {
    }

    // Moves the follower one step towards the value and returns its new position.
    double step(double value)
    {
        m_v += m_dt * (m_stiffness * (value - m_x) - m_damping * m_v);
        m_x += m_dt * m_v;
        return m_x;
    }

private:
    double m_x;
    double m_v = 0;
    double m_dt;
    double m_stiffness;
    double m_damping;
};

} // namespace tavrin
