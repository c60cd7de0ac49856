#pragma once

#include "Support/Error.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

#include <functional>
#include <vector>

namespace tavrin {

// A movie failed to be written; detail() says which step and what FFmpeg answered.
class SyntheticMovieError : public Error {
public:
    explicit SyntheticMovieError(QString detail);
};

// A short movie made from painted frames and sine tones, for tests, self-tests and demo fixtures. The
// picture is H.264 (libx264, fast preset) in 4:2:0 with BT.709 colour tags; each tone is one 48 kHz stereo
// audio stream. Fill in the fields, then write().
struct SyntheticMovie {
    enum class AudioCodec { Aac, PcmFloat };

    struct Tone {
        double frequency = 440; // Hz
        double amplitude = 0.5; // peak, 0 to 1
        AudioCodec codec = AudioCodec::Aac; // PCM only in .mov: MP4 cannot hold it here
    };

    QSize size { 64, 48 }; // pixels; width and height must be even
    AVRational frameRate { 30, 1 };
    int frameCount = 30; // the movie lasts frameCount / frameRate seconds, with or without a picture
    int keyFrameInterval = 30; // frames from one key frame to the next
    QByteArray preset = "ultrafast"; // libx264's speed preset; a name it does not know fails write()
    // Paints frame i (0 based) at `size`; any QImage format (alpha is ignored: a premultiplied picture reads as
    // if over black). RGB32, ARGB32 and ARGB32_Premultiplied are converted straight from the image, without a
    // copy, so a painter may hand back the same image every frame. Whatever it throws ends write() with that
    // exception (the file is not written).
    std::function<QImage(int frameIndex)> paintFrame;
    std::vector<Tone> tones; // one audio stream each, in this order
    double rotation = 0; // clockwise degrees the picture is turned for display (a display matrix)
    double startTime = 0; // seconds: the first timestamp of every stream
    // A fragmented movie (a fragment about every second, like capture.mov) instead of one with its index at
    // the end. FFmpeg's reader applies no edit list to fragments, so there AAC's encoder delay (1024
    // samples) comes out before the start time; use PCM where the sound's timing must be exact.
    bool fragmented = false;

    // Writes the movie; the container follows the path's extension: .mov (QuickTime) or .mp4. The file
    // appears whole or not at all (it is written beside the path and renamed into place; an existing file
    // is replaced only on success). Throws SyntheticMovieError. Callable from any thread.
    void write(const QString& path) const;
};

} // namespace tavrin
