#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>

namespace tavrin {

// The desktop's own screenshot shortcuts, read so that the settings can warn when a shortcut clashes with one.
// Keys are compared by the stored key code and the four modifier bits (KeyCombo::modifierMask). Stateless.
class SystemShortcuts {
public:
    struct Key {
        uint32_t keyCode = 0;
        uint64_t modifiers = 0;
        bool operator==(const Key&) const = default;
    };

    // The screenshot shortcuts the desktop uses now, read afresh: KDE's (kglobalshortcutsrc in the config
    // folder, the bindings named for screenshots) and GNOME's (the shell's screenshot key bindings through
    // `gsettings`). Keys Tavrin cannot bind (Print, anything with Super) are left out: nothing can clash with
    // them. Empty where neither desktop's settings can be read. Blocks for the gsettings call (well under a
    // second); main thread in the program.
    static QSet<Key> enabled();

    // The shortcuts of a hot-key table in the stored form: identifier -> {"enabled": bool, "value":
    // {"parameters": [character, key code, modifiers]}}. The five default screenshot shortcuts count unless
    // their identifier ("28", "29", "30", "31", "184") has an entry; then every enabled entry with a key code
    // other than 65535 counts, its modifiers masked to the four bits. Malformed entries are skipped. Pure.
    static QSet<Key> enabled(const QVariantMap& table);

    // KDE's global shortcut file: the bindings whose name contains "screenshot" (any case), each
    // "Name=active,default,description" with "Meta+Shift+S" style keys (several active keys separated by "\t"
    // are all read). Pure.
    static QSet<Key> fromKdeShortcuts(const QString& fileText);
    // GTK accelerators such as "<Ctrl><Shift>s", "<Primary>Print" or "<Alt>F5". Pure.
    static QSet<Key> fromAccelerators(const QStringList& accelerators);
};

size_t qHash(const SystemShortcuts::Key& key, size_t seed = 0) noexcept;

} // namespace tavrin
