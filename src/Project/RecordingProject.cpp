#include "Project/RecordingProject.h"

#include "Project/DefaultRecordingsFolder.h"
#include "Support/AtomicFile.h"
#include "Support/FileNames.h"
#include "Support/InputFile.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

namespace {

// A name is taken by anything there, a dangling symbolic link included.
bool isOccupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// What is said of a bundle found with nothing at its place, when it is opened or saved: it was moved or deleted,
// not damaged.
FileError movedAway(const QString& bundle)
{
    return FileError(QStringLiteral("It is no longer in \u201c%1\u201d: it was moved or deleted.")
                         .arg(QDir::toNativeSeparators(QFileInfo(bundle).absolutePath())),
        bundle);
}

// Writes one file of the bundle; a failure because the bundle is gone says so.
void writeInBundle(const QString& bundle, const QString& path, const QByteArray& bytes)
{
    try {
        AtomicFile::write(path, bytes);
    } catch (const FileError&) {
        if (!isOccupied(bundle))
            throw movedAway(bundle);
        throw;
    }
}

// The recordings folder, made when missing; when it cannot be, the sentence names it whole and says why.
void makeFolder(const QString& path)
{
    if (QDir().mkpath(path))
        return;
    const QString why = AtomicFile::whyUnwritable(path, true);
    throw FileError(why.isEmpty() ? QStringLiteral("Could not create the folder \u201c%1\u201d.").arg(path)
                                  : QStringLiteral("Could not create the folder \u201c%1\u201d: %2.").arg(path, why),
        path);
}

} // namespace

QString RecordingProject::path(const char* entry) const
{
    return QDir(url).filePath(QLatin1String(entry));
}

RecordingProject RecordingProject::load(const QString& url)
{
    RecordingProject project;
    project.url = url;

    if (!isOccupied(url))
        throw movedAway(url);

    const JsonReader manifest
        = JsonReader::parse(InputFile::read(project.path(manifestFile), InputFile::kDocumentBytes));
    manifest.required("version").toInt64(); // must be there and whole; its value is not compared
    project.metadata = manifest.get<CaptureMetadata>("metadata");
    project.render = manifest.get<RenderSettings>("render");
    if (auto edits = manifest.getOptional<EditState>("edits"))
        project.edits = std::move(*edits);
    else
        project.edits = EditState::initial(project.metadata.duration);

    const QString cursor = project.path(cursorFile);
    // Anything of that name counts, a dangling link included: only a missing file is an empty timeline.
    if (QFileInfo(cursor).exists() || QFileInfo(cursor).isSymLink())
        project.timeline = CursorTimeline::fromFileBytes(InputFile::read(cursor, InputFile::kEventLogBytes));
    return project;
}

void RecordingProject::saveManifest() const
{
    const QJsonObject manifest{
        {"version", manifestVersion},
        {"metadata", metadata.toJson()},
        {"render", render.toJson()},
        {"edits", edits.toJson()},
    };
    writeInBundle(url, path(manifestFile), json::toBytes(manifest));
}

void RecordingProject::save() const
{
    saveManifest();
    saveTimeline();
}

void RecordingProject::saveTimeline() const
{
    writeInBundle(url, path(cursorFile), timeline.toFileBytes());
}

QString RecordingProject::makeBundleURL(const QString& folder, const QDateTime& date,
                                        const std::optional<QString>& name)
{
    const QString base = name && !name->isEmpty()
        ? *name
        : QStringLiteral("Recording ") + date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
    const QString extension = QLatin1Char('.') + QLatin1String(bundleExtension);
    if (!FileNames::isPlain(base + extension))
        throw Error(QStringLiteral("\u201c%1\u201d is not a valid file name.").arg(base + extension));
    makeFolder(folder);
    const QDir dir(folder);
    for (int counter = 1;; ++counter) {
        const QString candidate = counter == 1
            ? base + extension
            : QStringLiteral("%1 (%2)%3").arg(base, QString::number(counter), extension);
        const QString bundle = dir.absoluteFilePath(candidate);
        if (isOccupied(bundle))
            continue;
        // mkdir (not mkpath) fails when someone else took the name since the check; the next number is tried.
        if (dir.mkdir(candidate))
            return bundle;
        if (!isOccupied(bundle))
            throw FileError(QStringLiteral("Could not create the folder \u201c%1\u201d.").arg(candidate), bundle);
    }
}

QString RecordingProject::defaultDirectory()
{
    if (const std::optional<QString> relocated = DefaultRecordingsFolder::claim())
        return *relocated;
    return DefaultRecordingsFolder::users();
}

QString RecordingProject::importImage(const QByteArray& data, const QString& fileExtension) const
{
    const QString assets = path(assetsFolder);
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.')
        + (fileExtension.isEmpty() ? QStringLiteral("png") : fileExtension);
    if (!FileNames::isPlain(name))
        throw Error(QStringLiteral("\u201c%1\u201d is not a valid file name.").arg(name));
    AtomicFile::makeFolder(assets);
    AtomicFile::write(FileNames::resolveInside(assets, name), data);
    return name;
}

QString RecordingProject::videoURL(const ClipSegment& clip) const
{
    if (!clip.source)
        return path(captureFile);
    return FileNames::resolveInside(path(clipsFolder), *clip.source);
}

bool RecordingProject::hasCameraTrack() const
{
    return metadata.hasCamera && QFileInfo(path(cameraFile)).isFile();
}

} // namespace tavrin
