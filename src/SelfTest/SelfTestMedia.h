#pragma once

#include "Composition/CutComposition.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace tavrin::SelfTest {

// The media fixtures of the import, clip and audio checks, and the pixel probe they read frames with.

// A half-second movie (15 frames at 30 fps, H.264 in QuickTime) of `size` (whole, even pixels), whose stored
// frames are pure red in the columns left of width / 2 and pure blue right of it, shown turned `rotation` degrees
// clockwise (a display matrix; the stored pixels stay as they are). Throws the movie writer's error.
void writeSplitVideo(const QString& path, QSizeF size, double rotation);

// Speech of `text` written to path by Festival's text2wave with the voice the set-up installs
// (voice_cmu_us_slt_arctic_hts): a WAVE file for a ".wav" path, else an AIFF file. Returns path. Throws Error when text2wave cannot be started, TestFailure
// "say failed for <file name>" when it fails.
QString speak(const QString& text, const QString& path);

// Joins the first video stream of `video` and the first audio stream of each file of `audio`, in that order,
// into one QuickTime movie at destination without re-encoding; each sound is cut at the video's length. The
// movie is written as "mux-<UUID>.mov" in root and renamed over destination. Throws TestFailure "no video to
// mux" / "no audio to mux"; the media layer's errors pass through.
void mux(const QString& video, const QStringList& audio, const QString& destination, const QString& root);

// One sound file and where its first audio stream starts in a movie.
struct PlacedSound {
    QString file;
    double offset = 0; // seconds
};
// Joins the first audio stream of each file into one QuickTime movie of sound tracks only, in that order,
// without re-encoding; each track starts at its offset by its timestamps (nothing is padded). Written and
// renamed as mux() does; throws as mux() does.
void muxSounds(const std::vector<PlacedSound>& sounds, const QString& destination, const QString& root);
// The composition's picture at an output time, as stored in the file of the clip that plays then (no rotation
// applied; the program's own movies need none): a null image where nothing plays.
QImage compositionFrame(const CutComposition& composition, double time);

// One pixel of an image, counted from its top-left corner, as 8-bit sRGB; (0, 0, 0) outside the image.
struct Rgb {
    int r = 0, g = 0, b = 0;
    QString text() const; // "(r, g, b)"
    bool isRed() const { return r > 150 && b < 100; }
    bool isBlue() const { return b > 150 && r < 100; }
    bool isBlack() const { return r <= 29 && g <= 29 && b <= 29; }
};
Rgb pixel(const QImage& image, int x, int y);

} // namespace tavrin::SelfTest
