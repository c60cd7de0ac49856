#include "Editor/RecordingLossNotice.h"

#include "Support/NumberText.h"

#include <algorithm>

namespace tavrin::RecordingLossNotice {

std::optional<EditorNotice> microphone(const std::vector<SoundGap>& gaps)
{
    if (gaps.empty())
        return std::nullopt;
    double total = 0;
    for (const SoundGap& gap : gaps)
        total += gap.duration;
    const QString seconds = QString::number(std::max(0.1, total), 'f', 1);
    const SoundGap& first = gaps.front();
    EditorNotice notice;
    notice.style = EditorNotice::Style::error;
    notice.lifetime = kLifetime;
    // The notice is at most 520 pixels wide: the title and the detail each stay short enough to be read whole.
    if (gaps.size() == 1) {
        notice.title = QStringLiteral("Microphone interrupted for %1 seconds").arg(seconds);
        notice.detail = QStringLiteral("Its track is silent from %1 to %2.")
                            .arg(NumberText::timecode(first.start), NumberText::timecode(first.start + first.duration));
    } else {
        notice.title = QStringLiteral("Microphone interrupted %1 times").arg(gaps.size());
        notice.detail = QStringLiteral("Its track is silent for %1 seconds in all, first at %2.")
                            .arg(seconds, NumberText::timecode(first.start));
    }
    return notice;
}

} // namespace tavrin::RecordingLossNotice
