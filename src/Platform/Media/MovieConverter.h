#pragma once

#include "Support/Error.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace tavrin {

// Why a movie could not be converted or copied; the sentence is for the user, FFmpeg's words go to detail().
class MovieConversionError : public Error {
public:
    enum class Reason {
        NoVideo, // "That file has no video in it."
        Unreadable, // "The file is damaged or uses a codec we can't read."
        WriteFailed, // "The converted movie could not be written."
    };

    MovieConversionError(Reason reason, QString detail);

    Reason reason() const noexcept { return m_reason; }
    static QString sentence(Reason reason);

private:
    Reason m_reason;
};

// Told the share of the work done so far (0 to 1) now and then; returns false to stop the work (cancel).
using ConversionProgress = std::function<bool(double fraction)>;

// Movies the program writes from outside media, in the form it writes its own recordings: H.264 (libx264, a
// real-time-capable preset) in 4:2:0 with BT.709 tags, sound as 48 kHz stereo AAC, in a QuickTime file. Time 0
// of the written movie is the first picture of the source. Every function opens its source through
// openMediaInput() and writes the destination path directly; on any failure or cancel the destination file is
// removed (callers that must never show a half-written file write to a temporary name and rename). Throw
// MediaInputError when the source cannot be opened and MovieConversionError otherwise. Callable from any thread;
// the work runs on the calling thread.
namespace MovieConverter {

struct Settings {
    QSize size; // even width and height: the picture is turned upright, fitted inside and centred on black
    int frameRate = 30; // whole frames per second, at least 1: the picture is resampled to it
    bool allSoundTracks = false; // every audio track of the source, or only the first
};

// Decodes the first video stream (and the sound) and encodes it anew. The display rotation a phone writes into
// its movies is applied to the pixels, so the result needs none. Returns false when cancelled.
bool convert(const QString& source, const QString& destination, const Settings& settings,
    const ConversionProgress& progress);

// Copies the picture and the sound of the source into a QuickTime file without decoding them, moved in time as
// convert() moves them: the source's first picture at 0. Returns false when cancelled.
bool copyStreams(const QString& source, const QString& destination, const ConversionProgress& progress);

// Whether copyStreams() keeps a file of these codecs readable by the program and by other players: H.264, HEVC
// or MPEG-4 part 2 picture with AAC, MP3, ALAC or PCM sound.
bool canCopy(const QString& videoCodec, const QStringList& audioCodecs);

// A still picture as a movie of `duration` seconds: two frames of the picture fitted inside `size` (even) on
// black, one at 0 and one a frame before the end at `frameRate`, so that the movie lasts exactly `duration`.
void writeStill(const QImage& picture, const QString& destination, QSize size, int frameRate, double duration);

// The picture of the source's first video stream showing at `seconds` from its first picture (the last one at or
// before that time; the last of the movie past its end) as an image (QImage::Format_RGB32), turned upright by its
// display rotation when `upright` is set (else as stored), scaled down to fit within maxSide × maxSide in its
// proportions when larger (0: full size). Throws as convert() does.
QImage pictureAt(const QString& source, double seconds, bool upright, int maxSide = 0);

} // namespace MovieConverter

} // namespace tavrin
