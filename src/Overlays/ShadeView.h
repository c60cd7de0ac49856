#pragma once

#include <QRectF>
#include <QWidget>

namespace tavrin {

// One screen's shade window: black at 50 % with hole (in the view's coordinates) left clear, and the red
// outline 1.5 points outside the hole when outlined. Without translucency the window is cut to the outline.
class ShadeView : public QWidget {
public:
    ShadeView(const QRect& screen, bool translucent);

    QRectF hole() const { return m_hole; }
    bool outlined() const { return m_outlined; }
    // Stores the hole and redraws; nothing when both are unchanged.
    void setHole(const QRectF& hole, bool outlined);
    // The part of the view the outline covers (may be empty).
    QRegion outlineRegion() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_translucent;
    QRectF m_hole;
    bool m_outlined = true;
};

} // namespace tavrin
