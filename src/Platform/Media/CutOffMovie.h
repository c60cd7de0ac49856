#pragma once

#include <QString>
#include <QtGlobal>

namespace tavrin {

// A fragmented movie cut off while it was being written (a crash, a kill, a power cut) ends in a box that runs
// past the end of the file. FFmpeg reads a cut-off media data box as far as it goes, but refuses the whole file
// when the cut falls inside any other box (most often the header of the next fragment): every frame written
// before the cut would be lost with it.
//
// trimCutOffMovie() shortens such a file to the end of its last whole box, so everything before the cut reads
// again. It leaves alone a file that ends in whole boxes, one whose last box is a cut-off media data box, and
// anything that is not an ISO movie (its first box not "ftyp") or whose boxes do not add up. Returns the
// number of bytes removed; throws FileError when the file cannot be read or shortened, and refuses to shorten it
// when its name is a link (AtomicFile::truncate).
qint64 trimCutOffMovie(const QString& path);

} // namespace tavrin
