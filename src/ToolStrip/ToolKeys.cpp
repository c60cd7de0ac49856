#include "ToolStrip/ToolKeys.h"

#include "ToolStrip/ToolButton.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>

#include <optional>

namespace tavrin {

namespace {

// A key's own shortcut ignores its repeats, but what the key opened (a file panel, a caption being typed) has the
// keyboard by the time the first repeat of a key still held comes, and would get the letter typed into it. From the
// shortcut's action until the key is pressed anew, its repeats go nowhere. Qt marks a repeat only when the X server's
// release and press of it are both queued already; X gives the two one time, which tells the others apart.
class HeldKey : public QObject {
public:
    static void swallowRepeats(int key)
    {
        static QPointer<HeldKey> held;
        if (held && held->m_key == key && !held->m_releasedAt)
            return;
        delete held;
        held = new HeldKey(key);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != m_key)
            return false;
        if (key->isAutoRepeat())
            return true;
        if (event->type() == QEvent::KeyRelease) {
            m_releasedAt = key->timestamp();
            return false;
        }
        // A press while the key never went up, or at the time of the release before it, is a repeat.
        if (!m_releasedAt || key->timestamp() == *m_releasedAt)
            return true;
        deleteLater();
        return false;
    }

private:
    explicit HeldKey(int key)
        : QObject(qApp)
        , m_key(key)
    {
        qApp->installEventFilter(this);
    }

    int m_key;
    std::optional<quint64> m_releasedAt;
};

} // namespace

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
    QObject::connect(shortcut, &QShortcut::activated, button, [button, key] {
        HeldKey::swallowRepeats(QKeySequence(QString(key))[0].key());
        button->click();
    });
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
