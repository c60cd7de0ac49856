#pragma once

// Fragmented movies cut off part-way, as a crash while they were written leaves them.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace tavrin::test {

enum class MovieCut {
    insideMediaData, // half-way through a fragment's samples
    insideFragmentHeader, // half-way through the header of a fragment
};

// A top-level box of a whole movie file: where it starts, its length and its four-letter type.
struct MovieBox {
    qint64 offset = 0;
    qint64 size = 0;
    QByteArray type;
};
// The top-level boxes of a whole movie (32-bit sizes, as FFmpeg writes these small files). Throws
// std::runtime_error when they do not add up.
std::vector<MovieBox> movieBoxes(const QByteArray& bytes);

// Cuts the movie at path half-way through the last top-level box of that kind ("mdat" or "moof") that starts
// before half of its bytes; returns the length it now has. Throws std::runtime_error when there is no such box or
// the file cannot be read or cut.
qint64 cutMovie(const QString& path, MovieCut where);

} // namespace tavrin::test
