/*
 * Carries a voice-over take from count-in to audio track, joining the recorder, the preview and
 * the document. A take goes through begin() and then finish() or discard(); m_start, written by
 * begin(), hands them the playhead's time. The recorder answers later through futures, so what
 * follows a start or a finish sits in continuations that first check that the narration still
 * exists. A posed narration has a null model, so each setter and command tests m_posedDevice
 * before it touches anything else.
 */
#include "Editor/EditorNarration.h"

#include "Editor/EditorModel.h"
#include "Editor/ProgressNotice.h"
#include "Export/AudioImport.h"
#include "Playback/PreviewController.h"
#include "Project/ProjectDocument.h"
#include "Shell/Preferences.h"
#include "Support/Continuation.h"
#include "Timeline/TimelineModel.h"

#include <QFileInfo>
#include <QPointer>
#include <QSettings>

namespace tavrin {

namespace {

const QString kCountdownKey = QStringLiteral("narration.countdown");
const QString kPlaysVideoKey = QStringLiteral("narration.playsVideo");

// Other values fall back to 3, whether stored or passed in: 4 becomes 3, while 0, no count-in,
// stays 0.
int validCountdown(int seconds)
{
    return seconds == 0 || seconds == 3 || seconds == 5 ? seconds : 3;
}

} // namespace

EditorNarration::EditorNarration(EditorModel* model, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_preferences(preferences)
    , m_recorder(new NarrationRecorder(this))
{
    const QSettings stored(preferences.fileName(), QSettings::IniFormat);
    m_countdown = validCountdown(stored.value(kCountdownKey, 3).toInt());
    const QVariant plays = stored.value(kPlaysVideoKey, true);
    // The INI form reads back as the text "true" or "false".
    m_playsVideo = plays.typeId() == QMetaType::QString ? plays.toString() != QLatin1String("false") : plays.toBool();
}

std::unique_ptr<EditorNarration> EditorNarration::posed(Pose pose, Preferences& preferences)
{
    auto narration = std::make_unique<EditorNarration>(nullptr, preferences);
    // The constructor has already made a recorder; it goes before its pointer is overwritten. The
    // posed one, which must not be null, then gets the narration as its owner.
    delete narration->m_recorder;
    narration->m_recorder = pose.recorder.release();
    narration->m_recorder->setParent(narration.get());
    narration->m_microphones = std::move(pose.microphones);
    // The outer optional is filled even when the pose names no microphone, so an empty inner value
    // still marks the narration as posed.
    narration->m_posedDevice = std::move(pose.deviceID);
    narration->m_countdown = validCountdown(pose.countdown);
    narration->m_playsVideo = pose.playsVideo;
    return narration;
}

// The recorder is a child object, deleted only in QObject's destructor, so it can still be asked
// for its phase here.
EditorNarration::~EditorNarration()
{
    // A posed recorder runs nothing that could be cancelled.
    if (!m_posedDevice && m_recorder->phase().kind != NarrationRecorder::PhaseKind::idle)
        m_recorder->cancel();
}

void EditorNarration::setCountdown(int seconds)
{
    if (m_posedDevice)
        return;
    // Made valid before the comparison: 4 while the count-in is 3 writes nothing and emits
    // nothing.
    seconds = validCountdown(seconds);
    if (seconds == m_countdown)
        return;
    m_countdown = seconds;
    QSettings(m_preferences.fileName(), QSettings::IniFormat).setValue(kCountdownKey, seconds);
    emit countdownChanged();
}

void EditorNarration::setPlaysVideo(bool plays)
{
    if (m_posedDevice)
        return;
    if (plays == m_playsVideo)
        return;
    m_playsVideo = plays;
    QSettings(m_preferences.fileName(), QSettings::IniFormat).setValue(kPlaysVideoKey, plays);
    emit playsVideoChanged();
}

std::optional<QString> EditorNarration::deviceID() const
{
    if (m_posedDevice)
        return *m_posedDevice;
    return m_preferences.capture().microphoneDeviceID;
}

void EditorNarration::setDeviceID(const std::optional<QString>& id)
{
    if (m_posedDevice)
        return;
    if (id == deviceID())
        return;
    CaptureOptions options = m_preferences.capture();
    options.microphoneDeviceID = id;
    m_preferences.setCapture(options);
    emit deviceIDChanged();
}

// The check matters because playback is toggled: without it, a preview at rest would start.
void EditorNarration::pause()
{
    PreviewController* controller = m_model->controller();
    if (controller && controller->isPlaying())
        controller->togglePlayback();
}

void EditorNarration::begin()
{
    if (m_posedDevice)
        return;
    PreviewController* controller = m_model->controller();
    if (m_recorder->phase().kind != NarrationRecorder::PhaseKind::idle || !controller || !m_model->hasClips())
        return;
    m_microphones = CaptureDevices::microphones();
    // Paused before the time is read, so that the playhead rests at the take's start during the
    // count-in.
    pause();
    m_start = controller->currentTime();
    if (m_model->project().edits.audio.isCollapsed)
        m_model->document()->setAudioLanesCollapsed(false);
    if (TimelineModel* timeline = m_model->timeline())
        timeline->setNarration(m_recorder, m_start);
    const QString file = AudioImport::narrationURL(m_model->project());

    QPointer<EditorNarration> self(this);
    continueWith(m_recorder->start(deviceID(), file, m_countdown), this, [self] {
        // A take finished or discarded during the count-in leaves nothing to do here.
        if (!self || self->m_recorder->phase().kind != NarrationRecorder::PhaseKind::recording)
            return;
        PreviewController* controller = self->m_model->controller();
        // Playback may have been started during the count-in; a toggle would then stop it.
        if (self->m_playsVideo && controller && !controller->isPlaying())
            controller->togglePlayback();
    }).onFailed(this, [self](const std::exception& error) {
        if (self)
            ProgressNotice::result(self->m_model->notices(), EditorNotice::Style::error,
                QStringLiteral("Could not record narration"), EditorModel::sentence(error));
    });
}

void EditorNarration::finish()
{
    if (m_posedDevice)
        return;
    pause();
    // Copied, since a later begin() writes m_start anew, while this take's track is added only
    // once the recorder has finished.
    const double start = m_start;
    QPointer<EditorNarration> self(this);
    continueWith(m_recorder->finish(), this, [self, start](std::optional<NarrationRecorder::Take> take) {
        if (!self)
            return;
        if (!take) {
            ProgressNotice::result(self->m_model->notices(), EditorNotice::Style::error,
                QStringLiteral("Nothing was recorded"), QStringLiteral("The take was too short to keep."));
            return;
        }
        self->m_model->edit(QStringLiteral("Record Narration"), [&](EditState& edits) {
            // Made inside the edit, so the label is worked out from the tracks the edit finds. A
            // take of 4 s begun at 12 s gives start 12, sourceStart 0 and duration 4.
            AudioTrack track;
            track.source = QFileInfo(take->url).fileName();
            track.label = AudioImport::narrationLabel(edits.audio);
            track.origin = AudioOrigin::narration;
            track.start = start;
            track.sourceStart = 0;
            track.duration = take->duration;
            edits.audio.added.push_back(track);
        });
    });
}

void EditorNarration::discard()
{
    if (m_posedDevice)
        return;
    pause();
    m_recorder->cancel();
    // The video may have played on during the take: begun at 12 s and dropped 5 s later, the
    // playhead goes back from 17 to 12.
    if (PreviewController* controller = m_model->controller())
        controller->seek(m_start);
}

} // namespace tavrin
