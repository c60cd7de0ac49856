/*
 * Lists the recording bundles on disk, moves bundles to the Trash to free space, and gives movies
 * readable file names while they are dragged. A reload runs the scan on a worker: candidate paths
 * are gathered, interrupted recordings are completed, and each readable manifest becomes a row.
 * The finished rows replace m_entries, from which the clips, projects, totals and clearing choices
 * are derived, so these are as fresh as the last scan that was accepted. Clearing by hand and by
 * the size limit end in the same trash routine, which skips bundles in use. The drag functions
 * work apart from the list and share one cache folder of links.
 */
#include "Project/RecordingLibrary.h"

#include "Project/BundleFiles.h"
#include "Project/OpenDocuments.h"
#include "Project/OrderedJson.h"
#include "Project/RecordingMarker.h"
#include "Project/RecordingProject.h"
#include "Project/RecordingRecovery.h"
#include "Support/AtomicFile.h"
#include "Support/Continuation.h"
#include "Support/InputFile.h"
#include "Support/Log.h"
#include "Support/StoredValues.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

// Allocated sizes (Qt reports only logical lengths, so the blocks come from lstat) and the drag folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

// Disk space taken by the entry itself. lstat does not follow a symbolic link, so a link counts
// with its own blocks and not those of its target; an entry that cannot be examined counts as 0.
qint64 allocatedBytes(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return qint64(info.st_blocks) * 512; // st_blocks counts 512-byte units whatever the block size
}

// The format of the bundle's readable export note, or nothing.
std::optional<QString> exportNote(const QString& bundle)
{
    const QString file = QDir(bundle).filePath(QLatin1String(RecordingProject::exportedFile));
    if (!QFileInfo::exists(file))
        return std::nullopt;
    try {
        const JsonReader note = JsonReader::parse(InputFile::read(file, InputFile::kNoteBytes));
        // The value is dropped: the date is read so that a note whose date cannot be read counts
        // as no note at all.
        note.required(RecordingLibrary::noteDateKey).toDouble();
        return note.required(RecordingLibrary::noteFormatKey).toString();
    } catch (const Error&) {
        return std::nullopt;
    }
}

QString dragsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/Drags");
}

// The drag folder, opened, when it is a real folder of the user's own; -1 (and a log line) when anything else is
// in its place, a link to a folder elsewhere above all: emptying that would empty the folder it points to.
int openDragsFolder(const QString& drags)
{
    // O_NOFOLLOW refuses a link in the folder's place. The checks below then look at the opened
    // descriptor, so later calls relative to it act on the very folder that was checked, even if
    // the path is replaced meanwhile.
    const int fd = ::open(QFile::encodeName(drags).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info { };
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
        return fd;
    qCWarning(log::library) << "Drags carry the movies under their own names:" << drags
                            << "is not a folder of the user's own";
    // A folder that opened but belongs to somebody else is closed here; a descriptor that is
    // returned has to be closed by the caller.
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Whether the entry of the drag folder is a link a drag made there: a file or a symbolic link (not followed),
// named like a movie.
bool isDragLink(int folder, const QByteArray& name)
{
    // Taken from the capture file's name, which is also the movie dragData() hands out. A link
    // made with any other suffix would not be recognised here and would stay in the folder.
    static const QByteArray suffix = '.' + QFileInfo(QLatin1String(RecordingProject::captureFile)).suffix().toUtf8();
    struct stat info { };
    return name.endsWith(suffix) && ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
}

// Removes the drag links in the open folder: those named in only, or all of them when only is empty. Nothing
// below the folder is entered.
void removeDragLinks(int folder, const QList<QByteArray>& only = {})
{
    // An empty list means everything, so a caller whose own selection may come out empty has to
    // return before calling.
    QList<QByteArray> names = only;
    if (names.isEmpty()) {
        // closedir() also closes the descriptor the listing was opened on, so the listing gets a
        // duplicate and the caller's folder stays open for the unlinkat calls below.
        const int listed = ::dup(folder);
        DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!dir) {
            if (listed >= 0)
                ::close(listed);
            return;
        }
        // Names are collected first and removed afterwards, so the folder does not change while it
        // is being read. The entries "." and ".." are collected too and fall out in isDragLink().
        while (const dirent* entry = ::readdir(dir))
            names << QByteArray(entry->d_name);
        ::closedir(dir);
    }
    // For a hard link this removes just the name in the drag folder; the movie's data stays
    // reachable through the bundle.
    for (const QByteArray& name : names)
        if (isDragLink(folder, name))
            ::unlinkat(folder, name.constData(), 0);
}

} // namespace

// m_autoClear is initialised from m_settings, so m_settings has to be declared before it in the
// class. inUse is kept by reference and must outlive the library. No scan starts here; the list
// fills with the first reload().
RecordingLibrary::RecordingLibrary(const QString& settingsFile, RecentProjects recents,
                                   std::function<QString()> recordingsFolder, OpenDocuments& inUse, QObject* parent)
    : QObject(parent)
    , m_settings(settingsFile, QSettings::IniFormat)
    , m_recents(std::move(recents))
    , m_recordingsFolder(std::move(recordingsFolder))
    , m_inUse(inUse)
    , m_autoClear(readStoredBool(m_settings.value(QLatin1String(autoClearKey)), false))
{
    // A bundle renamed or saved anew (over one sent to the Trash, maybe) is listed where it is now. The scan waits
    // for the event loop: the document notes its new path in the recent list only after announcing it.
    connect(&m_inUse, &OpenDocuments::bundleMoved, this, &RecordingLibrary::reload, Qt::QueuedConnection);
}

RecordingLibrary::~RecordingLibrary() = default;

QFuture<void> RecordingLibrary::reload()
{
    // Numbers the scans so that the newest wins. If two reloads start as 1 and 2, the end of scan
    // 1 finds the counter at 2 and drops its rows, and the loading state stays on until scan 2
    // ends.
    const quint64 generation = ++m_reloadGeneration;
    setLoading(true);
    // The folder and the recent paths are fetched before the worker starts and handed over as
    // copies, so the scan does not touch the members.
    const QString folder = m_recordingsFolder ? m_recordingsFolder() : QString();
    const QStringList extra = m_recents.urls();
    struct Scan {
        std::vector<Entry> rows;
        QStringList recovered;
    };
    return continueWith(QtConcurrent::run([folder, extra] {
        Scan result;
        result.rows = scan(folder, extra, &result.recovered);
        return result;
    }),
        this, [this, generation](Scan result) {
            // Each recording is recovered by one scan only, so it is announced whatever became of the scan.
            if (!result.recovered.isEmpty())
                emit interruptedRecordingsRecovered(result.recovered);
            // An older scan that ends after a newer one started would show a stale folder.
            if (generation != m_reloadGeneration)
                return;
            // The order matters: whoever hears that loading ended finds the new rows in place, and
            // enforceLimit() measures those rows, not the previous ones.
            setEntries(std::move(result.rows));
            setLoading(false);
            if (m_autoClear)
                enforceLimit();
        });
}

void RecordingLibrary::setEntries(std::vector<Entry> entries)
{
    // An unchanged list is not announced, so a rescan that finds nothing new causes no signal.
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    emit entriesChanged();
}

void RecordingLibrary::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit loadingChanged();
}

void RecordingLibrary::setAutoClear(bool on)
{
    const bool changed = on != m_autoClear;
    m_autoClear = on;
    m_settings.setValue(QLatin1String(autoClearKey), on);
    m_settings.sync();
    if (changed)
        emit autoClearChanged();
    // Switching the setting on starts afresh: bundles whose automatic removal failed earlier are
    // reported once more if they fail again.
    if (changed && on)
        m_toldAutomatic.clear();
    // Runs even when the setting was already on, so setting it again also applies the limit to the
    // current rows.
    if (on)
        enforceLimit();
}

// Clips and projects split the rows between them by isEdited, each in the order of m_entries.
// Clearing draws on the clips alone.
std::vector<RecordingLibrary::Entry> RecordingLibrary::clips() const
{
    std::vector<Entry> result;
    std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(result),
                 [](const Entry& e) { return !e.isEdited; });
    return result;
}

std::vector<RecordingLibrary::Entry> RecordingLibrary::projects() const
{
    std::vector<Entry> result;
    std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(result),
                 [](const Entry& e) { return e.isEdited; });
    return result;
}

// Edited projects count here as well, although clearing does not take them.
qint64 RecordingLibrary::totalBytes() const
{
    qint64 total = 0;
    for (const Entry& entry : m_entries)
        total += entry.bytes;
    return total;
}

// The clips that may be cleared: unedited, not in use and, when a time is given, modified strictly
// before it. A clip modified exactly at that time stays.
std::vector<RecordingLibrary::Entry> RecordingLibrary::clearable(const std::optional<QDateTime>& olderThan) const
{
    std::vector<Entry> result;
    for (const Entry& clip : clips()) {
        if (olderThan && !(clip.modified < *olderThan))
            continue;
        if (m_inUse.isInUse(clip.url))
            continue;
        result.push_back(clip);
    }
    return result;
}

// Uses the same selection as clear(), but clear() selects anew, so the figures can differ if a
// clip came into use or the list was reloaded in between.
RecordingLibrary::ClearPreview RecordingLibrary::clearPreview(const std::optional<QDateTime>& olderThan) const
{
    ClearPreview preview;
    for (const Entry& entry : clearable(olderThan)) {
        ++preview.count;
        preview.bytes += entry.bytes;
    }
    return preview;
}

RecordingLibrary::TrashReport RecordingLibrary::trash(const std::vector<Entry>& list)
{
    return trash(list, false);
}

// Reports every failure in the result and the log, while trashFailed carries those the user should
// hear of. By hand that is each failure; for automatic clearing, a refused bundle is announced
// once and then stays quiet in m_toldAutomatic, since the limit is applied again after each
// accepted scan.
RecordingLibrary::TrashReport RecordingLibrary::trash(const std::vector<Entry>& list, bool automatic)
{
    TrashReport report;
    QStringList untold;
    QList<Trash::Refusal> untoldRefused;
    if (list.empty())
        return report;
    QSet<QString> gone;
    for (const Entry& entry : list) {
        // A bundle in use is left alone even when asked for: its document would go on saving into the Trash.
        if (m_inUse.isInUse(entry.url)) {
            // A bundle in use has no refusal to go with it, so the failed list can be longer than
            // the refused list and the two must not be paired by index.
            report.failed.append(entry.url);
            if (!automatic)
                untold.append(entry.url);
            continue;
        }
        const Trash::Outcome moved = Trash::move(entry.url);
        if (moved) {
            report.trashed.append(entry.url);
            gone.insert(entry.url);
            // A later bundle at the same path may fail for its own reasons, so its first automatic
            // failure is announced again.
            m_toldAutomatic.remove(entry.url);
        } else {
            report.failed.append(entry.url);
            report.refused.append(*moved.refusal);
            if (!automatic || !m_toldAutomatic.contains(entry.url)) {
                untold.append(entry.url);
                untoldRefused.append(*moved.refusal);
            }
            // A failure by hand is not remembered, so it does not silence the first automatic one.
            if (automatic)
                m_toldAutomatic.insert(entry.url);
        }
    }
    if (!gone.isEmpty()) {
        std::vector<Entry> kept;
        for (const Entry& entry : m_entries) {
            if (!gone.contains(entry.url))
                kept.push_back(entry);
        }
        // The rows go before bundlesTrashed is emitted, so its listeners already see the list
        // without them.
        setEntries(std::move(kept));
        if (m_desktopRecents)
            m_desktopRecents->forgetLater(report.trashed);
        emit bundlesTrashed(report.trashed);
    }
    if (!report.failed.isEmpty())
        qCWarning(log::library) << "Could not move to the Trash:" << report.failed;
    if (!untold.isEmpty())
        emit trashFailed(untold, untoldRefused, automatic);
    return report;
}

RecordingLibrary::TrashReport RecordingLibrary::clear(const std::optional<QDateTime>& olderThan)
{
    return trash(clearable(olderThan));
}

// Takes the oldest clips until the total fits. With an excess of 5 GB and clips of 2, 2, 3 and 1
// GB from the oldest on, the excess runs 5, 3, 1, -2, and the fourth clip stays. If the clips
// together are too small, all of them are taken and the total remains above the limit.
RecordingLibrary::TrashReport RecordingLibrary::enforceLimit()
{
    qint64 excess = totalBytes() - limitBytes;
    if (excess <= 0)
        return {};
    std::vector<Entry> candidates = clearable();
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    std::vector<Entry> taken;
    for (const Entry& candidate : candidates) {
        if (excess <= 0)
            break;
        taken.push_back(candidate);
        excess -= candidate.bytes;
    }
    return trash(taken, true);
}

// The note makes entry() count the bundle as edited, which takes it out of the clips that can be
// cleared. The current rows are not changed, so this shows after the next reload.
void RecordingLibrary::noteExport(const QString& bundle, const QString& format)
{
    const QByteArray note = OrderedJson::object({
        {noteFormatKey, format},
        {noteDateKey, json::toReferenceSeconds(QDateTime::currentDateTimeUtc())},
    });
    try {
        // The write never creates the bundle folder: a note for a bundle that is gone is dropped.
        AtomicFile::write(QDir(bundle).filePath(QLatin1String(RecordingProject::exportedFile)), note);
    } catch (const Error& error) {
        qCWarning(log::library) << "The export note was not written:" << error.message() << error.detail();
    }
}

// Adds up the blocks of everything below the folder, hidden entries included, but not of the
// folder itself. Linked folders are not entered, so a link cannot pull in outside files or lead
// the walk in a circle. Anything but a folder gives 0.
qint64 RecordingLibrary::size(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return 0;
    qint64 total = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        total += allocatedBytes(it.next());
    return total;
}

std::optional<RecordingLibrary::Entry> RecordingLibrary::entry(const QString& bundle)
{
    const QString manifestPath = QDir(bundle).filePath(QLatin1String(RecordingProject::manifestFile));
    Entry row;
    EditState edits;
    CaptureMetadata metadata;
    try {
        const JsonReader manifest = JsonReader::parse(InputFile::read(manifestPath, InputFile::kDocumentBytes));
        metadata = manifest.get<CaptureMetadata>("metadata");
        // A manifest without edits stands for an untouched recording and gets the initial edits
        // for its duration.
        if (auto stored = manifest.getOptional<EditState>("edits"))
            edits = std::move(*stored);
        else
            edits = EditState::initial(metadata.duration);
    } catch (const Error&) {
        return std::nullopt;
    }
    row.url = bundle;
    row.name = BundleFiles::stem(bundle);
    row.created = metadata.createdAt;
    // The manifest's time is used, not the folder's, so writing an export note beside it does not
    // make the recording look newer. The creation time steps in when the file gives no valid time.
    const QDateTime modified = QFileInfo(manifestPath).lastModified();
    row.modified = modified.isValid() ? modified.toUTC() : metadata.createdAt;
    row.duration = edits.cuts.outputDuration();
    row.bytes = size(bundle);
    row.isImported = metadata.importedFrom.has_value();
    if (metadata.importedFrom)
        row.fileType = QFileInfo(*metadata.importedFrom).suffix().toUpper();
    row.exported = exportNote(bundle);
    // An export alone makes a recording count as edited, even when its edits are untouched.
    row.isEdited = edits.isEdited(metadata.duration) || row.exported.has_value();
    row.annotationCount = int(edits.annotations.size());
    return row;
}

// Folder entries come before the extra paths, so a bundle found both ways keeps its path from the
// folder. Extra paths are not checked for the bundle extension.
QStringList RecordingLibrary::bundles(const QString& folder, const QStringList& extra)
{
    QStringList candidates;
    if (!folder.isEmpty()) {
        // Hidden entries are left out because QDir::Hidden is not asked for.
        const QFileInfoList children
            = QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& child : children) {
            if (child.suffix() == QLatin1String(RecordingProject::bundleExtension))
                candidates.append(child.absoluteFilePath());
        }
    }
    candidates += extra;

    QStringList result;
    QSet<QString> seen;
    for (const QString& candidate : candidates) {
        // The resolved path serves for comparison only; the result keeps the path as it was found.
        const QString key = BundleFiles::resolved(candidate);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(candidate);
    }
    return result;
}

// Tells whether the bundle may be listed, completing it first if it is still marked as recording.
// The recovered list may be null.
bool RecordingLibrary::completeIfInterrupted(const QString& bundle, QStringList* recovered)
{
    if (!RecordingMarker::isMarked(bundle))
        return true;
    if (RecordingRecovery::complete(bundle) == RecordingRecovery::Outcome::recovered && recovered)
        recovered->append(bundle);
    // The marker is asked again rather than the outcome, since a bundle that could not be
    // completed may still carry it.
    return !RecordingMarker::isMarked(bundle);
}

QStringList RecordingLibrary::recoverInterrupted(const QString& folder, const QStringList& extra)
{
    QStringList recovered;
    for (const QString& bundle : bundles(folder, extra))
        completeIfInterrupted(bundle, &recovered);
    return recovered;
}

std::vector<RecordingLibrary::Entry> RecordingLibrary::scan(const QString& folder, const QStringList& extra,
                                                            QStringList* recovered)
{
    std::vector<Entry> rows;
    for (const QString& bundle : bundles(folder, extra)) {
        // A recording under way, or one cut off before its first frame, is no row.
        if (!completeIfInterrupted(bundle, recovered))
            continue;
        // A bundle whose manifest cannot be read is left out without failing the scan.
        if (std::optional<Entry> row = entry(bundle))
            rows.push_back(std::move(*row));
    }
    // Newest first; bundles with equal times keep the order in which they were gathered.
    std::stable_sort(rows.begin(), rows.end(), [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    return rows;
}

// Returns the path of a link to the movie under the given name, or the movie's own path when that
// cannot be had, so a drag goes ahead either way.
QString RecordingLibrary::namedForDrag(const QString& movie, const QString& name)
{
    const QString drags = dragsFolder();
    if (name.isEmpty())
        return movie;
    BundleFiles::makeOwnFolders(drags);
    const int folder = openDragsFolder(drags);
    if (folder < 0)
        return movie;
    // Clearing earlier links also frees the name: linkat() and symlinkat() both fail on one that
    // exists, as when the same recording is dragged twice.
    removeDragLinks(folder);
    const QString fileName = name + QLatin1Char('.') + QFileInfo(movie).suffix();
    const QByteArray link = QFile::encodeName(fileName);
    const QByteArray target = QFile::encodeName(movie);
    // A hard link is tried first because it is a regular file to the receiving program; a symbolic
    // link covers cases a hard link cannot, such as a movie on another file system.
    const bool made = ::linkat(AT_FDCWD, target.constData(), folder, link.constData(), 0) == 0
        || ::symlinkat(target.constData(), folder, link.constData()) == 0;
    ::close(folder);
    if (made)
        return drags + QLatin1Char('/') + fileName;
    qCWarning(log::library) << "The dragged movie goes under its own name: no link could be made in" << drags;
    return movie;
}

void RecordingLibrary::dragEnded(const QList<QUrl>& carried, bool dropped)
{
    // After a drop the receiver may still be reading through the link, so it stays until the next
    // named drag or releaseDragLinks().
    if (dropped)
        return;
    const QString drags = dragsFolder();
    QList<QByteArray> names;
    for (const QUrl& url : carried) {
        const QFileInfo file(url.toLocalFile());
        // A movie dragged under its own path lies outside the drag folder and is passed over.
        if (url.isLocalFile() && BundleFiles::standardized(file.path()) == BundleFiles::standardized(drags))
            names << QFile::encodeName(file.fileName());
    }
    // An empty list would make removeDragLinks() remove every link.
    if (names.isEmpty())
        return;
    const int folder = openDragsFolder(drags);
    if (folder < 0)
        return;
    removeDragLinks(folder, names);
    ::close(folder);
}

void RecordingLibrary::releaseDragLinks()
{
    const QString drags = dragsFolder();
    // exists() follows links and is false for a dangling one, hence the second test: such a link
    // still reaches openDragsFolder() and is logged, while a folder that was never made returns
    // quietly.
    if (!QFileInfo::exists(drags) && !QFileInfo(drags).isSymLink())
        return;
    const int folder = openDragsFolder(drags);
    if (folder < 0)
        return;
    removeDragLinks(folder);
    ::close(folder);
}

// Building the data changes the drag folder: it removes earlier links and makes a new one, so it
// belongs at the start of a drag. Without a movie file the result is empty data, not null.
std::unique_ptr<QMimeData> RecordingLibrary::dragData(const Entry& entry)
{
    auto data = std::make_unique<QMimeData>();
    const QString movie = QDir(entry.url).filePath(QLatin1String(RecordingProject::captureFile));
    if (QFileInfo(movie).isFile())
        data->setUrls({QUrl::fromLocalFile(namedForDrag(movie, entry.name))});
    return data;
}

} // namespace tavrin
