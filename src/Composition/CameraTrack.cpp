/*
 * Lays the camera movie out with CutComposition::cameraNow and hands the result to a FrameSource,
 * whose frames the track then serves.
 */
#include "Composition/CameraTrack.h"

#include "Project/RecordingProject.h"
#include "Support/Log.h"

#include <QtConcurrent/QtConcurrentRun>

namespace tavrin {

std::optional<CameraTrack> CameraTrack::openNow(const RecordingProject& project, std::shared_ptr<GpuDevice> device)
{
    try {
        std::optional<CutComposition> composition = CutComposition::cameraNow(project);
        if (!composition)
            return std::nullopt;
        return CameraTrack { std::make_shared<FrameSource>(std::move(*composition), std::move(device)) };
    } catch (const Error& error) {
        // Only Error ends up here; an exception of another type leaves openNow.
        qCInfo(log::media) << "no camera:" << error.message() << error.detail();
        return std::nullopt;
    }
}

QFuture<std::optional<CameraTrack>> CameraTrack::open(
    const RecordingProject& project, std::shared_ptr<GpuDevice> device)
{
    // The captured shared pointer keeps the device alive until the task ends.
    return QtConcurrent::run([project, device] { return openNow(project, device); });
}

} // namespace tavrin
