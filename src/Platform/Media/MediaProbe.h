#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <vector>

namespace tavrin {

enum class MediaStreamKind { Video, Audio, Other };

// What a probe learned of one stream of a media file. Times are seconds on the timeline that FFmpeg's
// decoded frames carry, with the exact values beside them in the stream's own time base (ticks). Sound
// times leave out what the file marks as encoder delay or padding (not heard).
struct MediaStreamInfo {
    int index = -1; // the stream's index in the file
    MediaStreamKind kind = MediaStreamKind::Other;
    QString codecName; // FFmpeg's codec name ("h264", "aac", "pcm_f32le"), "none" when unknown

    AVRational timeBase { 0, 1 };
    std::int64_t startTicks = 0; // first presentation time (see start)
    std::int64_t durationTicks = 0;
    double start = 0; // first presentation time in seconds (of the first frame or sample), at least 0
    double duration = 0; // seconds from the first presentation to the end of the last frame or sample
    bool hasSamples = false; // the stream holds at least one frame or sample (a stream can be empty)

    // Video only.
    QSize naturalSize; // the coded picture, before any rotation
    double rotation = 0; // clockwise degrees the picture is turned for display, in [0, 360); mirroring is ignored
    AVRational frameRate { 0, 1 }; // nominal (average) frame rate; 0/1 when unknown
    std::int64_t frameCount = 0; // frames in the stream, 0 when unknown

    // Audio only.
    int sampleRate = 0;
    int channelCount = 0;

    double end() const { return start + duration; }
    double nominalFrameRate() const { return frameRate.num > 0 && frameRate.den > 0 ? av_q2d(frameRate) : 0.0; }
    // The size as displayed: the natural size turned by the rotation (width and height swapped at 90° and
    // 270°; the bounding box at other angles).
    QSizeF displaySize() const;
    // The rotation in whole quarter turns clockwise (0 to 3), or -1 when it is not a multiple of 90°.
    int quarterTurns() const;
};

// The container and streams of a media file, as the import, the audio plan and the compositions ask of a
// movie's tracks. A "track" in those callers' words is a stream here: audio track i is the i-th audio stream
// in file order (empty ones included, so positions match the order the file was written in).
struct MediaProbe {
    QString formatName; // the demuxer's name
    // Seconds from time 0 to the end of the video or audio stream that ends last (a movie whose first frame
    // is stamped 10 s and lasts 1 s has duration 11).
    double duration = 0;
    std::vector<MediaStreamInfo> streams; // in file order

    // Probes the file at a local path, opened through openMediaInput(). Reads headers; for files whose
    // headers do not give reliable times (fragmented movies, also ones cut off while being written, streams
    // of unknown length, durations guessed from the bit rate) it also reads every packet, without decoding.
    // Throws MediaInputError. Callable from any thread.
    static MediaProbe of(const QString& path);

    const MediaStreamInfo* firstVideo() const; // nullptr when the file has no video stream
    std::vector<const MediaStreamInfo*> audioTracks() const; // audio streams in file order
    const MediaStreamInfo* audioTrack(int position) const; // nullptr when there is no such track
    int audioTrackCount() const;
    bool hasVideo() const; // a video stream with at least one frame
    bool hasAudio() const; // an audio stream with at least one sample
};

} // namespace tavrin
