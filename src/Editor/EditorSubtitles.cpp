/*
 * Turns the subtitles of one editor's project on and off and reports the generator's progress as
 * notices. Control enters through toggle() or transcribe(). The generator listens to the project,
 * hands its captions to a callback that edits the model, and sends state changes that
 * stateChanged() turns into notices. Whether subtitles count as on is worked out from the edit and
 * the generator, and m_on holds only the last value announced. Both sources must therefore lead to
 * updateOn(), which signals when the answer differs.
 */
#include "Editor/EditorSubtitles.h"

#include "Editor/EditorModel.h"
#include "Editor/ProgressNotice.h"
#include "Platform/Speech/SpeechTranscription.h"
#include "Project/ProjectDocument.h"

#include <QPointer>

#include <algorithm>

namespace tavrin {

namespace {

const QString kKey = QStringLiteral("subtitles");

bool holdsSubtitles(const std::vector<Annotation>& annotations)
{
    return std::any_of(annotations.begin(), annotations.end(), [](const Annotation& a) { return a.isSubtitle; });
}

} // namespace

EditorSubtitles::EditorSubtitles(EditorModel* model, SubtitleSettings& settings, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_generator(new SubtitleGenerator(settings, this))
{
    connect(m_generator, &SubtitleGenerator::stateChanged, this, &EditorSubtitles::stateChanged);
    connect(model, &EditorModel::projectChanged, this, &EditorSubtitles::updateOn);
    // Takes the starting value without a signal, so whoever shows it reads subtitlesOn() once and
    // then follows subtitlesOnChanged, as the editor window does.
    m_on = subtitlesOn();
}

EditorSubtitles::~EditorSubtitles()
{
    // A job still running ends with the editor and says nothing more.
    m_generator->disconnect(this);
    // Cancelled only after the disconnect, because a state change from the cancel would otherwise
    // run stateChanged() on an object being destroyed.
    m_generator->cancel();
}

bool EditorSubtitles::offered()
{
    return !SpeechTranscription::installedLocales().isEmpty();
}

bool EditorSubtitles::hasSubtitles() const
{
    return holdsSubtitles(m_model->project().edits.annotations);
}

bool EditorSubtitles::subtitlesOn() const
{
    return hasSubtitles() || m_generator->isWorking();
}

void EditorSubtitles::toggle()
{
    // The running job is checked before the edit: when subtitles are being made again over earlier
    // ones, the first press only stops the job and the earlier ones stay. A second press then
    // removes them.
    if (m_generator->isWorking()) {
        m_generator->cancel();
        return;
    }
    if (hasSubtitles()) {
        m_model->edit(QStringLiteral("Remove Subtitles"),
            [](EditState& edits) { edits.annotations = SubtitleBuilder::replacingSubtitles(edits.annotations, {}); });
        m_generator->cancel();
        EditorNotice notice;
        notice.style = EditorNotice::Style::undo;
        notice.title = QStringLiteral("Subtitles turned off");
        m_model->notices().show(std::move(notice));
        return;
    }
    transcribe();
}

void EditorSubtitles::transcribe()
{
    if (m_generator->listens(m_model->project()).empty()) {
        ProgressNotice::result(m_model->notices(), EditorNotice::Style::error,
            QStringLiteral("There is no sound to transcribe"),
            QStringLiteral("Record narration with Audio ▾ on the timeline first."));
        return;
    }
    m_generator->load();
    if (m_generator->installedIDs().isEmpty())
        return; // no speech model: the generator would only fail with the language missing
    // Both callbacks may run long after this method returns, so they hold a guarded pointer: with
    // the model gone, the first answers with an empty project and the second does nothing.
    QPointer<EditorModel> model(m_model);
    m_generator->generate([model] { return model ? model->project() : RecordingProject {}; },
        [model](std::vector<Annotation> captions) {
            // Nothing heard and no earlier subtitles to drop: the edit stays as it is, and an undo step here
            // would undo nothing.
            if (!model || (captions.empty() && !holdsSubtitles(model->project().edits.annotations)))
                return;
            // The inner lambda holds the captions by reference, so it relies on edit() running it
            // before the callback returns. It reads the annotations from the edit state it is
            // given, not from a copy taken when the job began.
            model->edit(QStringLiteral("Subtitles"), [&](EditState& edits) {
                edits.annotations = SubtitleBuilder::replacingSubtitles(edits.annotations, captions);
            });
        });
}

QString EditorSubtitles::progressTitle(std::optional<double> fraction)
{
    const QString title = QStringLiteral("Transcribing…");
    return fraction ? title + QLatin1Char(' ') + ProgressNotice::percent(*fraction) : title;
}

QString EditorSubtitles::addedTitle(int count)
{
    // Only a count of exactly 1 drops the plural: 0 would give "Added 0 subtitles", but
    // stateChanged() asks for this title only above zero.
    return QStringLiteral("Added ") + QString::number(count) + QStringLiteral(" subtitle")
        + (count == 1 ? QString() : QStringLiteral("s"));
}

void EditorSubtitles::stateChanged()
{
    EditorNotices& notices = m_model->notices();
    const SubtitleGenerator::State& state = m_generator->state();
    if (const auto* working = std::get_if<SubtitleGenerator::Working>(&state)) {
        // The notice belongs to the model and can outlast this object, so its Cancel action checks
        // that the generator still exists.
        ProgressNotice::show(notices, kKey, progressTitle(working->progress), working->message,
            [generator = QPointer<SubtitleGenerator>(m_generator)] {
                if (generator)
                    generator->cancel();
            });
    } else if (const auto* finished = std::get_if<SubtitleGenerator::Finished>(&state)) {
        if (finished->count > 0)
            ProgressNotice::result(notices, EditorNotice::Style::success, addedTitle(finished->count),
                QStringLiteral("Double-click one on the preview to fix a word."));
        else
            ProgressNotice::result(notices, EditorNotice::Style::error, QStringLiteral("No speech was found"),
                QStringLiteral("Try another language or audio track in the inspector."));
    } else if (const auto* failed = std::get_if<SubtitleGenerator::Failed>(&state)) {
        ProgressNotice::result(
            notices, EditorNotice::Style::error, QStringLiteral("Could not make subtitles"), failed->message);
    } else {
        notices.dismissProgress(kKey);
    }
    // Runs after every state, since a job starting or ending can change the answer without any
    // edit. For example, a first transcription that fails goes from off to on and back to off
    // while the project stays untouched.
    updateOn();
}

void EditorSubtitles::updateOn()
{
    // projectChanged also comes for edits that have nothing to do with subtitles; comparing with
    // the last announced value keeps those from sending a signal.
    const bool on = subtitlesOn();
    if (on == m_on)
        return;
    m_on = on;
    emit subtitlesOnChanged(on);
}

} // namespace tavrin
