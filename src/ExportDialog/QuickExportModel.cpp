/*
 * Runs one recording's quick export as a small state machine: rendering until the poster still has
 * finished or failed, then idle, exporting, and finished or failed. Saving and copying both go
 * through run(), which hands the job to the export controller; follow() turns that controller's
 * changes into this model's state. A success returns to idle after a delay, a failure waits to be
 * dismissed. Format and quality are read from the preferences when needed, not kept here.
 */
#include "ExportDialog/QuickExportModel.h"

#include "ExportDialog/FileActions.h"
#include "Playback/PreviewController.h"
#include "Render/StillRenderer.h"
#include "Shell/FileManagerReveal.h"
#include "Shell/Preferences.h"
#include "Support/Continuation.h"
#include "Support/Log.h"
#include "Support/PlainText.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tavrin {

namespace {

class QtResetTimer : public QuickExportResetTimer {
public:
    QtResetTimer() { m_timer.setSingleShot(true); }
    void start(double seconds, std::function<void()> elapsed) override
    {
        // Drops the callback of the previous start; otherwise each restart would add one more
        // connection and a single timeout would run them all.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(elapsed));
        m_timer.start(int(seconds * 1000));
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

QuickExportModel::QuickExportModel(const RecordingProject& project, std::shared_ptr<Compositor> compositor,
    Preferences& preferences, std::unique_ptr<QuickExportResetTimer> resetTimer, QObject* parent)
    : QObject(parent)
    , m_project(project)
    , m_compositor(std::move(compositor))
    , m_preferences(preferences)
    , m_resetTimer(resetTimer ? std::move(resetTimer) : std::make_unique<QtResetTimer>())
{
    connect(&m_export, &ExportController::stateChanged, this, &QuickExportModel::follow);
    connect(&m_preferences, &Preferences::exportSettingsChanged, this, &QuickExportModel::summaryChanged);

    // The poster: a 600-pixel still 35 % into the edit, drawn on a pool thread.
    const double time = posterTime(m_project.edits.cuts.outputDuration());
    auto* watcher = new QFutureWatcher<StillRenderer::Frame>(this);
    // Connected before setFuture() below, so a still that finishes at once is not missed. The
    // watcher is the model's child, so this cannot run once the model is gone.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        QImage poster;
        try {
            poster = watcher->future().result().image();
        } catch (const std::exception&) {
            // No poster: the card shows without one and the actions become available all the same.
        }
        if (!poster.isNull()) {
            m_poster = poster;
            emit posterChanged();
        }
        // Reached with or without a poster. Until then copy() and run() turn requests away, as
        // they accept only the idle state.
        if (m_state.kind == State::Kind::rendering) {
            qCInfo(log::exporter).noquote()
                << "quick export ready for" << PlainText::oneLine(QFileInfo(m_project.url).completeBaseName());
            setState({ State::Kind::idle });
        }
    });
    watcher->setFuture(StillRenderer::render(m_project, m_compositor, time, kPosterHeight));
}

QuickExportModel::~QuickExportModel() = default;

void QuickExportModel::startLivePreview()
{
    if (!m_compositor || m_preview)
        return;
    struct Media {
        CutComposition composition;
        std::optional<CutComposition> camera;
        RenderScene scene;
    };
    // A muted preview needs no audio mix; a camera that cannot be read leaves the preview without it. The scene
    // is built here too, away from the main thread.
    continueWith(QtConcurrent::run([project = m_project, compositor = m_compositor] {
        // Not caught here, unlike the camera: when the recording itself cannot be composed, the
        // exception travels in the future and result() rethrows it in the handler below, which
        // leaves the model without a preview.
        Media media { CutComposition::makeNow(project), std::nullopt, {} };
        try {
            media.camera = CutComposition::cameraNow(project);
        } catch (const std::exception& error) {
            qCWarning(log::exporter) << "the quick-export preview plays without the camera:" << error.what();
        }
        media.scene = PreviewController::sceneFor(project, compositor);
        return media;
    }),
        this, [this](QFuture<Media> future) {
            try {
                Media media = future.result();
                m_preview = std::make_unique<PreviewController>(m_project, m_compositor, std::move(media.scene),
                    std::move(media.composition), std::nullopt, std::move(media.camera), true, true);
            } catch (const std::exception& error) {
                qCWarning(log::exporter) << "no quick-export live preview:" << error.what();
                return;
            }
            // The call is a toggle, so a preview that already plays would be paused by it.
            if (!m_preview->isPlaying())
                m_preview->togglePlayback();
            emit previewChanged();
        });
}

// 35 % into the edit, but at least 0.1 s before its end and never negative: 10 s gives 3.5, while
// 0.12 s gives 0.02 because 0.042 lies too close to the end. An empty edit gives 0.
double QuickExportModel::posterTime(double duration)
{
    return std::min(std::max(0.35 * duration, 0.0), std::max(duration - 0.1, 0.0));
}

QString QuickExportModel::summary(const ExportSettings& settings)
{
    QStringList parts;
    if (settings.format == ExportFormat::gif) {
        parts = { QStringLiteral("Will export GIF"), QStringLiteral("%1px").arg(outputWidth(settings.gifQuality)),
            QStringLiteral("%1fps").arg(frameRate(settings.gifQuality)), label(settings.gifQuality) };
    } else {
        parts = { QStringLiteral("Will export MP4"), label(settings.videoQuality),
            QStringLiteral("%1fps").arg(settings.videoFrameRate), label(settings.compression) };
    }
    return parts.join(QStringLiteral(" · "));
}

QString QuickExportModel::summary() const
{
    return summary(m_preferences.exportSettings());
}

// Setting an equal state emits nothing, so repeated calls with the same values are harmless.
void QuickExportModel::setState(const State& state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void QuickExportModel::save(QWidget* parent)
{
    // The model or the window may be gone by the time a path is chosen, hence the guarded
    // pointers. The state is checked only then, in run(): a path chosen while the model is not
    // idle is dropped.
    QPointer<QuickExportModel> self(this);
    ExportController::chooseDestination(
        parent, m_project, m_preferences.exportSettings().format,
        [self, window = QPointer(parent)](std::optional<QString> path) {
            if (self && path)
                self->run(*path, QStringLiteral("Saved"),
                    [window](const QString& saved) { revealInFileManager(saved, window.data()); });
        });
}

void QuickExportModel::copy()
{
    if (m_state.kind != State::Kind::idle)
        return;
    QString error;
    const auto destination
        = ExportController::clipboardDestination(m_project, m_preferences.exportSettings().format, &error);
    if (!destination) {
        // No job was started, so the failure is set here directly rather than through follow().
        setState({ State::Kind::failed, 0, {}, {}, error });
        return;
    }
    run(*destination, QStringLiteral("Copied"), &FileActions::copyToClipboard);
}

void QuickExportModel::run(
    const QString& destination, const QString& message, std::function<void(const QString&)> followUp)
{
    if (m_state.kind != State::Kind::idle)
        return;
    m_resetTimer->stop();
    // Kept before the job starts, because follow() reads it when the job finishes.
    m_message = message;
    m_export.exportProject(m_project, m_preferences.exportSettings(), destination, m_compositor, std::move(followUp));
}

void QuickExportModel::cancelExport()
{
    m_export.cancel();
}

void QuickExportModel::dismissFailure()
{
    if (m_state.kind != State::Kind::failed)
        return;
    // A failed job has to be put back to idle as well, or the controller would keep its failure.
    // One from copy() finding no destination never reached the controller, so the last line clears
    // it.
    if (m_export.state().kind == ExportController::State::Kind::failed)
        m_export.setState(ExportController::State::idle());
    setState({ State::Kind::idle });
}

// Mirrors the controller's state, adding the message and the timed return to idle after a success. A failure stays
// until the user has read it and dismisses it: its sentence is longer than a glance.
void QuickExportModel::follow()
{
    using Kind = ExportController::State::Kind;
    const ExportController::State& job = m_export.state();
    switch (job.kind) {
    case Kind::running:
        setState({ State::Kind::exporting, job.fraction, job.stage, {}, {} });
        return;
    case Kind::idle:
        setState({ State::Kind::idle });
        return;
    case Kind::finished:
        setState({ State::Kind::finished, 0, {}, job.path, m_message });
        // Resets the controller rather than this model: its change comes back through follow(),
        // which sets idle here, so the two stay in step.
        m_resetTimer->start(kResetSeconds, [this] { m_export.setState(ExportController::State::idle()); });
        return;
    case Kind::failed:
        setState({ State::Kind::failed, 0, {}, {}, job.message });
        return;
    }
}

} // namespace tavrin
