#pragma once

#include <QString>
#include <vector>

namespace tavrin::test {

// What FFmpeg's own tools report when they read and decode every track of a movie (`ffmpeg -v error -i <movie>
// -map 0 -f null -`): empty for a clean file, the tool's lines otherwise (timestamps that do not increase, broken
// or missing packets).
// With asStamped the pictures are passed on at the times the movie gives them, as a camera's frames come at their
// own pace; the tool otherwise reads them at a fixed rate and complains of two that fall into one of its ticks.
enum class FrameTiming { fixedRate, asStamped };
QString ffmpegComplaints(const QString& path, FrameTiming timing = FrameTiming::fixedRate);

// What a movie's tables say of a track, for each track in file order: how long it runs (FFmpeg's duration of the
// stream, in seconds), and its longest packet.
struct TrackLength {
    double claimed = 0;
    double longestPacket = 0;
};
std::vector<TrackLength> trackLengths(const QString& path);

// The smallest step between consecutive times; infinity with fewer than two.
double smallestStep(const std::vector<double>& times);

} // namespace tavrin::test
