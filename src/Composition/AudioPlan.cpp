#include "Composition/AudioPlan.h"

#include "Composition/MediaFacts.h"
#include "Project/RecordingProject.h"
#include "Support/FileNames.h"
#include "Support/Log.h"

#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrin {

namespace {

// Whether the file name inside the folder holds at least one audio track, from the headers the compositions
// remember (a split or a gain change re-opens no file). A name that leaves the folder, a missing file and a
// file the media layer cannot read all count as no sound.
bool hasAudio(const QString& folder, const QString& name)
{
    try {
        const QString path = FileNames::resolveInside(folder, name);
        if (!QFileInfo::exists(path))
            return false;
        return MediaFacts::streams(path).audioTrackCount > 0;
    } catch (const Error& error) {
        qCDebug(log::media) << "no sound from" << name << ":" << error.message() << error.detail();
        return false;
    }
}

} // namespace

std::vector<AudioPlan> AudioPlan::makeNow(const RecordingProject& project)
{
    std::vector<AudioPlan> plan;
    const EditState& edits = project.edits;

    if (edits.cuts.hasRecording()) {
        const std::vector<CaptureChannel> channels = EditState::captureChannels(project.metadata);
        for (size_t i = 0; i < channels.size(); ++i) {
            const ChannelEdit& edit =
                channels[i] == CaptureChannel::systemAudio ? edits.audio.systemAudio : edits.audio.microphone;
            if (edit.isRemoved)
                continue;
            plan.push_back({Capture{channels[i], int(i)}, edit.isMuted ? 0 : edit.gain});
        }
    }

    const QString clips = project.path(RecordingProject::clipsFolder);
    QSet<QString> probed;
    for (const ClipSegment& clip : edits.cuts.segments) {
        if (!clip.source || probed.contains(*clip.source))
            continue;
        probed.insert(*clip.source);
        if (hasAudio(clips, *clip.source)) {
            plan.push_back({Clips{}, 1});
            break;
        }
    }

    const QString audio = project.path(RecordingProject::audioFolder);
    const double end = edits.cuts.outputDuration();
    for (const AudioTrack& track : edits.audio.added) {
        if (!(track.start < end - 0.01))
            continue; // it would start at or after the end of the output
        if (hasAudio(audio, track.source))
            plan.push_back({File{track.source, track.start, track.sourceStart, track.duration},
                            track.isMuted ? 0 : track.gain});
    }
    return plan;
}

QFuture<std::vector<AudioPlan>> AudioPlan::make(const RecordingProject& project)
{
    return QtConcurrent::run([project] { return makeNow(project); });
}

} // namespace tavrin
