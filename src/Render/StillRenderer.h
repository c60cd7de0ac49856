#pragma once

#include "Render/RenderScene.h"

#include <QFuture>
#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin {

class Compositor;
struct RecordingProject;

// Renders one output frame of a project at an output time into memory, away from any view: the quick-export
// poster, the self-test's pixel checks, the preview dump and the tours.
class StillRenderer {
public:
    StillRenderer() = delete;

    // One rendered frame.
    struct Frame {
        // 4 bytes a pixel in the order blue, green, red, alpha (premultiplied), rows top to bottom, each row
        // width × 4 bytes without padding.
        std::vector<std::uint8_t> pixels;
        int width = 0;
        int height = 0;
        RenderScene scene; // what the frame was drawn from (its layout maps positions)

        // The bytes (b, g, r, a) of the pixel at column x, row y, both inside the frame (else out_of_range).
        std::array<std::uint8_t, 4> pixel(int x, int y) const;
        // The frame as an image (QImage::Format_ARGB32_Premultiplied, the same bytes; a copy).
        QImage image() const;
    };

    // Builds the project's scene at the output height, reads the recording's frame (and the camera's) at the
    // time through the project's cut composition, draws the frame with the compositor and reads it back. Every
    // call makes its own scene, readers and target and keeps nothing. Throws ExportFailure::renderFailed()
    // ("Rendering failed part-way through the export.") when the target cannot be made, the time lies beyond the
    // output's end or no video frame shows there; the cut composition's and FrameSourceError's errors come
    // through unchanged. A project without a usable camera recording is drawn without bubble. renderNow runs on
    // the calling thread (never the render thread); render on a pool thread on its own copy of the project.
    static Frame renderNow(const RecordingProject& project, const std::shared_ptr<Compositor>& compositor, double time,
        int outputHeight, const QImage& backgroundImage = QImage());
    static QFuture<Frame> render(const RecordingProject& project, std::shared_ptr<Compositor> compositor, double time,
        int outputHeight, const QImage& backgroundImage = QImage());
};

} // namespace tavrin
