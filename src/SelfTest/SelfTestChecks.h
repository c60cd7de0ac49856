#pragma once

#include "GifService/GifResponse.h"
#include "Project/RecordingProject.h"

#include <functional>
#include <memory>

namespace tavrin {
class Compositor;
}

namespace tavrin::SelfTest {

// The checks of the suite. Each prints its own pass lines and throws TestFailure at the first expectation
// that fails; errors of the code under test pass through unchanged. A check that takes the fixture project
// takes it by value and may change its copy; only checkManifestSave writes to the fixture bundle, and it
// puts the bundle back before it passes.

// The automatic zoom planned from the fixture's pointer: it zooms, stays within its style's range and the
// captured frame, moves smoothly, and plans no zoom when switched off.
void checkZoomPlanner(RecordingProject project);
// A removed zoom leaves the camera wide there and keeps the others, also when removed on a retimed
// timeline; clearing the removal brings it back; zoom labels.
void checkRemovedZooms(RecordingProject project);

// A rendered frame of the fixture: opaque background in the chosen colour, the plate where the layout puts
// it with rounded corners, a gradient that varies, a shadow beside the plate, and a punched-in zoom at 2.9 s.
// Writes the default-look frame as a PNG to pngPath.
void checkStillFrame(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& pngPath);
// The vertical preset gives a 9:16 frame with the plate inside it, inset by the padding, and an opaque
// letterbox.
void checkAspectPresets(RecordingProject project, const std::shared_ptr<Compositor>& compositor);

// A newly placed caption's time range and look.
void checkAnnotationPlacement();
// Captions drawn where their anchor or drop point puts them, only inside their time range, and inside the
// frame when dropped at its corner.
void checkCaptions(RecordingProject project, const std::shared_ptr<Compositor>& compositor);
// Rectangles, ellipses, arrows and freehand drawings drawn where their geometry says, outlined or filled,
// only inside their time range; a drawing moves with its box.
void checkShapes(RecordingProject project, const std::shared_ptr<Compositor>& compositor);
// The light and dark title bars: height, place above the recording, colour, window buttons, and the
// recording shrinking to make room.
void checkTitleBar(RecordingProject project, const std::shared_ptr<Compositor>& compositor);

// An annotation anchored to the content follows the zoom, a floating one stays put; the zoom's point mapping
// runs both ways.
void checkContentAnchoring(RecordingProject project, const std::shared_ptr<Compositor>& compositor);
// A generated picture imported into the bundle is drawn where it was dropped, in its proportions, only in its
// time range, and moving it keeps its texture. Writes into the fixture bundle's assets folder.
void checkImageAnnotation(RecordingProject project, const std::shared_ptr<Compositor>& compositor);
// A three-frame GIF loads as animated with a zero delay read as 0.1 s, and plays and loops inside an
// annotation. Writes into the fixture bundle's assets folder.
void checkAnimatedGIF(RecordingProject project, const std::shared_ptr<Compositor>& compositor);
// The camera bubble: a mirrored circle where the layout puts it, not before the camera started, not when off.
void checkCameraPiP(RecordingProject project, const std::shared_ptr<Compositor>& compositor);
// Scene updates redo only what the changed settings need; strong pointer smoothing adds no lag.
void checkSceneUpdates(RecordingProject project, const std::shared_ptr<Compositor>& compositor);
// The logo's corner, size, shape and margin; the watermark patterns stay on the recording; settings without
// branding decode. Writes logo.png into root.
void checkBranding(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& root);

// The middle 2 s cut out of the recording: the edit and the exported root/trimmed.mp4 last 4 s, and the zoom plan
// moves with the cut.
void checkCutExport(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& root);
// The first 2 s at half speed and the rest at four times: the edit, its compositions (the camera's too) and the
// exported root/retimed.mp4 last 5 s.
void checkClipSpeedExport(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& root);
// The whole fixture exported to a 720p MP4 at `path`: size, duration, one video track 720 tall.
void checkVideoExport(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& path);
// The whole fixture exported to a balanced GIF at `path`: a real GIF, its size, width, frame count, decodable
// first and last frames, and its frame delay.
void checkGIFExport(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& path);

// The cut list's time algebra at speed 1: split, delete, output length, both time mappings. Ends by running
// checkCutRebasing().
void checkCutMath();
// How annotations and added audio follow a clip removal, a closed range, a speed change and its undo, and an
// inserted clip.
void checkCutRebasing();
// The time algebra with a clip at twice its speed, and a clip stored without a speed.
void checkClipSpeedMath();

// Outside movies imported as new projects (root/imports): named after the movie, described as shown, a sideways
// phone movie stored upright.
void checkVideoImport(const QString& root);
// When an edit counts as edited; a sideways clip inserted mid-recording fitted upright on black with zoom and
// pointer off it; a picture added at the end as a 3 s clip; the export of the whole timeline; deleting the
// recording takes its captions. Works on root/"Added clips.tavrin", a copy of the fixture's bundle.
void checkAddedClips(const RecordingProject& fixture, const std::shared_ptr<Compositor>& compositor, const QString& root);
// The sound of an edit: untouched edits write no audio, the audio state round-trips, two captured tracks, a clip's
// sound and an imported file are planned as four tracks, mute is a mix and removal a missing track, and waveforms
// scale as the timeline draws them. Works on root/"Audio.tavrin", with spoken fixtures.
void checkEditorAudio(const RecordingProject& fixture, const QString& root);
// An imported narration take moves with the picture when a clip before it is cut, in the exported MP4s
// root/narrated.mp4 and root/narrated-cut.mp4.
void checkCutAudioExport(const RecordingProject& fixture, const std::shared_ptr<Compositor>& compositor,
    const QString& root);

// How the GIF service's answers decode, on a fixed page of a GIF, a sticker, a sponsored entry and an entry
// without renditions, and on an error answer: usable entries kept, renditions in their order with the preview's
// fallback, WebP for stickers, the aspect, the paging flag and the service's message. The decoder is a parameter
// so that the check itself can be checked against faulty ones.
using GifDecoder = std::function<GifPage(const QByteArray& body, GifKind kind)>;
void checkKlipyDecoding(const GifDecoder& decode = GifResponse::decode);
// What a project offers to the transcriber (its microphone, narration, and what muting or removing takes away),
// and that placed words are not mapped through the cuts twice.
void checkSubtitleSources(RecordingProject project);
// How timed words become captions: sentence ends, two balanced lines, no overlaps, cuts, speed and added clips
// mapped, removed speech dropped, a hand-written caption kept when captions are regenerated.
void checkSubtitleBuilder();
// One change of the subtitle style restyles every subtitle and redraws nothing else; captions keep their shape
// across aspect ratios; removing subtitles keeps typed captions; the preferred channel, its fallback and their
// order.
void checkSubtitleStyleAndAspect(RecordingProject project, const std::shared_ptr<Compositor>& compositor);
// The two-track movie of the transcription check in root: "system.aiff" spoken on the first audio track at 0 s,
// "mic.aiff" on the second from 2.0 s (by its timestamps). Returns the movie's path.
QString writeTranscriptionFixture(const QString& root);
// Real transcription of the second track of writeTranscriptionFixture(root): the right track heard, words on the
// movie's clock, the first subtitle near 2.0 s. Skips when the English model is not installed.
void checkTranscription(const QString& root);

// Screenshot mode end to end on the main thread, in folders under root: a library of its own (newest first, sizes
// and types read, clearing and auto-clear sparing what the open canvas uses), canvas padding, shapes and
// arrangements, renders at one pixel per canvas pixel with their colours, corners, shadow, crop and blur,
// annotations and the canvas as it grows, captions where placed, the stage under a drag, and the canvas file's
// round trip. Writes root/canvas.png.
void checkScreenshots(const std::shared_ptr<Compositor>& compositor, const QString& root);

// The last screenshot checks work on the editors' annotation selection and clipboard, which live in the interface
// areas above this one; the application hands them in before a run (a run without them fails). Each throws
// TestFailure as the others do and prints its own pass line.
struct AnnotationChecks {
    // The selection of annotations is a set: a Shift-click adds and takes away, and it never empties.
    std::function<void()> selection;
    // Annotations copied through a board of the check's own and pasted, with their pictures written into assets.
    std::function<void(const QString& assets)> clipboard;
};
void setAnnotationChecks(AnnotationChecks checks);

// An edit from an older version, with captions under "texts", decodes into one text annotation.
void checkLegacyProjectDecoding();
// Saving only the manifest persists the edits and leaves cursor.json untouched.
void checkManifestSave(RecordingProject project);

} // namespace tavrin::SelfTest
