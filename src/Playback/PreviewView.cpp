#include "Playback/PreviewView.h"

#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Media/LateFilters.h"
#include "Playback/PreviewController.h"
#include "Render/Compositor.h"
#include "Support/Log.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>

namespace tavrin {

FirstPreviewFrames& FirstPreviewFrames::shared()
{
    static FirstPreviewFrames* instance = new FirstPreviewFrames; // lives for the whole process
    return *instance;
}

PreviewView::PreviewView(PreviewController* controller, int framesPerSecond, QWidget* parent)
    : QWidget(parent)
    , m_minimumIntervalMs(1000 / std::max(framesPerSecond, 1))
{
    // Every pixel comes from the compositor's frame: nothing of the background needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_throttle.setSingleShot(true);
    m_throttle.setTimerType(Qt::PreciseTimer);
    connect(&m_throttle, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setController(controller);
}

PreviewView::~PreviewView() = default;

void PreviewView::setController(PreviewController* controller)
{
    disconnect(m_frameConnection);
    disconnect(m_sceneConnection);
    m_controller = controller;
    if (controller) {
        m_frameConnection = connect(controller, &PreviewController::frameChanged, this, &PreviewView::frameArrived);
        m_sceneConnection = connect(controller, &PreviewController::sceneChanged, this, &PreviewView::requestPaint);
    }
    update();
}

void PreviewView::frameArrived()
{
    const std::optional<PreviewController::VideoFrame> video
        = m_controller ? m_controller->videoFrame() : std::nullopt;
    if (video && video->serial == m_lastSerial && m_paintCount > 0)
        return;
    // Playing, frames come at the frame rate and paints are spaced to it; paused, a new frame answers a seek or
    // a scrub and is painted at once (the reader serves only the newest request, so they cannot pile up).
    if (m_controller && !m_controller->isPlaying())
        update();
    else
        requestPaint();
}

void PreviewView::requestPaint()
{
    if (m_throttle.isActive())
        return;
    const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : m_minimumIntervalMs;
    if (since >= m_minimumIntervalMs)
        update();
    else
        m_throttle.start(int(m_minimumIntervalMs - since));
}

void PreviewView::showStill(QImage still)
{
    m_still = std::move(still);
    update();
}

void PreviewView::paintEvent(QPaintEvent*)
{
    if (!m_still.isNull()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_still);
        return;
    }
    // The interval counts from the start of a paint: drawing takes a good part of a frame's time on llvmpipe.
    m_sincePaint.start();
    m_throttle.stop(); // whatever it waited for is drawn now
    const std::optional<PreviewController::VideoFrame> video
        = m_controller ? m_controller->videoFrame() : std::nullopt;
    if (!video) {
        // Nothing decoded yet: black rather than whatever the window held.
        QPainter(this).fillRect(rect(), Qt::black);
        return;
    }
    const double ratio = devicePixelRatioF();
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    if (pixels.width() >= 2 && pixels.height() >= 2 && m_controller->scene().layout.outputSize != QSizeF(pixels))
        m_controller->relayOut(QSizeF(pixels));
    const RenderScene& scene = m_controller->scene();
    const QSize output = scene.layout.outputSize.toSize();
    if (output.isEmpty())
        return;
    const std::shared_ptr<Compositor>& compositor = m_controller->compositor();
    if (!m_target || m_target->size() != output)
        m_target = RenderTarget::create(compositor->device(), output);
    if (!m_target)
        return;

    // The picture of the last paint takes the new one: a fresh image each paint costs the pages of a whole frame
    // again (a few milliseconds on a virtual machine, where each page's first touch traps).
    if (m_picture.size() != output)
        m_picture = QImage(output, QImage::Format_ARGB32_Premultiplied);
    try {
        if (m_picture.isNull())
            throw std::bad_alloc();
        compositor->render(scene.frame(video->time, video->texture, m_controller->cameraTexture()), *m_target);
        m_target->readBack(m_picture.bits(), m_picture.bytesPerLine());
    } catch (const std::exception& error) {
        qCWarning(log::editor) << "a preview frame was not drawn:" << error.what();
        return;
    }
    m_picture.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(rect(), m_picture);
    // A mark in the log for the time from the program's start to a picture (bench/editor_open.sh reads it).
    if (m_paintCount == 0) {
        qCInfo(log::editor) << "the preview drew its first frame";
        // The sound's filters are loaded now, beside the editor, rather than when the first play makes them.
        LateFilters::loadAhead();
        emit FirstPreviewFrames::shared().drawn();
    }
    ++m_paintCount;
    m_lastSerial = video->serial;
    m_controller->frameDrawn(video->serial);
}

} // namespace tavrin
