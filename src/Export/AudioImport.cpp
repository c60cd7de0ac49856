/*
 * Checks an outside sound file, copies it into the project's audio folder and describes the copy
 * as a track; it also picks paths and labels for narration takes. add() runs addNow() on a pool
 * thread and feeds the promise's cancellation to it as keepGoing. The probe comes before the
 * folder is made, so a rejected file leaves nothing behind.
 */
#include "Export/AudioImport.h"

#include "Export/ImportedFile.h"
#include "Platform/Media/MediaProbe.h"
#include "Project/RecordingProject.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace tavrin {

AudioImportError::AudioImportError(QString detail)
    : Error(QStringLiteral("That file has no sound we can read."), std::move(detail))
{
}

namespace AudioImport {

namespace {

// A new UUID on each call keeps two imports of the same file from sharing a name.
QString freshName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

std::optional<AudioTrack> addNow(
    const QString& source, const RecordingProject& project, double start, const std::function<bool()>& keepGoing)
{
    double duration = 0;
    try {
        const MediaProbe probe = MediaProbe::of(source);
        if (probe.audioTrackCount() == 0)
            throw AudioImportError(QStringLiteral("no audio track"));
        duration = probe.duration;
    } catch (const AudioImportError&) {
        // Passed on as it is: AudioImportError is itself an Error, so the handler below would
        // otherwise wrap it a second time.
        throw;
    } catch (const Error& error) {
        throw AudioImportError(error.message() + QLatin1Char(' ') + error.detail());
    }
    // Written as a negated comparison so that NaN is rejected too; infinity is caught by the
    // second test.
    if (!(duration > 0) || !std::isfinite(duration))
        throw AudioImportError(QStringLiteral("no length"));

    const QFileInfo info(source);
    const QString extension = info.suffix().isEmpty() ? QStringLiteral("m4a") : info.suffix();
    const QString name = freshName() + QLatin1Char('.') + extension;
    const QString folder = project.path(RecordingProject::audioFolder);
    AtomicFile::makeFolder(folder);
    // A stopped copy is an empty result, not an error; failures arrive as exceptions.
    if (!ImportedFile::copy(source, QDir(folder).filePath(name), keepGoing))
        return std::nullopt;

    AudioTrack track;
    track.source = name;
    // Only the last extension goes: "live.take.wav" is labelled "live.take".
    track.label = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    track.origin = AudioOrigin::imported;
    track.start = start > 0 ? start : 0;
    track.sourceStart = 0;
    track.duration = duration;
    track.gain = 1;
    track.isMuted = false;
    return track;
}

QFuture<AudioTrack> add(const QString& source, const RecordingProject& project, double start)
{
    // The arguments are captured by value because the lambda can still run after add() has
    // returned. Without a track no result is added, so a cancelled future ends empty.
    return QtConcurrent::run([source, project, start](QPromise<AudioTrack>& promise) {
        if (std::optional<AudioTrack> track = addNow(source, project, start, [&] { return !promise.isCanceled(); }))
            promise.addResult(std::move(*track));
    });
}

bool isAudio(const QString& path)
{
    const QMimeType type = ImportedFile::typeOf(path);
    return ImportedFile::conformsTo(type, { QStringLiteral("audio/*") })
        && !ImportedFile::conformsTo(type, { QStringLiteral("video/*") });
}

const QStringList& supportedTypes()
{
    static const QStringList types { QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp4"),
        QStringLiteral("audio/x-wav"), QStringLiteral("audio/x-aiff"), QStringLiteral("audio/*") };
    return types;
}

QString narrationURL(const RecordingProject& project)
{
    return QDir(project.path(RecordingProject::audioFolder))
        .filePath(QStringLiteral("narration-") + freshName() + QStringLiteral(".m4a"));
}

QString narrationLabel(const AudioState& audio)
{
    QSet<QString> taken;
    for (const AudioTrack& track : audio.added) {
        if (track.origin == AudioOrigin::narration)
            taken.insert(track.label);
    }
    // Ends because the taken labels are finite; with "Narration 1" and "Narration 3" in use it
    // returns "Narration 2".
    for (int n = 1;; ++n) {
        const QString label = QStringLiteral("Narration %1").arg(n);
        if (!taken.contains(label))
            return label;
    }
}

} // namespace AudioImport

} // namespace tavrin
