/*
 * Stacks titled cards from top to bottom in one vertical layout and supplies the rows and captions
 * that go into them. A pane calls addSection() for each card, fills the layout it gets back and
 * calls finish() once at the end.
 */
#include "Settings/SettingsForm.h"

#include "Controls/Look.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

SettingsForm::SettingsForm(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(Metrics::looseSpacing + 4, 8 + Metrics::spacing, Metrics::looseSpacing + 4, 8);
    m_layout->setSpacing(Metrics::spacing);
}

QVBoxLayout* SettingsForm::addSection(const QString& header, const QString& footer, QLabel** footerLabel)
{
    const Palette palette = Palette::current();
    if (!header.isEmpty()) {
        auto* title = new QLabel(header, this);
        title->setFont(lookFont(13, QFont::DemiBold));
        m_layout->addWidget(title);
    }
    auto* card = new QFrame(this);
    // The name confines the border and background to the card; labels are QFrames too and would
    // otherwise take on the style.
    card->setObjectName(QStringLiteral("settingsCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("QFrame#settingsCard { background-color: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(palette.surface.name(QColor::HexArgb), palette.separator.name(QColor::HexArgb))
            .arg(Metrics::radius));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(10);
    m_layout->addWidget(card);
    // A caller that asks for the label gets one even when the text is empty, so that it can set
    // the text later.
    if (!footer.isEmpty() || footerLabel) {
        QLabel* label = caption(footer, this);
        label->setContentsMargins(4, 0, 4, 6);
        m_layout->addWidget(label);
        if (footerLabel)
            *footerLabel = label;
    } else {
        m_layout->addSpacing(6);
    }
    return rows;
}

// The row takes over the control and deletes it along with itself. The stretch pushes the control
// to the right edge.
QWidget* SettingsForm::row(const QString& text, QWidget* control)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Metrics::spacing);
    layout->addWidget(new QLabel(text, widget));
    layout->addStretch(1);
    control->setParent(widget);
    layout->addWidget(control);
    return widget;
}

QLabel* SettingsForm::caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(lookFont(11));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::current().secondaryText);
    label->setPalette(palette);
    return label;
}

// The connection is bound to view and ends when view is destroyed, so refresh may safely use what
// lives as long as view. It is copied into the slot, and a hidden view skips the call.
void SettingsForm::refreshOnReturn(QWidget* view, const std::function<void()>& refresh)
{
    QObject::connect(
        qApp, &QGuiApplication::applicationStateChanged, view, [view, refresh](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && view->isVisible())
                refresh();
        });
}

// Call it after the last section: one added later would land below the stretch, at the bottom of
// the form.
void SettingsForm::finish()
{
    m_layout->addStretch(1);
}

} // namespace tavrin
