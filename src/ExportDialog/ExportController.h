#pragma once

#include "Export/ExportDestination.h"
#include "Project/ExportSettings.h"
#include "Project/OpenDocuments.h"
#include "Project/RecordingProject.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tavrin {

class Compositor;

// Runs one export at a time for one owner (the export sheet, the editor's clipboard copy, the quick-export
// widget) and publishes its state. Main thread only.
//
// The exporters write beside the destination and rename over it only when complete, so nothing here ever removes
// a file: a failed or cancelled export leaves whatever was at the destination byte for byte.
//
// Every export carries a token. Starting another export or cancel() retires the token of the running one; from
// then on that job sets no state, records nothing and its progress is dropped, so a late completion can never
// overwrite the state of a newer job. A job whose controller is destroyed still runs to its end and records a
// successful export in the bundle.
//
// Given the application's registry of bundles in use, each job holds its bundle there from its start to its end, so
// the library's auto-clear leaves a recording alone while it is being exported, also after its window closed.
class ExportController : public QObject {
    Q_OBJECT

public:
    struct State {
        enum class Kind { running, finished, failed, idle };
        Kind kind = Kind::idle;
        double fraction = 0; // running: 0 to 1
        QString stage; // running: the text of the last progress report, "Preparing" before the first
        QString path; // finished: the file written
        QString message; // failed: the sentence for the user

        static State running(double fraction, const QString& stage)
        {
            return { Kind::running, fraction, stage, {}, {} };
        }
        static State finished(const QString& path) { return { Kind::finished, 0, {}, path, {} }; }
        static State failed(const QString& message) { return { Kind::failed, 0, {}, {}, message }; }
        static State idle() { return {}; }
        bool operator==(const State&) const = default;
    };

    explicit ExportController(QObject* parent = nullptr);
    ~ExportController() override;

    // The registry the following jobs hold their bundles in (none: they hold nothing).
    void setInUse(OpenDocuments* registry) { m_inUse = registry; }

    const State& state() const { return m_state; }
    // Emits stateChanged only when the value differs. Owners assign idle to dismiss a result.
    void setState(const State& state);

    // Starts an export of a copy of `project` to `destination` (MP4 or GIF by settings.format) and returns at
    // once with the state running(0, "Preparing"); a job still running is cancelled first. On success the export
    // is noted in the bundle's exported.json ("GIF" or "MP4") before the state becomes finished(the file written:
    // the destination, or the next free name beside it for a made-up name that was taken meanwhile); a failure
    // ends as failed(the exporter's sentence); a cancel as idle.
    //
    // `followUp` runs on the main thread with the file written after a success (the clipboard copy, revealing the
    // file), also when the controller is gone by then, but never for a job that was cancelled or superseded.
    void exportProject(const RecordingProject& project, const ExportSettings& settings,
        const ExportDestination& destination, std::shared_ptr<Compositor> compositor,
        std::function<void(const QString&)> followUp = {});
    // Cancels the running job (its temporary file is removed by the exporter) and sets idle at once.
    void cancel();

    // The bundle's folder name without ".tavrin", then ".gif" or ".mp4".
    static QString defaultFileName(const RecordingProject& project, ExportFormat format);
    // The default export folder (the user's Downloads folder).
    static QString exportDirectory();
    // The first of folder/base.ext, folder/base (2).ext, folder/base (3).ext … at which nothing exists. Nothing is
    // reserved: an export to it is given it as a made-up name (ExportDestination::freeName), which takes the next
    // free name when it is taken by the time the file is complete.
    static QString nextFreeDestination(const QString& folder, const RecordingProject& project, ExportFormat format);
    // Asks for a file with a save panel through the prompter in force, starting in exportDirectory() with the
    // default file name; answer gets the path, or nothing when the panel was cancelled. The path ends in the
    // format's suffix ("Take" typed for a GIF is "Take.gif"). A chosen existing file is replaced only once the export
    // succeeds.
    static void chooseDestination(QWidget* parent, const RecordingProject& project, ExportFormat format,
        std::function<void(std::optional<QString>)> answer);
    // Where a copy for the clipboard goes: one fixed name per project and format in the user's private clipboard
    // folder (support folder/Clipboard, created with mode 0700). Nothing when that folder cannot be made private:
    // it is a symbolic link, not a folder, or owned by someone else; `error` then says why.
    static std::optional<QString> clipboardDestination(
        const RecordingProject& project, ExportFormat format, QString* error = nullptr);
    // The clipboard folder itself (for tests and the Trash's auto-clear).
    static QString clipboardFolder();

signals:
    void stateChanged();

private:
    void finishJob(quint64 token, const QFuture<void>& future, const QString& bundle, ExportFormat format,
        const ExportDestination& destination, const std::function<void(const QString&)>& followUp);

    State m_state;
    QFuture<void> m_future;
    quint64 m_token = 0;
    QPointer<OpenDocuments> m_inUse;
};

} // namespace tavrin
