/*
 * Runs one export job at a time whose result is a file for the clipboard, and turns the job's
 * state changes into notices. copyVideo() reads the settings, asks for a destination and starts
 * the job; after that stateChanged() does the rest, reading the job's current state at each call.
 * The file reaches the clipboard only in the finished case.
 */
#include "Editor/ClipboardVideoCopy.h"

#include "Editor/EditorModel.h"
#include "Editor/ProgressNotice.h"
#include "ExportDialog/ExportController.h"
#include "ExportDialog/FileActions.h"
#include "Shell/Preferences.h"

namespace tavrin {

namespace {

// Used both to show the progress notice and to dismiss it; the two must name the same notice or it
// would stay on screen.
const QString kKey = QStringLiteral("clipboard");

} // namespace

ClipboardVideoCopy::ClipboardVideoCopy(EditorModel* model, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_preferences(preferences)
    , m_job(new ExportController(this))
{
    connect(m_job, &ExportController::stateChanged, this, &ClipboardVideoCopy::stateChanged);
}

ClipboardVideoCopy::~ClipboardVideoCopy()
{
    // A copy still running is dropped with the editor; its temporary file goes with it.
    m_job->disconnect(this);
    // Only after the disconnect: a state change raised by cancelling would otherwise reach
    // stateChanged() while this object is being destroyed.
    m_job->cancel();
}

void ClipboardVideoCopy::copyVideo()
{
    // Refusing a second start also keeps m_format true to the running job, since it is overwritten
    // just below.
    if (!m_model->hasClips() || m_job->state().kind == ExportController::State::Kind::running)
        return;
    const ExportSettings settings = m_preferences.exportSettings();
    m_format = settings.format;
    QString why;
    const std::optional<QString> destination
        = ExportController::clipboardDestination(m_model->project(), settings.format, &why);
    // Without a destination the job never starts, so this failure is reported here and not through
    // stateChanged().
    if (!destination) {
        ProgressNotice::result(m_model->notices(), EditorNotice::Style::error,
            QStringLiteral("Could not copy the ") + formatWord(m_format), why);
        return;
    }
    // The previous copy stays until the new one replaces it: the clipboard may still name it.
    m_job->exportProject(m_model->project(), settings, *destination, m_model->compositor());
}

void ClipboardVideoCopy::cancel()
{
    m_job->cancel();
}

QString ClipboardVideoCopy::formatWord(ExportFormat format)
{
    // Every format other than gif reads as MP4, so a new ExportFormat value would need a branch of
    // its own here.
    return format == ExportFormat::gif ? QStringLiteral("GIF") : QStringLiteral("MP4");
}

QString ClipboardVideoCopy::progressTitle(ExportFormat format, double fraction)
{
    return QStringLiteral("Copying the ") + formatWord(format) + QStringLiteral("… ")
        + ProgressNotice::percent(fraction);
}

void ClipboardVideoCopy::stateChanged()
{
    const ExportController::State state = m_job->state();
    EditorNotices& notices = m_model->notices();
    switch (state.kind) {
    case ExportController::State::Kind::running:
        ProgressNotice::show(notices, kKey, progressTitle(m_format, state.fraction), state.stage, [this] { cancel(); });
        return;
    case ExportController::State::Kind::finished:
        FileActions::copyToClipboard(state.path);
        ProgressNotice::result(notices, EditorNotice::Style::success,
            QStringLiteral("Copied the ") + formatWord(m_format) + QStringLiteral(" to the clipboard"),
            QStringLiteral("Paste it into a chat, an email or a document."));
        // A result is handled once: with the job back at idle, a later call takes the idle case
        // and does not copy the file again.
        m_job->setState(ExportController::State::idle());
        return;
    case ExportController::State::Kind::failed:
        ProgressNotice::result(notices, EditorNotice::Style::error,
            QStringLiteral("Could not copy the ") + formatWord(m_format), state.message);
        m_job->setState(ExportController::State::idle());
        return;
    case ExportController::State::Kind::idle:
        notices.dismissProgress(kKey);
        return;
    }
}

} // namespace tavrin
