/*
 * Picks the recorded channel that captions are made from and finds its audio track.
 */
#include "Subtitles/SubtitleAudioSource.h"

#include <algorithm>

namespace tavrin::SubtitleAudioSources {

std::vector<SubtitleAudioSource> available(const CaptureMetadata& metadata)
{
    std::vector<SubtitleAudioSource> sources;
    // The order of these checks is also the order of fallback, since preferredOrFirst() takes the
    // front of the list.
    if (metadata.hasMicrophone)
        sources.push_back(SubtitleAudioSource::microphone);
    if (metadata.hasSystemAudio)
        sources.push_back(SubtitleAudioSource::systemAudio);
    return sources;
}

std::optional<SubtitleAudioSource> resolved(SubtitleAudioSource preferring, const CaptureMetadata& metadata)
{
    return preferredOrFirst(preferring, available(metadata));
}

std::optional<SubtitleAudioSource> preferredOrFirst(
    SubtitleAudioSource preferring, const std::vector<SubtitleAudioSource>& sources)
{
    if (std::find(sources.begin(), sources.end(), preferring) != sources.end())
        return preferring;
    if (sources.empty())
        return std::nullopt;
    return sources.front();
}

int track(SubtitleAudioSource source, const CaptureMetadata& metadata)
{
    // Does not check that the recording holds the channel; an absent one still gets a number, so
    // pass a channel that resolved() returned.
    return source == SubtitleAudioSource::microphone && metadata.hasSystemAudio ? 1 : 0;
}

} // namespace tavrin::SubtitleAudioSources
