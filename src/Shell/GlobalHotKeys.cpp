/*
 * Turns the stored shortcut settings into X11 key grabs and passes each press to one handler on
 * the main thread. apply() drops the old grabs, asks a KeyGrabber for new ones and sorts the
 * outcomes into m_registered, m_failed and m_taken. suspend() and resume() put a pause around that
 * cycle through m_suspended. takenNotice() and firstTakenNotice() word what the latest apply()
 * left in m_taken, so they have nothing to tell before one has run.
 */
#include "Shell/GlobalHotKeys.h"

#include "Platform/X11/KeyGrabber.h"
#include "Platform/X11/X11Error.h"
#include "Shell/KeyCodeTable.h"
#include "Shell/Preferences.h"
#include "Support/Log.h"

#include <QMetaObject>
#include <QPointer>
#include <QSettings>

namespace tavrin {

namespace {

// In the settings file: true once a launch has named the keys other programs hold.
constexpr const char* kTakenNoticeKey = "shortcuts.takenNoticeShown";

Qt::KeyboardModifiers qtModifiers(uint64_t modifiers)
{
    Qt::KeyboardModifiers result;
    // The masked bits convert to bool, so command alone (0x100000) sets Ctrl just as control does.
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

// Defined here because the header only forward-declares KeyGrabber, and unique_ptr needs the full
// type to delete it.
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
    // Set before the attempt, so a failed one counts too: later calls return false without trying
    // or logging again.
    m_grabberTried = true;
    const QPointer<GlobalHotKeys> self(this);
    try {
        // The press arrives on the grabber's thread; the action runs on the main thread, a turn later.
        m_grabber = std::make_unique<KeyGrabber>([self](int id) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, id] {
                    // Undoes the id numbering of apply(): id 1 is actions[0]. An id out of range,
                    // or a press while no handler is set, is dropped.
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
    const std::set<ShortcutAction> takenBefore = m_taken;
    unregisterAll();
    m_failed.clear();
    m_taken.clear();
    // While suspended the sets just cleared stay empty, so earlier failures vanish until resume()
    // applies again.
    if (!m_suspended) {
        const auto actions = shortcutActionValues.cases();
        for (size_t i = 0; i < actions.size(); ++i) {
            const std::optional<KeyCombo> combo = settings.combo(actions[i]);
            if (!combo)
                continue;
            const KeyCodeEntry* key = KeyCodeTable::byKeyCode(combo->keyCode);
            // A key code without a table row never reaches ensureGrabber(). That case and a
            // missing grabber both give nullopt, which puts the action into m_failed but not
            // m_taken.
            const std::optional<KeyGrabber::Result> result = key && ensureGrabber()
                ? std::optional(m_grabber->grab(int(i) + 1, key->keysym, qtModifiers(combo->modifiers)))
                : std::nullopt;
            if (result == KeyGrabber::Result::grabbed) {
                m_registered.insert(actions[i]);
                continue;
            }
            m_failed.insert(actions[i]);
            if (result == KeyGrabber::Result::taken)
                m_taken.insert(actions[i]);
        }
    }
    // Signals at most once per call; a change in m_registered alone is not signalled.
    if (m_failed != failedBefore || m_taken != takenBefore)
        emit failedChanged();
}

std::optional<QString> GlobalHotKeys::takenNotice(const ShortcutSettings& settings) const
{
    QStringList named;
    for (const ShortcutAction action : m_taken) {
        if (const std::optional<KeyCombo> combo = settings.combo(action))
            named.append(QStringLiteral("%1 (%2)").arg(combo->displayText(), title(action)));
    }
    if (named.isEmpty())
        return std::nullopt;
    // Two names give "A and B", three give "A, B and C".
    const QString keys = named.size() == 1
        ? named.first()
        : named.mid(0, named.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + named.last();
    return QStringLiteral("Another program already uses %1, so %2 nothing in Tavrin. You can choose other keys "
                          "in Settings, under Shortcuts.")
        .arg(keys, named.size() == 1 ? QStringLiteral("it does") : QStringLiteral("they do"));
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
    // Cleared first, since apply() grabs nothing while it is set.
    m_suspended = false;
    apply(settings);
}

std::optional<QString> GlobalHotKeys::firstTakenNotice(Preferences& preferences) const
{
    QSettings file(preferences.fileName(), QSettings::IniFormat);
    if (file.value(QLatin1String(kTakenNoticeKey)).toBool())
        return std::nullopt;
    std::optional<QString> notice = takenNotice(preferences.shortcuts());
    // Recorded only when there is a notice, so a launch that finds no key taken does not use up
    // the one telling.
    if (notice) {
        file.setValue(QLatin1String(kTakenNoticeKey), true);
        file.sync();
    }
    return notice;
}

} // namespace tavrin
