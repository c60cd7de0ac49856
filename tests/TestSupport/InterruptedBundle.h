#pragma once

// A bundle as a recording leaves it when its process is killed, for the recovery tests.

#include "Project/RecordingProject.h"
#include "TestSupport/MovieCuts.h"

namespace tavrin::test {

struct InterruptedBundle {
    RecordingProject atStart; // project.json as the session writes it at the start (duration 0)
    CursorTimeline journal; // the pointer journal's records, times in monotonic seconds
    double firstFrame = 0; // the first frame's time written into the journal
    double movieSeconds = 0; // how long capture.mov ran before it was cut off part-way
};

// "<name>.tavrin" in folder, marked as being recorded with nobody recording it: recording.json and project.json
// of a 64 x 48 display recording at 30 fps with system audio, a journal of pointer moves every 0.1 s (and a
// click) from just before the first frame to a second past the end of the movie, and a fragmented capture.mov
// of movieSeconds cut off where `cut` says, before half of its bytes (cutMovie()). movieSeconds 0 makes no
// capture.mov.
InterruptedBundle makeInterruptedBundle(const QString& folder, const QString& name, double movieSeconds = 3,
    MovieCut cut = MovieCut::insideMediaData);

} // namespace tavrin::test
