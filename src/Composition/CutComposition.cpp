#include "Composition/CutComposition.h"

#include "Project/ExportSettings.h"
#include "Composition/MediaFacts.h"
#include "Project/RecordingProject.h"
#include "Support/FileNames.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

// A clip of the recording within this of its start and end plays the movie whole.
constexpr double kWholeMovieSlack = 0.01;
// Added sound shorter than this is left out; so is sound with no more than this left after its offset.
constexpr MediaTicks kShortestSound = kTicksPerSecond / 100; // 0.01 s

// One kept clip with its place on the output timeline.
struct PlacedClip {
    const ClipSegment* clip = nullptr;
    QString file;
    MediaTicks sourceStart = 0;
    MediaTicks sourceLength = 0;
    MediaTicks outputStart = 0;
    MediaTicks outputLength = 0;

    CompositionSegment segment(int stream) const
    {
        return { file, stream, sourceStart, sourceLength, outputStart, outputLength };
    }
};

// The kept clips end to end. A clip of no length, or whose file has no picture, takes no time. The picture
// and the camera are laid out from this one placement, so both always agree on where a clip plays.
std::vector<PlacedClip> placeClips(const RecordingProject& project, MediaTicks& total)
{
    std::vector<PlacedClip> placed;
    MediaTicks cursor = 0;
    for (const ClipSegment& clip : project.edits.cuts.segments) {
        const MediaTicks start = ticksFromSeconds(clip.start);
        // The difference of the ends (not the rounded length), so the halves of a split meet exactly.
        const MediaTicks length = std::max<MediaTicks>(0, ticksFromSeconds(clip.end) - start);
        if (length <= 0)
            continue;
        const QString file = project.videoURL(clip);
        if (!MediaFacts::streams(file).hasVideo)
            continue;
        const MediaTicks outputLength
            = clip.speed == 1 ? length : std::llround(static_cast<double>(length) / clip.effectiveSpeed());
        placed.push_back({ &clip, file, start, length, cursor, outputLength });
        cursor += outputLength;
    }
    total = cursor;
    // Nothing to show because a clip ends before it starts says so, rather than that the movie has no picture.
    const auto reversed = [](const ClipSegment& clip) { return clip.end < clip.start; };
    if (placed.empty() && std::any_of(project.edits.cuts.segments.begin(), project.edits.cuts.segments.end(), reversed))
        throw Error(QStringLiteral("A clip of this edit ends before it starts, so there is nothing to show."));
    return placed;
}

// The untouched recording: one clip of all of capture.mov at real time, and no sound edits.
bool playsCaptureMovieWhole(const RecordingProject& project)
{
    const EditState& edits = project.edits;
    if (edits.cuts.segments.size() != 1)
        return false;
    const ClipSegment& clip = edits.cuts.segments.front();
    // A clip that starts later in the movie (even past its end) is an edit, however long it is.
    if (clip.source || clip.speed != 1 || !(clip.start <= kWholeMovieSlack))
        return false;
    if (!(edits.cuts.outputDuration() >= project.metadata.duration - kWholeMovieSlack))
        return false;
    if (!edits.audio.added.empty())
        return false;
    for (const ChannelEdit* channel : { &edits.audio.systemAudio, &edits.audio.microphone }) {
        if (channel->isRemoved || channel->isMuted || channel->gain != 1)
            return false;
    }
    return true;
}

CutComposition captureMovieWhole(const RecordingProject& project, std::vector<AudioPlan> plans)
{
    const QString capture = project.path(RecordingProject::captureFile);
    CutComposition composition;
    composition.isCaptureMovie = true;
    composition.video.push_back({ capture, 0, 0, std::nullopt, 0, std::nullopt });
    for (AudioPlan& plan : plans) {
        CompositionAudioTrack track { std::move(plan), {} };
        if (const auto* capturePlan = std::get_if<AudioPlan::Capture>(&track.plan.kind))
            track.segments.push_back({ capture, capturePlan->track, 0, std::nullopt, 0, std::nullopt });
        composition.audio.push_back(std::move(track));
    }
    composition.duration = ticksFromSeconds(project.outputDuration());
    return composition;
}

// An added sound file laid out at its start, cut at the end of the output; nothing when too little is left.
std::optional<CompositionSegment> placeSoundFile(
    const RecordingProject& project, const AudioPlan::File& plan, MediaTicks total)
{
    const MediaTicks at = std::max<MediaTicks>(0, ticksFromSeconds(plan.start));
    if (at >= total)
        return std::nullopt;
    const QString path = FileNames::resolveInside(project.path(RecordingProject::audioFolder), plan.name);
    const std::shared_ptr<const MediaProbe> probe = MediaFacts::probe(path);
    const MediaStreamInfo* sound = probe->audioTrack(0);
    if (!sound)
        return std::nullopt;
    const MediaTicks offset = std::max<MediaTicks>(0, ticksFromSeconds(plan.sourceStart));
    const MediaTicks fileLength = ticksFromSeconds(sound->end() - mediaTimeOrigin(*probe));
    MediaTicks available = fileLength - offset;
    if (available <= kShortestSound)
        return std::nullopt;
    const MediaTicks wanted = ticksFromSeconds(plan.duration);
    if (wanted > kShortestSound)
        available = std::min(available, wanted);
    const MediaTicks length = std::min(available, total - at);
    if (length <= kShortestSound)
        return std::nullopt;
    return CompositionSegment { path, 0, offset, length, at, length };
}

bool samePlan(const AudioPlan::Kind& a, const AudioPlan::Kind& b)
{
    if (a.index() != b.index())
        return false;
    if (const auto* capture = std::get_if<AudioPlan::Capture>(&a)) {
        const auto& other = std::get<AudioPlan::Capture>(b);
        return capture->channel == other.channel && capture->track == other.track;
    }
    if (const auto* file = std::get_if<AudioPlan::File>(&a))
        return file->name == std::get<AudioPlan::File>(b).name;
    return true;
}

} // namespace

MediaTicks CompositionSegment::outputEnd() const
{
    return outputLength ? outputStart + *outputLength : std::numeric_limits<MediaTicks>::max();
}

double CompositionSegment::speed() const
{
    if (!sourceLength || !outputLength || *outputLength <= 0)
        return 1;
    return static_cast<double>(*sourceLength) / static_cast<double>(*outputLength);
}

MediaTicks CompositionSegment::outputTime(MediaTicks sourceTime) const
{
    const MediaTicks offset = std::max<MediaTicks>(0, sourceTime - sourceStart);
    if (!sourceLength || !outputLength)
        return outputStart + offset;
    return outputStart + scaledTicks(offset, *sourceLength, *outputLength);
}

CutComposition CutComposition::makeNow(const RecordingProject& project)
{
    std::vector<AudioPlan> plans = AudioPlan::makeNow(project);
    if (playsCaptureMovieWhole(project))
        return captureMovieWhole(project, std::move(plans));

    CutComposition composition;
    // Which sound track takes capture.mov's audio track i, and which takes the inserted clips' sound.
    std::vector<int> trackOfCaptureSound;
    std::optional<int> clipsTrack;
    for (std::size_t k = 0; k < plans.size(); ++k) {
        if (const auto* capture = std::get_if<AudioPlan::Capture>(&plans[k].kind)) {
            if (capture->track >= 0) {
                if (trackOfCaptureSound.size() <= std::size_t(capture->track))
                    trackOfCaptureSound.resize(capture->track + 1, -1);
                trackOfCaptureSound[capture->track] = int(k);
            }
        } else if (std::holds_alternative<AudioPlan::Clips>(plans[k].kind)) {
            clipsTrack = int(k);
        }
        composition.audio.push_back({ std::move(plans[k]), {} });
    }

    const std::vector<PlacedClip> placed = placeClips(project, composition.duration);
    for (const PlacedClip& clip : placed) {
        composition.video.push_back(clip.segment(0));
        const int soundTracks = MediaFacts::streams(clip.file).audioTrackCount;
        if (clip.clip->isFromRecording()) {
            for (int i = 0; i < soundTracks && std::size_t(i) < trackOfCaptureSound.size(); ++i) {
                if (trackOfCaptureSound[i] >= 0)
                    composition.audio[trackOfCaptureSound[i]].segments.push_back(clip.segment(i));
            }
        } else if (soundTracks > 0 && clipsTrack) {
            composition.audio[*clipsTrack].segments.push_back(clip.segment(0));
        }
    }

    // Added sound is placed after the clips: no clip's speed stretches it and it never outlasts the picture.
    for (CompositionAudioTrack& track : composition.audio) {
        if (const auto* file = std::get_if<AudioPlan::File>(&track.plan.kind)) {
            if (auto segment = placeSoundFile(project, *file, composition.duration))
                track.segments.push_back(std::move(*segment));
        }
    }
    return composition;
}

QFuture<CutComposition> CutComposition::make(const RecordingProject& project)
{
    return QtConcurrent::run([project] { return makeNow(project); });
}

std::optional<CutComposition> CutComposition::cameraNow(const RecordingProject& project)
{
    if (!project.metadata.hasCamera)
        return std::nullopt;
    const QString camera = project.path(RecordingProject::cameraFile);
    if (!QFileInfo(camera).isFile() || !MediaFacts::streams(camera).hasVideo)
        return std::nullopt;
    const std::shared_ptr<const MediaProbe> probe = MediaFacts::probe(camera);
    const MediaStreamInfo* picture = probe->firstVideo();
    if (!picture)
        return std::nullopt;
    const MediaTicks cameraLength = ticksFromSeconds(picture->end() - mediaTimeOrigin(*probe));
    const MediaTicks offset = ticksFromSeconds(project.metadata.cameraOffset);

    CutComposition composition;
    for (const PlacedClip& clip : placeClips(project, composition.duration)) {
        if (!clip.clip->isFromRecording())
            continue; // inserted clips never show the camera
        // The part of the clip before the camera began, the part the camera covers, and (left empty) the
        // part after it stopped.
        const MediaTicks cameraStart = clip.sourceStart - offset;
        const MediaTicks lead = cameraStart <= 0 ? std::min(-cameraStart, clip.sourceLength) : 0;
        const MediaTicks from = std::max<MediaTicks>(cameraStart, 0);
        const MediaTicks span
            = std::max<MediaTicks>(0, std::min(cameraLength, clip.sourceStart + clip.sourceLength - offset) - from);
        if (span <= 0)
            continue;
        const MediaTicks outputFrom = scaledTicks(lead, clip.sourceLength, clip.outputLength);
        const MediaTicks outputTo = scaledTicks(lead + span, clip.sourceLength, clip.outputLength);
        composition.video.push_back({ camera, 0, from, span, clip.outputStart + outputFrom, outputTo - outputFrom });
    }
    return composition;
}

QFuture<std::optional<CutComposition>> CutComposition::camera(const RecordingProject& project)
{
    return QtConcurrent::run([project] { return cameraNow(project); });
}

std::optional<AudioMix> CutComposition::audioMix(
    const RecordingProject& project, const CutComposition& composition, const ExportSettings* settings)
{
    if (composition.audio.empty())
        return std::nullopt;
    const std::vector<AudioPlan> plans = AudioPlan::makeNow(project);
    if (plans.size() != composition.audio.size())
        return std::nullopt;

    AudioMix mix;
    bool allOne = true;
    for (std::size_t k = 0; k < plans.size(); ++k) {
        if (!samePlan(plans[k].kind, composition.audio[k].plan.kind))
            return std::nullopt;
        double factor = 1;
        if (settings && !settings->includeAudio) {
            factor = 0;
        } else if (settings) {
            if (const auto* capture = std::get_if<AudioPlan::Capture>(&plans[k].kind))
                factor = capture->channel == CaptureChannel::microphone ? settings->microphoneGain
                                                                        : settings->systemAudioGain;
        }
        const auto volume = static_cast<float>(plans[k].volume * factor);
        allOne = allOne && volume == 1.0f;
        mix.volumes.push_back(volume);
    }
    if (allOne)
        return std::nullopt;
    return mix;
}

} // namespace tavrin
