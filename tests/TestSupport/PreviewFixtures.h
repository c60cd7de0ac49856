#pragma once

// Previews of real projects for the playback tests: a capture.mov of index-coded frames (IndexedMovies.h), the
// project's compositions, and the controller playing them.

#include "Playback/PreviewController.h"
#include "TestSupport/IndexedMovies.h"

#include <memory>

namespace tavrin::test {

// A project in `folder` over a capture.mov made from the recipe (64 × 48 at its rate; the capture's length is
// the movie's), with system audio when the recipe has tones.
RecordingProject indexedProject(const QString& folder, const MovieRecipe& recipe);

struct PreviewOptions {
    bool loops = false;
    bool muted = true;
    bool camera = false; // play the project's camera composition too
};
// A controller for the project as it is now (its compositions built on this thread).
std::unique_ptr<PreviewController> openPreview(const RecordingProject& project, PreviewOptions options = {});

// The index of the screen frame the preview holds once its reader has served every request; -1 for none.
int indexAtPlayhead(const PreviewController& preview);

} // namespace tavrin::test
