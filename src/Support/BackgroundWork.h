#pragma once

#include <chrono>

namespace tavrin {

// Lets the jobs on the global thread pool end, and what they hand back to the calling thread through futures and
// queued calls run, before the process ends: a screenshot whose file is still being written is completed and
// listed in the library, a canvas being saved is on disk. Repeats while that work starts more. Nothing else the
// event loop holds (input, paints, deferred deletions) is delivered. Gives up after limit; true when all ended.
// Call on the main thread once its event loop has returned.
bool finishBackgroundWork(std::chrono::milliseconds limit);

} // namespace tavrin
