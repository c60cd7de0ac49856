#include "ToolStrip/ToolKeys.h"

#include "ToolStrip/ToolButton.h"

#include <QBoxLayout>
#include <QShortcut>

namespace tavrin {

ToolKeys::ToolKeys(QWidget* owner)
    : m_owner(owner)
{
}

ToolButton* ToolKeys::add(QBoxLayout* column, QWidget* parent, const QString& title, const QString& symbol, QChar key,
    const QString& help, const std::function<void()>& action)
{
    auto* button = new ToolButton(title, symbol, QString(key.toUpper()), parent);
    button->setToolTip(help);
    QObject::connect(button, &ToolButton::clicked, m_owner, action);
    column->addWidget(button, 0, Qt::AlignHCenter);
    m_buttons[key] = button;

    auto* shortcut = new QShortcut(m_owner);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, button, &ToolButton::click);
    shortcut->setKey(m_active ? QKeySequence(QString(key)) : QKeySequence());
    m_keys[key] = shortcut;
    return button;
}

ToolButton* ToolKeys::button(QChar key) const
{
    const auto found = m_buttons.find(key);
    return found == m_buttons.end() ? nullptr : found->second;
}

QKeySequence ToolKeys::keyOf(QChar key) const
{
    const auto found = m_keys.find(key);
    return found == m_keys.end() ? QKeySequence() : found->second->key();
}

void ToolKeys::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    refresh();
}

void ToolKeys::refresh()
{
    // Cleared rather than disabled: a disabled shortcut still claims its key from a focused text field.
    for (const auto& [key, shortcut] : m_keys)
        shortcut->setKey(m_active ? QKeySequence(QString(key)) : QKeySequence());
}

} // namespace tavrin
