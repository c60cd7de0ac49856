#pragma once

#include "Support/Json.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tavrin {

// One key with its modifier keys, in the stored form shortcuts keep: the key's code in the stored key-code
// table (KeyCodeTable, a position on a US keyboard) and the modifier bits below. Both stay the stored format;
// KeyCodeTable translates them at the edge (X keysyms for the grabs, Qt keys for menus). On Linux both the
// control and the command bit mean the Ctrl key, the option bit means Alt.
struct KeyCombo {
    static constexpr uint64_t shift = 0x20000;
    static constexpr uint64_t control = 0x40000;
    static constexpr uint64_t option = 0x80000;
    static constexpr uint64_t command = 0x100000;
    static constexpr uint64_t modifierMask = 0x1E0000; // the four above

    uint32_t keyCode = 0;
    uint64_t modifiers = 0;
    QString key; // what the key is called where the table has no fixed name (the typed character, upper-case)

    bool operator==(const KeyCombo&) const = default;

    // The combination of a key press as Qt reports it: the key must be in KeyCodeTable (a lone modifier key,
    // or a key the table lacks, gives nothing). Ctrl gives the control bit, Alt option, Shift shift; Meta and
    // the keypad flag are dropped (a keypad key is told by its own code).
    static std::optional<KeyCombo> fromKeyEvent(int qtKey, Qt::KeyboardModifiers modifiers, bool keypad = false);

    // The Linux name of the named keys (Return, Tab, Space, Backspace, Esc, Enter, Home, PgUp, Del, End,
    // PgDown, the arrows) and of F1 to F19; nothing for any other code.
    static std::optional<QString> name(uint32_t keyCode);

    // "Ctrl", "Alt", "Shift" for the bits set, in that order; Ctrl once for control, command or both.
    QStringList modifierNames() const;
    // The modifier names and the key joined by "+": "Ctrl+Shift+Space", "Ctrl+Q", "F5". A named key shows its
    // Linux name whatever `key` holds (a stored "↩" reads "Return").
    QString displayText() const;

    // Why this combination cannot be a global shortcut, as a sentence for the user, or nothing when it can:
    // a key other than F1-F19 needs Ctrl or Alt; Ctrl alone with Z, X, C, V, Q, W, Tab or Space is taken by
    // every application.
    std::optional<QString> problem() const;

    // The combination as a Qt key sequence for menus; nothing when the key is not in KeyCodeTable.
    std::optional<QKeySequence> keySequence() const;

    // {"keyCode": n, "modifiers": n, "key": "…"}: all three required.
    static KeyCombo fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

size_t qHash(const KeyCombo& combo, size_t seed = 0) noexcept;

} // namespace tavrin
