#pragma once

// Movies and sound files read back the way a player would: decoded through openMediaInput() with FFmpeg, or by
// the ffmpeg command-line tool, and the box structure of a QuickTime/MP4 file.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace tavrin::test {

// The video of a file in brief: frame counts, the first and the last picture, the colour tags.
struct DecodedVideo {
    int frameCount = 0;
    int keyFrameCount = 0;
    QImage first; // RGB32, converted with the matrix the stream is tagged with
    QImage last;
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries colorPrimaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic colorTransfer = AVCOL_TRC_UNSPECIFIED;
};
DecodedVideo decodeVideo(const QString& path);

// The picture of a movie, frame by frame.
struct MovieVideo {
    QSize size;
    std::vector<double> times; // presentation times in seconds, in decoding order
    std::vector<bool> keyFrames;
    std::vector<QImage> images; // RGB32, converted with the matrix the stream is tagged with (when asked)
    int colorSpace = 0, colorPrimaries = 0, colorTransfer = 0, colorRange = 0; // FFmpeg's enumerations
};
MovieVideo decodeMovieVideo(const QString& path, bool keepImages = false);
// Hands each picture of a movie (RGB32, as decodeMovieVideo converts it) with its presentation time to visit, in
// decoding order, keeping none: for long or large movies.
void visitMovieFrames(const QString& path, const std::function<void(double time, const QImage& image)>& visit);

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
    // The stretches between two times whose samples all stay at or under threshold for at least minSeconds, in
    // order, as ffmpeg's silencedetect finds them.
    struct Silence {
        double start = 0;
        double duration = 0;
    };
    std::vector<Silence> silences(float threshold, double minSeconds, double from, double to) const;
};
MovieSound decodeMovieSound(const QString& path, int audioTrack);

// The first channel of an audio track (the i-th audio stream) in brief.
struct DecodedTone {
    qint64 sampleCount = 0;
    int sampleRate = 0;
    int channelCount = 0;
    double peak = 0; // largest absolute sample in the middle half
    double frequency = 0; // Hz, from the rising zero crossings in the middle half
};
DecodedTone decodeTone(const QString& path, int audioTrack);

// Stereo samples at 48 kHz.
struct Sound {
    std::vector<float> left;
    std::vector<float> right;
    double seconds() const { return double(left.size()) / 48000.0; }
};
// The first audio stream of a file, decoded by the ffmpeg command-line tool to 48 kHz stereo float.
Sound soundOfFile(const QString& path);

// The stream kinds and codecs of a file in order, e.g. {"video:h264", "audio:pcm_f32le"}.
QStringList streamList(const QString& path);

// The types of a file's top-level boxes in file order ("ftyp", "moov", "mdat", ...); empty when it cannot be
// read.
QStringList topLevelBoxes(const QString& path);
// How many fragments (moof boxes) the movie file holds; -1 when it cannot be read.
int fragmentCount(const QString& path);

// Runs the ffmpeg command-line tool: ffmpeg -y <arguments> <output>. Returns its exit status.
int runFfmpeg(const QStringList& arguments, const QString& output);

// A frame whose left half is one colour and right half another.
QImage splitFrame(QSize size, QColor left, QColor right);

// Whether two colours differ by at most `tolerance` in each of red, green and blue.
bool colourNear(QRgb actual, QColor expected, int tolerance);

} // namespace tavrin::test
