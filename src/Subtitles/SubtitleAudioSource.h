#pragma once

#include "Project/CaptureMetadata.h"
#include "Support/RawValues.h"

#include <optional>
#include <vector>

namespace tavrin {

// Which captured channel captions listen to. The raw values are what the preferences store.
enum class SubtitleAudioSource { microphone, systemAudio };
inline constexpr RawValues<SubtitleAudioSource, 2> subtitleAudioSourceValues { { "microphone", "systemAudio" } };
constexpr const auto& rawValues(SubtitleAudioSource)
{
    return subtitleAudioSourceValues;
}

namespace SubtitleAudioSources {

// The channels a recording holds: the microphone when it has one, then system audio when it has it.
std::vector<SubtitleAudioSource> available(const CaptureMetadata& metadata);
// The preferred channel when the recording has it, else the first it has, else none.
std::optional<SubtitleAudioSource> resolved(SubtitleAudioSource preferring, const CaptureMetadata& metadata);
// The preferred channel when it is among `sources`, else the first of them, else none.
std::optional<SubtitleAudioSource> preferredOrFirst(
    SubtitleAudioSource preferring, const std::vector<SubtitleAudioSource>& sources);
// The audio track of capture.mov that holds the channel: system audio is track 0; the microphone is track 1
// when the recording also has system audio, else track 0.
int track(SubtitleAudioSource source, const CaptureMetadata& metadata);

} // namespace SubtitleAudioSources

} // namespace tavrin
