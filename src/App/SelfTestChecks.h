#pragma once

#include "Project/RecordingProject.h"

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

// The cut list's time algebra at speed 1: split, delete, output length, both time mappings. Ends by running
// checkCutRebasing().
void checkCutMath();
// How annotations and added audio follow a clip removal, a closed range, a speed change and its undo, and an
// inserted clip.
void checkCutRebasing();
// The time algebra with a clip at twice its speed, and a clip stored without a speed.
void checkClipSpeedMath();

// An edit from an older version, with captions under "texts", decodes into one text annotation.
void checkLegacyProjectDecoding();
// Saving only the manifest persists the edits and leaves cursor.json untouched.
void checkManifestSave(RecordingProject project);

} // namespace tavrin::SelfTest
