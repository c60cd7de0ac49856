/*
 * Keeps the on-disk state that says a bundle is being recorded. Construction writes the marker
 * file, locks it, writes the manifest and then sets disk room aside; finish() goes through clear()
 * to remove the marker, the pointer journal and the reserve. The static functions need only a
 * bundle path, so they work on a bundle whose marker object no longer exists. Failed removals and
 * a failed reserve are logged, while a failed marker, lock or manifest throws.
 */
#include "Project/RecordingMarker.h"

#include "Support/AtomicFile.h"
#include "Support/FileLock.h"
#include "Support/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tavrin {

namespace {

constexpr const char* metadataKey = "metadata";
constexpr const char* versionKey = "version";
constexpr const char* reserveFile = "recording.reserve";

QString reservePath(const QString& bundle)
{
    return QDir(bundle).filePath(QLatin1String(reserveFile));
}

// The room is really taken (fallocate), not a sparse file that would take nothing until written.
void takeReserve(const QString& bundle)
{
    const QByteArray path = QFile::encodeName(reservePath(bundle));
    // O_EXCL makes this fail when a reserve is already there, so an existing file is neither
    // reused nor resized.
    const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0) {
        qCWarning(log::library) << "no disk room kept for the end of the recording in" << bundle << ":"
                                << std::strerror(errno);
        return;
    }
    // posix_fallocate returns its error number and does not set errno, hence strerror(result)
    // below.
    const int result = posix_fallocate(descriptor, 0, RecordingMarker::reserveBytes);
    ::close(descriptor);
    // A partly allocated file would go on taking space on a nearly full disk.
    if (result != 0) {
        ::unlink(path.constData());
        qCWarning(log::library) << "no disk room kept for the end of the recording in" << bundle << ":"
                                << std::strerror(result);
    }
}

void removeFile(const QString& path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        qCWarning(log::library) << "could not remove" << path;
}

} // namespace

QString RecordingMarker::path(const QString& bundle)
{
    return QDir(bundle).filePath(QLatin1String(RecordingProject::recordingMarkerFile));
}

RecordingMarker::RecordingMarker(const RecordingProject& project)
    : m_bundle(project.url)
{
    const QJsonObject marker {
        { versionKey, version },
        { metadataKey, project.metadata.toJson() },
    };
    AtomicFile::write(path(m_bundle), json::toBytes(marker));
    m_lock = FileLock::acquire(path(m_bundle), true);
    if (!m_lock)
        throw FileError(
            QStringLiteral("Could not save \u201c%1\u201d.").arg(QLatin1String(RecordingProject::recordingMarkerFile)),
            path(m_bundle));
    // If this throws, the destructor does not run, but m_lock is already built and its own
    // destruction drops the lock; recording.json stays in the bundle.
    project.saveManifest();
    takeReserve(m_bundle);
}

// Defined here because FileLock is only forward-declared in the header, and unique_ptr needs the
// whole type to delete it.
RecordingMarker::~RecordingMarker() = default;

void RecordingMarker::finish()
{
    // m_lock stays held until destruction, which meets clear()'s precondition.
    clear(m_bundle);
}

bool RecordingMarker::isMarked(const QString& bundle)
{
    return QFileInfo::exists(path(bundle));
}

CaptureMetadata RecordingMarker::read(const QString& bundle)
{
    const JsonReader marker = JsonReader::parse(AtomicFile::read(path(bundle)));
    marker.required(versionKey).toInt64(); // must be there and whole; later versions keep the metadata
    return marker.get<CaptureMetadata>(metadataKey);
}

void RecordingMarker::releaseReserve(const QString& bundle)
{
    removeFile(reservePath(bundle));
}

void RecordingMarker::clear(const QString& bundle)
{
    // removeFile only logs a failure, so the later removals still run.
    removeFile(path(bundle));
    removeFile(QDir(bundle).filePath(QLatin1String(RecordingProject::cursorJournalFile)));
    releaseReserve(bundle);
}

} // namespace tavrin
