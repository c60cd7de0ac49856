#pragma once

#include "Project/TextAnchor.h"

#include <QWidget>

#include <vector>

class QAbstractButton;

namespace tavrin {

// The nine positions as three rows of three cells, 4 px apart and centred: each a 22 x 15 rounded rectangle
// (radius 3), filled with the accent colour when it is the shown position and selection shows, else faintly.
// Clicking a cell emits anchorChosen; setAnchor only shows.
class AnchorGrid : public QWidget {
    Q_OBJECT

public:
    explicit AnchorGrid(QWidget* parent = nullptr);

    TextAnchor anchor() const { return m_anchor; }
    void setAnchor(TextAnchor anchor);
    bool showsSelection() const { return m_showsSelection; }
    void setShowsSelection(bool shows);
    // The cells in row order, top-leading first.
    const std::vector<QAbstractButton*>& cells() const { return m_cells; }

signals:
    void anchorChosen(TextAnchor anchor);

private:
    TextAnchor m_anchor = TextAnchor::bottom;
    bool m_showsSelection = true;
    std::vector<QAbstractButton*> m_cells;
};

} // namespace tavrin
