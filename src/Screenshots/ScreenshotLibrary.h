#pragma once

#include "Render/ImageImport.h"
#include "Screenshots/CanvasEntry.h"
#include "Screenshots/ScreenshotCanvas.h"
#include "Screenshots/ScreenshotItem.h"
#include "Support/FileLock.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QTimer;

namespace tavrin {

class Error;

// The screenshot library on disk: every picture that enters the screenshot mode is first a raw item (a file in
// raw/ and a record in raw.json), and every canvas lives in a folder canvases/<UUID> (canvas.json, assets/,
// preview.png). The library lists the raw items, newest first, and the canvases the user edited or exported,
// most recently modified first; a saved canvas that is neither still counts towards the storage it takes.
//
// Clearing removes raw items and listed canvases on request; with auto-clear on, the oldest raw items go
// whenever raw items and canvases together take more than limitBytes (canvases are never removed by the limit).
// Nothing removed is moved to the Trash. What the open canvas uses is protected: its folder and the raw items
// its pictures came from survive every deletion and clearing.
//
// Outside input: raw.json and the canvas folders may hold anything. A raw record that does not read is skipped
// and logged, the others stay; a raw.json that does not read at all is renamed to raw.json.unreadable before the
// next index is written over it. Names in raw.json must be plain, and each file and id has one record (a later
// record naming either again is skipped and logged). Removals never follow a symbolic link (a link goes, never
// what it leads to), and a record or listing leaves only when its file or folder is really gone; a removal that
// fails is logged, keeps its record and does not count as freed. raw/ and canvases/ must be folders of their own:
// through a link in their place nothing is removed (logged) and nothing written. The root itself may be a link.
//
// A picture is only stored when a canvas can hold it (refusal); a refused one is told through pictureRefused.
//
// One instance per library folder in a process, owned by whoever makes it; the application's lives in the support
// folder's Library/Screenshots. Other processes may use the same folder at once: raw.json is written under a lock
// on raw.json.lock beside it (Support/FileLock), merged with the records on disk at that moment, so a record another
// process added survives and raw() takes it in; a record leaves with its file, so one whose file is gone is dropped
// wherever it was removed. The lock is waited for only FileLock::patienceMs: while another process holds it
// longer, the index waits in memory (raw() and reload() keep what it holds) and is written by the next change, by
// an attempt every indexRetryMs, or at the application's quit, whichever finds the lock free first; the user is
// told once (Support/SaveTrouble) that it waits and what a quit before then loses. Main thread only; all file work
// happens synchronously inside the calls, but for addPicture's file, written on a pool thread. Signals are sent only
// when the value they name really changed. Logs under app.tavrin.recorder.library.
class ScreenshotLibrary : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool autoClear READ autoClear WRITE setAutoClear NOTIFY autoClearChanged)

public:
    // What clear() with the same arguments would remove.
    struct ClearPreview {
        int rawCount = 0;
        qint64 rawByteCount = 0;
        int exportCount = 0; // listed canvases
        qint64 exportByteCount = 0;

        bool operator==(const ClearPreview&) const = default;
    };

    static constexpr qint64 limitBytes = 1'000'000'000; // a decimal gigabyte
    static constexpr const char* autoClearKey = "screenshots.autoClear";
    static constexpr const char* rawFolderName = "raw";
    static constexpr const char* canvasesFolderName = "canvases";
    static constexpr const char* indexName = "raw.json";
    static constexpr const char* unreadableIndexName = "raw.json.unreadable";
    static constexpr const char* indexLockName = "raw.json.lock";
    // Between attempts to write an index that waits for its lock.
    static constexpr int indexRetryMs = 3000;

    // The library in folder root (created when missing), read from disk at once. settingsFile holds the
    // auto-clear switch under autoClearKey (absent, or not a Boolean: on). Without a settings file (a library of
    // an automation's own) auto-clear starts on and switching it is never stored. Applies no limit yet.
    explicit ScreenshotLibrary(const QString& root, const QString& settingsFile = {}, QObject* parent = nullptr);
    ~ScreenshotLibrary() override;

    const QString& root() const { return m_root; }
    const std::vector<ScreenshotItem>& raw() const { return m_raw; }
    const std::vector<CanvasEntry>& canvases() const { return m_canvases; }
    qint64 rawBytes() const;
    // Listed and unlisted canvases.
    qint64 canvasBytes() const;

    // Reads raw.json and the canvas folders again. Raw records whose file is gone are left out (raw.json keeps
    // them until it is next written); a canvas folder named by a UUID without a canvas.json is removed; one whose
    // canvas.json does not read stays, neither listed nor counted; other names in canvases/ are left alone.
    void reload();

    // <root>/raw/<file>; touches no file.
    QString filePath(const ScreenshotItem& item) const;
    // The raw item a path in raw/ names ("raw/./x.png" and the like included), else nothing.
    std::optional<ScreenshotItem> item(const QString& path) const;

    // Stores the picture as a new raw item, first in raw(), writes raw.json and applies the limit (which never
    // takes the new item). The format, pixel size and orientation come from the bytes' header, no pixels
    // decoded; the file takes the extension lower-cased, "png" when empty. name: the shown name, else
    // "Screenshot", "Imported image" or "Pasted image" by source. Nothing, and no file, for bytes that are no
    // picture or a failed write (logged), and for a picture of a size refusal() names or, with checkWhole (pictures
    // pasted or dropped as data), one that is not whole (ImageImport::isWhole, its first frame decoded) (pictureRefused
    // tells why).
    std::optional<ScreenshotItem> addRaw(const QByteArray& data, const QString& fileExtension, ImageSource source,
        const std::optional<QString>& name = std::nullopt, bool checkWhole = false);
    // A picture being stored: its item (byteSize not known yet) and the PNG bytes once its file is complete.
    struct Adding {
        ScreenshotItem item;
        QFuture<QByteArray> png; // the write's failure (Error) otherwise
    };
    // Stores a picture in memory (a screenshot just taken) as a new raw PNG item without waiting for it: the item is
    // made at once, the PNG encoded and written on a pool thread (PendingPictureFiles holds the file's path and the
    // picture meanwhile), and once the file is complete the item is put first in raw() with its size, raw.json is
    // written and the limit applied, as addRaw does. Nothing for a null picture or one of a size refusal() names
    // (pictureRefused tells why), or when raw/ cannot be made or written into (logged; failure, when given, gets
    // storeFailure()'s sentence). A failed encode or write is logged and the png future holds it (a failed write as
    // storeFailure()'s sentence).
    std::optional<Adding> addPicture(const QImage& picture, ImageSource source, QString* failure = nullptr);
    // Whether raw/ has room for a picture's file for sure: at least the picture's undecoded bytes free, and
    // kRoomMargin more (its PNG is smaller). A picture stored with less room may still fit; whoever shows it before
    // its file is complete waits for the file then.
    static constexpr qint64 kRoomMargin = 1024 * 1024;
    bool hasRoomFor(const QImage& picture) const;
    // A file an import did not take, and why: a sentence for the user that names the file.
    struct ImportRefusal {
        QString file; // its path
        QString reason;
        bool operator==(const ImportRefusal&) const = default;
    };
    // The picture a file holds, read for an import (any thread). Nothing, with the reason in refused, for a file meant
    // as a picture (ImageImport::meantAsPicture) that does not read as one, that is larger than refusal() allows
    // or than a picture file may be, or that does not decode whole (ImageImport::isWhole); nothing and no reason
    // for a file that is no picture at all, and for a name that is no regular file (missing, a folder).
    static std::optional<ImportedImage> readImport(const QString& path, std::optional<ImportRefusal>* refused);
    // Stores what readImport read from path as an imported item named by the file's name without extension, as
    // addRaw does but without pictureRefused: a store that fails gives nothing and the reason in refused.
    std::optional<ScreenshotItem> addImported(
        const ImportedImage& image, const QString& path, std::optional<ImportRefusal>* refused);
    // Reads and adds each file in turn (readImport, addImported). Returns the items added, in the order of paths (so
    // raw() begins with the last); the files refused with a reason go to refused, in order, and files that are no
    // picture are passed over.
    std::vector<ScreenshotItem> importFiles(const QStringList& paths, std::vector<ImportRefusal>* refused = nullptr);

    // Removes the files and records of the unprotected items among ids, then writes raw.json (also when nothing
    // went).
    void deleteRaw(const std::set<QUuid>& ids);
    // Removes a canvas folder and its listing, unless it is the protected canvas.
    void deleteCanvas(const QUuid& id);

    // The folder of the canvas: the one it was read from, else <root>/canvases/<upper-case UUID>; touches no
    // file. A canvas is saved by CanvasStore::save into it.
    QString canvasDirectory(const QUuid& id) const;
    // Lists or measures again a canvas just saved into canvasDirectory(canvas.id) (or whose preview was just
    // written), then applies the limit.
    void noteSaved(const ScreenshotCanvas& canvas);

    // What the open canvas uses, set by the screenshot workspace: the raw items behind its pictures and its id.
    const std::set<QUuid>& protectedItems() const { return m_protectedItems; }
    void setProtectedItems(const std::set<QUuid>& ids);
    const std::optional<QUuid>& protectedCanvas() const { return m_protectedCanvas; }
    void setProtectedCanvas(const std::optional<QUuid>& id);

    // Counts what clear() would remove: unprotected raw items (raw) and listed canvases other than the protected
    // one (exports), with a cutoff only those created (raw items) or modified (canvases) strictly before it.
    ClearPreview clearPreview(bool raw, bool exports, const std::optional<ReferenceDate>& olderThan) const;
    // Removes what clearPreview counts, raw items first; unlisted canvases are never removed. Returns the bytes
    // that really left the library.
    qint64 clear(bool raw, bool exports, const std::optional<ReferenceDate>& olderThan);

    // With auto-clear on and raw items and canvases taking more than limit: removes unprotected raw items,
    // oldest first, until the excess is covered or none is left; each is taken whole. Logs what went.
    // spared: an item the run leaves alone (the one being added).
    void enforceLimit(qint64 limit = limitBytes, const std::optional<QUuid>& spared = std::nullopt);

    bool autoClear() const { return m_autoClear; }
    // Every assignment is stored (with a settings file) and, when on, applies the limit at once.
    void setAutoClear(bool on);

    // The total size of the regular files below folder; links (also folder itself being one) are not followed
    // and count nothing. 0 when it cannot be read.
    static qint64 size(const QString& folder);

    // Why a picture of this pixel size (as it shows, turned by its orientation) cannot be in the screenshot mode,
    // a sentence for the user: wider or taller than a canvas reads back, or more pixels than are ever decoded.
    // Nothing when it can.
    static std::optional<QString> refusal(QSizeF pixelSize);
    // Why a picture cannot be written into folder, for the user: the folder and what the system says stops the
    // write there ("Read-only file system"), else what the system said of the failed write ("No space left on
    // device"), else error's sentence.
    static QString storeFailure(const QString& folder, const Error& error);

signals:
    void rawChanged();
    void canvasesChanged();
    void unlistedBytesChanged();
    void autoClearChanged();
    void protectedItemsChanged();
    void protectedCanvasChanged();
    // addRaw refused a picture; reason is refusal()'s sentence, or storeFailure()'s when it could not be written.
    void pictureRefused(const QString& reason);

private:
    // addRaw without pictureRefused: why gets the reason it would tell. checkWhole: a picture that is not whole
    // (ImageImport::isWhole) is refused; false where readImport has checked it already.
    std::optional<ScreenshotItem> store(const QByteArray& data, const QString& fileExtension, ImageSource source,
        const std::optional<QString>& name, QString* why, bool checkWhole);
    QString rawFolder() const;
    QString canvasesFolder() const;
    QString indexPath() const;

    void setRaw(std::vector<ScreenshotItem> raw);
    void setCanvases(std::vector<CanvasEntry> canvases);
    void setUnlistedBytes(std::map<QUuid, qint64> bytes);

    // Lists the canvas of folder (edited or exported) or keeps the folder's size, into the given lists.
    static void record(const ScreenshotCanvas& canvas, const QUuid& id, const QString& folder,
        std::vector<CanvasEntry>& canvases, std::map<QUuid, qint64>& unlisted);
    // The records of raw.json as they read, the readable ones only (marks an index that does not read at all).
    std::vector<ScreenshotItem> readIndex();
    // Leaves out a second record of a file or id and records whose file is gone; newest first.
    void keepListable(std::vector<ScreenshotItem>& items) const;
    // Writes raw.json merged with the records on disk (those another process added stay), without the ids
    // removed here; raw() becomes what was written. Waits waitMs for the lock another process holds; past that the
    // index waits for a later attempt.
    void saveIndex(const std::set<QUuid>& removed = {}, int waitMs = FileLock::patienceMs);
    // Removes the raw items among ids that are not protected; returns those whose file really went.
    std::vector<ScreenshotItem> removeRaw(const std::set<QUuid>& ids);

    QString m_root;
    QString m_settingsFile; // empty for a library without a settings file
    std::vector<ScreenshotItem> m_raw;
    std::vector<CanvasEntry> m_canvases;
    std::map<QUuid, qint64> m_unlistedBytes; // folder sizes of the saved canvases that are not listed
    std::map<QUuid, QString> m_canvasFolders; // folder names as found on disk, which may be lower-case
    bool m_autoClear = true;
    std::set<QUuid> m_protectedItems;
    std::optional<QUuid> m_protectedCanvas;
    bool m_indexUnreadable = false; // raw.json is set aside before the next write
    bool m_indexWaits = false; // raw() holds changes raw.json does not have yet: its lock was held elsewhere
    std::set<QUuid> m_removedUnwritten; // ids removed here since raw.json was last written
    QTimer* m_indexRetry = nullptr;
};

} // namespace tavrin
