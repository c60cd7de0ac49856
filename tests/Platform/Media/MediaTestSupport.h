#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <ostream>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace tavrin::test {

// The video of a file, decoded through openMediaInput() with FFmpeg.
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

// The first channel of an audio track (the i-th audio stream), decoded.
struct DecodedTone {
    qint64 sampleCount = 0;
    int sampleRate = 0;
    int channelCount = 0;
    double peak = 0; // largest absolute sample in the middle half
    double frequency = 0; // Hz, from the rising zero crossings in the middle half
};
DecodedTone decodeTone(const QString& path, int audioTrack);

// A frame whose left half is one colour and right half another.
QImage splitFrame(QSize size, QColor left, QColor right);

// Runs the ffmpeg command-line tool: ffmpeg -y <arguments> <output>. Returns its exit status.
int runFfmpeg(const QStringList& arguments, const QString& output);

// Whether two colours differ by at most `tolerance` in each of red, green and blue.
bool colourNear(QRgb actual, QColor expected, int tolerance);

} // namespace tavrin::test

// Readable values in GoogleTest's messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
