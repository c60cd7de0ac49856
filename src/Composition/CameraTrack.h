#pragma once

#include "Composition/FrameSource.h"

#include <QFuture>

#include <memory>
#include <optional>

namespace tavrin {

class GpuDevice;
struct RecordingProject;

// The camera recording of a project read on the output timeline (CutComposition::camera), frame by frame like
// the screen: the exporters and the still renderer take the camera bubble's picture from it.
struct CameraTrack {
    std::shared_ptr<FrameSource> source;

    // The camera's frame at an output time, or nullptr where the camera shows nothing.
    std::shared_ptr<Texture> texture(double time) const { return source->texture(time); }

    // A track when the project has a camera recording that can be read; nothing otherwise. Never fails: a
    // camera that cannot be read means no camera (logged). openNow runs on the calling thread (never the
    // render thread), open on a pool thread on its own copy of the project.
    static std::optional<CameraTrack> openNow(const RecordingProject& project, std::shared_ptr<GpuDevice> device);
    static QFuture<std::optional<CameraTrack>> open(const RecordingProject& project, std::shared_ptr<GpuDevice> device);
};

} // namespace tavrin
