#pragma once

#include <QString>
#include <vector>

namespace tavrin::test {

// What FFmpeg's own tools report when they read a whole movie (`ffmpeg -v error -i <movie> -f null -`): empty for a
// clean file, the tool's lines otherwise (timestamps that do not increase, broken packets).
QString ffmpegComplaints(const QString& path);

// The smallest step between consecutive times; infinity with fewer than two.
double smallestStep(const std::vector<double>& times);

} // namespace tavrin::test
