/*
 * Derives the timeline's audio rows from an edit and its project, and flips the mute behind a row.
 * Captured channels come first, then the added tracks in their stored order. Rows are copies, so
 * after a toggle they must be derived again to show the new state.
 */
#include "Project/AudioRow.h"

#include "Project/CaptureMetadata.h"
#include "Project/EditState.h"
#include "Project/RecordingProject.h"
#include "Support/FileNames.h"

#include <QDir>

namespace tavrin {

// The order carries meaning: audioRows takes a channel's position here as its track number in the
// capture file, so system audio must stay before the microphone.
std::vector<CaptureChannel> EditState::captureChannels(const CaptureMetadata& metadata)
{
    std::vector<CaptureChannel> channels;
    if (metadata.hasSystemAudio)
        channels.push_back(CaptureChannel::systemAudio);
    if (metadata.hasMicrophone)
        channels.push_back(CaptureChannel::microphone);
    return channels;
}

std::vector<AudioRow> EditState::audioRows(const RecordingProject& project) const
{
    std::vector<AudioRow> rows;
    const double duration = cuts.outputDuration();
    const std::vector<CaptureChannel> channels = captureChannels(project.metadata);
    for (size_t i = 0; i < channels.size(); ++i) {
        const bool isSystem = channels[i] == CaptureChannel::systemAudio;
        const ChannelEdit& edit = isSystem ? audio.systemAudio : audio.microphone;
        // Removed channels are skipped here rather than left out of the list, so the index of the
        // other one does not shift. With both recorded the microphone is track 1 even when system
        // audio is removed; recorded alone it is track 0.
        if (edit.isRemoved)
            continue;
        rows.push_back({
            .id = toString(channels[i]),
            .kind = AudioRow::Capture{channels[i]},
            .label = isSystem ? QStringLiteral("System audio") : QStringLiteral("Microphone"),
            .symbol = isSystem ? QStringLiteral("speaker.wave.2") : QStringLiteral("mic"),
            .start = 0,
            .duration = duration,
            .isMuted = edit.isMuted,
            .gain = edit.gain,
            .file = project.path(RecordingProject::captureFile),
            .fileTrack = int(i), // the channel's track in capture.mov, also when the other one is switched off
        });
    }
    const QString folder = project.path(RecordingProject::audioFolder);
    for (const AudioTrack& track : audio.added) {
        QString file;
        try {
            file = FileNames::resolveInside(folder, track.source);
        } catch (const Error&) {
            // A name that leaves the audio folder gets no file; the row still shows the track.
        }
        // The upper-case id is only text for the row; toggling a mute finds the track by the QUuid
        // in kind.
        rows.push_back({
            .id = track.id.toString(QUuid::WithoutBraces).toUpper(),
            .kind = AudioRow::Added{track.id},
            .label = track.label,
            .symbol = track.origin == AudioOrigin::narration ? QStringLiteral("mic") : QStringLiteral("music.note"),
            .start = track.start,
            .duration = track.duration,
            .isMuted = track.isMuted,
            .gain = track.gain,
            .file = file,
            .fileTrack = 0,
        });
    }
    return rows;
}

void EditState::toggleAudioMute(const AudioRow& row)
{
    if (const auto* added = std::get_if<AudioRow::Added>(&row.kind)) {
        for (AudioTrack& track : audio.added) {
            if (track.id == added->trackId) {
                track.isMuted = !track.isMuted;
                return;
            }
        }
        // The track has gone since the row was made, so nothing changes. Falling through would
        // make std::get throw, as the row holds no capture channel.
        return;
    }
    const auto& capture = std::get<AudioRow::Capture>(row.kind);
    ChannelEdit& edit = capture.channel == CaptureChannel::systemAudio ? audio.systemAudio : audio.microphone;
    edit.isMuted = !edit.isMuted;
}

} // namespace tavrin
