/*
 * Converts a shortcut between a Qt key press, its stored JSON, the text shown to the user and a Qt
 * key sequence, and judges whether it may be a global shortcut. KeyCodeTable supplies the key; the
 * modifier bits are translated here, with hasCtrl() reading control and command as one Ctrl.
 * Equality and qHash() work on the raw fields instead, so a combination stored with command and
 * one stored with control can show the same text and still be unequal.
 */
#include "Shell/KeyCombo.h"

#include "Shell/KeyCodeTable.h"

#include <QHashFunctions>
#include <algorithm>
#include <array>

namespace tavrin {

namespace {

// Codes whose table name replaces the stored key text. Each needs a row in KeyCodeTable, because
// name() reads that row without a null test.
constexpr std::array<uint32_t, 15> kNamedKeys { 36, 48, 49, 51, 53, 76, 115, 116, 117, 119, 121, 123, 124, 125, 126 };
// Z, X, C, V, Q, W, Tab, Space: what every application binds to Ctrl alone.
constexpr std::array<uint32_t, 8> kCommonKeys { 6, 7, 8, 9, 12, 13, 48, 49 };

bool contains(const auto& list, uint32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool hasCtrl(uint64_t modifiers)
{
    return modifiers & (KeyCombo::control | KeyCombo::command);
}

} // namespace

std::optional<KeyCombo> KeyCombo::fromKeyEvent(int qtKey, Qt::KeyboardModifiers modifiers, bool keypad)
{
    const KeyCodeEntry* entry = nullptr;
    // Keypad digits share their Qt::Key with the digit row, so the keypad rows are searched first:
    // Qt::Key_5 gives code 87 with keypad set and 23 without.
    if (keypad) {
        for (const KeyCodeEntry& candidate : KeyCodeTable::entries()) {
            if (candidate.qtKey == qtKey && QByteArray(candidate.name).startsWith("Num+")) {
                entry = &candidate;
                break;
            }
        }
    }
    // Also reached by keypad keys without a "Num+" row, such as Enter, which byQtKey() finds as
    // code 76.
    if (!entry)
        entry = KeyCodeTable::byQtKey(qtKey);
    if (!entry)
        return std::nullopt;
    KeyCombo combo;
    combo.keyCode = entry->keyCode;
    combo.key = QString::fromLatin1(entry->name);
    if (modifiers & Qt::ControlModifier)
        combo.modifiers |= control;
    if (modifiers & Qt::AltModifier)
        combo.modifiers |= option;
    if (modifiers & Qt::ShiftModifier)
        combo.modifiers |= shift;
    return combo;
}

std::optional<QString> KeyCombo::name(uint32_t keyCode)
{
    if (!contains(kNamedKeys, keyCode) && !KeyCodeTable::isFunctionKey(keyCode))
        return std::nullopt;
    return QString::fromLatin1(KeyCodeTable::byKeyCode(keyCode)->name);
}

QStringList KeyCombo::modifierNames() const
{
    QStringList names;
    if (hasCtrl(modifiers))
        names << QStringLiteral("Ctrl");
    if (modifiers & option)
        names << QStringLiteral("Alt");
    if (modifiers & shift)
        names << QStringLiteral("Shift");
    return names;
}

QString KeyCombo::displayText() const
{
    QStringList parts = modifierNames();
    // Code 0 has no fixed name, so command and option with key "A" read "Ctrl+Alt+A".
    parts << name(keyCode).value_or(key);
    return parts.join(QLatin1Char('+'));
}

std::optional<QString> KeyCombo::problem() const
{
    const uint64_t held = modifiers & modifierMask;
    // Shift does not count as enough, since Shift with a letter is ordinary typing.
    if (!KeyCodeTable::isFunctionKey(keyCode) && !(held & (control | option | command)))
        return QStringLiteral("Add Ctrl or Alt — a plain key would fire while you type.");
    // Ctrl+C is refused below, but Ctrl+Shift+C and Ctrl+Alt+C pass.
    const bool ctrlAlone = hasCtrl(held) && !(held & (option | shift));
    if (ctrlAlone && contains(kCommonKeys, keyCode))
        return displayText() + QStringLiteral(" is used by every app — pick something less common.");
    return std::nullopt;
}

std::optional<QKeySequence> KeyCombo::keySequence() const
{
    const KeyCodeEntry* entry = KeyCodeTable::byKeyCode(keyCode);
    if (!entry)
        return std::nullopt;
    Qt::KeyboardModifiers qtModifiers;
    qtModifiers.setFlag(Qt::ControlModifier, hasCtrl(modifiers));
    qtModifiers.setFlag(Qt::AltModifier, modifiers & option);
    qtModifiers.setFlag(Qt::ShiftModifier, modifiers & shift);
    // The flag keeps keypad 5 apart from the 5 of the digit row, which has the same Qt::Key. Code
    // 76 is tested by number because its name lacks the prefix.
    qtModifiers.setFlag(Qt::KeypadModifier, QByteArray(entry->name).startsWith("Num+") || keyCode == 76);
    return QKeySequence(QKeyCombination(qtModifiers, Qt::Key(entry->qtKey)));
}

KeyCombo KeyCombo::fromJson(const JsonReader& reader)
{
    KeyCombo combo;
    combo.keyCode = reader.get<quint32>("keyCode");
    const JsonReader modifiers = reader.required("modifiers");
    const qint64 bits = modifiers.toInt64();
    // Converted to unsigned, -1 would become a value with every bit set, so negative numbers are
    // reported before the conversion.
    if (bits < 0)
        modifiers.fail(QStringLiteral("The number %1 is out of range").arg(bits));
    combo.modifiers = uint64_t(bits);
    combo.key = reader.get<QString>("key");
    return combo;
}

QJsonValue KeyCombo::toJson() const
{
    // QJsonValue has no constructor for unsigned integers, and without the casts the call would be
    // ambiguous.
    return QJsonObject { { "keyCode", qint64(keyCode) }, { "modifiers", qint64(modifiers) }, { "key", key } };
}

size_t qHash(const KeyCombo& combo, size_t seed) noexcept
{
    return qHashMulti(seed, combo.keyCode, combo.modifiers, combo.key);
}

} // namespace tavrin
