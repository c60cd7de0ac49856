#pragma once

namespace tavrin {

// Seconds on CLOCK_MONOTONIC: the one clock that stamps every recorded frame, audio chunk and pointer event,
// so that times from different threads and devices compare directly. Never jumps with the wall clock.
double monotonicSeconds();

} // namespace tavrin
