/*
 * Shows a row of colour dots, one for each entry of Annotation::colorChoices, and rings the one
 * equal to m_color. A click only emits colorChosen; the ring moves when the owner calls
 * setColor(), which stores the colour and repaints.
 */
#include "LookPanels/ColorSwatches.h"

#include "LookPanels/ChoiceButton.h"
#include "Controls/Look.h"
#include "Project/Annotation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tavrin {

namespace {

QColor qColor(const OrvelColor& color)
{
    return QColor::fromRgbF(float(color.r), float(color.g), float(color.b), float(color.a));
}

// A dot of the colour, ringed in the accent colour when it is the chosen one, else faintly.
void paintSwatch(QPainter& painter, const QRectF& face, const OrvelColor& color, bool chosen)
{
    const Palette palette = Palette::current();
    const double width = chosen ? 2.5 : 1.0;
    QColor ring = chosen ? palette.accent : palette.secondaryText;
    if (!chosen)
        ring.setAlphaF(ring.alphaF() * 0.35f);
    const QRectF circle = face.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(color));
    painter.drawEllipse(circle);
    painter.setPen(QPen(ring, width));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the path is inset by half the width to keep the ring
    // inside the dot. On a 20 px face the dot is 19 px wide; the chosen ring's path is 19 - 2.5 =
    // 16.5 px wide.
    painter.drawEllipse(circle.adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

} // namespace

ColorSwatches::ColorSwatches(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new QLabel(QStringLiteral("Colour"), this));
    auto* row = new QHBoxLayout;
    row->setSpacing(7);
    for (const Annotation::ColorChoice& choice : Annotation::colorChoices) {
        // Each painter keeps its own colour but reads m_color when it draws, so an update() is
        // enough to move the ring. A colour outside the choices leaves no dot ringed.
        auto* swatch = new ChoiceButton(
            QSize(20, 20), QString::fromUtf8(choice.name),
            [this, color = choice.color](
                QPainter& painter, const QRectF& face) { paintSwatch(painter, face, color, m_color == color); },
            this);
        connect(swatch, &QAbstractButton::clicked, this, [this, color = choice.color] { emit colorChosen(color); });
        row->addWidget(swatch);
        m_swatches.push_back(swatch);
    }
    row->addStretch();
    column->addLayout(row);
}

void ColorSwatches::setColor(const OrvelColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    for (QAbstractButton* swatch : m_swatches)
        swatch->update();
}

} // namespace tavrin
