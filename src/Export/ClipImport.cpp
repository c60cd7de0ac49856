/*
 * Turns outside videos and pictures into movies in a project's clips folder, and describes such
 * files without writing anything. Both paths first settle the kind with kindOf(), then check the
 * file through loadStill() or videoFacts(), which reject unusable files before any conversion
 * starts. makeClipNow() converts into a partial file, renames it into place and only then builds
 * the clip. makeClip() and summary() run the blocking functions on pool threads. Errors of the
 * layers below are translated on the way, so that an unusable source is told apart from a failed
 * write.
 */
#include "Export/ClipImport.h"

#include "Export/ImportedFile.h"
#include "Platform/Image/HeifImage.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaProbe.h"
#include "Project/RecordingProject.h"
#include "Render/ImageFileLimits.h"
#include "Render/ImageImport.h"
#include "Support/AtomicFile.h"
#include "Support/InputFile.h"
#include "Support/PendingPictureFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace tavrin {

// The message is the same for each cause; only the detail tells them apart.
ClipImportError::ClipImportError(QString detail)
    : Error(QStringLiteral("The file is damaged or uses a codec we can't read."), std::move(detail))
{
}

namespace ClipImport {

namespace {

// Halves away from zero, as std::lround.
int rounded(double value)
{
    return int(std::lround(value));
}

// A picture read upright within the size limits of every picture the program reads (HEIF through libheif).
// ClipImportError when it cannot be read, or is cut short: its reader would fill the missing rows grey or black.
QImage loadStill(const QString& path)
{
    // Paths that PendingPictureFiles knows skip the completeness check and go straight to the
    // reader.
    if (!PendingPictureFiles::find(path)) {
        QByteArray bytes;
        try {
            bytes = InputFile::read(path, InputFile::kPictureBytes);
        } catch (const FileError& error) {
            // An unreadable source counts as a bad import file, not as a failure to write into the
            // project, which is what FileError means to callers of makeClip().
            throw ClipImportError(error.message() + QLatin1Char(' ') + error.detail());
        }
        if (!ImageImport::runsToItsEnd(bytes))
            throw ClipImportError(QStringLiteral("the picture is cut short"));
    }
    QImage still = ImageFileLimits::readImage(path, kStillMaxSide);
    if (still.isNull())
        throw ClipImportError(QStringLiteral("the picture could not be read"));
    return still;
}

// Looks at the first 12 bytes, not at the name. A file that cannot be opened is simply not HEIF,
// so kindOf() reports no kind and does not throw.
bool isHeifFile(const QString& path)
{
    try {
        const std::unique_ptr<QFile> file = InputFile::open(path, InputFile::kPictureBytes);
        return HeifImage::isHeif(file->peek(12));
    } catch (const FileError&) {
        return false;
    }
}

// The probe of a video, its first picture stream and the displayed size; ClipImportError when unreadable.
struct VideoFacts {
    MediaProbe probe;
    const MediaStreamInfo* picture = nullptr;
    QSizeF displaySize;
};

VideoFacts videoFacts(const QString& path)
{
    VideoFacts facts;
    try {
        facts.probe = MediaProbe::of(path);
    } catch (const MediaInputError& error) {
        throw ClipImportError(error.message() + QLatin1Char(' ') + error.detail());
    }
    facts.picture = facts.probe.firstVideo();
    if (!facts.picture || !facts.probe.hasVideo())
        throw ClipImportError(QStringLiteral("no video track"));
    facts.displaySize = facts.picture->displaySize();
    // The negated comparison refuses NaN along with zero and negative lengths.
    if (!(facts.probe.duration > 0))
        throw ClipImportError(QStringLiteral("no length"));
    return facts;
}

// Runs a conversion step, turning the media layer's errors into the import's; FileError passes unchanged.
template <typename Step> auto converting(Step&& step)
{
    try {
        return step();
    } catch (const MovieConversionError& error) {
        // A failed write says nothing about the source, so it must not be reported as a damaged
        // file.
        if (error.reason() == MovieConversionError::Reason::WriteFailed)
            throw FileError(error.message(), error.detail());
        throw ClipImportError(error.detail());
    } catch (const MediaInputError& error) {
        throw ClipImportError(error.message() + QLatin1Char(' ') + error.detail());
    }
}

} // namespace

const QStringList& videoTypes()
{
    // Built on the first call. Initialising a local static is thread-safe, which matters because
    // pool threads get here through kindOf().
    static const QStringList types { QStringLiteral("video/quicktime"), QStringLiteral("video/mp4"),
        QStringLiteral("video/x-m4v"), QStringLiteral("video/x-matroska"), QStringLiteral("video/webm"),
        QStringLiteral("video/mpeg"), QStringLiteral("video/mp2t"), QStringLiteral("video/x-msvideo"),
        QStringLiteral("video/ogg"), QStringLiteral("video/x-flv") };
    return types;
}

const QStringList& videoPatterns()
{
    static const QStringList patterns { QStringLiteral("*.mov"), QStringLiteral("*.mp4"), QStringLiteral("*.m4v"),
        QStringLiteral("*.mkv"), QStringLiteral("*.webm"), QStringLiteral("*.mpg"), QStringLiteral("*.mpeg"),
        QStringLiteral("*.ts"), QStringLiteral("*.mts"), QStringLiteral("*.m2ts"), QStringLiteral("*.avi"),
        QStringLiteral("*.ogv"), QStringLiteral("*.flv") };
    return patterns;
}

const QStringList& imageTypes()
{
    static const QStringList types { QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/gif"), QStringLiteral("image/webp"), QStringLiteral("image/heic"),
        QStringLiteral("image/heif") };
    return types;
}

std::optional<Kind> kindOf(const QMimeType& type)
{
    if (ImportedFile::conformsTo(type, videoTypes()))
        return Kind::video;
    if (ImportedFile::conformsTo(type, imageTypes()))
        return Kind::image;
    return std::nullopt;
}

std::optional<Kind> kindOf(const QString& path)
{
    // The file's bytes are examined only when its type matched neither list, so a recognised type
    // costs no extra read.
    if (const std::optional<Kind> kind = kindOf(ImportedFile::typeOf(path)))
        return kind;
    // A HEIF picture whose name the type database does not know is still a picture.
    if (isHeifFile(path))
        return Kind::image;
    return std::nullopt;
}

QString typeName(const std::optional<QMimeType>& type)
{
    if (!type || !type->isValid())
        return QStringLiteral("These");
    if (!type->preferredSuffix().isEmpty())
        return type->preferredSuffix().toUpper();
    if (!type->comment().isEmpty())
        return type->comment();
    return QStringLiteral("These");
}

QString Summary::detail() const
{
    const QString size = QStringLiteral("%1 \u00d7 %2").arg(rounded(pixelSize.width())).arg(rounded(pixelSize.height()));
    if (kind == Kind::image)
        return QStringLiteral("Image \u00b7 ") + size;
    return QStringLiteral("Video \u00b7 ") + shortClock(duration) + QStringLiteral(" \u00b7 ") + size;
}

QString shortClock(double seconds)
{
    // Rounding NaN or infinity to an integer has no defined result, so such lengths show as 0:00.
    const long long whole = std::isfinite(seconds) ? std::llround(seconds) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QSize evenSize(QSizeF size)
{
    const auto even = [](double side) {
        // Rounding comes before the step down to even: 901.4 becomes 901 and then 900, while 719.5
        // becomes 720 and stays.
        const int whole = rounded(side);
        return whole - whole % 2;
    };
    return { even(size.width()), even(size.height()) };
}

int conversionFrameRate(int captureRate, double nominalRate)
{
    const double capture = std::max(captureRate, 1);
    // A capture at 60 and a video at 29.97 give 30, and a capture at 30 with a video at 60 gives
    // 30. A nominal rate of 0 or NaN fails the comparison and leaves the capture's rate.
    const double rate = nominalRate > 0 ? std::min(capture, nominalRate) : capture;
    // Very slow videos would round to 0, such as 0.3 frames a second, so the result is held at 1
    // or more.
    return std::max(1, rounded(rate));
}

// Does the whole import on the calling thread. The clip is returned only after the finished movie
// has its final name; an empty result means that `progress` asked to stop, while failures are
// thrown.
std::optional<ClipSegment> makeClipNow(
    const QString& source, const RecordingProject& project, const ConversionProgress& progress)
{
    const QString clips = project.path(RecordingProject::clipsFolder);
    AtomicFile::makeFolder(clips);
    // A fresh UUID for each import lets the same file be imported twice without the movies
    // colliding.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mov");
    // Written beside the clips folder, so a half-made movie is never taken for a clip.
    const QString partial = QDir(project.url).filePath(QStringLiteral(".import-") + name);
    const QSize size = evenSize(project.metadata.pixelSize);

    const std::optional<Kind> kind = kindOf(source);
    if (!kind)
        throw ClipImportError(QStringLiteral("neither a video nor a picture"));
    // Holds for pictures; a video replaces it with the length measured after conversion.
    double length = kStillSeconds;
    try {
        if (*kind == Kind::image) {
            const QImage still = loadStill(source);
            converting([&] {
                MovieConverter::writeStill(still, partial, size, std::max(project.metadata.frameRate, 1), kStillSeconds);
                return true;
            });
        } else {
            const VideoFacts facts = videoFacts(source);
            const MovieConverter::Settings settings { size,
                conversionFrameRate(project.metadata.frameRate, facts.picture->nominalFrameRate()), false };
            // False is the converter's answer to a stop request, not a failure, so it becomes an
            // empty result and no exception.
            if (!converting([&] { return MovieConverter::convert(source, partial, settings, progress); }))
                return std::nullopt;
            // Measured on the converted movie and not taken from the source, because clip.end has
            // to fit the file that will be played.
            length = converting([&] { return MediaProbe::of(partial).duration; });
            if (!(length > 0))
                throw ClipImportError(QStringLiteral("the converted movie has no length"));
        }
        const QString destination = QDir(clips).filePath(name);
        // QFile::rename() does not overwrite: it fails if the destination exists, so no other clip
        // can be replaced.
        if (!QFile::rename(partial, destination))
            throw FileError(QStringLiteral("Could not put the clip into the project."), destination);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }

    ClipSegment clip;
    clip.start = 0;
    clip.end = length;
    clip.speed = 1;
    // Just the file name, without a folder; it is resolved against the project's clips folder, as
    // makeClip() does when it removes an unused movie.
    clip.source = name;
    clip.label = QFileInfo(source).fileName();
    return clip;
}

// The task works on its own copies of path and project, so the caller's objects may change or go
// away while it runs.
QFuture<ClipSegment> makeClip(const QString& source, const RecordingProject& project)
{
    return QtConcurrent::run([source, project](QPromise<ClipSegment>& promise) {
        promise.setProgressRange(0, 1000);
        const auto progress = [&promise](double fraction) {
            // Fractions are scaled to the range set above: 0.25 is reported as 250. The return
            // value carries a cancel of the future back into the conversion, which then stops.
            promise.setProgressValue(int(std::lround(fraction * 1000)));
            return !promise.isCanceled();
        };
        const std::optional<ClipSegment> clip = makeClipNow(source, project, progress);
        // A promise cancelled by now takes no result (also when the cancel comes as the result is added): the
        // movie just put into the clips folder would be used by nothing.
        if (clip && !promise.addResult(*clip))
            QFile::remove(QDir(project.path(RecordingProject::clipsFolder)).filePath(*clip->source));
    });
}

// Unlike makeClipNow() it converts nothing; a video is only probed and one picture of it decoded.
Summary summaryNow(const QString& path)
{
    Summary summary;
    summary.name = QFileInfo(path).fileName();
    const std::optional<Kind> kind = kindOf(path);
    if (!kind)
        throw ClipImportError(QStringLiteral("neither a video nor a picture"));
    summary.kind = *kind;
    if (*kind == Kind::image) {
        summary.thumbnail = loadStill(path);
        summary.duration = kStillSeconds;
        // Taken from the picture as loaded, so it already reflects the upright turn and the side
        // limit applied in reading.
        summary.pixelSize = summary.thumbnail.size();
        return summary;
    }
    const VideoFacts facts = videoFacts(path);
    summary.duration = facts.probe.duration;
    summary.pixelSize = facts.displaySize;
    // By now videoFacts() has accepted the file, so only the thumbnail is at stake, and it stays
    // null on failure.
    try {
        summary.thumbnail = MovieConverter::pictureAt(path, 0, true, kThumbnailSide);
    } catch (const Error&) {
        // A summary without a thumbnail still describes the file.
    }
    return summary;
}

QFuture<Summary> summary(const QString& path)
{
    return QtConcurrent::run([path] { return summaryNow(path); });
}

} // namespace ClipImport

} // namespace tavrin
