#pragma once

namespace tavrin {

// Where the time of the program's start goes. Each mark logs, under app.tavrin.recorder.startup (debug messages,
// off unless the logging rules turn them on), the step's name with the milliseconds since the process was made
// (the kernel's start time, to its 10 ms tick: what the dynamic loader did before main() is in the first mark) and
// since the mark before. Any thread; nothing is measured or logged while the category is off.
namespace StartupClock {
void mark(const char* step);
}

} // namespace tavrin
