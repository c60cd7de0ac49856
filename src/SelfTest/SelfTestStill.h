#pragma once

#include "Render/StillRenderer.h"

#include <memory>

namespace tavrin {

class Compositor;
struct RecordingProject;

namespace SelfTest {

// One output frame of a project drawn by the real compositor and read back, for checks that measure the
// background, plate, shadow and letterbox: the project's scene at the output height made without a GPU
// device (so without annotation layers, background picture or logo) and the frame of capture.mov showing at
// `time`, which is also the output time (meant for projects whose output time is the recording's, such as the
// fixture's untouched edit). No camera bubble is drawn. Throws TestFailure "could not allocate a render
// target" or "no source frame at <time>s"; the frame source's errors pass through. Any thread but the render
// thread.
StillRenderer::Frame renderStill(
    const RecordingProject& project, const std::shared_ptr<Compositor>& compositor, double time, int height);

} // namespace SelfTest

} // namespace tavrin
