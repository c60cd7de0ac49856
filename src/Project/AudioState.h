#pragma once

#include "Project/AudioTrack.h"
#include "Support/Json.h"

#include <QString>

#include <array>
#include <vector>

namespace tavrin {

// One of the two audio channels capture.mov may hold.
enum class CaptureChannel { systemAudio, microphone };

inline constexpr RawValues<CaptureChannel, 2> captureChannelValues{{"systemAudio", "microphone"}};
inline constexpr std::array<CaptureChannel, 2> allCaptureChannels = captureChannelValues.cases();
constexpr const auto& rawValues(CaptureChannel) { return captureChannelValues; }

// The edit of one captured channel. A removed channel is neither shown, played nor exported (capture.mov keeps
// it); a muted one stays in the edit but plays silent.
struct ChannelEdit {
    bool isRemoved = false;
    bool isMuted = false;
    double gain = 1; // linear

    bool operator==(const ChannelEdit&) const = default;

    // All three keys are required.
    static ChannelEdit fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// The audio part of an edit: the captured channels' edits and the added tracks in the order they were added.
struct AudioState {
    std::vector<AudioTrack> added;
    ChannelEdit systemAudio;
    ChannelEdit microphone;
    bool isCollapsed = false; // the timeline shows the audio group collapsed (a view setting)

    bool operator==(const AudioState&) const = default;

    // No added tracks, both channels on, unmuted, at gain 1.
    static AudioState none() { return {}; }

    // A summary of what shapes the audio composition: each added track as source@start+sourceStart/duration,
    // then "-system" and "-mic" for removed channels, joined by "|". Gains, mutes, labels and ids do not
    // enter it, so a change of this text means the composition must be rebuilt.
    QString layout() const;

    // All four keys are required.
    static AudioState fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

} // namespace tavrin
