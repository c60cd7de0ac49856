#pragma once

namespace tavrin {

// Where a spring let go at 0 and pulled towards 1 stands after `seconds`: `response` is the period of its undamped
// swing in seconds, `damping` the damping fraction (below 1: it overshoots a little, then settles). The motion of
// the interface's eased slides (a highlight moving to another segment, a picture springing back into place).
double springPosition(double seconds, double response, double damping);

} // namespace tavrin
