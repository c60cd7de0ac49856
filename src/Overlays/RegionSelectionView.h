#pragma once

#include "Overlays/RegionSelection.h"
#include "Overlays/SelectionStageView.h"

namespace tavrin {

// The area picker on one screen: drag out an area, then move it, resize it by its edges and corners (the
// rules are RegionSelection's) and start. With the screenshot action letting go of a new area starts at once.
class RegionSelectionView : public SelectionStageView {
public:
    RegionSelectionView(SelectionAction action, uint32_t displayID, const QSize& size);

    // The user begins a new area on this screen (the overlay clears the other screens).
    std::function<void()> onBegin;
    // Start with the area, in global top-left points, integral.
    std::function<void(const QRectF&)> onStart;

    const RegionSelection& region() const { return m_region; }
    // Forgets the area (another screen took over).
    void clearSelection();
    // Where the area's size badge is drawn, clear of the Start bar while it shows; nothing without an area.
    std::optional<QRectF> sizeBadgeRect() const;

    void startFromKeyboard() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateCursor();
    void drawHandles(QPainter& painter, const QRectF& area) const;

    RegionSelection m_region;
    QPointF m_pointer;
};

} // namespace tavrin
