#include "ScreenshotWindow/CanvasPreviewView.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Render/Compositor.h"
#include "Screenshots/CanvasController.h"
#include "Support/Log.h"

#include <QPainter>
#include <QResizeEvent>

#include <atomic>
#include <cmath>

namespace tavrin {

// What the render-thread jobs share with the view: the newest generation asked for (a job of an older one skips
// its work) and the target, which only the render thread touches.
struct CanvasPreviewView::RenderState {
    std::atomic<std::uint64_t> latest { 0 };
    std::shared_ptr<RenderTarget> target; // render thread only
};

CanvasPreviewView::CanvasPreviewView(CanvasController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_state(std::make_shared<RenderState>())
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_controller) {
        connect(m_controller, &CanvasController::sceneChanged, this, &CanvasPreviewView::requestFrame);
        connect(m_controller, &CanvasController::unloaded, this, &CanvasPreviewView::forgetFrame);
    }
}

void CanvasPreviewView::forgetFrame()
{
    // A frame still on its way is never shown; the render target goes with the last job that holds it.
    m_state->latest = ++m_requested;
    m_shown = m_requested;
    m_state = std::make_shared<RenderState>();
    m_frame = QImage();
    update();
}

CanvasPreviewView::~CanvasPreviewView()
{
    // Jobs still queued see a generation they cannot match and skip their work.
    m_state->latest = ~std::uint64_t(0);
}

QSize CanvasPreviewView::pixelSize() const
{
    const double ratio = devicePixelRatioF();
    return { int(std::lround(width() * ratio)), int(std::lround(height() * ratio)) };
}

void CanvasPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new drawable size rebuilds the scene, which asks for a frame.
    if (m_controller)
        m_controller->setOutputSize(pixelSize());
}

void CanvasPreviewView::requestFrame()
{
    if (!m_controller || !m_controller->scene() || !m_controller->compositor())
        return;
    const std::shared_ptr<Compositor> compositor = m_controller->compositor();
    const CanvasRenderScene scene = *m_controller->scene();
    const QSize size = scene.frame.outputSize.toSize();
    if (size.width() < 1 || size.height() < 1)
        return;
    const std::uint64_t generation = ++m_requested;
    m_state->latest = generation;
    const std::shared_ptr<RenderState> state = m_state;
    QPointer<CanvasPreviewView> view(this);

    // Drawing and starting the read-back in one job, finishing it in another, so the render thread may run other
    // jobs while the copy completes.
    compositor->device().submit([compositor, scene, size, generation, state, view] {
        if (state->latest != generation)
            return;
        try {
            if (!state->target || state->target->size() != size)
                state->target = RenderTarget::create(compositor->device(), size);
            if (!state->target)
                return;
            compositor->renderCanvas(scene, *state->target);
            const int slot = state->target->startReadBack();
            const std::shared_ptr<RenderTarget> target = state->target;
            compositor->device().submit([target, slot, size, generation, view] {
                QImage frame(size, QImage::Format_ARGB32_Premultiplied);
                try {
                    target->finishReadBack(slot, frame.bits(), frame.bytesPerLine());
                } catch (const std::exception& error) {
                    qCWarning(log::screenshots) << "a canvas frame was not read back:" << error.what();
                    return;
                }
                QMetaObject::invokeMethod(
                    view, [view, generation, frame] { if (view) view->present(generation, frame); }, Qt::QueuedConnection);
            });
        } catch (const std::exception& error) {
            qCWarning(log::screenshots) << "a canvas frame was not drawn:" << error.what();
        }
    });
}

void CanvasPreviewView::present(std::uint64_t generation, QImage frame)
{
    // A frame older than one shown already came late: the newer one stays.
    if (generation <= m_shown)
        return;
    m_shown = generation;
    frame.setDevicePixelRatio(devicePixelRatioF());
    m_frame = std::move(frame);
    emit frameArrived();
    update();
}

void CanvasPreviewView::paintEvent(QPaintEvent*)
{
    if (m_frame.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), m_frame);
    ++m_paintCount;
    m_painted = m_shown;
}

} // namespace tavrin
