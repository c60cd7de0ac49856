#pragma once

#include "Project/Annotation.h"
#include "Project/BrandingSettings.h"
#include "Project/RecordingProject.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

namespace tavrin::UIPreviewDump {

// The projects and pictures the UI dump's editor pictures draw, made from the synthetic fixture. Each maker works
// on its own copy: the project it is given is never changed.

// The fixture made to look worked on: one clip over the whole recording split at output 1.6 and 3.4 s, and four
// annotations in this order: the text "Open the settings" (0.4-2.4 s), a red rectangle placed at 2.4 s (the 3-s
// window of Annotation::placed, 1.4-4.4 s for 6 s of output) over (0.56, 0.18)-(0.9, 0.52), the yellow text "Then
// pick a preset" without backdrop (3.0-5.2 s), and a red arrow placed at 4.4 s from (0.18, 0.78) to (0.44, 0.44).
RecordingProject timelineProject(const RecordingProject& fixture);

// The timeline project with its first clip at 0.5x and its third at 2x.
RecordingProject speedProject(const RecordingProject& timeline);

// A red arrow between two unit points of the output frame, not anchored to the content, shown from 2 to 5 s of
// an output of 5 s or more, over the last 3 s of a shorter one (never before 0), over the whole of one under 3 s.
Annotation arrow(const RecordingProject& project, QPointF from, QPointF to);

// The timeline project with its recording's sound: a copy of the bundle as "Audio.tavrin" in scratch (a leftover
// there is replaced) whose capture.mov carries two spoken tracks after its picture, system audio
// ("ui-system.wav") then microphone ("ui-mic.wav"), both spoken by SelfTest::speak into scratch; the returned
// value (never saved: the copy's project.json stays the source's) has both channels, the microphone muted, and the
// microphone's speech imported as the narration track "Narration 1" at 1.4 s. Before it returns it asks the shared
// waveform store for every audio row and turns the event loop in up to 60 slices of 0.1 s until each has peaks;
// rows still without peaks then stay so. The speech tool's, the mux's and the import's failures pass through.
RecordingProject makeAudioFixture(const RecordingProject& from, const QString& scratch);

// The 80 levels of the posed narration take: |sin(i / 3.1)| x 0.8 + 0.1.
QList<float> narrationPeaks();

// The branding of the logo pictures and frames: the defaults, with the logo at logoPath and both the logo and the
// watermark on.
BrandingSettings brandingWithLogo(const QString& logoPath);

// A 420 x 120 logo (a violet rounded square holding a white disc, then "Acme" in Liberation Sans Bold) on a
// transparent ground, written as PNG to path. Returns path. Throws SelfTest::TestFailure "could not write <file
// name>" when it cannot be written.
QString writeSampleLogo(const QString& path);

// A 480 x 200 badge: a violet-to-pink gradient in a rounded rectangle 6 pixels in, "ORVEL" in white in a heavy
// sans (Inter Extra Bold) in its middle, transparent outside; PNG bytes.
QByteArray makeBadgePNG();

// The projects of the dump's rendered frames, each a copy of the fixture.
// Three arrows, the pointer hidden.
RecordingProject arrowsProject(const RecordingProject& fixture);
// The light title bar, the pointer hidden, a two-line caption, an ellipse and a freehand wave.
RecordingProject titleBarProject(const RecordingProject& fixture);
// The captions SubtitleBuilder makes of 13 spoken words from 2 s on, the pointer hidden.
RecordingProject subtitlesProject(const RecordingProject& fixture);
// The branding with logo and watermark on, in the given pattern.
RecordingProject brandingProject(
    const RecordingProject& fixture, const BrandingSettings& branding, WatermarkPattern pattern);
// A caption, a red rectangle, a yellow arrow and the badge as an image over the frame's bottom-right corner
// (imported into the bundle's assets; the import's failure passes through), with the zoom off: at 3 s every one
// shows whole.
RecordingProject annotationsProject(const RecordingProject& fixture);
// One small rectangle over the second target of the test scene, anchored to the content, over the whole output.
RecordingProject anchoredProject(const RecordingProject& fixture);

} // namespace tavrin::UIPreviewDump
