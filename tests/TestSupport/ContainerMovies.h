#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

namespace tavrin::test {

// A movie in one of the containers Linux users meet besides MP4 and Matroska, as other programs write them.
struct ContainerMovie {
    const char* fileName; // its extension names the container to people, its bytes to the demuxers
    QStringList codecs; // the ffmpeg command line's codec and format arguments
    const char* demuxer; // the FFmpeg demuxer that reads it
};

// MPEG program streams (.mpg, .mpeg), MPEG transport streams (.ts, and the 192-byte packets of .mts and .m2ts), AVI,
// Ogg video and FLV.
const std::vector<ContainerMovie>& containerMovies();

// Writes a second of ffmpeg's test picture of `size` at 25 fps with a 440 Hz tone, made by the ffmpeg command-line
// tool; false when it failed.
bool writeContainerMovie(const QString& path, const ContainerMovie& movie, QSize size);

} // namespace tavrin::test
