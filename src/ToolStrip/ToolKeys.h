#pragma once

#include <QChar>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <map>

class QBoxLayout;
class QShortcut;
class QWidget;

namespace tavrin {

class ToolButton;

// The buttons of a tool column by their key letters, each with the shortcut of its letter in lower case and no
// modifiers, live in the owner's window. The keys are attached only while active; otherwise they are cleared, not
// disabled, so that a focused text field gets the letters. A shortcut acts exactly as a click on its button; the
// key's repeats while it is held after that reach nothing (not the panel or caption the key opened).
// Main thread only.
class ToolKeys {
public:
    explicit ToolKeys(QWidget* owner);

    // A button added to the column (made a child of the column's widget) with its tooltip, action and key.
    ToolButton* add(QBoxLayout* column, QWidget* parent, const QString& title, const QString& symbol, QChar key,
        const QString& help, const std::function<void()>& action);
    // The button of a key letter ('t', 'r', …; none for one not added), and the key it holds now (empty while the
    // keys are not attached).
    ToolButton* button(QChar key) const;
    QKeySequence keyOf(QChar key) const;

    bool isActive() const { return m_active; }
    void setActive(bool active);

private:
    void refresh();

    QWidget* m_owner;
    std::map<QChar, ToolButton*> m_buttons;
    std::map<QChar, QShortcut*> m_keys;
    bool m_active = true;
};

} // namespace tavrin
