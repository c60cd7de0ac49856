#pragma once

#include <QImage>
#include <QScrollBar>
#include <QStyle>

class QStyleOptionSlider;

namespace tavrin {

// A scroll bar that looks and acts exactly like a plain QScrollBar but draws its style's groove once and copies
// it on every later paint; the handle and the arrows are drawn over the copy by the style as usual. The groove of
// a tall list is a gradient over the bar's whole height: filled afresh, a fill of that many rows is split by Qt's
// painting engine across its painting threads and the main thread waits for them, which on a loaded machine is
// most of a page jump's time. The copy is a plain image blit on the main thread. The groove is drawn again when
// the bar's size, pixel ratio, style, palette or drawn state changes.
//
// The style is told which part is pressed or hovered as QScrollBar tells it (QScrollBar keeps that to itself):
// the bar follows the same mouse and hover events to the same answers.
class GrooveCachedScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit GrooveCachedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // How many times the groove was drawn rather than copied, for tests.
    int grooveDraws() const { return m_grooveDraws; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QStyle::SubControl controlAt(const QStyleOptionSlider& option, QPoint point) const;

    QStyle::SubControl m_pressed = QStyle::SC_None;
    QStyle::SubControl m_hovered = QStyle::SC_None;
    bool m_pointerOutsidePressed = false;

    QImage m_groove;
    qint64 m_grooveKey[4] = {}; // style, palette, state, part pressed or under the pointer
    int m_grooveDraws = 0;
};

} // namespace tavrin
