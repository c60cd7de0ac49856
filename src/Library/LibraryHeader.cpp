/*
 * Builds the title row with its two symbol buttons and, below it, the search field. No signals are
 * connected here: the holder reaches the buttons and the field through the accessors, wires them
 * and decides when the field shows.
 */
#include "Library/LibraryHeader.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

QToolButton* symbolButton(const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // In the text colour: the theme's own symbols are drawn for light windows and all but vanish on the sidebar.
    const int side = button->iconSize().width();
    // Tinted at the button's own icon size and the screen's pixel ratio, so the symbol stays sharp
    // on a scaled display.
    button->setIcon(QIcon(Icons::tinted(symbol, Palette::current().text, side, button->devicePixelRatioF())));
    button->setToolTip(tip);
    // The button shows a symbol and no words, so the tip also serves as its name for assistive
    // tools.
    button->setAccessibleName(tip);
    return button;
}

} // namespace

LibraryHeader::LibraryHeader(const QString& importTip, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 10);
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Library"), this);
    title->setFont(lookFont(15, QFont::Bold));
    titleRow->addWidget(title);
    titleRow->addStretch();
    m_searchButton = symbolButton(QStringLiteral("magnifyingglass"), QStringLiteral("Search the library"), this);
    titleRow->addWidget(m_searchButton);
    m_importButton = symbolButton(QStringLiteral("document.badge.plus"), importTip, this);
    titleRow->addWidget(m_importButton);
    column->addLayout(titleRow);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    // A hidden widget takes no room in the layout, so the header is one row high until the search
    // opens.
    m_search->setVisible(false);
    column->addWidget(m_search);
}

} // namespace tavrin
