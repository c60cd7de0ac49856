#pragma once

#include "ScreenshotWindow/CanvasImageOverlayHost.h"

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace tavrin {

class CanvasController;

// The layer of the screenshot stage that works on the canvas's pictures, apart from any widget: a click selects a
// picture, a click on empty stage clears the selection, a drag moves a picture, eight handles resize the selected
// one with its proportions kept, and while the crop tool is on the selected picture shows a crop window over its
// dimmed whole with eight crop handles. All geometry comes from the controller; every change goes to the host's
// canvas, which the editor hands back to the controller.
//
// Pointer events come in stage points (origin top-left, spanning size()). A move of a picture starts once the
// pointer is dragThreshold points from its press, a handle or crop drag after 1 point; every change of a drag is
// measured from the picture as it was when the drag began. Moving or resizing holds "image" on the controller
// from the first change to the end, so the stage keeps its placement while the canvas grows under the pointer;
// crop drags hold nothing (the editor holds "crop" while the crop tool is on). Main thread only; the controller
// and the host's values must outlive the model. `changed` fires whenever what the overlay shows may have changed.
class CanvasImageOverlay : public QObject {
    Q_OBJECT

public:
    struct Metrics {
        double handleSize = 9; // a resize handle's drawn side
        double handleTouchSize = 22; // the side of every handle's hit square
        double dragThreshold = 3; // how far the pointer moves before a picture moves
    };

    // One place of the overlay that takes clicks or drags, in stage points.
    struct Target {
        enum class Kind {
            background, // the whole stage: a click clears the selection (not while cropping) and taps
            body, // a visible picture: a click selects it, a drag moves it
            outline, // the selected picture, while not cropping: a drag moves it
            resizeHandle, // one of its eight handles: a drag resizes it
            cropWindow, // the selected picture's visible part, while cropping: a drag moves the crop
            cropHandle, // one of the crop window's eight handles: a drag moves its edges
        };
        Kind kind = Kind::background;
        QUuid id; // the picture; null for the background
        QRectF rect;
        QPointF handle; // the handle's place on its box, in unit coordinates

        bool operator==(const Target&) const = default;
    };

    // The full (uncropped) and visible stage rectangles of a picture being cropped.
    struct CropGeometry {
        QRectF full;
        QRectF visible;
    };

    // The handles' places on a box, in order: top-left, top-centre, top-right, middle-left, middle-right,
    // bottom-left, bottom-centre, bottom-right (y grows downwards).
    static constexpr std::array<QPointF, 8> kHandles { QPointF(0, 0), QPointF(0.5, 0), QPointF(1, 0),
        QPointF(0, 0.5), QPointF(1, 0.5), QPointF(0, 1), QPointF(0.5, 1), QPointF(1, 1) };
    static constexpr double kBodyMinimum = 8; // a body target's smallest side, in points
    static constexpr double kMinimumSide = 24; // a resize never makes the side it drives smaller, in points
    static constexpr double kMinimumCrop = 0.03; // the narrowest and lowest crop, a fraction of the picture
    static constexpr double kHandleDragDistance = 1; // handle and crop drags start after this many points

    CanvasImageOverlay(CanvasImageOverlayHost host, CanvasController& controller, Metrics metrics,
        QObject* parent = nullptr);
    ~CanvasImageOverlay() override;

    const Metrics& metrics() const { return m_metrics; }
    CanvasController& controller() const { return m_controller; }
    QSizeF size() const { return m_size; }
    void setSize(QSizeF size);
    // Whether the editor's crop tool is on. Turning it either way ends a drag under way.
    bool isCropping() const { return m_cropping; }
    void setCropping(bool cropping);
    // The host's selection changed outside the overlay: tells the view.
    void hostChanged();

    // Geometry. stageRect: a canvas-pixel rectangle on the stage. pixelsPerPoint: canvas pixels per stage point
    // (fixed while the controller's placement is held). selected: the selected picture while it is visible.
    QRectF stageRect(const QRectF& canvasRect) const;
    double pixelsPerPoint() const;
    std::optional<CanvasImage> selected() const;
    CropGeometry cropGeometry(const CanvasImage& image) const;
    // A square of the given side centred on the handle's place on the box.
    static QRectF handleRect(const QRectF& box, QPointF handle, double side);
    // The size chip: "Image 1 · 1280 × 720" (the frame's size in canvas pixels, rounded), in the chip font, on a
    // chip as wide as the text plus its margins, starting at the picture's left edge and floating above it.
    static QString chipText(const CanvasImage& image);
    static QFont chipFont();
    static double chipWidth(const CanvasImage& image);
    QRectF chipRect(const CanvasImage& image) const;

    // Every target, bottom layer first: the background, the visible pictures' bodies in stacking order (none for
    // the selected picture while cropping), then the selected picture's outline and resize handles, or its crop
    // window and crop handles while cropping.
    std::vector<Target> targets() const;
    // The topmost target at the point; none off the stage.
    std::optional<Target> hitTest(QPointF point) const;
    // The hover text at the point; empty for none.
    QString toolTip(QPointF point) const;
    // The pointer's shape at the point; none where the view keeps its own.
    std::optional<Qt::CursorShape> cursor(QPointF point) const;

    // The pointer. press: true when a target took it. A press and release that never started a drag is a click.
    bool press(QPointF point);
    void move(QPointF point);
    void release(QPointF point);
    // A drag that ends without its release (the view went away, the crop tool was switched): ends it as its
    // release would, without the release's last change.
    void cancelDrag();
    bool isDragging() const { return m_press && m_press->dragging; }
    // The picture as it was when the drag under way first changed it, for tests.
    const std::optional<CanvasImage>& dragOrigin() const { return m_dragOrigin; }

    // The selection chrome (outline, size chip, resize handles) or, while cropping, the crop chrome (the dimmed
    // cropped-away part, the crop window and its handles), in stage points.
    void paint(QPainter& painter) const;

signals:
    void changed();

private:
    struct Press {
        Target target;
        QPointF start;
        bool dragging = false;
    };

    void click(const Target& target);
    void dragChanged(const Target& target, QPointF translation);
    void moveChanged(const QUuid& id, QPointF translation);
    void resizeChanged(const QUuid& id, QPointF handle, QPointF translation);
    void cropChanged(const QUuid& id, std::optional<QPointF> handle, QPointF translation);
    // The first change of a move or resize: remembers the picture and holds the controller's placement.
    void begin(const CanvasImage& image);
    // The end of a move or resize: re-applies an automatic arrangement and lets the placement go.
    void end();
    void finishDrag(const Target& target);
    void write(const ScreenshotCanvas& canvas);
    void paintSelection(QPainter& painter, const CanvasImage& image) const;
    void paintCrop(QPainter& painter, const CanvasImage& image) const;

    CanvasImageOverlayHost m_host;
    CanvasController& m_controller;
    Metrics m_metrics;
    QSizeF m_size;
    bool m_cropping = false;
    std::optional<Press> m_press;
    std::optional<CanvasImage> m_dragOrigin;
    bool m_holding = false; // "image" held for the drag under way
};

} // namespace tavrin
