#pragma once

#include <QString>

#include <memory>

namespace tavrin {

class CursorRecorder;
class RecordingWriter;

// Writes a recording's pointer timeline down as the recording goes, so that a crash, a kill or a power cut
// takes at most its last moments (capture.mov keeps its picture and sound by itself: it is fragmented). Every
// `interval` seconds the pointer events and window frames that the CursorRecorder gathered since the last
// time, and once, as soon as the writer has it, the time of the first video frame, are appended to the
// bundle's journal (Project/CursorJournal) and flushed to the disk.
//
// Threads: its own, "tavrin.journal", waits for the disk; the pointer threads lose only the time of a copy
// under their lock. A write that fails (a full disk) is logged once and its records are left out of the journal;
// later ones are written as usual, the recording goes on, and its stop writes cursor.json from memory as always.
class RecordingCheckpoint {
public:
    static constexpr double interval = 0.5; // seconds

    // Opens (creates) the journal at journalPath, writes what the recorder holds so far (its first origin) at
    // once, then keeps writing. The recorder and the writer must outlive the checkpoint. Throws FileError when
    // the journal cannot be made.
    RecordingCheckpoint(const QString& journalPath, const CursorRecorder& cursor, const RecordingWriter& writer);
    // Stops.
    ~RecordingCheckpoint();
    RecordingCheckpoint(const RecordingCheckpoint&) = delete;
    RecordingCheckpoint& operator=(const RecordingCheckpoint&) = delete;

    // Writes what is still unwritten and ends the thread. Safe twice. Controlling thread.
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
