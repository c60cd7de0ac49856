// The checks of outside media: videos imported as projects, clips added to a recording, and the sound of an edit
// with captured channels, an added clip's sound and imported files, through planning, mixing and export.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"
#include "SelfTest/SelfTestMedia.h"

#include "Audio/Waveform.h"
#include "Composition/AudioPlan.h"
#include "Composition/CutComposition.h"
#include "Cursor/CursorTrack.h"
#include "Export/AudioImport.h"
#include "Export/ClipImport.h"
#include "Project/ExportSettings.h"
#include "Export/VideoExporter.h"
#include "Export/VideoImport.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/MovieConverter.h"
#include "Support/Json.h"
#include "Zoom/ZoomPlanner.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace tavrin::SelfTest {

namespace {

QString sizeText(QSizeF size)
{
    return QStringLiteral("(%1, %2)").arg(number(size.width()), number(size.height()));
}

QString listText(const std::vector<float>& values)
{
    QStringList items;
    for (const float value : values)
        items << number(double(value));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// An empty list gives 0, so the checks that ask for a loud enough peak fail instead of
// dereferencing the end.
float largest(const std::vector<float>& values)
{
    return values.empty() ? 0.0f : *std::max_element(values.begin(), values.end());
}

// A clip's length on the output timeline.
double clipLength(const ClipSegment& clip)
{
    // A reversed range counts as empty, and the minimum speed keeps the divisor away from zero. A
    // clip from 2 to 5 at speed 2 lasts 1.5 s.
    return std::max(clip.end - clip.start, 0.0) / std::max(clip.speed, ClipSegment::minimumSpeed);
}

// The fixture's bundle copied to root/name; the working project is the fixture with that url.
RecordingProject bundleCopy(const RecordingProject& fixture, const QString& root, const QString& name)
{
    const QString copy = QDir(root).filePath(name);
    // Clears a copy that an earlier run may have left under this name, so old files do not mix
    // with the new ones.
    removeEntry(copy);
    if (!copyFolder(fixture.url, copy))
        throw FileError(QStringLiteral("Could not copy the fixture bundle to %1.").arg(name), copy);
    // The copied value still points at the fixture's folder until its url is replaced. After that,
    // paths taken from the project lead into the copy and the fixture's files stay untouched.
    RecordingProject project = fixture;
    project.url = copy;
    return project;
}

ExportSettings exportSettings()
{
    // One fixed set of options for the exports here, so the two narration exports that are
    // compared differ only in their edit.
    return ExportSettings(ExportFormat::video, VideoQuality::p720, VideoCodec::h264, 30, CompressionPreset::social,
        GIFQuality::balanced, true, true, 1, 1);
}

void exportTo(const RecordingProject& project, const QString& path, const std::shared_ptr<Compositor>& compositor)
{
    // Waits for the export to end, so the caller can probe the file straight after the call.
    VideoExporter::exportMovie(project, exportSettings(), path, compositor, QImage(), {}).waitForFinished();
}

Annotation textCaption(const QString& text, double start, double end)
{
    Annotation annotation;
    annotation.text = text;
    annotation.start = start;
    annotation.end = end;
    return annotation;
}

// Red above blue or blue above red at the middle column, a quarter and three quarters down.
bool stackedUpright(const QImage& frame, Rgb& top, Rgb& bottom)
{
    // Either order of colours is accepted, because what is tested is that they lie one above the
    // other. A 64x128 picture is read at (32, 32) and (32, 96). Both colours are handed back even
    // on failure, for the message.
    top = pixel(frame, frame.width() / 2, frame.height() / 4);
    bottom = pixel(frame, frame.width() / 2, 3 * frame.height() / 4);
    return (top.isRed() && bottom.isBlue()) || (top.isBlue() && bottom.isRed());
}

// The time at which a movie's sound first exceeds a quarter of full scale, from its waveform.
double onset(const QString& path)
{
    // The peaks divide the duration evenly, so an index turns into a time by proportion: peak 250
    // of 1000 in a 6 s movie lies at 1.5 s.
    const double duration = MediaProbe::of(path).duration;
    const std::vector<float> peaks = Waveform::peaksOf(path, 0);
    for (size_t i = 0; i < peaks.size(); ++i) {
        if (peaks[i] > 0.25f)
            return double(i) / double(peaks.size()) * duration;
    }
    // Stands in place of a return, so this function depends on fail() not coming back.
    fail(QStringLiteral("no narration in ") + QFileInfo(path).fileName());
}

} // namespace

// Imports an upright and a sideways video. The first shows that the project's metadata describes
// the file, the second that a rotation ends up in the stored picture.
void checkVideoImport(const QString& root)
{
    const QString folder = QDir(root).filePath(QStringLiteral("imports"));
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("Could not create the imports folder."), folder);
    const QString flat = QDir(folder).filePath(QStringLiteral("Flat.mov"));
    writeSplitVideo(flat, QSizeF(128, 64), 0);
    const RecordingProject project = *VideoImport::makeProjectNow(flat, folder, RenderSettings());
    if (project.metadata.pixelSize != QSizeF(128, 64))
        fail(QStringLiteral("imported video is ") + sizeText(project.metadata.pixelSize) + QStringLiteral(", not ")
            + sizeText(QSizeF(128, 64)));
    // Written as a negated comparison so that a NaN duration fails too. Such tests are used for
    // most measured values in this file.
    if (!(std::fabs(project.metadata.duration - 0.5) < 0.1))
        fail(QStringLiteral("imported video lasts ") + number(project.metadata.duration)
            + QStringLiteral(" s, not 0.5 s"));
    // An imported video has no recorded pointer events, so the timeline must be empty, and the
    // metadata must say that it was imported.
    if (!project.metadata.importedFrom || !project.timeline.events.empty())
        fail(QStringLiteral("imported video is not marked as imported"));
    // The project is named after its source, Flat.mov giving Flat.tavrin.
    if (QFileInfo(project.url).fileName() != QLatin1String("Flat.tavrin"))
        fail(QStringLiteral("imported video's project is called ") + QFileInfo(project.url).fileName());
    // The result is not needed. The call is made to show that the bundle just written can be read
    // back from disk.
    RecordingProject::load(project.url);
    pass(QStringLiteral("video import: upright video copied into a project"));

    const QString phone = QDir(folder).filePath(QStringLiteral("Phone.mov"));
    // The same 128x64 picture with a quarter turn, so it should come out as 64x128.
    writeSplitVideo(phone, QSizeF(128, 64), 90);
    const RecordingProject turned = *VideoImport::makeProjectNow(phone, folder, RenderSettings());
    if (turned.metadata.pixelSize != QSizeF(64, 128))
        fail(QStringLiteral("sideways video imported as ") + sizeText(turned.metadata.pixelSize));
    // The metadata could give the turned size while the pixels still lie sideways, so the first
    // picture of the stored capture is measured as well.
    const QImage stored = MovieConverter::pictureAt(turned.path(RecordingProject::captureFile), 0, false);
    if (stored.size() != QSize(64, 128))
        fail(QStringLiteral("sideways video still stored as %1×%2").arg(stored.width()).arg(stored.height()));
    Rgb top, bottom;
    if (!stackedUpright(stored, top, bottom))
        fail(QStringLiteral("sideways video was not turned upright (top ") + top.text() + QStringLiteral(", bottom ")
            + bottom.text() + QLatin1Char(')'));
    pass(QStringLiteral("video import: sideways phone video turned upright"));
}

// Works on one project in sequence, each part needing the edits before it: a clip goes in at 1 s,
// a picture at the end, the result is exported, and the recording is then deleted from a copy of
// the edits.
void checkAddedClips(const RecordingProject& fixture, const std::shared_ptr<Compositor>& compositor, const QString& root)
{
    // When a project counts as edited.
    if (EditState::initial(5).isEdited(5))
        fail(QStringLiteral("a fresh recording counts as edited"));
    EditState annotated = EditState::initial(5);
    annotated.annotations = { textCaption(QStringLiteral("Hi"), 0, 1) };
    if (!annotated.isEdited(5))
        fail(QStringLiteral("an annotated recording counts as unedited"));
    EditState trimmed = EditState::initial(5);
    // Moves only the end of the segment, from 5 to 4, so a shortened clip has to count as an edit
    // without any split.
    trimmed.cuts.segments.front().end = 4;
    if (!trimmed.isEdited(5))
        fail(QStringLiteral("a trimmed recording counts as unedited"));

    // A sideways clip in the middle.
    RecordingProject project = bundleCopy(fixture, root, QStringLiteral("Added clips.tavrin"));
    const QString phone = QDir(root).filePath(QStringLiteral("clip-phone.mov"));
    writeSplitVideo(phone, QSizeF(128, 64), 90);
    const ClipImport::Summary summary = ClipImport::summaryNow(phone);
    // The summary has to give the size as seen, after the quarter turn, and not the 128x64 of the
    // stored frames.
    if (summary.pixelSize != QSizeF(64, 128) || !(std::fabs(summary.duration - 0.5) < 0.1))
        fail(QStringLiteral("clip summary: ") + sizeText(summary.pixelSize) + QStringLiteral(", ")
            + number(summary.duration) + QStringLiteral(" s"));
    // Taken before the insert, because outputDuration follows the edits and the old length is
    // needed for the comparison below.
    const double before = project.outputDuration();
    // The caption starts at 2 s, behind the insertion point at 1 s, so it has to move by the
    // clip's length: with a 0.5 s clip it starts at 2.5 s.
    project.edits.annotations = { textCaption(QStringLiteral("After the insert"), 2, 3) };
    const ClipSegment clip = *ClipImport::makeClipNow(phone, project);
    project.edits.insert(clip, 1);
    // The insertion point lies inside the recording, which is therefore split: the piece before,
    // the new clip and the piece after.
    if (project.edits.cuts.segments.size() != 3)
        fail(QStringLiteral("inserting mid-recording made %1 clips, not 3").arg(project.edits.cuts.segments.size()));
    if (!(std::fabs(project.outputDuration() - (before + clipLength(clip))) < 0.05))
        fail(QStringLiteral("timeline is ") + number(project.outputDuration()) + QStringLiteral(" s after adding a ")
            + number(clipLength(clip)) + QStringLiteral(" s clip"));
    if (project.edits.annotations.empty()
        || !(std::fabs(project.edits.annotations.front().start - (clipLength(clip) + 2)) < 0.01))
        fail(QStringLiteral("a caption after the insert did not move along with it"));
    const CutComposition composition = CutComposition::makeNow(project);
    // The composition is built from the media while outputDuration is computed from the edits, so
    // the two lengths have to agree.
    if (!(std::fabs(composition.durationSeconds() - project.outputDuration()) < 0.05))
        fail(QStringLiteral("composition is ") + number(composition.durationSeconds()) + QStringLiteral(" s, timeline ")
            + number(project.outputDuration()) + QStringLiteral(" s"));
    // The clip fills the output from 1 to about 1.5 s, so 1.25 is its middle. The zoom and cursor
    // tests below look at the same moment.
    const QImage frame = compositionFrame(composition, 1.25);
    // The recording sets the frame size and an added clip is fitted into it, not the other way
    // round.
    if (frame.width() != int(project.metadata.pixelSize.width()))
        fail(QStringLiteral("added clip is %1 wide, not the recording's ").arg(frame.width())
            + number(project.metadata.pixelSize.width()));
    // An upright 64x128 clip leaves bars at the left and right of a wider frame; this sample is 4
    // pixels in from the left edge at half height.
    if (const Rgb edge = pixel(frame, 4, frame.height() / 2); !edge.isBlack())
        fail(QStringLiteral("added clip is not letterboxed on black (edge ") + edge.text() + QLatin1Char(')'));
    Rgb top, bottom;
    if (!stackedUpright(frame, top, bottom))
        fail(QStringLiteral("added clip is not upright (top ") + top.text() + QStringLiteral(", bottom ") + bottom.text()
            + QLatin1Char(')'));
    // The zoom is planned in the recording's own time and then resampled through the cuts, which
    // turns it into output time. An added clip has no recording time behind it, so the scale there
    // must be 1.
    const ZoomTrack zoom
        = ZoomPlanner::plan(project.timeline, project.metadata, project.render.zoom, project.edits.removedZoomRanges())
              .resampled(project.edits.cuts);
    if (!(std::fabs(zoom.sample(1.25).scale - 1) < 0.001))
        fail(QStringLiteral("zoom punched in on an added clip"));
    const CursorTrack cursor
        = CursorTrack::build(project.timeline, project.metadata, project.render.cursor).resampled(project.edits.cuts);
    // The position is empty, not merely off screen, while an added clip plays.
    if (cursor.position(1.25))
        fail(QStringLiteral("the cursor was drawn over an added clip"));
    // 0.5 s lies before the insert and 2.0 s after its end at about 1.5 s, so both moments belong
    // to the recording.
    if (!cursor.position(0.5) || !cursor.position(2.0))
        fail(QStringLiteral("the cursor went missing from the recording"));
    pass(QStringLiteral("added clips: sideways video fitted upright mid-recording, zoom and cursor stand down"));

    // A picture at the end, and the export.
    const QString still = QDir(root).filePath(QStringLiteral("clip-still.png"));
    // A corner of the frame just read serves as the picture. Its content does not matter, since
    // only the length and the place of the resulting clip are tested.
    frame.copy(0, 0, 64, 32).save(still, "PNG");
    const ClipSegment image = *ClipImport::makeClipNow(still, project);
    // A picture has no duration of its own, so its clip is expected to get 3 s.
    if (!(std::fabs(clipLength(image) - 3) < 0.1))
        fail(QStringLiteral("an image clip lasts ") + number(clipLength(image)) + QStringLiteral(" s"));
    // An insert exactly at the end must append the clip and split nothing, which the count of
    // recording pieces further down confirms.
    project.edits.insert(image, project.outputDuration());
    if (project.edits.cuts.segments.back().id != image.id)
        fail(QStringLiteral("an image added at the end did not go last"));
    const QString movie = QDir(root).filePath(QStringLiteral("added-clips.mp4"));
    exportTo(project, movie, compositor);
    const double exported = MediaProbe::of(movie).duration;
    // The tolerance is wider than for the composition, as the length is now read from an encoded
    // file.
    if (!(std::fabs(exported - project.outputDuration()) < 0.25))
        fail(QStringLiteral("export with added clips is ") + number(exported) + QStringLiteral(" s, timeline ")
            + number(project.outputDuration()) + QStringLiteral(" s"));
    pass(QStringLiteral("added clips: export runs the whole timeline (%1 s)").arg(exported, 0, 'f', 1));

    // The recording's pieces and deleting it.
    std::vector<QUuid> pieces;
    // Collects the recording's pieces in timeline order, so the first is the one before the
    // inserted clip.
    for (const ClipSegment& segment : project.edits.cuts.segments) {
        if (segment.isFromRecording())
            pieces.push_back(segment.id);
    }
    if (pieces.size() != 2)
        fail(QStringLiteral("the insert left %1 recording pieces, not 2").arg(pieces.size()));
    if (project.edits.isLastRecordingClip(pieces[0]))
        fail(QStringLiteral("one of two recording pieces counted as the whole recording"));
    EditState copy = project.edits;
    // Erases from the segment list directly and so leaves the annotations alone. The caption must
    // still be there for deleteRecording to remove and count.
    std::erase_if(copy.cuts.segments, [&](const ClipSegment& segment) { return segment.id == pieces[0]; });
    if (!copy.isLastRecordingClip(pieces[1]))
        fail(QStringLiteral("the last recording piece is not the recording"));
    const EditState::DeletedItems deleted = copy.deleteRecording(pieces[1]);
    // The inserted video and the picture are what remains.
    if (copy.cuts.hasRecording() || copy.cuts.segments.size() != 2)
        fail(QStringLiteral("deleting the recording left %1 clips").arg(copy.cuts.segments.size()));
    if (deleted.annotations != 1 || !copy.annotations.empty())
        fail(QStringLiteral("the recording's caption did not go with it (annotations: %1, subtitles: %2)")
                 .arg(deleted.annotations)
                 .arg(deleted.subtitles));
    // Without any clips the output length has to be 0, with no fallback to the length of the
    // capture.
    copy.cuts.segments.clear();
    RecordingProject emptied = project;
    emptied.edits = copy;
    if (!emptied.edits.cuts.segments.empty() || emptied.outputDuration() != 0)
        fail(QStringLiteral("an emptied project is not empty"));
    pass(QStringLiteral("added clips: image clip at the end; deleting the recording takes its annotations"));
}

// Follows sound from the saved edit state through the plan and the composition to the mix, then
// checks the waveforms. The central distinction is that a muted channel keeps its track, while a
// removed one loses it.
void checkEditorAudio(const RecordingProject& fixture, const QString& root)
{
    EditState fresh = EditState::initial(5);
    // A reference into fresh, so the test for a neutral state has to run before the take and the
    // mute are added below.
    const AudioState& audio = fresh.audio;
    const auto neutral = [](const ChannelEdit& channel) {
        return !channel.isRemoved && !channel.isMuted && channel.gain == 1;
    };
    if (!audio.added.empty() || !neutral(audio.systemAudio) || !neutral(audio.microphone) || fresh.isEdited(5))
        fail(QStringLiteral("a fresh edit state has sound in it"));
    // Searches the whole JSON text, so this works as long as no other key or value written for a
    // fresh state contains the word.
    if (QString::fromUtf8(json::toCompactBytes(fresh.toJson())).contains(QLatin1String("audio")))
        fail(QStringLiteral("an untouched project wrote an audio key anyway"));
    AudioTrack take;
    take.source = QStringLiteral("a.m4a");
    take.label = QStringLiteral("Narration 1");
    take.origin = AudioOrigin::narration;
    take.start = 1.5;
    take.duration = 2;
    fresh.audio.added = { take };
    // Together with the take this gives both the added list and a channel something to carry
    // through writing and reading.
    fresh.audio.microphone.isMuted = true;
    if (json::decode<EditState>(json::toCompactBytes(fresh.toJson())).audio != fresh.audio)
        fail(QStringLiteral("audio state did not round-trip"));

    RecordingProject project = bundleCopy(fixture, root, QStringLiteral("Audio.tavrin"));
    // The flags are set by hand to match the two sound tracks that are put into the copied capture
    // below.
    project.metadata.hasSystemAudio = true;
    project.metadata.hasMicrophone = true;
    const QString system = speak(QStringLiteral("Bananas are yellow."), QDir(root).filePath(QStringLiteral("say-system.aiff")));
    const QString mic = speak(QStringLiteral("Open the settings."), QDir(root).filePath(QStringLiteral("say-mic.aiff")));
    const QString capture = project.path(RecordingProject::captureFile);
    // Reads the picture from the fixture's capture and writes to the copy's, so input and output
    // are different files. The order of the list makes system audio track 0 and the microphone
    // track 1.
    mux(fixture.path(RecordingProject::captureFile), { system, mic }, capture, root);
    if (MediaProbe::of(capture).audioTrackCount() != 2)
        fail(QStringLiteral("the two-track fixture did not come out with two audio tracks"));
    const QString clipWithSound = QDir(root).filePath(QStringLiteral("clip-with-sound.mov"));
    writeSplitVideo(clipWithSound, QSizeF(128, 64), 0);
    const QString clipNoise = QDir(root).filePath(QStringLiteral("clip-noise.mov"));
    mux(clipWithSound, { mic }, clipNoise, root);
    // This clip brings its own sound, which has to be planned apart from the recording's channels.
    project.edits.insert(*ClipImport::makeClipNow(clipNoise, project), 1);
    project.edits.audio.added = { *AudioImport::addNow(system, project, 0.5) };

    std::vector<AudioPlan> plans = AudioPlan::makeNow(project);
    // Two captured channels, the sound of the clips and one imported file. The count also covers
    // the accesses by index below.
    if (plans.size() != 4)
        fail(QStringLiteral("planned %1 audio tracks, not 4").arg(plans.size()));
    const auto channelOf = [&](size_t k) {
        const auto* capture = std::get_if<AudioPlan::Capture>(&plans[k].kind);
        // A plan of another kind gives an empty optional, which is unequal to both channels and so
        // fails the order test.
        return capture ? std::optional(capture->channel) : std::nullopt;
    };
    if (channelOf(0) != CaptureChannel::systemAudio || channelOf(1) != CaptureChannel::microphone
        || !std::holds_alternative<AudioPlan::Clips>(plans[2].kind)
        || !std::holds_alternative<AudioPlan::File>(plans[3].kind))
        fail(QStringLiteral("audio tracks are planned in the wrong order"));

    // Muting has to leave the number of tracks as it is and act through the mix, which is why a
    // mix must exist and hold a volume for each of the four.
    project.edits.audio.microphone.isMuted = true;
    const CutComposition muted = CutComposition::makeNow(project);
    if (muted.audio.size() != 4)
        fail(QStringLiteral("muting a track changed how many the composition has"));
    const std::optional<AudioMix> mix = CutComposition::audioMix(project, muted, nullptr);
    if (!mix)
        fail(QStringLiteral("a muted track produced no audio mix"));
    if (mix->volumes.size() != 4)
        fail(QStringLiteral("the mix covers %1 tracks, not 4").arg(mix->volumes.size()));

    // Removal takes the track out of the plan itself, and the composition has to follow with
    // three.
    project.edits.audio.systemAudio.isRemoved = true;
    plans = AudioPlan::makeNow(project);
    if (plans.size() != 3)
        fail(QStringLiteral("deleting system audio left %1 tracks, not 3").arg(plans.size()));
    const CutComposition removed = CutComposition::makeNow(project);
    if (removed.audio.size() != 3)
        fail(QStringLiteral("the composition has %1 audio tracks after a deletion, not 3").arg(removed.audio.size()));
    for (size_t k = 0; k < removed.audio.size(); ++k) {
        MediaTicks length = 0;
        // A segment without a length of its own runs to the end of the composition: one that
        // starts at 4 s in a 6 s composition adds 2 s.
        for (const CompositionSegment& segment : removed.audio[k].segments)
            length += segment.outputLength.value_or(removed.duration - segment.outputStart);
        if (!(secondsFromTicks(length) > 0.05))
            fail(QStringLiteral("audio track %1 came out empty (").arg(k) + number(secondsFromTicks(length))
                + QStringLiteral(" s)"));
    }
    // Sound is laid under the picture and must not lengthen the output.
    if (!(std::fabs(removed.durationSeconds() - project.outputDuration()) < 0.05))
        fail(QStringLiteral("added audio changed the length: ") + number(removed.durationSeconds())
            + QStringLiteral(" s vs ") + number(project.outputDuration()) + QStringLiteral(" s"));

    // Track 1 is the microphone. The peaks come from the capture file, so the mute set in the edit
    // does not affect them.
    const std::vector<float> microphone = Waveform::peaksOf(capture, 1);
    if (microphone.size() <= 100 || !(largest(microphone) > 0.5f))
        fail(QStringLiteral("the microphone waveform came back flat (%1 peaks)").arg(microphone.size()));
    // 0.0159 is about -36 dB. To pass 0.25 it has to be raised roughly 16 times.
    const std::vector<float> quiet = Waveform::normalised({ 0.001f, 0.0159f, 0.004f, 0.012f });
    if (!(largest(quiet) > 0.25f))
        fail(QStringLiteral("a -36 dB take still draws flat: ") + listText(quiet));
    // The largest value is about -80 dB and has to stay under 0.01, so the gain given to quiet
    // material needs a limit below 100.
    const std::vector<float> silence = Waveform::normalised({ 0, 0.0001f, 0, 0.00002f });
    if (!(largest(silence) < 0.01f))
        fail(QStringLiteral("digital silence was amplified into a shape: ") + listText(silence));
    // The peak of 0.9 has to be stretched to 1, a gain of about 1.11.
    const std::vector<float> loud = Waveform::normalised({ 0.2f, 0.9f, 0.5f });
    if (!(std::fabs(largest(loud) - 1) < 0.01f))
        fail(QStringLiteral("a loud take was not taken to the top of the lane: ") + listText(loud));
    pass(QStringLiteral(
        "audio: two capture tracks apart, a clip's sound on its own, an import, mute as a mix and delete as a missing track"));
}

// Exports the same narration before and after a 2 s cut and compares where the sound begins. Any
// silence at the start of the spoken take is in both files and cancels out in the difference.
void checkCutAudioExport(const RecordingProject& fixture, const std::shared_ptr<Compositor>& compositor,
    const QString& root)
{
    RecordingProject project = bundleCopy(fixture, root, QStringLiteral("CutAudio.tavrin"));
    ClipSegment whole;
    whole.start = 0;
    whole.end = 6;
    // Replaces the fixture's cuts with a single clip from 0 to 6 s, so the split points and the
    // take's position are known numbers.
    project.edits.cuts = CutList { { whole } };
    const QString take = speak(QStringLiteral("One two three four."), QDir(root).filePath(QStringLiteral("cut-take.aiff")));
    // The take starts at 4 s, behind the part that is cut out, so it should move without being
    // shortened.
    project.edits.audio.added = { *AudioImport::addNow(take, project, 4) };

    const QString narrated = QDir(root).filePath(QStringLiteral("narrated.mp4"));
    exportTo(project, narrated, compositor);
    const double first = onset(narrated);

    // The splits leave 0 to 1, 1 to 3 and 3 to 6 s, so the clip at index 1 is the 2 s to remove.
    if (!project.edits.cuts.split(1) || !project.edits.cuts.split(3) || project.edits.cuts.segments.size() != 3)
        fail(QStringLiteral("could not split the narration project at 1 s and 3 s"));
    if (!project.edits.removeClip(project.edits.cuts.segments[1].id))
        fail(QStringLiteral("the cut under the narration was refused"));
    if (project.edits.audio.added.empty())
        fail(QStringLiteral("the take was dropped from the edit by the cut"));
    // 4 s less the 2 s removed before it.
    if (!(std::fabs(project.edits.audio.added.front().start - 2) < 0.01))
        fail(QStringLiteral("the take is at ") + number(project.edits.audio.added.front().start)
            + QStringLiteral("s after the cut, wanted 2s"));
    // The plan is built from the edits in a step of its own, so a take that is still in the edit
    // has to be looked for here as well.
    const std::vector<AudioPlan> plans = AudioPlan::makeNow(project);
    if (std::none_of(plans.begin(), plans.end(),
            [](const AudioPlan& plan) { return std::holds_alternative<AudioPlan::File>(plan.kind); }))
        fail(QStringLiteral("the take was dropped from the plan while the timeline still drew it"));

    const QString cut = QDir(root).filePath(QStringLiteral("narrated-cut.mp4"));
    exportTo(project, cut, compositor);
    const double second = onset(cut);
    const auto twoDecimals = [](double value) { return QString::number(value, 'f', 2); };
    const QString moved = QStringLiteral("(") + twoDecimals(first) + QStringLiteral("s -> ") + twoDecimals(second)
        + QStringLiteral("s)");
    // Takes the difference of the measured onsets: 4.10 s before and 2.12 s after give 1.98, which
    // is within 0.2 of the cut's 2 s.
    if (!(std::fabs(first - second - 2) < 0.2))
        fail(QStringLiteral("narration moved ") + twoDecimals(first - second) + QStringLiteral("s for a 2s cut ") + moved);
    pass(QStringLiteral("cut export with sound: narration follows the picture ") + moved);
}

} // namespace tavrin::SelfTest
