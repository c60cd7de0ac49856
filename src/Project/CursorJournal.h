#pragma once

#include "Project/CursorTimeline.h"

#include <QFile>
#include <QString>

#include <optional>

namespace tavrin {

// The pointer timeline of a recording in progress, written down as it grows (cursor.journal in the bundle),
// so that a recording cut off by a crash, a kill or a power cut keeps its pointer events and clicks. The file
// only ever grows, one record a line:
//
//   {"kind":"move","t":8123.4567,"x":412,"y":300}      an event, as in cursor.json
//   {"rect":[[0,0],[1920,1080]],"t":8123.41}            an origin sample, as in cursor.json
//   {"firstFrame":8123.452}                             the time of the recording's first video frame
//
// Times are monotonic seconds (Support/Clock.h) as the pointer recorder takes them: the first frame becomes
// known only after the first records, and capturedFrom() makes them the recording's times. A cut-off write
// tears at most the last line, which the reader skips. cursor.json, written when the recording stops, replaces
// the journal.
//
// Writing: one object appends, from one thread at a time.
class CursorJournal {
public:
    // Opens the journal at path for appending, creating it when missing. Throws FileError.
    explicit CursorJournal(const QString& path);
    CursorJournal(const CursorJournal&) = delete;
    CursorJournal& operator=(const CursorJournal&) = delete;

    // Appends the records of `recorded` (times in monotonic seconds) and, when given, the first frame's time,
    // and waits until they are on the disk (fdatasync), so that a power cut keeps them too. Throws FileError
    // when the write fails (a full disk), JsonError for a time or place that is not finite.
    void append(const CursorTimeline& recorded, std::optional<double> firstFrame = std::nullopt);

    struct Contents {
        CursorTimeline recorded; // times in monotonic seconds, lists in the order written
        std::optional<double> firstFrame;
        int damagedLines = 0; // lines that were no record (a torn last line) and were left out
    };
    // Reads a journal. Throws FileError when it cannot be read.
    static Contents read(const QString& path);

private:
    QFile m_file;
    size_t m_written = 0; // records appended, for naming a record that cannot be written
    bool m_endsTorn = false; // the last write stopped part-way
};

} // namespace tavrin
