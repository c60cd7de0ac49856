#pragma once

#include "Shell/ShortcutSettings.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace tavrin {

class KeyGrabber;
class Preferences;

// One global hot key for each shortcut action that has a key combination, so the actions work while another
// application has the focus. A press calls the handler with the action in a later turn of the main event loop
// (never inside the press's delivery). Main thread only; the one instance of the application is shared().
//
// Hot-key ids are the action's position in ShortcutAction's order plus 1 (showCaptureBar is 1, openEditor 8).
class GlobalHotKeys : public QObject {
    Q_OBJECT

public:
    explicit GlobalHotKeys(QObject* parent = nullptr);
    ~GlobalHotKeys() override;
    static GlobalHotKeys& shared();

    std::function<void(ShortcutAction)> handler;

    // Releases every hot key, then, unless suspended, grabs one for every action with a combination in
    // settings, in ShortcutAction's order. An action whose combination the desktop refuses (another program
    // holds it, the keyboard lacks the key, or there is no X display) goes into failed(); one without a
    // combination is simply not grabbed.
    void apply(const ShortcutSettings& settings);
    // Releases every hot key; failed() stays as it was.
    void unregisterAll();

    // While the settings record a new combination nothing is grabbed: suspend() releases everything and
    // resume(settings) applies settings again.
    void suspend();
    void resume(const ShortcutSettings& settings);
    bool suspended() const { return m_suspended; }

    // The actions refused by the last apply(), and the ones in force.
    const std::set<ShortcutAction>& failed() const { return m_failed; }
    const std::set<ShortcutAction>& registered() const { return m_registered; }
    // The refused actions whose key another program holds (a part of failed()).
    const std::set<ShortcutAction>& taken() const { return m_taken; }

    // The notice of keys taken: names each taken combination of settings with its action; nothing when no key is
    // taken.
    std::optional<QString> takenNotice(const ShortcutSettings& settings) const;
    // The notice for the preferences' shortcuts, once: nothing when no key is taken or the preferences' file
    // records it was given ("shortcuts.takenNoticeShown"); else the notice, recorded there as given.
    std::optional<QString> firstTakenNotice(Preferences& preferences) const;

signals:
    void failedChanged();

private:
    bool ensureGrabber();

    std::unique_ptr<KeyGrabber> m_grabber; // made on the first apply; none without an X display
    bool m_grabberTried = false;
    bool m_suspended = false;
    std::set<ShortcutAction> m_failed;
    std::set<ShortcutAction> m_taken;
    std::set<ShortcutAction> m_registered;
};

} // namespace tavrin
