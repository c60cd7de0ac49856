/*
 * Builds the Audio menu from the model's current edits, when it is about to open and whenever the
 * state of the timeline's keys changes. The items hold no state of their own: choosing one calls
 * the model, and the next rebuild shows what came of it.
 */
#include "Timeline/AudioMenu.h"

#include "Project/ProjectDocument.h"
#include "Timeline/AudioLaneLayout.h"
#include "Timeline/TimelineModel.h"

namespace tavrin {

AudioMenu::AudioMenu(TimelineModel* model, QWidget* parent)
    : QMenu(parent)
    , m_model(model)
{
    connect(this, &QMenu::aboutToShow, this, &AudioMenu::rebuild);
    // The items' keys act through the menu's button also while the menu is closed, so they follow the keys' state.
    connect(model, &TimelineModel::shortcutsActiveChanged, this, &AudioMenu::rebuild);
    // Filled at once, so that the items' keys exist before the menu is first opened.
    rebuild();
}

QString AudioMenu::help()
{
    return QStringLiteral("Record narration, import audio, or switch the recording's own tracks off");
}

void AudioMenu::rebuild()
{
    // Deletes the former items with their shortcuts and connections, so rebuilding does not pile
    // them up.
    clear();
    const bool keys = m_model->shortcutsActive();
    QAction* record = addAction(
        QStringLiteral("Record Narration…"), this, [this] { m_model->performAudio(AudioCommand::recordNarration); });
    QAction* import
        = addAction(QStringLiteral("Import Audio…"), this, [this] { m_model->performAudio(AudioCommand::importFile); });
    if (keys) {
        record->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
        import->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    }

    const AudioState& audio = m_model->edits().audio;
    const std::vector<CaptureChannel> channels = EditState::captureChannels(m_model->document()->project().metadata);
    if (!channels.empty()) {
        addSeparator();
        addSection(QStringLiteral("From the recording"));
        for (const CaptureChannel channel : channels) {
            QAction* item = addAction(AudioLaneLayout::channelTitle(channel));
            item->setCheckable(true);
            // Set before toggled is connected; otherwise filling the menu would itself call
            // switchChannel.
            item->setChecked(AudioLaneLayout::isChannelOn(audio, channel));
            connect(item, &QAction::toggled, this, [this, channel](bool on) { m_model->switchChannel(channel, on); });
        }
    }

    if (!m_model->audioRows().empty()) {
        addSeparator();
        // Copied into the item's action, so that choosing it does what its text says even if the
        // state has changed since.
        const bool collapsed = audio.isCollapsed;
        addAction(collapsed ? QStringLiteral("Show Audio Tracks") : QStringLiteral("Fold Audio Tracks Away"), this,
            [this, collapsed] { m_model->setAudioCollapsed(!collapsed); });
    }
}

} // namespace tavrin
