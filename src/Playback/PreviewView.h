#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace tavrin {

class PreviewController;
class RenderTarget;

// Tells when a preview draws its first frame: the application's start leaves what the editor it opens need not
// wait for until then. Main thread only.
class FirstPreviewFrames : public QObject {
    Q_OBJECT

public:
    static FirstPreviewFrames& shared();

signals:
    // A preview drew its first frame.
    void drawn();
};

// Shows a preview: each paint asks the compositor for the frame at the playhead at the widget's own pixel size
// (the controller's scene laid out for it), reads it back into an image and paints that. It repaints when a new
// frame is decoded, the scene changes or the widget is resized, never while nothing changes; while the preview
// plays at most `framesPerSecond` times a second, while paused a new frame (a seek's or a scrub's) at once.
// Where no frame is decoded yet it is black. Main thread only.
class PreviewView : public QWidget {
    Q_OBJECT

public:
    PreviewView(PreviewController* controller, int framesPerSecond, QWidget* parent = nullptr);
    ~PreviewView() override;

    void setController(PreviewController* controller);
    PreviewController* controller() const { return m_controller; }
    // A still shown in place of the controller's frames, scaled to the widget (an editor drawn offscreen in a
    // frozen state); a null image goes back to the live frames.
    void showStill(QImage still);
    // How many times the widget drew a frame, for tests and benchmarks.
    std::uint64_t paintCount() const { return m_paintCount; }
    // The serial of the decoded frame drawn last (PreviewController::VideoFrame::serial).
    std::uint64_t lastFrameSerial() const { return m_lastSerial; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void requestPaint();
    // A newly decoded frame: drawn unless a paint has already shown it (the notice of a frame can arrive after a
    // paint that something else asked for has picked the frame up).
    void frameArrived();

    QPointer<PreviewController> m_controller;
    QMetaObject::Connection m_frameConnection;
    QMetaObject::Connection m_sceneConnection;
    int m_minimumIntervalMs;
    QElapsedTimer m_sincePaint;
    QTimer m_throttle;
    std::shared_ptr<RenderTarget> m_target;
    QImage m_picture; // the last frame read back from m_target, drawn into the widget
    QImage m_still;
    std::uint64_t m_paintCount = 0;
    std::uint64_t m_lastSerial = 0;
};

} // namespace tavrin
