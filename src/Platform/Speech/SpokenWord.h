#pragma once

#include <QString>

#include <optional>

namespace tavrin {

// One recognised word: its text and when it was spoken, in seconds on the clock of the file it was heard in
// (or of the output, once the subtitle builder has placed it).
struct SpokenWord {
    QString text; // as recognised; may carry surrounding spaces
    double start = 0;
    double end = 0;
    // Absent for words heard in the recording's own capture movie; for an imported clip, the source of the
    // clips cut from that file.
    std::optional<QString> source;

    bool operator==(const SpokenWord&) const = default;
};

} // namespace tavrin
