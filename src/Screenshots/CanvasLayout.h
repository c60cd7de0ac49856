#pragma once

#include "Screenshots/ScreenshotCanvas.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QUuid>

#include <optional>

namespace tavrin {

// The fit of a canvas rectangle (canvas pixels) into an output of a given pixel size (a drawable, an export, a
// preview): the rectangle keeps its shape and sits centred, so an output of another shape shows more of the
// canvas plane along one axis. A canvas point p lands on the output point p × scale + offset.
class CanvasLayout {
public:
    CanvasLayout() = default;
    // scale = the smaller of the output's sides over the rectangle's (a side of at most 1 counts as 1).
    CanvasLayout(const QRectF& canvasRect, const QSizeF& outputSize);

    // The part of a canvas's plane that is shown: its extent (with `showingUncropped`, the picture being cropped,
    // whole), or (0, 0, 1600, 1000) when it has none, grown so that each margin is the padding's fraction of the
    // result's shorter side (padding taken within 0 … 0.3), widened or heightened about its centre to the size
    // preset's shape, and made whole-numbered outwards.
    static QRectF canvasRect(const ScreenshotCanvas& canvas, std::optional<QUuid> showingUncropped = std::nullopt);
    // The pixel size of an export of `rect` at `scale` pixels per canvas pixel, scaled down to a longer side of
    // `maxDimension` when larger; each side rounded to the nearest whole number and at least 2.
    static QSize exportSize(const QRectF& rect, double scale, int maxDimension);

    QRectF canvasRect() const { return m_canvasRect; }
    QSizeF outputSize() const { return m_outputSize; }
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }

    QPointF toOutput(QPointF canvasPoint) const;
    // A canvas rectangle in output pixels: its origin mapped, its size times the scale.
    QRectF toOutput(const QRectF& canvasRect) const;
    // The canvas point under an output point; the canvas rectangle's centre for a layout of no scale (an empty
    // output), where every canvas point lands on the same output point.
    QPointF toCanvas(QPointF outputPoint) const;

    // Every field exactly equal.
    bool operator==(const CanvasLayout& other) const;

private:
    QRectF m_canvasRect;
    QSizeF m_outputSize;
    double m_scale = 1;
    QPointF m_offset;
};

} // namespace tavrin
