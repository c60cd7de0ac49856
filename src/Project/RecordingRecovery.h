#pragma once

#include <QString>

#include <optional>

namespace tavrin {

// Completes a recording that was cut off (a crash, SIGKILL, a power cut) from what its bundle holds, so that
// it loads, is listed and exports like any other. Such a bundle is still marked as being recorded
// (RecordingMarker) while nobody holds the marker's lock. Its project is made as a normal stop makes it:
// the metadata from the marker, the duration from capture.mov's last complete fragment (a packet scan of the
// fragmented movie), the pointer events of the journal (CursorJournal) up to that time, the default look and
// the initial edit; then cursor.json and project.json are written (the manifest last: until it holds a duration,
// completing again starts over from the same files) and the marker and the journal removed.
//
// Safe to run twice and from several places at once (the library's scan, the application's start, other
// processes): the marker's lock lets one completion in at a time, and a bundle whose marker is gone is left
// as it is. A bundle whose project was already saved whole (project.json with a duration and cursor.json, as
// after a crash just before the marker went) only loses its marker. Touches only the file system; any thread.
class RecordingRecovery {
public:
    enum class Outcome {
        notMarked, // not in the recording state: nothing to do
        inProgress, // being recorded right now (by this process or another), or completed elsewhere right now
        noPicture, // capture.mov is missing or holds no frame: left as it is (not deleted)
        failed, // the marker does not read, or a file could not be read or written: left as it is, logged
        alreadySaved, // the project had been saved whole: only the marker and the journal were removed
        recovered, // completed now
    };

    static Outcome complete(const QString& bundle);

    // Cuts the bundle's capture.mov and camera.mov back to their last whole box (a movie cut inside a fragment's
    // header would not read at all) and returns how long the picture of capture.mov runs then, to the end of its
    // last complete frame; nothing when it holds no frame or cannot be read. Throws FileError when a movie
    // cannot be shortened. Shortening needs no room on the disk.
    static std::optional<double> keepWholeFragments(const QString& bundle);
};

} // namespace tavrin
