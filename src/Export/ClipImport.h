#pragma once

#include "Platform/Media/MovieConverter.h"
#include "Project/ClipSegment.h"
#include "Support/Error.h"

#include <QFuture>
#include <QImage>
#include <QMimeType>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tavrin {

struct RecordingProject;

// A file that cannot become a clip: "The file is damaged or uses a codec we can't read."
class ClipImportError : public Error {
public:
    explicit ClipImportError(QString detail = {});
};

// Outside videos and still pictures turned into clips of a project's cut list: each is converted once, at import,
// into a movie in the capture's form (H.264, the capture's even pixel size, at most its frame rate, upright,
// fitted on black, its sound as AAC), so the composition and the renderer treat it like the captured movie.
// Holds no state.
namespace ClipImport {

enum class Kind { video, image };

// What the editor shows while a file is dragged over it.
struct Summary {
    QString name; // the file's name with its extension
    Kind kind = Kind::video;
    double duration = 0; // seconds; 3 for a picture
    QSizeF pixelSize; // as displayed: a video's size after its rotation
    QImage thumbnail; // a video's first frame within 320 × 320, upright; a picture itself; null when none

    // "Image · 1920 × 1080" or "Video · 1:05 · 1920 × 1080".
    QString detail() const;
};

// How long a still picture plays as a clip.
inline constexpr double kStillSeconds = 3;
// The largest side a still picture is read at.
inline constexpr int kStillMaxSide = 8192;
// A video thumbnail fits within this square.
inline constexpr int kThumbnailSide = 320;

// The movie types that become video clips (QuickTime, MPEG-4, M4V, Matroska, WebM, MPEG program and transport
// streams, AVI, Ogg video, FLV) and the pictures that become still clips (PNG, JPEG, GIF, WebP, HEIC, HEIF).
const QStringList& videoTypes();
const QStringList& imageTypes();
// The names file panels offer for those movies ("*.mov", "*.mpg", …): the usual extensions of each type, without
// the index and playlist files some of the types also claim (a disc's .mpls, .clpi).
const QStringList& videoPatterns();

// The kind of a type (video tested first), or none.
std::optional<Kind> kindOf(const QMimeType& type);
// The kind of a file from its type (content, else extension); a HEIF picture is known by its bytes too.
std::optional<Kind> kindOf(const QString& path);
// A short name of a type for messages: its preferred extension in capitals ("MP4"), else its description, else
// (no type) "These".
QString typeName(const std::optional<QMimeType>& type);

// Seconds as minutes and two-digit seconds after rounding to whole seconds (halves away from zero): 125 -> "2:05",
// 59.5 -> "1:00", 3600 -> "60:00".
QString shortClock(double seconds);
// Each side rounded (halves away from zero), then lowered to an even number: 1441 × 901 -> 1440 × 900.
QSize evenSize(QSizeF size);
// The frame rate a video is converted at for a capture of captureRate (at least 1): the smaller of the two when
// the video's own nominal rate is positive, else the capture's; rounded to whole frames (halves away from zero).
int conversionFrameRate(int captureRate, double nominalRate);

// Converts the file into "<bundle>/clips/<UUID>.mov" and returns the clip that plays it whole: fresh id, from 0 to
// the movie's length (3 s for a picture), speed 1, the movie's name as source and the file's name (with its
// extension) as label. The project is read (bundle, capture size and frame rate), never changed; the caller
// inserts the clip. The movie is written under a temporary name in the bundle and renamed into clips/ only when
// complete, so a failure or cancel leaves nothing of the attempt (the clips folder may remain).
//
// Fails with ClipImportError for a file that is neither video nor picture, a picture that cannot be read, a
// video that cannot be opened or decoded or has no picture; FileError when the clips folder cannot be made or the
// movie not written. Runs on a pool thread, reporting progress from 0 to 1000; cancelling the future stops the
// conversion.
QFuture<ClipSegment> makeClip(const QString& source, const RecordingProject& project);
// The same on the calling thread; returns nothing when `progress` asked to stop.
std::optional<ClipSegment> makeClipNow(
    const QString& source, const RecordingProject& project, const ConversionProgress& progress = {});

// The summary of a file; writes nothing. Fails with ClipImportError as makeClip does. Runs on a pool thread.
QFuture<Summary> summary(const QString& path);
Summary summaryNow(const QString& path);

} // namespace ClipImport

} // namespace tavrin
