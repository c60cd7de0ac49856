#pragma once

#include "Export/ExportDestination.h"

#include "Export/ExportProgress.h"
#include "Project/ExportSettings.h"
#include "Project/RecordingProject.h"
#include "Render/Yuv420Conversion.h"

#include <QFuture>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace tavrin {

class Compositor;

// Writes a project to an MP4 file: every output frame drawn by the compositor from the project at that output
// time (the cut composition's frame as the recording, the camera's for the bubble), encoded as H.264 or HEVC
// (VideoEncoder), with the composition's sound mixed and encoded as AAC alongside (ExportAudio).
class VideoExporter {
public:
    using ProgressHandler = std::function<void(const ExportProgress&)>;

    VideoExporter() = delete;

    // Exports on a pool thread; the future finishes once the file is complete. The output height follows
    // settings.videoQuality (the recording's own height for `native`), the width the project's layout; the frame
    // rate is settings.outputFrameRate(recording's rate); frame i shows output time i / rate and is stamped so.
    // settings.format is not looked at. The sound is left out when settings.includeAudio is false or nothing
    // plays; otherwise it runs from 0 to the end of the output.
    //
    // The file is written beside `destination` under a hidden temporary name and moved into place only when
    // complete (ExportDestination: replacing the file there, or taking the next free name): after a failure or a
    // cancel the temporary file is deleted and whatever was at `destination` stays as it was.
    //
    // Progress: "Rendering" for frames 0, 8, 16, … with the share of frames written (never 1), then "Done" at 1
    // once the file is in place. The handler is called from the export's thread; nothing is reported after a
    // cancel.
    //
    // Cancelling the future stops the export before its next frame; the future then ends cancelled (no
    // exception). Failures end it with: ExportFailure (writerSetup before anything is written, writeFailed when an
    // encoder or the file fails on the way, noPixelBufferPool, renderFailed), FrameSourceError, and the cut
    // composition's errors unchanged. Encoder and file errors end the export at once.
    //
    // `conversion` says where the frames become 4:2:0 (see Yuv420Conversion::onGpu); the pictures are the same.
    static QFuture<void> exportMovie(const RecordingProject& project, const ExportSettings& settings,
        const ExportDestination& destination, std::shared_ptr<Compositor> compositor, const QImage& backgroundImage,
        ProgressHandler progress, Yuv420Conversion::Place conversion = Yuv420Conversion::Place::automatic);

    // The number of frames of an output of `duration` seconds: duration × frame rate rounded to the nearest
    // integer (halves away from zero), at least 1.
    static int frameCount(double duration, int frameRate);
};

} // namespace tavrin
