#pragma once

#include "Shell/ShortcutSettings.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace tavrin {

// How shortcut settings travel to bytes and back; json() is the settings file's own coding.
struct ShortcutCoder {
    std::function<QByteArray(const ShortcutSettings&)> encode;
    std::function<ShortcutSettings(const QByteArray&)> decode; // throws when the bytes do not decode
    static ShortcutCoder json();
};

// A live check of the global-shortcut rules on plain values: the defaults (of settings without changes, read back
// through coder), an override, an action switched off, a reset, the round trip through coder, the lookup of the
// action using a combination, the acceptable combinations, and the application's detection of the desktop's
// screenshot keys (SystemShortcuts::enabled) over KDE and GNOME settings the check writes in desktopFolder, a
// folder of its own: an area screenshot key on and off on each (on GNOME where GLib's gsettings and
// glib-compile-schemas are, without which the application reads no GNOME settings either). Returns its misses in the order found (empty: all
// passed); a failed round trip ends the list there. Writes nothing outside desktopFolder; the environment it points
// at that folder while the detection reads is put back.
QStringList checkShortcuts(const ShortcutCoder& coder, const QString& desktopFolder);

} // namespace tavrin
