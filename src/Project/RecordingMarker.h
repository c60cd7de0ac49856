#pragma once

#include "Project/CaptureMetadata.h"
#include "Project/RecordingProject.h"

#include <QString>

#include <memory>

namespace tavrin {

class FileLock;

// Marks a bundle as being recorded, so that a recording cut off by a crash, a kill or a power cut is found and
// completed later (RecordingRecovery). The marker is recording.json in the bundle:
//
//   {"metadata": {...the capture metadata as at the start, duration 0...}, "version": 1}
//
// While the recording runs, its process holds an exclusive lock on the marker (Support/FileLock), which the
// kernel drops however the process ends: a marked bundle whose lock can be taken is no longer being recorded.
// Beside the marker, project.json holds the same metadata with the default look and the initial edit of a
// recording of length 0, so the bundle stays readable by every loader. A recording that ends whole replaces
// project.json, writes cursor.json and removes the marker and the pointer journal (CursorJournal).
//
// The marker also keeps room on the disk for what the end of a recording writes (cursor.json and project.json):
// recording.reserve, reserveBytes long, taken at the start and given back just before those files are written, so a
// recording that stopped because its disk filled up is still finished whole while the disk stays full. A bundle
// whose reserve could not be taken (the disk was nearly full already) records without one; the log says so.
//
// Used by the recording session on its start and stop jobs; the marker is never rewritten while held.
class RecordingMarker {
public:
    static constexpr int version = 1;
    // The pointer timeline of several minutes of constant movement, and the manifest.
    static constexpr qint64 reserveBytes = qint64(4) << 20;

    // Marks the bundle project.url as being recorded by this process: writes recording.json with
    // project.metadata, takes its lock (waiting while a completion that found the fresh marker looks at it),
    // then writes project.json from `project` and takes the reserve (a reserve that cannot be taken is logged, not
    // thrown). Throws FileError (and JsonError) when a file cannot be written; nothing is held then.
    explicit RecordingMarker(const RecordingProject& project);
    // Lets go of the lock. A marker not cleared stays: the bundle is completed from what is there later.
    ~RecordingMarker();
    RecordingMarker(const RecordingMarker&) = delete;
    RecordingMarker& operator=(const RecordingMarker&) = delete;

    // The recording is saved whole: removes the marker and the journal (clear()). Call before letting go.
    void finish();

    // Gives the disk room kept for the end of the recording back (removes recording.reserve); nothing when there
    // is none. Call just before writing the files of the end.
    static void releaseReserve(const QString& bundle);

    // Whether the bundle is marked as being recorded (now or when it was cut off).
    static bool isMarked(const QString& bundle);
    // The capture metadata the marker holds. Throws FileError or JsonError.
    static CaptureMetadata read(const QString& bundle);
    // Removes the marker, then the journal and the reserve, in this order: the marker's removal ends the recording
    // state, so a journal left by a crash in between is never read again. Call only while holding the marker's lock.
    static void clear(const QString& bundle);
    static QString path(const QString& bundle);

private:
    QString m_bundle;
    std::unique_ptr<FileLock> m_lock;
};

} // namespace tavrin
