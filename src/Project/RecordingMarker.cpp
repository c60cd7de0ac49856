#include "Project/RecordingMarker.h"

#include "Support/AtomicFile.h"
#include "Support/FileLock.h"
#include "Support/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavrin {

namespace {

constexpr const char* metadataKey = "metadata";
constexpr const char* versionKey = "version";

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
    project.saveManifest();
}

RecordingMarker::~RecordingMarker() = default;

void RecordingMarker::finish()
{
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

void RecordingMarker::clear(const QString& bundle)
{
    removeFile(path(bundle));
    removeFile(QDir(bundle).filePath(QLatin1String(RecordingProject::cursorJournalFile)));
}

} // namespace tavrin
