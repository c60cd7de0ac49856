/*
 * Turns a movie from outside into a saved project bundle. The source is probed first, then a
 * bundle is made and put under a guard, the movie is copied or converted into it, and the metadata
 * and first edit are filled in from the source's probe and the length of the written file. The
 * guard is disarmed once the save has succeeded, so leaving earlier, by exception or by cancel,
 * removes the bundle. The asynchronous entry point wraps the blocking one, and its progress
 * callback also carries the cancel request down to the converter.
 */
#include "Export/VideoImport.h"

#include "Export/ClipImport.h"
#include "Platform/Media/MediaProbe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace tavrin {

VideoImportError::VideoImportError(Kind kind, QString message, QString detail)
    : Error(std::move(message), std::move(detail))
    , m_kind(kind)
{
}

VideoImportError VideoImportError::exportFailed(const QString& text, QString detail)
{
    return { Kind::ExportFailed, QStringLiteral("The video could not be imported: ") + text, std::move(detail) };
}

VideoImportError VideoImportError::noVideo(QString detail)
{
    return { Kind::NoVideo, QStringLiteral("That file has no video in it."), std::move(detail) };
}

VideoImportError VideoImportError::cannotConvert(QString detail)
{
    return { Kind::CannotConvert, QStringLiteral("Tavrin can't read that kind of video."), std::move(detail) };
}

namespace VideoImport {

namespace {

// Removes a bundle this import made, unless it is disarmed once the project is saved.
class BundleGuard {
public:
    explicit BundleGuard(QString path)
        : m_path(std::move(path))
    {
    }
    ~BundleGuard()
    {
        // An empty path means keep() was called. The test also matters because QDir takes an empty
        // path as the working directory, which would then be deleted.
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    // A copy would delete the bundle when it went out of scope, even after keep() on the other
    // one.
    BundleGuard(const BundleGuard&) = delete;
    BundleGuard& operator=(const BundleGuard&) = delete;
    void keep() { m_path.clear(); }

private:
    QString m_path;
};

// Writes the movie into the bundle's capture.mov; false when cancelled.
bool writeCapture(const QString& source, const MediaProbe& probe, const QString& bundle,
    const ConversionProgress& progress)
{
    // Dereferenced without a test: makeProjectNow() has already refused a source with no video
    // stream.
    const MediaStreamInfo& picture = *probe.firstVideo();
    QStringList soundCodecs;
    for (const MediaStreamInfo* sound : probe.audioTracks())
        soundCodecs << sound->codecName;
    // The partial file sits in the bundle itself, so the final rename stays within one folder and
    // the bundle's guard also covers what a cancel leaves behind.
    const QString partial = QDir(bundle).filePath(
        QStringLiteral(".import-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mov"));
    try {
        // Copying leaves the pictures as they are stored, so a rotated one has to go through the
        // converter whatever its codec.
        const bool copy = picture.rotation == 0 && MovieConverter::canCopy(picture.codecName, soundCodecs);
        const MovieConverter::Settings settings { ClipImport::evenSize(picture.displaySize()),
            metadataFrameRate(picture.nominalFrameRate()), true };
        const bool done = copy ? MovieConverter::copyStreams(source, partial, progress)
                               : MovieConverter::convert(source, partial, settings, progress);
        if (!done)
            return false;
    } catch (const MovieConversionError& error) {
        switch (error.reason()) {
        case MovieConversionError::Reason::NoVideo:
            throw VideoImportError::noVideo(error.detail());
        case MovieConversionError::Reason::Unreadable:
            throw VideoImportError::cannotConvert(error.detail());
        case MovieConversionError::Reason::WriteFailed:
            throw VideoImportError::exportFailed(error.message(), error.detail());
        }
        throw;
    }
    // QFile::rename() does not overwrite: it returns false if the target name exists.
    if (!QFile::rename(partial, QDir(bundle).filePath(QLatin1String(RecordingProject::captureFile)))) {
        QFile::remove(partial);
        throw VideoImportError::exportFailed(QStringLiteral("the movie could not be put into the project."));
    }
    return true;
}

} // namespace

int metadataFrameRate(double nominalRate)
{
    // Written as a negation so that NaN, for which every comparison is false, also gives 30.
    if (!(nominalRate > 0))
        return 30;
    // The cap at 1e6 comes before rounding because an infinite or huge rate would not fit a long
    // long. 29.97 gives 30, 0.4 rounds to 0 and is raised to 1, 240 is lowered to 120.
    return int(std::clamp<long long>(std::llround(std::min(nominalRate, 1e6)), 1, 120));
}

std::optional<RecordingProject> makeProjectNow(
    const QString& source, const QString& folder, const RenderSettings& look, const ConversionProgress& progress)
{
    const MediaProbe probe = MediaProbe::of(source);
    const MediaStreamInfo* picture = probe.firstVideo();
    if (!picture || !probe.hasVideo())
        throw VideoImportError::noVideo();
    const QSizeF shown = picture->displaySize();
    const QSizeF pixelSize(std::round(shown.width()), std::round(shown.height()));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString bundle = RecordingProject::makeBundleURL(folder, now, QFileInfo(source).completeBaseName());
    BundleGuard guard(bundle);
    if (!writeCapture(source, probe, bundle, progress))
        return std::nullopt;

    RecordingProject project;
    project.url = bundle;
    // Measured on the written capture rather than the source, so the metadata and the initial edit
    // match the file the project holds.
    const double duration = MediaProbe::of(project.path(RecordingProject::captureFile)).duration;
    CaptureMetadata& metadata = project.metadata;
    metadata.createdAt = now;
    metadata.duration = duration;
    metadata.pixelSize = pixelSize;
    metadata.pointSize = pixelSize;
    metadata.scale = 1;
    metadata.frameRate = metadataFrameRate(picture->nominalFrameRate());
    metadata.target = CaptureTarget::Display { 0 };
    // One track sets the first flag, two or more set both; a third changes neither.
    metadata.hasSystemAudio = probe.audioTrackCount() >= 1;
    metadata.hasMicrophone = probe.audioTrackCount() >= 2;
    metadata.hasCamera = false;
    metadata.cameraOffset = 0;
    metadata.hasClickEvents = false;
    metadata.importedFrom = QFileInfo(source).absoluteFilePath();
    project.render = look;
    project.edits = EditState::initial(duration);
    project.save();
    // Comes after save(), so a save that throws still has the bundle removed.
    guard.keep();
    return project;
}

QFuture<RecordingProject> makeProject(const QString& source, const QString& folder, const RenderSettings& look)
{
    // Captured by value, since the task can outlive the caller's references.
    return QtConcurrent::run([source, folder, look](QPromise<RecordingProject>& promise) {
        promise.setProgressRange(0, 1000);
        const auto progress = [&promise](double fraction) {
            promise.setProgressValue(int(std::lround(fraction * 1000)));
            return !promise.isCanceled();
        };
        if (std::optional<RecordingProject> project = makeProjectNow(source, folder, look, progress)) {
            // A cancel can arrive after the last progress call, when the guard is already
            // disarmed, so the saved bundle is removed here.
            if (promise.isCanceled())
                QDir(project->url).removeRecursively();
            else
                promise.addResult(std::move(*project));
        }
    });
}

} // namespace VideoImport

} // namespace tavrin
