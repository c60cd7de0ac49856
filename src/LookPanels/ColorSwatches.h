#pragma once

#include "Project/OrvelColor.h"

#include <QWidget>

#include <vector>

class QAbstractButton;

namespace tavrin {

// The label "Colour" above a row of the six annotation colours (Annotation::colorChoices), 7 px apart. Each dot is
// a 20 x 20 circle of its colour, ringed in the accent colour (2.5 px) when the shown colour equals it exactly,
// else faintly; its tooltip is the colour's name. Clicking a dot emits colorChosen; setColor only shows.
class ColorSwatches : public QWidget {
    Q_OBJECT

public:
    explicit ColorSwatches(QWidget* parent = nullptr);

    const OrvelColor& color() const { return m_color; }
    void setColor(const OrvelColor& color);
    // The dots, in the order of the choices.
    const std::vector<QAbstractButton*>& swatches() const { return m_swatches; }

signals:
    void colorChosen(const OrvelColor& color);

private:
    OrvelColor m_color;
    std::vector<QAbstractButton*> m_swatches;
};

} // namespace tavrin
