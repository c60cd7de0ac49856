#pragma once

#include "Project/AudioRow.h"

#include <QRectF>
#include <QString>

#include <span>
#include <vector>

namespace tavrin {

// Plain functions behind the audio group of the lanes: heights, block and take geometry, waveform bars, the
// header's summary, help texts and the channel switches of the audio menu. None touches a widget.
class AudioLaneLayout {
public:
    // The rows area under the header: the rows plus the take while it records, none when folded or empty.
    static double rowsHeight(int rowCount, bool takeRecording, bool collapsed);
    // The header, and the gap and rows when there are any.
    static double groupHeight(double rowsHeight);
    // A row's block in content points, 1 point inside its span, at least 20 points wide; y is 0.
    static QRectF blockRect(double start, double duration, double pixelsPerSecond);
    // The take being recorded, at least 60 points wide.
    static QRectF takeRect(double start, double elapsed, double pixelsPerSecond);
    // Bars of 2 points, 1 apart: one per 3 points of width, at least one.
    static int barCount(double width);
    // Bar i of count: 0.12 while the peaks are pending (empty), else the peak that bar samples, at least 0.04.
    static double barValue(std::span<const float> peaks, int index, int count);
    // "no sound in this project", "1 track", "2 tracks · 2 muted".
    static QString summary(const std::vector<AudioRow>& rows);
    static QString blockHelp(const AudioRow& row);
    static QString muteHelp(const AudioRow& row);
    static QString foldHelp(bool collapsed);
    // An Audio menu switch shows on while the channel is neither removed nor muted.
    static bool isChannelOn(const AudioState& audio, CaptureChannel channel);
    // Switching on brings back a removed channel and unmutes it; switching off mutes it and keeps its row.
    static void switchChannel(AudioState& audio, CaptureChannel channel, bool on);
    static QString channelTitle(CaptureChannel channel);
    static ChannelEdit& channelEdit(AudioState& audio, CaptureChannel channel);
    static const ChannelEdit& channelEdit(const AudioState& audio, CaptureChannel channel);
};

} // namespace tavrin
