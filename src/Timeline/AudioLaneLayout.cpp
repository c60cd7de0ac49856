/*
 * Computes the audio lanes' geometry, waveform bars and wording from the values passed in, and
 * keeps no state. The result of rowsHeight is what groupHeight takes, and the number from barCount
 * is the count that barValue spreads the peaks over. The channel switches read and write the
 * caller's AudioState through channelEdit.
 */
#include "Timeline/AudioLaneLayout.h"

#include "Timeline/TimelineLayout.h"

#include <algorithm>

namespace tavrin {

double AudioLaneLayout::rowsHeight(int rowCount, bool takeRecording, bool collapsed)
{
    return TimelineLayout::audioRowsHeight(rowCount + (takeRecording ? 1 : 0), collapsed);
}

double AudioLaneLayout::groupHeight(double rowsHeight)
{
    return TimelineSizes::audioHeader + (rowsHeight > 0 ? TimelineSizes::laneGap + rowsHeight : 0);
}

QRectF AudioLaneLayout::blockRect(double start, double duration, double pixelsPerSecond)
{
    // The 2 points are the inset at both ends. At 10 points per second, 5 seconds give a width of
    // 48; 1 second gives 8, which is raised to 20 and so reaches past the row's own span.
    const double width = pixelsPerSecond * duration - 2;
    return QRectF(pixelsPerSecond * start + 1, 0, width <= 20 ? 20 : width, TimelineSizes::audioRow);
}

QRectF AudioLaneLayout::takeRect(double start, double elapsed, double pixelsPerSecond)
{
    const double width = pixelsPerSecond * elapsed - 2;
    return QRectF(pixelsPerSecond * start + 1, 0, width <= 60 ? 60 : width, TimelineSizes::audioRow);
}

int AudioLaneLayout::barCount(double width)
{
    // The fraction is dropped: a width of 100 gives 33 bars, and a width of 2 gives 0, raised to
    // 1.
    return std::max(int(width / 3), 1);
}

double AudioLaneLayout::barValue(std::span<const float> peaks, int index, int count)
{
    if (peaks.empty())
        return 0.12;
    // Integer scaling from bars to peaks: with 100 peaks and 33 bars, bar 10 reads peak 1000 / 33
    // = 30. The max prevents a division by zero, and the min holds an index at or past count on
    // the last peak.
    const size_t at = std::min(size_t(index) * peaks.size() / size_t(std::max(count, 1)), peaks.size() - 1);
    return std::max(double(peaks[at]), 0.04);
}

QString AudioLaneLayout::summary(const std::vector<AudioRow>& rows)
{
    if (rows.empty())
        return QStringLiteral("no sound in this project");
    const int n = int(rows.size());
    QString text = QStringLiteral("%1 track%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
    const auto muted = std::count_if(rows.begin(), rows.end(), [](const AudioRow& row) { return row.isMuted; });
    if (muted > 0)
        text += QStringLiteral(" · %1 muted").arg(muted);
    return text;
}

QString AudioLaneLayout::blockHelp(const AudioRow& row)
{
    // Ruled out first, since std::get below throws when the row is not a Capture.
    if (std::holds_alternative<AudioRow::Added>(row.kind))
        return row.label + QStringLiteral(" — drag is not supported yet; Backspace removes it");
    return channelTitle(std::get<AudioRow::Capture>(row.kind).channel)
        + QStringLiteral(", recorded with the video — Backspace removes it from the export");
}

QString AudioLaneLayout::muteHelp(const AudioRow& row)
{
    return (row.isMuted ? QStringLiteral("Unmute ") : QStringLiteral("Mute ")) + row.label;
}

QString AudioLaneLayout::foldHelp(bool collapsed)
{
    return collapsed ? QStringLiteral("Show the audio tracks") : QStringLiteral("Fold the audio tracks away");
}

bool AudioLaneLayout::isChannelOn(const AudioState& audio, CaptureChannel channel)
{
    const ChannelEdit& edit = channelEdit(audio, channel);
    return !edit.isRemoved && !edit.isMuted;
}

void AudioLaneLayout::switchChannel(AudioState& audio, CaptureChannel channel, bool on)
{
    ChannelEdit& edit = channelEdit(audio, channel);
    // Cleared in both directions, so switching off a removed channel leaves it present but muted.
    edit.isRemoved = false;
    edit.isMuted = !on;
}

// The reference points into the caller's state, so writing through it changes that state.
ChannelEdit& AudioLaneLayout::channelEdit(AudioState& audio, CaptureChannel channel)
{
    return channel == CaptureChannel::systemAudio ? audio.systemAudio : audio.microphone;
}

const ChannelEdit& AudioLaneLayout::channelEdit(const AudioState& audio, CaptureChannel channel)
{
    return channel == CaptureChannel::systemAudio ? audio.systemAudio : audio.microphone;
}

QString AudioLaneLayout::channelTitle(CaptureChannel channel)
{
    return channel == CaptureChannel::systemAudio ? QStringLiteral("System audio") : QStringLiteral("Microphone");
}

} // namespace tavrin
