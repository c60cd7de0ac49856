#include "ExportDialog/ExportController.h"

#include "Export/ExportFolder.h"
#include "Export/GifExporter.h"
#include "Export/VideoExporter.h"
#include "Project/RecordingLibrary.h"
#include "Render/BackgroundImageResolver.h"
#include "Shell/AppPaths.h"
#include "Shell/Prompter.h"
#include "Support/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

Q_LOGGING_CATEGORY(lcExportDialog, "app.tavrin.recorder.exportdialog")

namespace {

QString extensionFor(ExportFormat format)
{
    return format == ExportFormat::gif ? QStringLiteral("gif") : QStringLiteral("mp4");
}

QString baseName(const RecordingProject& project)
{
    return QFileInfo(QDir::cleanPath(project.url)).completeBaseName();
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes `folder` (one level) and checks it is a real folder of this user, readable only by them. lstat, so a
// symbolic link planted at the name is refused rather than followed. A refusal says what is in the way.
bool makePrivateFolder(const QString& folder, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QStringLiteral("Could not create the folder %1: %2.").arg(folder, systemReason()));
    struct stat info { };
    if (::lstat(path.constData(), &info) != 0)
        return fail(QStringLiteral("Could not look at the folder %1: %2.").arg(folder, systemReason()));
    if (S_ISLNK(info.st_mode))
        return fail(QStringLiteral("The folder %1 is a link, not a private folder of this user.").arg(folder));
    if (S_ISREG(info.st_mode))
        return fail(QStringLiteral("The folder %1 is a file, not a folder.").arg(folder));
    if (!S_ISDIR(info.st_mode))
        return fail(QStringLiteral("The folder %1 is not a folder.").arg(folder));
    if (info.st_uid != ::getuid())
        return fail(QStringLiteral("The folder %1 belongs to another user.").arg(folder));
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return fail(QStringLiteral("The folder %1 is open to other users and could not be made private: %2.")
                        .arg(folder, systemReason()));
    return true;
}

} // namespace

ExportController::ExportController(QObject* parent)
    : QObject(parent)
{
}

// A running job is left to finish: its watcher outlives the controller and still records a success.
ExportController::~ExportController() = default;

void ExportController::setState(const State& state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void ExportController::exportProject(const RecordingProject& project, const ExportSettings& settings,
    const ExportDestination& destination, std::shared_ptr<Compositor> compositor,
    std::function<void(const QString&)> followUp)
{
    if (m_future.isRunning())
        m_future.cancel();
    const quint64 token = ++m_token;
    setState(State::running(0, QStringLiteral("Preparing")));

    const QImage background = BackgroundImageResolver::image(project.render.background);

    // Reports come from the exporter's thread; each becomes one queued call on the main thread that does nothing
    // once the controller is gone, the job is no longer current or the state has left running.
    QPointer<ExportController> self(this);
    auto progress = [self, token](const ExportProgress& report) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, token, report] {
                if (!self || self->m_token != token || self->m_state.kind != State::Kind::running)
                    return;
                self->setState(State::running(report.fraction, report.stage));
            },
            Qt::QueuedConnection);
    };

    QFuture<void> future = settings.format == ExportFormat::gif
        ? GifExporter::exportProject(project, settings, destination, std::move(compositor), background, progress)
        : VideoExporter::exportMovie(project, settings, destination, std::move(compositor), background, progress);
    m_future = future;

    // Not parented to the controller: a job whose owner went away still records its export.
    auto* watcher = new QFutureWatcher<void>();
    const QString bundle = project.url;
    const ExportFormat format = settings.format;
    // The bundle is held until the job has ended, whoever still owns it by then.
    auto held = std::make_shared<OpenDocuments::Hold>(m_inUse ? m_inUse->hold(bundle) : OpenDocuments::Hold());
    connect(watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, self, token, future, bundle, format, destination, followUp, held] {
            watcher->deleteLater();
            const auto release = qScopeGuard([&held] { held->release(); });
            if (self) {
                self->finishJob(token, future, bundle, format, destination, followUp);
                return;
            }
            try {
                QFuture<void>(future).waitForFinished();
                if (!future.isCanceled()) {
                    RecordingLibrary::noteExport(bundle, format == ExportFormat::gif ? "GIF" : "MP4");
                    if (followUp)
                        followUp(destination.placed());
                }
            } catch (const std::exception& error) {
                qCWarning(lcExportDialog) << "export of a closed editor failed:" << error.what();
            }
        });
    watcher->setFuture(future);
}

void ExportController::finishJob(quint64 token, const QFuture<void>& future, const QString& bundle, ExportFormat format,
    const ExportDestination& destination, const std::function<void(const QString&)>& followUp)
{
    if (token != m_token)
        return; // superseded or cancelled: this job no longer speaks
    // A failed job also reads as cancelled (Qt 6 marks a future that holds an exception so): the exception is
    // looked for first.
    try {
        QFuture<void>(future).waitForFinished();
    } catch (const Error& error) {
        qCWarning(lcExportDialog) << "export failed:" << error.message() << error.detail();
        setState(State::failed(error.message()));
        return;
    } catch (const std::exception& error) {
        qCWarning(lcExportDialog) << "export failed:" << error.what();
        setState(State::failed(QStringLiteral("The export failed.")));
        return;
    }
    if (future.isCanceled()) {
        setState(State::idle());
        return;
    }
    RecordingLibrary::noteExport(bundle, format == ExportFormat::gif ? "GIF" : "MP4");
    setState(State::finished(destination.placed()));
    if (followUp)
        followUp(destination.placed());
}

void ExportController::cancel()
{
    if (m_future.isRunning())
        m_future.cancel();
    m_future = {};
    ++m_token;
    setState(State::idle());
}

QString ExportController::defaultFileName(const RecordingProject& project, ExportFormat format)
{
    return baseName(project) + QLatin1Char('.') + extensionFor(format);
}

QString ExportController::exportDirectory()
{
    return tavrin::exportDirectory();
}

QString ExportController::nextFreeDestination(
    const QString& folder, const RecordingProject& project, ExportFormat format)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(defaultFileName(project, format));
    for (qint64 n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = dir.filePath(
            QStringLiteral("%1 (%2).%3").arg(baseName(project), QString::number(n), extensionFor(format)));
    return candidate;
}

void ExportController::chooseDestination(QWidget* parent, const RecordingProject& project, ExportFormat format,
    std::function<void(std::optional<QString>)> answer)
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Export");
    panel.folder = QDir(exportDirectory()).filePath(defaultFileName(project, format));
    // The format's one type, named as the format: a name typed without its suffix gets it, so the file says what it
    // holds.
    panel.filters
        = { format == ExportFormat::gif ? QStringLiteral("GIF image (*.gif)") : QStringLiteral("MP4 video (*.mp4)") };
    Prompter::current().saveFile(
        parent, panel, [answer = std::move(answer)](std::optional<Prompter::SaveChoice> chosen) {
            if (!chosen)
                answer(std::nullopt);
            else
                answer(chosen->path);
        });
}

QString ExportController::clipboardFolder()
{
    return QDir(AppPaths::support()).filePath(QStringLiteral("Clipboard"));
}

std::optional<QString> ExportController::clipboardDestination(
    const RecordingProject& project, ExportFormat format, QString* error)
{
    const QString support = AppPaths::support();
    QDir().mkpath(support);
    const QString folder = clipboardFolder();
    if (!makePrivateFolder(folder, error))
        return std::nullopt;
    return QDir(folder).filePath(defaultFileName(project, format));
}

} // namespace tavrin
