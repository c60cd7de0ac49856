#include "Project/SoundLoss.h"

#include "Support/NumberText.h"

#include <algorithm>

namespace tavrin::SoundLoss {

namespace {

struct Track {
    QString name;
    const std::vector<SoundGap>& gaps;
};

// Seconds with one decimal, never below 0.1: a gap too short to read as a number is still a gap.
QString secondsText(const std::vector<SoundGap>& gaps)
{
    double total = 0;
    for (const SoundGap& gap : gaps)
        total += gap.duration;
    return QString::number(std::max(0.1, total), 'f', 1);
}

// Where a track is silent: "from 00:04 to 00:08", or "for 6.3 seconds in all, first at 01:10".
QString whereText(const std::vector<SoundGap>& gaps)
{
    const SoundGap& first = gaps.front();
    if (gaps.size() == 1)
        return QStringLiteral("from %1 to %2")
            .arg(NumberText::timecode(first.start), NumberText::timecode(first.start + first.duration));
    return QStringLiteral("for %1 seconds in all, first at %2").arg(secondsText(gaps), NumberText::timecode(first.start));
}

// Where and how long in a few words: "00:04–00:08 (4.2 s)", or "3 times, 6.3 s from 01:10".
QString shortWhere(const std::vector<SoundGap>& gaps, bool withLength)
{
    const SoundGap& first = gaps.front();
    if (gaps.size() == 1) {
        const QString span
            = QStringLiteral("%1–%2").arg(NumberText::timecode(first.start), NumberText::timecode(first.start + first.duration));
        return withLength ? QStringLiteral("%1 (%2 s)").arg(span, secondsText(gaps)) : span;
    }
    return QStringLiteral("%1 times, %2 s from %3").arg(gaps.size()).arg(secondsText(gaps), NumberText::timecode(first.start));
}

} // namespace

std::optional<Text> describe(const std::vector<SoundGap>& microphone, const std::vector<SoundGap>& systemAudio)
{
    std::vector<Track> tracks;
    if (!microphone.empty())
        tracks.push_back({ QStringLiteral("Microphone"), microphone });
    if (!systemAudio.empty())
        tracks.push_back({ QStringLiteral("System audio"), systemAudio });
    if (tracks.empty())
        return std::nullopt;
    Text text;
    if (tracks.size() == 2) {
        text.line = QStringLiteral("Sound silent: mic %1, system %2")
                        .arg(shortWhere(microphone, false), shortWhere(systemAudio, false));
        text.title = QStringLiteral("Microphone and system audio interrupted");
        // Short, so that the notice (at most 520 pixels wide) shows it whole.
        text.detail = QStringLiteral("Microphone silent %1; system audio %2.")
                          .arg(shortWhere(microphone, false), shortWhere(systemAudio, false));
        return text;
    }
    const Track& track = tracks.front();
    text.title = track.gaps.size() == 1
        ? QStringLiteral("%1 interrupted for %2 seconds").arg(track.name, secondsText(track.gaps))
        : QStringLiteral("%1 interrupted %2 times").arg(track.name).arg(track.gaps.size());
    text.detail = QStringLiteral("Its track is silent %1.").arg(whereText(track.gaps));
    text.line = QStringLiteral("%1 silent %2").arg(track.name, shortWhere(track.gaps, true));
    return text;
}

std::optional<Text> describe(const RecordingProject& project)
{
    return describe(project.microphoneGaps, project.systemAudioGaps);
}

} // namespace tavrin::SoundLoss
