#pragma once

#include "Project/BrandingSettings.h"
#include "Project/RecordingProject.h"
#include "SelfTest/UIPreviewDump.h"

#include <memory>

namespace tavrin {

class OpenDocuments;
class PreviewController;
class RecordingLibrary;
class ScreenshotLibrary;
class ScreenshotWorkspace;

// The UI dump's editor sections, after the floating parts: the editor's parts outside any editor window over a
// project made to look worked on (the timeline, the tool strip, the inspector), the two library sidebars, the
// timeline in its other states with the narration bar, the look panels and the GIF picker, then the rendered frames
// of captions, subtitles, branding and annotations and the views that edit annotations. Every view gets copies of
// the dump's projects: nothing a view does reaches the fixture or the projects the later pictures draw.
//
// Test hook: when the environment variable TAVRIN_UITEST_FAIL names the file of a rendered frame (e.g.
// "annotations-frame.png"), the still render for it fails with an injected message.
namespace UIPreviewEditorSections {

// What the sections hand on to each other: the timeline project, its paused preview, the audio fixture, the
// branding of the logo pictures and the libraries the sidebars draw.
struct State {
    RecordingProject timeline; // the fixture cut in three clips with four annotations
    std::unique_ptr<PreviewController> controller; // over the timeline project, paused at 2.2 s
    RecordingProject audio; // the timeline project with its sound
    BrandingSettings branding; // the sample logo's, logo and watermark on
    // The libraries the sidebars draw; they outlive the pictures.
    std::unique_ptr<OpenDocuments> openDocuments;
    std::unique_ptr<RecordingLibrary> recordings;
    std::unique_ptr<ScreenshotLibrary> screenshots;
    std::unique_ptr<ScreenshotWorkspace> workspace;

    State();
    ~State();
};
std::shared_ptr<State> makeState();

// "timeline.png", "tool-strip.png" and "inspector.png", over the timeline project and its preview, paused at 2.2 s.
void timelineToolStripAndInspector(State& state, UIPreviewDump::Context& run);
// "library-recordings.png" (the dump's recordings folder, which holds the fixture) and "library-screenshots.png"
// (the dump's empty library); then the audio fixture.
void librarySidebars(State& state, UIPreviewDump::Context& run);
// "timeline-audio.png", "timeline-narrating.png", "logo-panel.png", "watermark-panel.png", "logo-panel-empty.png";
// "sample-logo.png" is written beside them without a line.
void timelineStatesAndLookPanels(State& state, UIPreviewDump::Context& run);
// In this order: "arrows.png", "title-bar-and-shapes.png", "subtitles-section.png", "subtitles-frame.png",
// "gif-picker-setup.png", "branding-grid.png", "branding-diagonal.png", "branding-centre.png", "timeline-speed.png",
// "timeline-wide.png", "annotations-frame.png", "anchored-wide.png", "anchored-zoomed.png",
// "annotation-overlay.png", "annotation-overlay-drawing.png", "annotation-inspector.png". A frame the renderer
// cannot give ends the dump with "could not render <file>".
void renderedFramesAndAnnotations(State& state, UIPreviewDump::Context& run);

} // namespace UIPreviewEditorSections

} // namespace tavrin
