#pragma once

#include "Editor/EditorNotices.h"
#include "Project/RecordingProject.h"

#include <optional>
#include <vector>

namespace tavrin {

// The notice with which an editor tells what a recording it shows has just lost: where the microphone was
// interrupted, or its system audio (the sound server restarted, the microphone went away and came back), the track
// silent there.
namespace RecordingLossNotice {

// A warning is read before it goes: longer than a result's 6 seconds. Shown as an error notice, it stays until its
// OK all the same (EditorNotices).
inline constexpr double kLifetime = 15;

// "Microphone interrupted for 4.2 seconds" with where its track is silent ("Its track is silent from 00:04 to
// 00:08."), or how often and for how long in all, as an error notice without key; none without gaps.
std::optional<EditorNotice> microphone(const std::vector<SoundGap>& gaps);
// The same for the project's microphone and system audio (SoundLoss): one track's, or both in one notice.
std::optional<EditorNotice> forRecording(const RecordingProject& project);

} // namespace RecordingLossNotice

} // namespace tavrin
