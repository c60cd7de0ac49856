/*
 * Keeps the raw pictures and canvases below one root folder and the lists of them in memory in
 * step. A reload builds the lists from the index file and the canvas folders; later a picture's
 * file is written or removed first, the list follows, and the index is saved last. Saving merges
 * the list with what another process wrote, under a lock file, and a timer tries again while that
 * lock is held. The lists change through setters that signal real changes. Adding a picture or
 * noting a saved canvas ends by enforcing the size limit, which removes old raw pictures while
 * auto-clear is on.
 */
#include "Screenshots/ScreenshotLibrary.h"

#include "Render/ImageFileLimits.h"
#include "Render/ImageImport.h"
#include "Screenshots/CanvasGeometryLimits.h"
#include "Screenshots/CanvasStore.h"
#include "Support/AtomicFile.h"
#include "Support/Continuation.h"
#include "Support/Error.h"
#include "Support/ErrorReason.h"
#include "Support/FileLock.h"
#include "Support/FileNames.h"
#include "Support/InputFile.h"
#include "Support/Log.h"
#include "Support/PendingPictureFiles.h"
#include "Support/PngEncoder.h"
#include "Support/SaveTrouble.h"
#include "Support/StoredValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPromise>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace tavrin {

namespace {

// The limit of a canvas's pictures a picture of this size passes: wider or taller than a canvas reads back, or
// more pixels than are ever decoded.
enum class Limit { none, side, pixels };
Limit limitPassed(QSizeF pixelSize)
{
    const double side = CanvasGeometryLimits::pixelSide.highest;
    // Written as a negation so that a NaN side fails too. It comes before the pixel test, so
    // toSize() below gets no side above the bound.
    if (!(pixelSize.width() <= side && pixelSize.height() <= side))
        return Limit::side;
    if (!ImageFileLimits::mayDecode(pixelSize.toSize()))
        return Limit::pixels;
    return Limit::none;
}

// The pixel size a picture shows with: EXIF orientations 5 to 8 turn it by a quarter.
QSize shownSize(const ImageImport::ImageHeader& header)
{
    QSize size = header.pixelSize;
    // A picture stored as 4000 × 3000 with orientation 6 shows as 3000 × 4000.
    if (header.orientation > 4)
        size.transpose();
    return size;
}

// Goes through QFile::encodeName so that std::filesystem and Qt name a file by the same bytes.
std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Anything of that name, a dangling symbolic link included. A name that cannot be looked at counts as there:
// nothing is removed or forgotten on a guess.
bool nameExists(const QString& path)
{
    // The type is not_found just for a missing name. After another error, such as a parent folder
    // that may not be searched, it is a different type and the name counts as there.
    std::error_code error;
    return std::filesystem::symlink_status(nativePath(path), error).type() != std::filesystem::file_type::not_found;
}

// Removes what path names without following a link: a file, a link, an empty folder, or (tree) a folder with
// everything below it. True when nothing of that name is left; a failure is logged.
bool removeNoFollow(const QString& path, bool tree)
{
    std::error_code error;
    if (tree)
        std::filesystem::remove_all(nativePath(path), error);
    else
        std::filesystem::remove(nativePath(path), error);
    // A name that was already missing gives no error, so removing it again counts as done.
    if (!error && !nameExists(path))
        return true;
    qCWarning(log::library).noquote()
        << QStringLiteral("could not remove %1: %2").arg(path, QString::fromLocal8Bit(error.message()));
    return false;
}

// A folder of its own, not a link to one: what is removed below it stays inside the library.
bool isRealFolder(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Totals saturate: byte counts come from a file anyone may have written.
qint64 addCapped(qint64 total, qint64 bytes)
{
    // Compared by subtraction, since the sum could overflow before a test saw it: with a total of
    // 10 below the maximum, 25 more bytes give the maximum. The total must not be negative, or the
    // subtraction itself could overflow.
    return bytes > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + bytes;
}

QString uuidString(const QUuid& id)
{
    return json::fromUuid(id).toString();
}

// A folder name that is a UUID string in the 36-character form, either case; else the null UUID.
QUuid folderUuid(const QString& name)
{
    // QUuid::fromString also takes the form with braces, which has 38 characters; the length test
    // keeps that out.
    return name.size() == 36 ? QUuid::fromString(name) : QUuid();
}

// The label of a format by its extension: the preferred extension of its MIME type, "JPG" for JPEG.
QString fileTypeLabel(const QString& extension)
{
    // MatchExtension goes by the name alone, so no such file has to exist. An extension the MIME
    // database does not know is just put in upper case.
    const QMimeType type
        = QMimeDatabase().mimeTypeForFile(QStringLiteral("picture.") + extension, QMimeDatabase::MatchExtension);
    QString suffix = extension;
    if (type.isValid() && !type.isDefault() && !type.preferredSuffix().isEmpty())
        suffix = type.preferredSuffix();
    return suffix == QLatin1String("jpeg") ? QStringLiteral("JPG") : suffix.toUpper();
}

QString defaultName(ImageSource source)
{
    switch (source) {
    case ImageSource::captured:
        return QStringLiteral("Screenshot");
    case ImageSource::imported:
        return QStringLiteral("Imported image");
    case ImageSource::pasted:
        return QStringLiteral("Pasted image");
    }
    // Reached only with a value outside the enumeration. Without a default case the compiler can
    // warn when a new source has no name here.
    return {};
}

std::set<QUuid> removedIds(const std::vector<ScreenshotItem>& items)
{
    std::set<QUuid> ids;
    for (const ScreenshotItem& item : items)
        ids.insert(item.id);
    return ids;
}

// Newest first. The sort is stable, so canvases with the same date keep the order they came in.
void sortByModified(std::vector<CanvasEntry>& canvases)
{
    std::stable_sort(canvases.begin(), canvases.end(),
        [](const CanvasEntry& a, const CanvasEntry& b) { return a.modified > b.modified; });
}

} // namespace

// Ends with reload(), so the lists are filled once the library exists. The signals sent on the way
// have no receivers yet: a user of the library must read the lists once after making it.
ScreenshotLibrary::ScreenshotLibrary(const QString& root, const QString& settingsFile, QObject* parent)
    : QObject(parent)
    , m_root(QDir::cleanPath(QFileInfo(root).absoluteFilePath()))
    , m_settingsFile(settingsFile)
{
    // A settings file that became a link, a FIFO or a device is not read: the switch is then on.
    if (AtomicFile::mayHandOver(m_settingsFile)) {
        m_autoClear
            = readStoredBool(QSettings(m_settingsFile, QSettings::IniFormat).value(QLatin1String(autoClearKey)), true);
    }
    // saveIndex starts this timer when the lock is held. It fires once, and an attempt that finds
    // the lock still held starts it again.
    m_indexRetry = new QTimer(this);
    m_indexRetry->setSingleShot(true);
    m_indexRetry->setInterval(indexRetryMs);
    // A later attempt does not wait: the window stays responsive while the other process holds on.
    connect(m_indexRetry, &QTimer::timeout, this, [this] { saveIndex({}, 0); });
    // The process ends without destroying the library: an index still waiting gets its last chance here.
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            if (m_indexWaits)
                saveIndex();
        });
    }
    reload();
}

ScreenshotLibrary::~ScreenshotLibrary() = default;

QString ScreenshotLibrary::rawFolder() const
{
    return m_root + QLatin1Char('/') + QLatin1String(rawFolderName);
}

QString ScreenshotLibrary::canvasesFolder() const
{
    return m_root + QLatin1Char('/') + QLatin1String(canvasesFolderName);
}

QString ScreenshotLibrary::indexPath() const
{
    return m_root + QLatin1Char('/') + QLatin1String(indexName);
}

// Adds up the sizes in the records and does not look at the disk: a file changed since then counts
// with its recorded size.
qint64 ScreenshotLibrary::rawBytes() const
{
    qint64 total = 0;
    for (const ScreenshotItem& item : m_raw)
        total = addCapped(total, item.byteSize);
    return total;
}

// Canvases that no list shows count as well, since their folders take room like the others and the
// size limit is measured against this sum.
qint64 ScreenshotLibrary::canvasBytes() const
{
    qint64 total = 0;
    for (const CanvasEntry& entry : m_canvases)
        total = addCapped(total, entry.byteSize);
    for (const auto& [id, bytes] : m_unlistedBytes)
        total = addCapped(total, bytes);
    return total;
}

// Replaces the list whole and stays silent when nothing differs, which matters because each index
// save passes through here. Do not call it from a loop over m_raw: the assignment ends the
// validity of its iterators.
void ScreenshotLibrary::setRaw(std::vector<ScreenshotItem> raw)
{
    if (raw == m_raw)
        return;
    m_raw = std::move(raw);
    emit rawChanged();
}

void ScreenshotLibrary::setCanvases(std::vector<CanvasEntry> canvases)
{
    if (canvases == m_canvases)
        return;
    m_canvases = std::move(canvases);
    emit canvasesChanged();
}

// Called after setCanvases by the methods that change both, so a receiver of canvasesChanged may
// still see the previous sizes here; unlistedBytesChanged follows when they differ.
void ScreenshotLibrary::setUnlistedBytes(std::map<QUuid, qint64> bytes)
{
    if (bytes == m_unlistedBytes)
        return;
    m_unlistedBytes = std::move(bytes);
    emit unlistedBytesChanged();
}

std::vector<ScreenshotItem> ScreenshotLibrary::readIndex()
{
    // Each record that reads is kept, each that does not is skipped; a file that is no JSON array at all is set
    // aside before the next write, so nothing it held is overwritten unseen.
    std::vector<ScreenshotItem> items;
    // Set anew by each read, so the flag speaks of the file just read. saveIndex acts on it before
    // it writes.
    m_indexUnreadable = false;
    // A missing index is an empty library and no error. A dangling link counts as there, so it
    // goes on to the read below.
    if (!nameExists(indexPath()))
        return items;
    try {
        const JsonReader index = JsonReader::parse(InputFile::read(indexPath(), InputFile::kDocumentBytes));
        const qsizetype count = index.elementCount();
        for (qsizetype i = 0; i < count; ++i) {
            // The inner try confines a bad record to itself; the outer one is for a document that
            // fails as a whole.
            try {
                items.push_back(index.element(i).as<ScreenshotItem>());
            } catch (const Error& error) {
                qCWarning(log::library).noquote()
                    << QStringLiteral("skipped an unreadable entry of the library index: %1").arg(error.message());
            }
        }
    } catch (const Error& error) {
        m_indexUnreadable = true;
        qCWarning(log::library).noquote()
            << QStringLiteral("the library index does not read, it is set aside before the next save: %1 %2")
                   .arg(error.message(), error.detail())
                   .trimmed();
    }
    return items;
}

void ScreenshotLibrary::keepListable(std::vector<ScreenshotItem>& items) const
{
    // One record per file and per id: a second record of either would let a removal through the one while the
    // other is protected. The first stays.
    std::set<QString> files;
    std::set<QUuid> ids;
    std::erase_if(items, [&](const ScreenshotItem& item) {
        // Both inserts run before the test, so a dropped record still claims its file and id. With
        // (file 1, id 1), (file 1, id 2) and (file 3, id 2), the second is dropped for its file
        // and the third for the second's id.
        const bool newFile = files.insert(item.file).second;
        const bool newId = ids.insert(item.id).second;
        const bool repeated = !newFile || !newId;
        if (repeated) {
            qCWarning(log::library).noquote()
                << QStringLiteral("skipped an entry of the library index: another names the same file or id");
        }
        return repeated;
    });
    // This is also how a removal by another process arrives: its file is gone, so the record goes.
    std::erase_if(items, [this](const ScreenshotItem& item) { return !nameExists(filePath(item)); });
    // Newest first, which enforceLimit relies on when it takes its victims from the end.
    std::stable_sort(items.begin(), items.end(),
        [](const ScreenshotItem& a, const ScreenshotItem& b) { return a.created > b.created; });
}

// Gathers everything in local lists and hands them over at the end, so that no signal goes out
// with a half-read list. It may be called again later, also while an index save is still waiting
// for the lock.
void ScreenshotLibrary::reload()
{
    QDir().mkpath(rawFolder());
    QDir().mkpath(canvasesFolder());

    std::vector<ScreenshotItem> items = readIndex();
    if (m_indexWaits) {
        // What raw.json does not have yet stays as it is here.
        std::set<QUuid> known = m_removedUnwritten;
        // An earlier save found the lock held, so the disk is behind. Records held here and ids
        // removed here are both taken out of what was read; otherwise old copies and removed
        // pictures would come back.
        for (const ScreenshotItem& item : m_raw)
            known.insert(item.id);
        std::erase_if(items, [&known](const ScreenshotItem& item) { return known.contains(item.id); });
        // Put in front because keepListable keeps the first record of a file: in a clash the one
        // in memory wins.
        items.insert(items.begin(), m_raw.begin(), m_raw.end());
    }
    keepListable(items);

    // The canvas folders. A canvas takes the id of its folder, whatever its document says.
    std::vector<CanvasEntry> canvases;
    std::map<QUuid, qint64> unlisted;
    std::map<QUuid, QString> folders;
    // Sorted by name, so that of two folders spelling the same id in different case the same one
    // is taken on each reload. QDir::System brings in dangling links.
    const QStringList names
        = QDir(canvasesFolder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QUuid id = folderUuid(name);
        // Whatever has no UUID for a name is not the library's: it is neither listed nor removed.
        if (id.isNull())
            continue;
        const QString folder = canvasesFolder() + QLatin1Char('/') + name;
        if (folders.contains(id)) {
            qCWarning(log::library).noquote()
                << QStringLiteral("skipped canvas folder %1: another folder names the same canvas").arg(name);
            continue;
        }
        // A folder without its document is removed with everything in it, so a canvas folder must
        // not wait for its document while a reload can run. The check of the parent keeps the
        // removal out of a folder that canvasesFolder() merely links to. A second folder for an id
        // already found was skipped above and is not removed.
        if (!nameExists(folder + QLatin1Char('/') + QLatin1String(CanvasStore::documentName))) {
            if (isRealFolder(canvasesFolder()))
                removeNoFollow(folder, true);
            continue;
        }
        // Noted before the load, so that canvasDirectory() and deleteCanvas() still find the
        // folder of a canvas that does not read.
        folders[id] = name;
        try {
            record(CanvasStore::load(folder, id), id, folder, canvases, unlisted);
        } catch (const Error& error) {
            qCWarning(log::library).noquote() << QStringLiteral("skipped unreadable canvas %1").arg(name);
            qCDebug(log::library).noquote() << error.message() << error.detail();
        }
    }
    sortByModified(canvases);

    // Set before the signals go out, so that a receiver asking for a canvas's folder gets the
    // current name.
    m_canvasFolders = std::move(folders);
    setRaw(std::move(items));
    setCanvases(std::move(canvases));
    setUnlistedBytes(std::move(unlisted));
}

// Sorts a canvas into one of two places: edited or exported, it gets a full entry; otherwise only
// its size is kept under its id, so that canvasBytes() still counts it. The entry is appended
// without a look for an older one, so the caller removes that first, and sorts afterwards.
void ScreenshotLibrary::record(const ScreenshotCanvas& canvas, const QUuid& id, const QString& folder,
    std::vector<CanvasEntry>& canvases, std::map<QUuid, qint64>& unlisted)
{
    const qint64 bytes = size(folder);
    if (!canvas.isEdited && !canvas.exportInfo) {
        unlisted[id] = bytes;
        return;
    }
    CanvasEntry entry;
    entry.id = id;
    entry.name = canvas.name();
    entry.created = canvas.created;
    entry.modified = canvas.modified;
    entry.summary = canvas.exportInfo ? canvas.exportInfo->summary() : QStringLiteral("Edited");
    // Hidden pictures are not counted.
    entry.imageCount = int(canvas.visibleImages().size());
    entry.byteSize = bytes;
    entry.previewPath = folder + QLatin1Char('/') + QLatin1String(CanvasStore::previewName);
    // The preview may be missing; previewDate then keeps its initial value.
    const QFileInfo preview(entry.previewPath);
    if (const QDateTime written = preview.lastModified(); preview.exists() && written.isValid())
        entry.previewDate = ReferenceDate::fromDateTime(written);
    canvases.push_back(std::move(entry));
}

QString ScreenshotLibrary::filePath(const ScreenshotItem& item) const
{
    return rawFolder() + QLatin1Char('/') + item.file;
}

// Takes a path in any spelling, relative or with "..": its folder part is made absolute and
// cleaned the way the constructor treated the root, so comparing strings is enough. Links are not
// resolved. The file name must match exactly.
std::optional<ScreenshotItem> ScreenshotLibrary::item(const QString& path) const
{
    const QFileInfo info(path);
    if (QDir::cleanPath(QFileInfo(info.path()).absoluteFilePath()) != rawFolder())
        return std::nullopt;
    const QString name = info.fileName();
    const auto found
        = std::find_if(m_raw.begin(), m_raw.end(), [&](const ScreenshotItem& i) { return i.file == name; });
    if (found == m_raw.end())
        return std::nullopt;
    return *found;
}

std::optional<ScreenshotItem> ScreenshotLibrary::addRaw(const QByteArray& data, const QString& fileExtension,
    ImageSource source, const std::optional<QString>& name, bool checkWhole)
{
    // store() leaves this empty when the data is no picture or the extension makes no plain file
    // name. Nothing is emitted then, and the caller just gets no item.
    QString why;
    std::optional<ScreenshotItem> item = store(data, fileExtension, source, name, &why, checkWhole);
    if (!why.isEmpty())
        emit pictureRefused(why);
    return item;
}

// The order matters: the checks come first, then the file, the list and the index, so a failed
// write leaves the list as it was and no record precedes its file. why is written without a test
// and must not be null.
std::optional<ScreenshotItem> ScreenshotLibrary::store(const QByteArray& data, const QString& fileExtension,
    ImageSource source, const std::optional<QString>& name, QString* why, bool checkWhole)
{
    const std::optional<ImageImport::ImageHeader> header = ImageImport::probe(data);
    if (!header)
        return std::nullopt;
    const QSize pixelSize = shownSize(*header);
    if (const std::optional<QString> reason = refusal(QSizeF(pixelSize))) {
        qCWarning(log::library).noquote()
            << QStringLiteral("refused a picture of %1 × %2 pixels").arg(pixelSize.width()).arg(pixelSize.height());
        *why = *reason;
        return std::nullopt;
    }
    // Skipped for imports, whose data readImport has already tested this way.
    if (checkWhole && !ImageImport::isWhole(data)) {
        qCWarning(log::library) << "refused a picture that is damaged or cut short";
        *why = QStringLiteral("Couldn't add the picture: it is damaged or cut short.");
        return std::nullopt;
    }

    ScreenshotItem item;
    item.id = QUuid::createUuid();
    const QString extension = fileExtension.isEmpty() ? QStringLiteral("png") : fileExtension.toLower();
    item.file = uuidString(item.id) + QLatin1Char('.') + extension;
    const auto fail = [](const QString& reason) {
        qCWarning(log::library).noquote() << QStringLiteral("could not add to the library: %1").arg(reason);
        return std::nullopt;
    };
    // The extension is the caller's text, so the finished name is tested before it becomes part of
    // a path.
    if (!FileNames::isPlain(item.file))
        return fail(QStringLiteral("\u201c%1\u201d is not a file extension.").arg(fileExtension));
    try {
        AtomicFile::makeFolder(rawFolder());
        AtomicFile::write(filePath(item), data);
    } catch (const Error& error) {
        *why = storeFailure(rawFolder(), error);
        return fail(error.message() + QLatin1Char(' ') + error.detail());
    }

    // A name that is given but empty stays empty; only a missing one gets the default.
    item.name = name ? *name : defaultName(source);
    item.source = source;
    item.created = ReferenceDate::now();
    item.fileType = fileTypeLabel(extension);
    item.pixelSize = QSizeF(pixelSize);
    item.byteSize = data.size();

    std::vector<ScreenshotItem> raw = m_raw;
    // At the front, since the list runs from newest to oldest.
    raw.insert(raw.begin(), item);
    setRaw(std::move(raw));
    saveIndex();
    // The new picture is spared: one larger than the whole limit would otherwise be removed as
    // soon as it was added.
    enforceLimit(limitBytes, item.id);
    return item;
}

// Returns before the file exists: the caller gets the record, its byteSize still 0, and a future
// with the PNG's bytes. Encoding and writing run on the thread pool, and the record joins the list
// once they have succeeded. A null picture gives nothing without a message, one too large is told
// through pictureRefused, and a folder that cannot be written into through failure.
std::optional<ScreenshotLibrary::Adding> ScreenshotLibrary::addPicture(
    const QImage& picture, ImageSource source, QString* failure)
{
    if (picture.isNull())
        return std::nullopt;
    if (const std::optional<QString> reason = refusal(QSizeF(picture.size()))) {
        qCWarning(log::library).noquote()
            << QStringLiteral("refused a picture of %1 × %2 pixels").arg(picture.width()).arg(picture.height());
        emit pictureRefused(*reason);
        return std::nullopt;
    }
    ScreenshotItem item;
    item.id = QUuid::createUuid();
    item.file = uuidString(item.id) + QStringLiteral(".png");
    item.name = defaultName(source);
    item.source = source;
    item.created = ReferenceDate::now();
    item.fileType = fileTypeLabel(QStringLiteral("png"));
    item.pixelSize = QSizeF(picture.size());

    // A folder that cannot be made or written into (a read-only disk) fails the add at once; a write that fails
    // later is the future's.
    try {
        AtomicFile::makeFolder(rawFolder());
        if (const QString why = AtomicFile::whyUnwritable(rawFolder(), true); !why.isEmpty())
            throw FileError(QStringLiteral("Could not save into \u201c%1\u201d.").arg(rawFolder()), why);
    } catch (const Error& error) {
        qCWarning(log::library).noquote()
            << QStringLiteral("could not add to the library: %1 %2").arg(error.message(), error.detail());
        if (failure)
            *failure = storeFailure(rawFolder(), error);
        return std::nullopt;
    }
    // Held before the job starts, so that no reader falls between the held picture and the finished file.
    const QString path = filePath(item);
    // A QPromise cannot be copied and has to outlive this call, so the job shares ownership of it.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    const QFuture<QByteArray> png = promise->future();
    PendingPictureFiles::hold(path, picture, png);
    // The job has copies of what it needs and no pointer to the library, so it can finish after
    // the library is gone.
    QThreadPool::globalInstance()->start([promise, picture, path, folder = rawFolder()] {
        try {
            const std::optional<QByteArray> bytes = PngEncoder::encode(picture);
            if (!bytes)
                throw FileError(QStringLiteral("The picture could not be encoded as PNG."));
            try {
                AtomicFile::write(path, *bytes);
            } catch (const FileError& error) {
                // The sentence for the user becomes the message, and what the write reported moves
                // into the detail for the log.
                throw FileError(storeFailure(folder, error), error.message() + QLatin1Char(' ') + error.detail());
            }
            promise->addResult(*bytes);
        } catch (...) {
            // Carried in the future: result() throws it again for whoever asks.
            promise->setException(std::current_exception());
        }
        // Reached after success and failure alike, so a failed write does not leave the path held.
        PendingPictureFiles::release(path);
        promise->finish();
    });

    continueWith(png, this, [this, item](QFuture<QByteArray> written) mutable {
        try {
            // The size of the PNG is known only now. When the job failed, result() throws here and
            // no record is made.
            item.byteSize = written.result().size();
        } catch (const Error& error) {
            qCWarning(log::library).noquote()
                << QStringLiteral("could not add to the library: %1 %2").arg(error.message(), error.detail());
            return;
        } catch (...) {
            return;
        }
        // Copied now and not when the job started, as the list may have changed while the picture
        // was being written.
        std::vector<ScreenshotItem> raw = m_raw;
        raw.insert(raw.begin(), item);
        setRaw(std::move(raw));
        saveIndex();
        enforceLimit(limitBytes, item.id);
    });
    return Adding { item, png };
}

// Reads and checks a file without changing the library; addImported does the rest. No image with
// refused set means the user should be told why, and no image with refused left alone means the
// path was passed over. refused must not be null.
std::optional<ImportedImage> ScreenshotLibrary::readImport(const QString& path, std::optional<ImportRefusal>* refused)
{
    const QString name = QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName());
    const auto refuse = [&](const QString& reason) {
        qCWarning(log::library).noquote() << QStringLiteral("refused to import %1: %2").arg(path, reason);
        *refused = ImportRefusal { path, reason };
        return std::nullopt;
    };
    std::optional<ImportedImage> image = ImageImport::fromFile(path);
    if (!image) {
        // A folder, a missing file or one that is no picture is passed over, as before any reading.
        const QFileInfo file(path);
        if (!file.isFile() || !ImageImport::meantAsPicture(path))
            return std::nullopt;
        // fromFile does not say why it gave nothing, so the size is looked at afterwards to pick
        // the sentence. The shift gives whole units of 1024 × 1024 bytes, rounded down:
        // 210,000,000 bytes show as 200 MB.
        if (file.size() > ImageFileLimits::kMaxFileBytes)
            return refuse(QStringLiteral("%1 is %2 MB; a picture file can have at most %3 MB.")
                              .arg(name, QString::number(file.size() >> 20),
                                  QString::number(ImageFileLimits::kMaxFileBytes >> 20)));
        return refuse(QStringLiteral("%1 cannot be read: it is damaged or cut short.").arg(name));
    }
    // The size first: a picture too large is never decoded.
    if (const std::optional<ImageImport::ImageHeader> header = ImageImport::probe(image->data)) {
        const QSize size = shownSize(*header);
        const QString pixels = QStringLiteral("%1 is %2 \u00d7 %3 pixels")
                                   .arg(name, QString::number(size.width()), QString::number(size.height()));
        switch (limitPassed(QSizeF(size))) {
        case Limit::side:
            return refuse(pixels + QStringLiteral("; a picture can be at most 1,000,000 pixels wide and tall."));
        case Limit::pixels:
            return refuse(pixels
                + QStringLiteral("; a picture can have at most %1 megapixels.")
                      .arg(ImageFileLimits::kMaxPixels / (1024 * 1024)));
        case Limit::none:
            break;
        }
    }
    if (!ImageImport::isWhole(image->data))
        return refuse(QStringLiteral("%1 cannot be read: it is damaged or cut short.").arg(name));
    return image;
}

// Expects an image that readImport let through, as store() is told not to test again whether it is
// whole. The name shown is the file's without its last extension: "beach.day.png" becomes
// "beach.day".
std::optional<ScreenshotItem> ScreenshotLibrary::addImported(
    const ImportedImage& image, const QString& path, std::optional<ImportRefusal>* refused)
{
    QString why;
    std::optional<ScreenshotItem> item
        = store(image.data, image.fileExtension, ImageSource::imported, QFileInfo(path).completeBaseName(), &why,
            false);
    if (!item && !why.isEmpty())
        *refused = ImportRefusal { path, QStringLiteral("\u201c%1\u201d: %2").arg(QFileInfo(path).fileName(), why) };
    return item;
}

// A file that fails does not stop the ones after it. Each goes through store() by itself, index
// save and size limit included. refused may be null here; the refusals are then only logged.
std::vector<ScreenshotItem> ScreenshotLibrary::importFiles(
    const QStringList& paths, std::vector<ImportRefusal>* refused)
{
    std::vector<ScreenshotItem> added;
    for (const QString& path : paths) {
        std::optional<ImportRefusal> refusal;
        if (const std::optional<ImportedImage> image = readImport(path, &refusal))
            if (std::optional<ScreenshotItem> item = addImported(*image, path, &refusal))
                added.push_back(std::move(*item));
        if (refusal && refused)
            refused->push_back(std::move(*refusal));
    }
    return added;
}

bool ScreenshotLibrary::hasRoomFor(const QImage& picture) const
{
    struct statvfs disk { };
    // A folder whose disk cannot be asked counts as full.
    if (::statvfs(QFile::encodeName(rawFolder()).constData(), &disk) != 0)
        return false;
    // f_bavail counts the blocks open to ordinary users, without the share reserved for root, in
    // units of f_frsize. The picture is reckoned at its size in memory, not as a PNG: 1920 × 1080
    // at 4 bytes a pixel asks for 8,294,400 bytes plus the margin.
    const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    return free >= picture.sizeInBytes() + kRoomMargin;
}

// Removes the files and their records in memory but does not save the index: the caller passes the
// ids of what is returned to saveIndex.
std::vector<ScreenshotItem> ScreenshotLibrary::removeRaw(const std::set<QUuid>& ids)
{
    std::vector<ScreenshotItem> removed;
    if (!isRealFolder(rawFolder())) {
        qCWarning(log::library).noquote()
            << QStringLiteral("removed nothing from %1: it is no folder of the library's own").arg(rawFolder());
        return removed;
    }
    std::vector<ScreenshotItem> kept;
    for (const ScreenshotItem& item : m_raw) {
        // The order of the tests matters: the file is touched only after its id was asked for and
        // found unprotected. A file that cannot be removed keeps its record, so it stays listed
        // and counted.
        if (ids.contains(item.id) && !m_protectedItems.contains(item.id) && removeNoFollow(filePath(item), false))
            removed.push_back(item);
        else
            kept.push_back(item);
    }
    setRaw(std::move(kept));
    return removed;
}

void ScreenshotLibrary::deleteRaw(const std::set<QUuid>& ids)
{
    // The ids that were really removed go to the index, not the ones asked for.
    saveIndex(removedIds(removeRaw(ids)));
}

void ScreenshotLibrary::deleteCanvas(const QUuid& id)
{
    if (m_protectedCanvas == id)
        return;
    if (!isRealFolder(canvasesFolder())) {
        qCWarning(log::library).noquote()
            << QStringLiteral("removed nothing from %1: it is no folder of the library's own").arg(canvasesFolder());
        return;
    }
    // Looked up before m_canvasFolders loses the id below. An id without a folder counts as
    // removed.
    const QString folder = canvasDirectory(id);
    std::vector<CanvasEntry> canvases = m_canvases;
    std::map<QUuid, qint64> unlisted = m_unlistedBytes;
    if (removeNoFollow(folder, true)) {
        std::erase_if(canvases, [&](const CanvasEntry& entry) { return entry.id == id; });
        unlisted.erase(id);
        m_canvasFolders.erase(id);
    } else {
        // Part of the folder may be gone: what is left is what it still takes.
        const qint64 left = size(folder);
        for (CanvasEntry& entry : canvases) {
            if (entry.id == id)
                entry.byteSize = left;
        }
        if (auto found = unlisted.find(id); found != unlisted.end())
            found->second = left;
    }
    setCanvases(std::move(canvases));
    setUnlistedBytes(std::move(unlisted));
}

QString ScreenshotLibrary::canvasDirectory(const QUuid& id) const
{
    const auto found = m_canvasFolders.find(id);
    // A folder found on disk keeps its own spelling, perhaps in lower case; writing to another
    // spelling would make a second folder for the same canvas. An id not seen yet gets the
    // standard name.
    return canvasesFolder() + QLatin1Char('/') + (found != m_canvasFolders.end() ? found->second : uuidString(id));
}

// Call it after the canvas is on disk, because record() measures the folder and dates the preview
// there. The old entry is taken out of both places first, as a first edit or export moves a canvas
// from the unlisted sizes into the list.
void ScreenshotLibrary::noteSaved(const ScreenshotCanvas& canvas)
{
    std::vector<CanvasEntry> canvases = m_canvases;
    std::map<QUuid, qint64> unlisted = m_unlistedBytes;
    std::erase_if(canvases, [&](const CanvasEntry& entry) { return entry.id == canvas.id; });
    unlisted.erase(canvas.id);
    record(canvas, canvas.id, canvasDirectory(canvas.id), canvases, unlisted);
    sortByModified(canvases);
    setCanvases(std::move(canvases));
    setUnlistedBytes(std::move(unlisted));
    enforceLimit();
}

// Replaces the whole set. Protected pictures are passed over by deletion, clearing and the size
// limit; one that loses its protection stays until the next of these runs.
void ScreenshotLibrary::setProtectedItems(const std::set<QUuid>& ids)
{
    if (ids == m_protectedItems)
        return;
    m_protectedItems = ids;
    emit protectedItemsChanged();
}

void ScreenshotLibrary::setProtectedCanvas(const std::optional<QUuid>& id)
{
    if (id == m_protectedCanvas)
        return;
    m_protectedCanvas = id;
    emit protectedCanvasChanged();
}

// Must choose by the same tests as clear(), so that what is announced is what goes. Pictures are
// judged by creation, canvases by last change, and one dated exactly olderThan stays. Without
// olderThan every unprotected one counts. Canvases kept only as unlisted sizes are in neither
// method.
ScreenshotLibrary::ClearPreview ScreenshotLibrary::clearPreview(
    bool raw, bool exports, const std::optional<ReferenceDate>& olderThan) const
{
    ClearPreview preview;
    if (raw) {
        for (const ScreenshotItem& item : m_raw) {
            if (m_protectedItems.contains(item.id) || (olderThan && !(item.created < *olderThan)))
                continue;
            ++preview.rawCount;
            preview.rawByteCount = addCapped(preview.rawByteCount, item.byteSize);
        }
    }
    if (exports) {
        for (const CanvasEntry& entry : m_canvases) {
            if (entry.id == m_protectedCanvas || (olderThan && !(entry.modified < *olderThan)))
                continue;
            ++preview.exportCount;
            preview.exportByteCount = addCapped(preview.exportByteCount, entry.byteSize);
        }
    }
    return preview;
}

qint64 ScreenshotLibrary::clear(bool raw, bool exports, const std::optional<ReferenceDate>& olderThan)
{
    const qint64 before = addCapped(rawBytes(), canvasBytes());
    if (raw) {
        std::set<QUuid> ids;
        for (const ScreenshotItem& item : m_raw) {
            if (!m_protectedItems.contains(item.id) && (!olderThan || item.created < *olderThan))
                ids.insert(item.id);
        }
        deleteRaw(ids);
    }
    if (exports) {
        // A copy, because deleteCanvas replaces m_canvases while this loop runs.
        const std::vector<CanvasEntry> listed = m_canvases;
        for (const CanvasEntry& entry : listed) {
            if (entry.id != m_protectedCanvas && (!olderThan || entry.modified < *olderThan))
                deleteCanvas(entry.id);
        }
    }
    // Measured as a difference, so files that could not be removed do not count as freed. Saving
    // the index can bring in another process's pictures: with 10 MB before, 2 MB removed and 5 MB
    // merged in, the total is 13 MB and the result 0.
    return std::max<qint64>(0, before - addCapped(rawBytes(), canvasBytes()));
}

// Canvases count towards the total, but only raw pictures are removed, so the total can stay above
// the limit when those left are protected or spared.
void ScreenshotLibrary::enforceLimit(qint64 limit, const std::optional<QUuid>& spared)
{
    if (!m_autoClear)
        return;
    qint64 excess = addCapped(rawBytes(), canvasBytes()) - limit;
    if (excess <= 0)
        return;
    // From the oldest position to the newest, each item taken whole.
    std::set<QUuid> victims;
    // The list is newest first, so this walks from the oldest. With 30 bytes too many and the
    // oldest pictures at 20, 15 and 40 bytes, the excess goes to 10 and then to -5, and two are
    // taken.
    for (auto item = m_raw.rbegin(); item != m_raw.rend() && excess >= 1; ++item) {
        if (m_protectedItems.contains(item->id) || item->id == spared)
            continue;
        victims.insert(item->id);
        excess -= item->byteSize;
    }
    if (victims.empty())
        return;
    // The victims were gathered first because removeRaw replaces the list walked above.
    const std::vector<ScreenshotItem> removed = removeRaw(victims);
    saveIndex(removedIds(removed));
    qint64 freed = 0;
    for (const ScreenshotItem& item : removed)
        freed = addCapped(freed, item.byteSize);
    qCInfo(log::library).noquote()
        << QStringLiteral("auto-clear removed %1 raw screenshots, %2 bytes").arg(removed.size()).arg(freed);
}

void ScreenshotLibrary::setAutoClear(bool on)
{
    const bool changed = on != m_autoClear;
    m_autoClear = on;
    // Without a settings file the switch lives in memory alone. With one it is written even when
    // it did not change.
    if (!m_settingsFile.isEmpty()) {
        if (AtomicFile::mayHandOver(m_settingsFile)) {
            QSettings settings(m_settingsFile, QSettings::IniFormat);
            settings.setValue(QLatin1String(autoClearKey), on);
            SaveTrouble::sync(settings, QStringLiteral("its settings"));
        } else {
            qCWarning(log::library).noquote()
                << QStringLiteral("left the settings file %1 alone: it is no regular file").arg(m_settingsFile);
        }
    }
    if (changed)
        emit autoClearChanged();
    // Switching on clears at once instead of waiting for the next picture; autoClearChanged has
    // gone out by then.
    if (on)
        enforceLimit();
}

void ScreenshotLibrary::saveIndex(const std::set<QUuid>& removed, int waitMs)
{
    const auto fail = [](const QString& reason) {
        qCWarning(log::library).noquote() << QStringLiteral("could not save the library index: %1").arg(reason);
    };
    // Noted before the lock is tried: if it is held, the ids wait here for the next attempt, and a
    // reload in between uses them to keep removed pictures out.
    m_removedUnwritten.insert(removed.begin(), removed.end());
    // Another process on the same library (a second Tavrin, an automation) writes the index too: under the lock
    // beside it, the records on disk now are merged with this library's, so that none either added is lost. A
    // record leaves only with its file, so a record whose file is gone was removed (here or elsewhere) and is
    // dropped from both sides; those removed here go by id as well.
    const QString lockPath = m_root + QLatin1Char('/') + QLatin1String(indexLockName);
    bool busy = false;
    QString why;
    // Held to the end of the method, so that reading, merging and writing are one step for others
    // using the lock. There are three outcomes: held elsewhere (busy), taken, or neither, when the
    // index is written without it.
    const std::unique_ptr<FileLock> lock = FileLock::acquireLockFile(lockPath, waitMs, &busy, &why);
    if (busy) {
        m_indexWaits = true;
        SaveTrouble::tell(QStringLiteral("Another program is using the list of screenshots in \u201c%1\u201d (its lock "
                                         "file \u201c%2\u201d is held). Tavrin saves the list once it is free; if "
                                         "Tavrin quits before then, the list loses the screenshots added or removed "
                                         "meanwhile.")
                              .arg(m_root, lockPath));
        // A timer already running is left alone; starting it again at each save would keep pushing
        // the attempt back.
        if (!m_indexRetry->isActive())
            m_indexRetry->start();
        return;
    }
    m_indexWaits = false;
    m_indexRetry->stop();
    if (!lock)
        qCWarning(log::library).noquote()
            << QStringLiteral("writing the library index without its lock: %1: %2").arg(lockPath, why);
    std::vector<ScreenshotItem> merged = m_raw;
    // Ids held here and ids removed here; a record on disk with neither came from another process
    // and is taken over. With A and B here, C removed and A, C, D on disk, the result is A, B, D.
    // The removed ids are not needed after a failed write, since their files are gone and
    // keepListable drops such records.
    std::set<QUuid> known = std::exchange(m_removedUnwritten, {});
    for (const ScreenshotItem& item : m_raw)
        known.insert(item.id);
    for (ScreenshotItem& item : readIndex()) {
        if (!known.contains(item.id))
            merged.push_back(std::move(item));
    }
    keepListable(merged);
    // This may emit rawChanged for pictures another process added or removed. The loop below
    // writes this merged list.
    setRaw(std::move(merged));

    if (m_indexUnreadable) {
        std::error_code error;
        // Replaces a file set aside earlier under that name. If the rename fails, the method
        // returns before writing, so the unreadable index stays in place with the flag still set.
        // An index that has vanished meanwhile needs no setting aside.
        std::filesystem::rename(
            nativePath(indexPath()), nativePath(m_root + QLatin1Char('/') + QLatin1String(unreadableIndexName)), error);
        if (error && error != std::errc::no_such_file_or_directory)
            return fail(QStringLiteral("the unreadable index could not be set aside: %1")
                            .arg(QString::fromLocal8Bit(error.message())));
        m_indexUnreadable = false;
    }
    QByteArray bytes("[");
    for (const ScreenshotItem& item : m_raw) {
        // Above 1 once a record follows the bracket, so commas come only between records; an empty
        // library gives "[]".
        if (bytes.size() > 1)
            bytes += ',';
        bytes += item.toJsonBytes();
    }
    bytes += ']';
    try {
        AtomicFile::write(indexPath(), bytes);
    } catch (const Error& error) {
        // The list in memory stays as it is, and the next save writes it whole again.
        fail(error.message() + QLatin1Char(' ') + error.detail());
    }
}

// Picks the most useful reason: what is wrong with the folder, else what the system said, else the
// error's own message. It is also called from the thread pool, so it must not touch the library's
// members.
QString ScreenshotLibrary::storeFailure(const QString& folder, const Error& error)
{
    const QString why = AtomicFile::whyUnwritable(folder, true);
    if (!why.isEmpty())
        return QStringLiteral("Couldn't store the picture in \u201c%1\u201d: %2.").arg(folder, why);
    // The picture's file is named by the library, not by the user: what the system said is the reason.
    const QString said = systemSaid(error);
    return QStringLiteral("Couldn't store the picture in \u201c%1\u201d: %2")
        .arg(folder, said.isEmpty() ? error.message() : said);
}

std::optional<QString> ScreenshotLibrary::refusal(QSizeF pixelSize)
{
    switch (limitPassed(pixelSize)) {
    case Limit::side:
        // The figure is written out here and in readImport, so both texts must follow a change of
        // CanvasGeometryLimits::pixelSide.
        return QStringLiteral("Couldn't add the picture: it is wider or taller than 1,000,000 pixels.");
    case Limit::pixels:
        // A megapixel here is 1024 × 1024 pixels.
        return QStringLiteral("Couldn't add the picture: it has more than %1 megapixels.")
            .arg(ImageFileLimits::kMaxPixels / (1024 * 1024));
    case Limit::none:
        break;
    }
    return std::nullopt;
}

// Adds up the lengths of the regular files at any depth: a document of 3,000 bytes and a picture
// of 2,000,000 give 2,003,000. Links and the folders themselves add nothing, and a path that is
// missing or no real folder gives 0.
qint64 ScreenshotLibrary::size(const QString& folder)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return 0;
    qint64 total = 0;
    // Without FollowSymlinks the walk does not enter a linked folder.
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
            total = addCapped(total, qint64(info.st_size));
    }
    return total;
}

} // namespace tavrin
