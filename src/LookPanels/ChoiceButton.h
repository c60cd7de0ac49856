#pragma once

#include <QAbstractButton>

#include <functional>

namespace tavrin {

// One choice of a picker drawn by its owner: a fixed-size plain button with a pointing hand, whose name is its
// tooltip and accessible name, and whose face `paint` draws (asked again on every update).
class ChoiceButton : public QAbstractButton {
public:
    using Painter = std::function<void(QPainter& painter, const QRectF& face)>;

    ChoiceButton(QSize size, const QString& name, Painter paint, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Painter m_paint;
};

} // namespace tavrin
