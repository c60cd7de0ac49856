#pragma once

#include "Screenshots/CanvasController.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace tavrin {

// Shows the screenshot canvas: the controller's scene drawn by the compositor at the widget's own pixel size
// (device pixel ratio included), read back through a pixel buffer and painted. The drawing and the read-back are
// render-thread jobs; the main thread never waits for them. A frame is asked for only after a rebuild of the scene
// (which a resize brings about) or an explicit update; a newer request supersedes an older one, whose frame is then
// neither drawn nor shown. Until the first frame arrives the view paints nothing, and again after the controller let
// its scene go (CanvasController::unloaded). Main thread only.
class CanvasPreviewView : public QWidget {
    Q_OBJECT

public:
    explicit CanvasPreviewView(CanvasController* controller, QWidget* parent = nullptr);
    ~CanvasPreviewView() override;

    CanvasController* controller() const { return m_controller; }
    // Asks for a frame of the current scene.
    void requestFrame();
    // Paints nothing until the next frame asked for arrives, and lets go of the frame and the render target.
    void forgetFrame();

    // How many frames the widget painted, for tests and benchmarks.
    std::uint64_t paintCount() const { return m_paintCount; }
    // Whether the widget painted the frame of the newest request: it shows the scene as it was when last asked.
    bool paintedNewestFrame() const { return m_requested > 0 && m_painted == m_requested; }
    // The frame shown, at its pixel size.
    const QImage& frame() const { return m_frame; }

signals:
    // A requested frame arrived and will be painted.
    void frameArrived();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct RenderState;

    QSize pixelSize() const;
    void present(std::uint64_t generation, QImage frame);

    QPointer<CanvasController> m_controller;
    std::shared_ptr<RenderState> m_state; // shared with the render-thread jobs
    std::uint64_t m_requested = 0;
    std::uint64_t m_shown = 0;
    std::uint64_t m_painted = 0; // the generation painted last
    QImage m_frame;
    std::uint64_t m_paintCount = 0;
};

} // namespace tavrin
