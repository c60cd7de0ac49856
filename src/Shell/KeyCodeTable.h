#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace tavrin {

// One key of the stored key-code table. Shortcuts are stored with the key codes and modifier bits of their
// first design (a key's position on a US keyboard, as that platform numbered it); this table is the one place
// that translates such a code into what Linux and Qt call the key.
struct KeyCodeEntry {
    uint32_t keyCode = 0; // the stored key code
    uint32_t keysym = 0;  // the X keysym a grab looks up (the unshifted symbol: XK_a for A)
    int qtKey = 0;        // the Qt::Key of the same key
    const char* name;     // the Linux key name shown to the user ("A", "Space", "PgUp", "F5")
};

// The fixed table: letters, digits, punctuation of the main block, the named keys, F1 to F19 and the keypad.
class KeyCodeTable {
public:
    static std::span<const KeyCodeEntry> entries();
    static const KeyCodeEntry* byKeyCode(uint32_t keyCode);
    static const KeyCodeEntry* byQtKey(int qtKey);
    static const KeyCodeEntry* byKeysym(uint32_t keysym);

    // The nineteen function keys F1 to F19, in that order.
    static std::span<const uint32_t, 19> functionKeys();
    static bool isFunctionKey(uint32_t keyCode);
};

} // namespace tavrin
