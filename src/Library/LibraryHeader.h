#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tavrin {

// The head of a library sidebar: "Library", the search button and the import button on one row, and under them
// the search field, hidden until the holding sidebar shows it. It only lays these out; the sidebar connects the
// buttons and the field to its own rules. Main thread.
class LibraryHeader : public QWidget {
    Q_OBJECT

public:
    // importTip: the import button's tooltip, which says where imported files go.
    explicit LibraryHeader(const QString& importTip, QWidget* parent = nullptr);

    QToolButton* searchButton() const { return m_searchButton; }
    QToolButton* importButton() const { return m_importButton; }
    QLineEdit* searchField() const { return m_search; }

private:
    QToolButton* m_searchButton;
    QToolButton* m_importButton;
    QLineEdit* m_search;
};

} // namespace tavrin
