#pragma once

#include <QAbstractButton>

namespace tavrin {

// An on/off switch of the small size: a capsule track (the accent colour while on, a faint grey while off) with a
// white knob at its trailing end while on and at its leading end while off. A click or Space toggles it as a
// checkable button does; it has no label of its own, so the caller names it (setAccessibleName, a tooltip).
// Disabled, the whole switch fades. Main thread.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kWidth = 32;
    static constexpr int kHeight = 18;

    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the switch is drawn inside the widget: the track, and the knob for the present state.
    QRectF trackRect() const;
    QRectF knobRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& point) const override;
};

} // namespace tavrin
