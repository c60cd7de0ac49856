#pragma once

#include "Project/RecordingProject.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

// The words with which a recording that has just been made tells where its sound tracks were interrupted (the
// sound server restarted, the microphone went away and came back), their tracks silent there. Shared by the
// editor's notice and the quick-export widget, so both say the same.
namespace SoundLoss {

struct Text {
    QString title;  // "Microphone interrupted for 4.2 seconds", "Microphone and system audio interrupted"
    QString detail; // where: "Its track is silent from 00:04 to 00:08."
    // The same in one short line, for a narrow card: "Microphone silent 00:04–00:08 (4.2 s)", "System audio silent
    // 3 times, 6.3 s from 01:10", "Sound silent: mic 00:04–00:08, system 00:04–00:06".
    QString line;
};

// None when neither track has a gap.
std::optional<Text> describe(const std::vector<SoundGap>& microphone, const std::vector<SoundGap>& systemAudio);
// The gaps the project names, as above.
std::optional<Text> describe(const RecordingProject& project);

} // namespace SoundLoss

} // namespace tavrin
