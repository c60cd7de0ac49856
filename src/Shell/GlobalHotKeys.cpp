#include "Shell/GlobalHotKeys.h"

#include "Platform/X11/KeyGrabber.h"
#include "Platform/X11/X11Error.h"
#include "Shell/KeyCodeTable.h"
#include "Support/Log.h"

#include <QMetaObject>
#include <QPointer>

namespace tavrin {

namespace {

Qt::KeyboardModifiers qtModifiers(uint64_t modifiers)
{
    Qt::KeyboardModifiers result;
    result.setFlag(Qt::ControlModifier, modifiers & (KeyCombo::control | KeyCombo::command));
    result.setFlag(Qt::AltModifier, modifiers & KeyCombo::option);
    result.setFlag(Qt::ShiftModifier, modifiers & KeyCombo::shift);
    return result;
}

} // namespace

GlobalHotKeys::GlobalHotKeys(QObject* parent)
    : QObject(parent)
{
}

GlobalHotKeys::~GlobalHotKeys() = default;

GlobalHotKeys& GlobalHotKeys::shared()
{
    static GlobalHotKeys* instance = new GlobalHotKeys; // lives for the whole process
    return *instance;
}

bool GlobalHotKeys::ensureGrabber()
{
    if (m_grabberTried)
        return m_grabber != nullptr;
    m_grabberTried = true;
    const QPointer<GlobalHotKeys> self(this);
    try {
        // The press arrives on the grabber's thread; the action runs on the main thread, a turn later.
        m_grabber = std::make_unique<KeyGrabber>([self](int id) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, id] {
                    const auto actions = shortcutActionValues.cases();
                    if (self && self->handler && id >= 1 && id <= int(actions.size()))
                        self->handler(actions[size_t(id - 1)]);
                },
                Qt::QueuedConnection);
        });
    } catch (const X11Error& error) {
        qCWarning(log::app) << "global hot keys are unavailable:" << error.message() << error.detail();
    }
    return m_grabber != nullptr;
}

void GlobalHotKeys::apply(const ShortcutSettings& settings)
{
    const std::set<ShortcutAction> failedBefore = m_failed;
    unregisterAll();
    m_failed.clear();
    if (!m_suspended) {
        const auto actions = shortcutActionValues.cases();
        for (size_t i = 0; i < actions.size(); ++i) {
            const std::optional<KeyCombo> combo = settings.combo(actions[i]);
            if (!combo)
                continue;
            const KeyCodeEntry* key = KeyCodeTable::byKeyCode(combo->keyCode);
            const bool grabbed = key && ensureGrabber()
                && m_grabber->grab(int(i) + 1, key->keysym, qtModifiers(combo->modifiers))
                    == KeyGrabber::Result::grabbed;
            if (grabbed)
                m_registered.insert(actions[i]);
            else
                m_failed.insert(actions[i]);
        }
    }
    if (m_failed != failedBefore)
        emit failedChanged();
}

void GlobalHotKeys::unregisterAll()
{
    if (m_grabber)
        m_grabber->ungrabAll();
    m_registered.clear();
}

void GlobalHotKeys::suspend()
{
    m_suspended = true;
    unregisterAll();
}

void GlobalHotKeys::resume(const ShortcutSettings& settings)
{
    m_suspended = false;
    apply(settings);
}

} // namespace tavrin
