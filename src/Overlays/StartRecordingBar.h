#pragma once

#include "Overlays/SelectionAction.h"

#include <QRectF>
#include <QWidget>

#include <functional>

namespace tavrin {

// The floating confirmation bar of the selection overlays: a Start button in the action's colour ("Start
// Recording" or "Take Screenshot"), a Cancel button, and a detail line under them, on a dark rounded body.
// One painted widget, a child of the picker view it sits on. Main thread.
class StartRecordingBar : public QWidget {
public:
    explicit StartRecordingBar(QWidget* parent);

    void configure(const QString& detail, SelectionAction action, std::function<void()> onStart,
        std::function<void()> onCancel);

    QString detail() const { return m_detail; }
    QSize sizeHint() const override;
    // The two buttons' capsules (also their hit areas), in the bar's coordinates.
    QRectF startButton() const;
    QRectF cancelButton() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    double startWidth() const;
    double cancelWidth() const;

    QString m_detail;
    SelectionAction m_action = SelectionAction::record;
    std::function<void()> m_onStart;
    std::function<void()> m_onCancel;
    bool m_hoveringStart = false;
};

} // namespace tavrin
