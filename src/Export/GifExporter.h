#pragma once

#include "Export/ExportDestination.h"
#include "Export/ExportProgress.h"
#include "Export/GifExportPlan.h"

#include <QFuture>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace tavrin {

class Compositor;
struct ExportSettings;
struct RecordingProject;

// Turns an edited project into an animated GIF, drawing every frame with the compositor that draws the preview
// and the MP4 export. Two passes over the project's frames: the first renders at most 32 frames only for colour
// samples, from which one palette is built for the whole animation; the second renders every output frame,
// maps it to palette indices (with an ordered dither when the settings ask for it) and hands it to the GIF
// encoder, which keeps only what changed and streams the file out as it goes. The stages overlap: while the
// render thread draws a frame, the export's thread decodes the next one, and a thread of its own maps and encodes
// the frame drawn before. Frames are never kept: two pixel buffers (the frame drawn, the frame being mapped) and
// one index buffer serve them all.
//
// The file is written beside the destination and moved into place only when complete (ExportDestination): a
// failure or a cancel leaves an existing destination as it was and removes the partial file.
//
// Progress goes to the handler from the export's own thread (see GifExportPlan for the stages and fractions);
// whoever shows it hops to the main thread.
class GifExporter {
public:
    using ProgressHandler = std::function<void(const ExportProgress&)>;
    using CancelCheck = std::function<bool()>;

    // Runs exportNow on a pool thread (runExportJob, as the MP4 export does). Cancelling the future stops the
    // export at its next check (before each palette frame and each output frame, and once before the file is
    // completed); the future then ends cancelled, with no file written. Failures arrive as the future's
    // exception, unwrapped: ExportFailure::renderFailed without a compositor, otherwise as exportNow throws.
    static QFuture<void> exportProject(RecordingProject project, ExportSettings settings, ExportDestination destination,
        std::shared_ptr<Compositor> compositor, QImage backgroundImage = {}, ProgressHandler progress = {});

    // The export on the calling thread (never the render thread). Returns true once the file has been written,
    // false when `isCancelled` answered true (nothing written). Throws what building the composition and
    // opening the frame sources throw, ExportFailure::renderFailed when a frame cannot be drawn, and
    // ExportFailure::writerSetup or writeFailed when the file cannot be created or written.
    static bool exportNow(const RecordingProject& project, const ExportSettings& settings,
        const ExportDestination& destination, Compositor& compositor, const QImage& backgroundImage,
        const ProgressHandler& progress, const CancelCheck& isCancelled);

    // One pass over the output frames, front to back: the project's frame sources and the compositor, or in
    // tests anything that paints frames.
    class FramePass {
    public:
        virtual ~FramePass() = default;
        // Draws the frame at an output time into `pixels` (QImage::Format_ARGB32_Premultiplied of the plan's
        // output size, rows top-down); false when there is no frame at that time, which ends the pass.
        virtual bool render(double time, QImage& pixels) = 0;
        // Told before a render(): the time the render() after it will ask for, so that a pass may read that frame
        // while it draws this one. Nothing by default.
        virtual void readAhead(double time) { Q_UNUSED(time); }
    };
    using PassOpener = std::function<std::unique_ptr<FramePass>()>;

    // The two passes and the file, given where the frames come from: `openPass` is called once per pass, and
    // the first pass is destroyed before the second is opened. Returns true once the file has been written,
    // false when `isCancelled` answered true (nothing written). Throws what the passes throw,
    // ExportFailure::unwritableFolder when the file cannot be created (naming the folder, with the system's
    // reason) and writeFailed when it cannot be written or put in place, and ExportFailure::renderFailed for a
    // frame too large for a GIF or when the first output frame gives no picture (a GIF without an image is no
    // animation).
    static bool encodeFrames(const GifExportPlan& plan, const PassOpener& openPass,
        const ExportDestination& destination, const ProgressHandler& progress, const CancelCheck& isCancelled);

    // The transparent palette index the encoder marks unchanged pixels with; the quantizer never uses it.
    static constexpr quint8 kTransparentIndex = 255;
};

} // namespace tavrin
