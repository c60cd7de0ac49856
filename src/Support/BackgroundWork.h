#pragma once

#include <chrono>

class QThreadPool;

namespace tavrin {

// One thread for small writes that must happen in the order asked and that the main thread need not wait for (the
// screenshot workspace's record of the open canvas, a canvas's first save): their syncs can wait a tenth of a second
// behind other files being written. finishBackgroundWork waits for it too.
QThreadPool& orderedWrites();

// Lets the jobs on the global thread pool and orderedWrites end, and what they hand back to the calling thread through futures and
// queued calls run, before the process ends: a screenshot whose file is still being written is completed and
// listed in the library, a canvas being saved is on disk. Repeats while that work starts more. Nothing else the
// event loop holds (input, paints, deferred deletions) is delivered. Gives up after limit; true when all ended.
// Call on the main thread once its event loop has returned.
bool finishBackgroundWork(std::chrono::milliseconds limit);

} // namespace tavrin
