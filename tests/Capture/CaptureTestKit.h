#pragma once

#include "Platform/Pulse/AudioCapture.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ostream>
#include <vector>

namespace tavrin::test {

// The picture of a movie, decoded frame by frame through openMediaInput().
struct MovieVideo {
    QSize size;
    std::vector<double> times; // presentation times in seconds, in decoding order
    std::vector<bool> keyFrames;
    std::vector<QImage> images; // RGB32, converted with the matrix the stream is tagged with (when asked)
    int colorSpace = 0, colorPrimaries = 0, colorTransfer = 0, colorRange = 0; // FFmpeg's enumerations
};
MovieVideo decodeMovieVideo(const QString& path, bool keepImages = false);

// One audio track (the i-th audio stream), decoded: its first channel from the track's own time 0.
struct MovieSound {
    int sampleRate = 0;
    int channelCount = 0;
    QString codecName;
    double start = 0; // seconds: the first sample's presentation time
    std::vector<float> left;

    double seconds() const { return sampleRate ? double(left.size()) / sampleRate : 0; }
    // The amplitude of a sine of `frequency` Hz between two times (seconds of the track), from its power.
    double toneAmplitude(double from, double to, double frequency) const;
    // The largest absolute sample between two times.
    double peak(double from, double to) const;
    // The time of the first sample louder than threshold at or after `from`; -1 when none is.
    double onset(float threshold, double from = 0) const;
};
MovieSound decodeMovieSound(const QString& path, int audioTrack);

// How many fragments (moof boxes) the movie file holds, counted along its top-level boxes.
int fragmentCount(const QString& path);

// The stream kinds and codecs of a file in order, e.g. {"video:h264", "audio:pcm_f32le"}.
QStringList streamList(const QString& path);

// One 48 kHz stereo chunk of a sine stamped at `time`; the phase follows the stamp, so chunks cut from one
// tone join without a click. Amplitude 0 gives silence.
AudioChunk toneChunk(double time, int frames, double frequency, double amplitude);

} // namespace tavrin::test

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
