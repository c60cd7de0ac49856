#pragma once

#include "Project/RenderSettings.h"

#include <QSizeF>
#include <QWidget>

namespace tavrin {

// The row of five tiles with which the user picks the output frame's shape: the recording's own, 16:9, 9:16, 1:1
// and 4:3, each drawn as a small thumbnail of the shape over its label. One widget paints and hit-tests the
// whole row. The current tile is always the shown value (setAspect); a click on any tile, the current one
// included, emits chosen with that tile's preset. Main thread only.
class AspectPicker : public QWidget {
    Q_OBJECT

public:
    static constexpr double kBoxWidth = 34;
    static constexpr double kBoxHeight = 26;
    static constexpr int kTileCount = 5;

    explicit AspectPicker(QWidget* parent = nullptr);

    AspectPreset aspect() const { return m_aspect; }
    void setAspect(AspectPreset aspect);
    // The recording's width over its height, drawn by the first tile (the inspector never passes 0 or less).
    double originalRatio() const { return m_originalRatio; }
    void setOriginalRatio(double ratio);

    // The size of a tile's shape inside its 34 × 26 box.
    static QSizeF thumbnailSize(AspectPreset preset, double originalRatio);
    static QString label(AspectPreset preset);
    static QString toolTip(AspectPreset preset);

    // Where tile i lies in the widget.
    QRectF tileRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(AspectPreset preset);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int tileAt(QPointF point) const;

    AspectPreset m_aspect = AspectPreset::original;
    double m_originalRatio = 16.0 / 9.0;
};

} // namespace tavrin
