/*
 * Builds nine cells that offer a text position and mark the chosen one. The cells keep no state of
 * their own: each paints from the grid's m_anchor and m_showsSelection, so the setters only store
 * a value and repaint. A click changes nothing here; it emits anchorChosen, and the mark moves
 * once setAnchor is called.
 */
#include "LookPanels/AnchorGrid.h"

#include "LookPanels/ChoiceButton.h"
#include "Controls/Look.h"

#include <QGridLayout>
#include <QPainter>

namespace tavrin {

AnchorGrid::AnchorGrid(QWidget* parent)
    : QWidget(parent)
{
    static const char* const names[]
        = { "Top left", "Top", "Top right", "Left", "Centre", "Right", "Bottom left", "Bottom", "Bottom right" };
    // As large as its cells, so that a layout never spreads them apart.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    for (int i = 0; i < 9; ++i) {
        // The cast needs TextAnchor's values to run from 0 to 8 in the order of the names: 5 is
        // "Right", in row 1, column 2.
        const auto position = static_cast<TextAnchor>(i);
        auto* cell = new ChoiceButton(
            QSize(22, 15), QLatin1String(names[i]),
            [this, position](QPainter& painter, const QRectF& face) {
                const Palette palette = Palette::current();
                QColor fill = palette.secondaryText;
                // Scales the colour's own alpha, so an already translucent one gets fainter still.
                fill.setAlphaF(fill.alphaF() * 0.22f);
                if (m_showsSelection && m_anchor == position)
                    fill = palette.accent;
                painter.setPen(Qt::NoPen);
                painter.setBrush(fill);
                painter.drawRoundedRect(face, 3, 3);
            },
            this);
        connect(cell, &QAbstractButton::clicked, this, [this, position] { emit anchorChosen(position); });
        grid->addWidget(cell, i / 3, i % 3);
        m_cells.push_back(cell);
    }
}

void AnchorGrid::setAnchor(TextAnchor anchor)
{
    if (anchor == m_anchor)
        return;
    m_anchor = anchor;
    for (QAbstractButton* cell : m_cells)
        cell->update();
}

void AnchorGrid::setShowsSelection(bool shows)
{
    if (shows == m_showsSelection)
        return;
    m_showsSelection = shows;
    for (QAbstractButton* cell : m_cells)
        cell->update();
}

} // namespace tavrin
