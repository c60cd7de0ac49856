#pragma once

// Fragmented movies cut off part-way, as a crash while they were written leaves them.

#include <QString>
#include <QtGlobal>

namespace tavrin::test {

enum class MovieCut {
    insideMediaData, // half-way through a fragment's samples
    insideFragmentHeader, // half-way through the header of a fragment
};

// Cuts the movie at path half-way through the last top-level box of that kind ("mdat" or "moof") that starts
// before half of its bytes; returns the length it now has. Throws std::runtime_error when there is no such box or
// the file cannot be read or cut.
qint64 cutMovie(const QString& path, MovieCut where);

} // namespace tavrin::test
