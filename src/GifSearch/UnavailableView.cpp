/*
 * Lays out a symbol, a title and a wrapping description in a column, with equal stretches above
 * and below that keep the group in the vertical middle. The labels start empty; present() fills
 * them, hides the ones it has nothing for, and shows the widget. The two getters read the texts
 * back from the labels, which are their only store.
 */
#include "GifSearch/UnavailableView.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

UnavailableView::UnavailableView(QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_title(new QLabel(this))
    , m_description(new QLabel(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Metrics::looseSpacing, 0, Metrics::looseSpacing, 0);
    column->setSpacing(Metrics::spacing);
    column->addStretch();
    for (QLabel* label : { m_symbol, m_title, m_description }) {
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
    }
    // The description may be the GIF service's own message: shown as the text it is, never as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_description->setTextFormat(Qt::PlainText);
    column->addStretch();
    m_title->setFont(lookFont(17, QFont::Bold));
    m_description->setFont(lookFont(13));
    m_description->setWordWrap(true);
    QPalette secondary = m_description->palette();
    secondary.setColor(QPalette::WindowText, Palette::current().secondaryText);
    m_description->setPalette(secondary);
    m_symbol->setPalette(secondary);
}

void UnavailableView::present(const QString& symbol, const QString& title, const QString& description)
{
    // A hidden label takes no room in the layout, so a missing symbol leaves no gap. Its old
    // pixmap stays but is not seen.
    m_symbol->setVisible(!symbol.isEmpty());
    if (!symbol.isEmpty())
        m_symbol->setPixmap(Icons::tinted(symbol, Palette::current().secondaryText, 40, devicePixelRatioF()));
    m_title->setText(title);
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
    // Callers need not show the widget themselves, only hide it when content returns.
    show();
}

QString UnavailableView::title() const
{
    return m_title->text();
}

QString UnavailableView::description() const
{
    return m_description->text();
}

} // namespace tavrin
