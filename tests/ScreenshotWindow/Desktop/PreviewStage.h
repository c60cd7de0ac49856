#pragma once

#include "Render/RenderEngine.h"
#include "Screenshots/CanvasController.h"
#include "ScreenshotWindow/CanvasPreviewView.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

namespace tavrin::test {

// A picture of a canvas: its asset file's pixels shown whole at frame.
inline CanvasImage canvasPicture(const QString& name, const QString& asset, QSizeF pixelSize, const QRectF& frame)
{
    CanvasImage image;
    image.name = name;
    image.asset = asset;
    image.pixelSize = pixelSize;
    image.frame = frame;
    return image;
}

// A shown 900 × 600 stage window (grey) with the canvas preview laid out where the controller puts the canvas,
// drawn on the shared GPU.
class PreviewStage {
public:
    PreviewStage(const ScreenshotCanvas& canvas, const QString& assets)
        : controller(canvas, assets, RenderEngine::shared())
    {
        window.setWindowTitle(QStringLiteral("Canvas stage"));
        QPalette grey = window.palette();
        grey.setColor(QPalette::Window, QColor(60, 60, 64));
        window.setPalette(grey);
        window.setAutoFillBackground(true);
        window.resize(900, 600);
        controller.setStageSize(window.size());
        view = new CanvasPreviewView(&controller, &window);
        layOut();
        window.show();
    }

    // The preview at the controller's display frame, as the editor lays it out after every change.
    void layOut() { view->setGeometry(controller.displayFrame().toAlignedRect()); }

    QImage grab() const { return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage(); }

    QWidget window;
    CanvasController controller;
    CanvasPreviewView* view = nullptr;
};

} // namespace tavrin::test
