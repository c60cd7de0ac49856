#pragma once

#include "Platform/Media/MediaOwners.h"
#include "Support/Error.h"

#include <QSize>
#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

namespace tavrin {

// What the movies written while recording (capture.mov, camera.mov) share: a new QuickTime file, an H.264
// encoder that keeps up in real time (libx264 superfast, no B-frames, BT.709 4:2:0) and a fragmented layout,
// so that a crash keeps everything up to the last fragment. Each function throws LiveMovie::Failure; its
// message() says which step failed with FFmpeg's text, its detail() FFmpeg's text alone. The writers turn it
// into their own failures.
namespace LiveMovie {

class Failure : public Error {
public:
    Failure(const char* step, QString ffmpegText);
};

// A muxer of FFmpeg's format (QuickTime by default; "ipod" for .m4a) writing a new file at path, through the file
// protocol only.
MuxerContext create(const QString& path, const char* format = "mov");

struct VideoTrack {
    QSize size; // even
    AVRational timeBase; // of the pictures' timestamps
    int frameRate = 30; // nominal, for rate control; a key frame at least every two seconds' worth
    int64_t bitRate = 0; // average, bits a second
    int threadCount = 2; // each frame thread holds a frame back: a few keep what a crash loses small
};
// Opens the encoder and adds its track to muxer (its stream is the muxer's last).
EncoderContext addVideo(AVFormatContext& muxer, const VideoTrack& track);
// The same in two steps: the encoder opened for a muxer of `format` (before the file exists), then its track
// added to that muxer.
EncoderContext openVideoEncoder(const VideoTrack& track, const char* format = "mov");
void addVideoStream(AVFormatContext& muxer, AVCodecContext& encoder);

// Writes the header of a movie cut into fragments of fragmentMicroseconds (at a key frame when one comes sooner);
// the header itself is written with the first fragment, when every track's first timestamp is known.
void writeFragmentedHeader(AVFormatContext& muxer, int64_t fragmentMicroseconds);

} // namespace LiveMovie

} // namespace tavrin
