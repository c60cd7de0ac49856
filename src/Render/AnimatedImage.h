#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin
{

// The frames of an animated image file (GIF, WebP or animated PNG), decoded for drawing: each frame the whole
// picture as it shows at that moment, premultiplied ARGB32, at most kMaxSide pixels on its longer side; at most
// kMaxFrames of them. Used by image annotation layers, the editor and the sticker search.
struct AnimatedImage {
    static constexpr int kMaxFrames = 300;
    static constexpr int kMaxSide = 720;
    // A stored delay below this (or none) is read as kDefaultDelay, as browsers do for "as fast as possible".
    static constexpr double kMinimumDelay = 0.02;
    static constexpr double kDefaultDelay = 0.1;

    std::vector<QImage> frames;
    std::vector<double> frameEnds; // cumulative end of each frame within one loop, seconds

    // Decodes the file at `path`: GIF and WebP through Qt's image readers, animated PNG through FFmpeg. Absent
    // for a still image (fewer than two frames), an unreadable or unsupported file, a path that is not a
    // regular file, and a file or picture over the decoding limits (ImageFileLimits), the frames read counted
    // at the picture's whole size (mayDecodeFrames: refused from the header before any frame is decoded when
    // the reader knows its frame count, else once the frames decoded reach the limit). Frames that fail to
    // decode are left out with their delays. Any thread; never throws.
    static std::optional<AnimatedImage> load(const QString& path);

    // The delay of a frame in seconds from what the file stores: absent, or below kMinimumDelay, gives
    // kDefaultDelay.
    static double delay(std::optional<double> stored);

    // The bytes the decoded frames hold.
    qint64 byteCount() const;
};

} // namespace tavrin
