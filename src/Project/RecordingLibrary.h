#pragma once

#include "Project/DesktopRecents.h"
#include "Project/RecentProjects.h"
#include "Project/Trash.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QUrl;

namespace tavrin {

class OpenDocuments;

// The project bundles of the recordings folder together with the recent projects kept elsewhere, as light
// rows with their disk use, dates, edited length and export state. Rows are raw clips (nobody edited or
// exported them yet) or projects; clips can be moved to the Trash, by hand or, with auto-clear on, oldest
// first whenever the library takes more than a gigabyte. Nothing is ever deleted for good, and bundles that
// are open or held busy (OpenDocuments) are never cleared.
//
// One instance, made by the application with its settings file (which holds "recordings.autoClear"), the
// recent list, a function that names the recordings folder in use (Preferences: the chosen folder or the
// default one; asked at the start of every reload) and the registry of bundles in use, whose documents' moves
// (a rename, a save under a new bundle) it follows with a rescan. Members run on the main thread; the scan runs
// on the global thread pool and hands its rows back as a value.
class RecordingLibrary : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool autoClear READ autoClear WRITE setAutoClear NOTIFY autoClearChanged)

public:
    struct Entry {
        QString url; // the bundle folder's path; the row's identity
        QString name; // the bundle's name without extension
        QDateTime created; // the capture's creation date
        QDateTime modified; // project.json's modification date, else created
        double duration = 0; // edited length, seconds
        qint64 bytes = 0; // disk space the bundle takes
        bool isImported = false; // made from an outside video
        std::optional<QString> fileType; // imported: the outside video's extension, upper-case
        bool isEdited = false; // the edit differs from a fresh recording, or it was exported
        std::optional<QString> exported; // the format of the last export
        int annotationCount = 0; // captions included

        bool operator==(const Entry&) const = default;
    };

    struct ClearPreview {
        int count = 0;
        qint64 bytes = 0;
        bool operator==(const ClearPreview&) const = default;
    };

    // The bundles one call to trash() moved, and those it could not (still on disk, still listed): in use, or
    // refused by the Trash (refused says why).
    struct TrashReport {
        QStringList trashed;
        QStringList failed;
        QList<Trash::Refusal> refused;
    };

    static constexpr qint64 limitBytes = 1'000'000'000;
    static constexpr const char* autoClearKey = "recordings.autoClear";
    static constexpr const char* noteFormatKey = "format";
    static constexpr const char* noteDateKey = "date";

    RecordingLibrary(const QString& settingsFile, RecentProjects recents, std::function<QString()> recordingsFolder,
                     OpenDocuments& inUse, QObject* parent = nullptr);
    ~RecordingLibrary() override;

    // The desktop's recently used list, from which a bundle moved to the Trash here is taken out; none by default.
    void setDesktopRecents(std::optional<DesktopRecents> recents) { m_desktopRecents = std::move(recents); }

    // Rescans in the background. Only the newest reload publishes its rows; isLoading stays true until it
    // has. With auto-clear on, the limit is applied to the fresh rows. The future finishes after that.
    QFuture<void> reload();

    // The rows, newest modified first.
    const std::vector<Entry>& entries() const { return m_entries; }
    bool isLoading() const { return m_isLoading; }
    // Stored under "recordings.autoClear". Every assignment writes the value; turning it on (or setting it on
    // again) applies the limit at once.
    bool autoClear() const { return m_autoClear; }
    void setAutoClear(bool on);

    std::vector<Entry> clips() const; // not edited, in entries() order
    std::vector<Entry> projects() const; // edited or exported, in entries() order
    qint64 totalBytes() const;

    // The clips that clearing may remove, in entries() order: never a bundle in use, and with a cutoff only
    // those modified strictly before it.
    std::vector<Entry> clearable(const std::optional<QDateTime>& olderThan = std::nullopt) const;
    ClearPreview clearPreview(const std::optional<QDateTime>& olderThan = std::nullopt) const;

    // Moves the entries' bundles to the Trash, one by one. Only rows whose bundle really went there leave
    // entries(); a bundle in use or one the Trash refused stays and is reported (and trashFailed is emitted).
    // An empty list does nothing.
    TrashReport trash(const std::vector<Entry>& list);
    TrashReport clear(const std::optional<QDateTime>& olderThan = std::nullopt);
    // Above the limit: trashes the oldest clearable clips (by modified) until the excess is covered or none
    // is left. Does not look at autoClear.
    TrashReport enforceLimit();

    // Writes exported.json into the bundle: {"format":…,"date":<seconds since 2001-01-01 UTC>}, replacing
    // an earlier note. Failures (a bundle that is gone) are ignored; rows change at the next reload.
    static void noteExport(const QString& bundle, const QString& format);

    // Disk space (allocated blocks, not logical lengths) of everything under the folder, hidden files
    // included, symbolic links not followed; the folder itself not counted. 0 when it cannot be read.
    static qint64 size(const QString& folder);

    // The row of one bundle, or nothing when its project.json cannot be read or decoded (only "metadata",
    // required, and "edits", optional, are read).
    static std::optional<Entry> entry(const QString& bundle);

    // The bundles (extension exactly "tavrin", hidden ones skipped) directly in folder, then the extra
    // bundles, each path once, made into rows, newest modified first. A recording that was cut off is
    // completed first (RecordingRecovery) and its bundle added to *recovered when given; one being recorded
    // right now, or left without a picture, is no row. Touches only the file system.
    static std::vector<Entry> scan(const QString& folder, const QStringList& extra,
                                   QStringList* recovered = nullptr);

    // The bundles a scan looks at: those directly in folder (as above), then the extra ones, each path once.
    static QStringList bundles(const QString& folder, const QStringList& extra);

    // Completes every recording among bundles(folder, extra) that was cut off, as a scan does; returns the
    // bundles completed by this call (each bundle is completed by one call only, so each is returned once).
    // Touches only the file system; any thread.
    static QStringList recoverInterrupted(const QString& folder, const QStringList& extra);

    // What dragging a row out of the application carries: the file URL of its movie under the row's name
    // (namedForDrag), or nothing when the movie is missing. The caller owns the result (QDrag takes it).
    static std::unique_ptr<QMimeData> dragData(const Entry& entry);
    // Lets go of the links a refused or cancelled drag's data carried, so that a recording cleared later frees its
    // space. After a drop the links stay until the next drag or the next start (releaseDragLinks): a file manager
    // may still be copying the movie after the drop. Files the URLs name outside the drag folder are left alone.
    static void dragEnded(const QList<QUrl>& carried, bool dropped);
    // Removes every link earlier drags left in the drag folder (at the start, when no drag of ours runs).
    static void releaseDragLinks();

signals:
    void entriesChanged();
    void loadingChanged();
    void autoClearChanged();
    // Bundles left the disk for the Trash: lists built from the recent projects need a refresh.
    void bundlesTrashed(const QStringList& paths);
    // Bundles that a trash() call could not move; those the Trash refused with the reason. automatic: auto-clear's
    // call, which tells each bundle once: every rescan (each editor's sidebar makes one as it shows) tries again, and a
    // bundle it could not move before is not told again until auto-clear is turned on anew or the bundle went.
    void trashFailed(const QStringList& paths, const QList<Trash::Refusal>& refused, bool automatic);
    // A reload completed recordings that were cut off (their bundles); each bundle is reported once ever.
    void interruptedRecordingsRecovered(const QStringList& bundles);

private:
    // A drop takes a file under the name its URL ends in, and every bundle's movie is "capture.mov". So a drag
    // carries a link to the movie named "<name>.mov" in the cache's "Drags" folder: a hard link where the cache is
    // on the movie's file system (whoever copies it gets the movie itself), else a symbolic link. The folder must
    // be a real folder of the user's own, not a link to one elsewhere; each drag first removes the links earlier
    // drags left there (files and links named like a movie, never a folder, never what a link points to). The
    // movie's own path when no link can be made.
    static QString namedForDrag(const QString& movie, const QString& name);

    // Completes the bundle when it was cut off while recording; false when it stays in the recording state.
    static bool completeIfInterrupted(const QString& bundle, QStringList* recovered);
    TrashReport trash(const std::vector<Entry>& list, bool automatic);
    void setEntries(std::vector<Entry> entries);
    void setLoading(bool loading);

    QSettings m_settings;
    RecentProjects m_recents;
    std::function<QString()> m_recordingsFolder;
    OpenDocuments& m_inUse;
    std::optional<DesktopRecents> m_desktopRecents;
    std::vector<Entry> m_entries;
    bool m_isLoading = false;
    bool m_autoClear = false;
    quint64 m_reloadGeneration = 0;
    QSet<QString> m_toldAutomatic; // bundles auto-clear could not move, already told
};

} // namespace tavrin
