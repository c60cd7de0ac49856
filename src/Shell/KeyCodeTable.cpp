/*
 * Holds the fixed translation between stored key codes, X keysyms, Qt keys and shown names, and
 * looks rows up by any of the three numbers. The lookups share find(), which scans kEntries from
 * the top, so the order of the rows decides when a value occurs more than once. The pointers and
 * spans handed out refer to constant data and stay valid for the whole process. functionKeys() and
 * isFunctionKey() use a separate list of codes, which has to agree with the F rows of the table.
 */
#include "Shell/KeyCodeTable.h"

#include <Qt>
#include <algorithm>
#include <array>

namespace tavrin {

namespace {

// Keysym values are the X protocol's (keysymdef.h); they are fixed numbers, so the table needs no X header.
constexpr uint32_t kF1 = 0xffbe;
// The keypad digits have consecutive keysyms, so digit n is kKeypad0 + n: Num+7 is 0xffb0 + 7 =
// 0xffb7. The F rows count up from kF1 the same way, with F5 at 0xffbe + 4 = 0xffc2.
constexpr uint32_t kKeypad0 = 0xffb0;

// Stored key codes in the order F1 to F19: index 0 holds 122 for F1, index 4 holds 96 for F5. The
// codes are neither sorted nor consecutive, so membership needs a search, not a range test. A code
// added here needs a row in kEntries as well, because KeyCombo::name() uses the row of a function
// key without testing for null.
constexpr std::array<uint32_t, 19> kFunctionKeys{122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                                 103, 111, 105, 107, 113, 106, 64, 79, 80};

// Each row is key code, keysym, Qt key, name. Key codes and keysyms are unique, but Qt keys are
// not: Qt::Key_7 stands in the rows of code 26 and code 89, and byQtKey() returns 26. KeyCombo
// recognises keypad rows by the "Num+" at the start of the name, so that prefix is more than
// display text. Keypad Enter, code 76, goes without it because Qt::Key_Enter already differs from
// Qt::Key_Return.
constexpr KeyCodeEntry kEntries[] = {
    {0, 'a', Qt::Key_A, "A"},
    {1, 's', Qt::Key_S, "S"},
    {2, 'd', Qt::Key_D, "D"},
    {3, 'f', Qt::Key_F, "F"},
    {4, 'h', Qt::Key_H, "H"},
    {5, 'g', Qt::Key_G, "G"},
    {6, 'z', Qt::Key_Z, "Z"},
    {7, 'x', Qt::Key_X, "X"},
    {8, 'c', Qt::Key_C, "C"},
    {9, 'v', Qt::Key_V, "V"},
    {11, 'b', Qt::Key_B, "B"},
    {12, 'q', Qt::Key_Q, "Q"},
    {13, 'w', Qt::Key_W, "W"},
    {14, 'e', Qt::Key_E, "E"},
    {15, 'r', Qt::Key_R, "R"},
    {16, 'y', Qt::Key_Y, "Y"},
    {17, 't', Qt::Key_T, "T"},
    {18, '1', Qt::Key_1, "1"},
    {19, '2', Qt::Key_2, "2"},
    {20, '3', Qt::Key_3, "3"},
    {21, '4', Qt::Key_4, "4"},
    {22, '6', Qt::Key_6, "6"},
    {23, '5', Qt::Key_5, "5"},
    {24, '=', Qt::Key_Equal, "="},
    {25, '9', Qt::Key_9, "9"},
    {26, '7', Qt::Key_7, "7"},
    {27, '-', Qt::Key_Minus, "-"},
    {28, '8', Qt::Key_8, "8"},
    {29, '0', Qt::Key_0, "0"},
    {30, ']', Qt::Key_BracketRight, "]"},
    {31, 'o', Qt::Key_O, "O"},
    {32, 'u', Qt::Key_U, "U"},
    {33, '[', Qt::Key_BracketLeft, "["},
    {34, 'i', Qt::Key_I, "I"},
    {35, 'p', Qt::Key_P, "P"},
    {36, 0xff0d, Qt::Key_Return, "Return"},
    {37, 'l', Qt::Key_L, "L"},
    {38, 'j', Qt::Key_J, "J"},
    {39, '\'', Qt::Key_Apostrophe, "'"},
    {40, 'k', Qt::Key_K, "K"},
    {41, ';', Qt::Key_Semicolon, ";"},
    {42, '\\', Qt::Key_Backslash, "\\"},
    {43, ',', Qt::Key_Comma, ","},
    {44, '/', Qt::Key_Slash, "/"},
    {45, 'n', Qt::Key_N, "N"},
    {46, 'm', Qt::Key_M, "M"},
    {47, '.', Qt::Key_Period, "."},
    {48, 0xff09, Qt::Key_Tab, "Tab"},
    {49, ' ', Qt::Key_Space, "Space"},
    {50, '`', Qt::Key_QuoteLeft, "`"},
    {51, 0xff08, Qt::Key_Backspace, "Backspace"},
    {53, 0xff1b, Qt::Key_Escape, "Esc"},
    {65, 0xffae, Qt::Key_Period, "Num+."},
    {67, 0xffaa, Qt::Key_Asterisk, "Num+*"},
    {69, 0xffab, Qt::Key_Plus, "Num++"},
    {75, 0xffaf, Qt::Key_Slash, "Num+/"},
    {76, 0xff8d, Qt::Key_Enter, "Enter"},
    {78, 0xffad, Qt::Key_Minus, "Num+-"},
    {81, 0xffbd, Qt::Key_Equal, "Num+="},
    {82, kKeypad0 + 0, Qt::Key_0, "Num+0"},
    {83, kKeypad0 + 1, Qt::Key_1, "Num+1"},
    {84, kKeypad0 + 2, Qt::Key_2, "Num+2"},
    {85, kKeypad0 + 3, Qt::Key_3, "Num+3"},
    {86, kKeypad0 + 4, Qt::Key_4, "Num+4"},
    {87, kKeypad0 + 5, Qt::Key_5, "Num+5"},
    {88, kKeypad0 + 6, Qt::Key_6, "Num+6"},
    {89, kKeypad0 + 7, Qt::Key_7, "Num+7"},
    {91, kKeypad0 + 8, Qt::Key_8, "Num+8"},
    {92, kKeypad0 + 9, Qt::Key_9, "Num+9"},
    {114, 0xff63, Qt::Key_Insert, "Ins"}, // the Help key sits where PC keyboards have Insert
    {115, 0xff50, Qt::Key_Home, "Home"},
    {116, 0xff55, Qt::Key_PageUp, "PgUp"},
    {117, 0xffff, Qt::Key_Delete, "Del"},
    {119, 0xff57, Qt::Key_End, "End"},
    {121, 0xff56, Qt::Key_PageDown, "PgDown"},
    {123, 0xff51, Qt::Key_Left, "Left"},
    {124, 0xff53, Qt::Key_Right, "Right"},
    {125, 0xff54, Qt::Key_Down, "Down"},
    {126, 0xff52, Qt::Key_Up, "Up"},
    {122, kF1 + 0, Qt::Key_F1, "F1"},
    {120, kF1 + 1, Qt::Key_F2, "F2"},
    {99, kF1 + 2, Qt::Key_F3, "F3"},
    {118, kF1 + 3, Qt::Key_F4, "F4"},
    {96, kF1 + 4, Qt::Key_F5, "F5"},
    {97, kF1 + 5, Qt::Key_F6, "F6"},
    {98, kF1 + 6, Qt::Key_F7, "F7"},
    {100, kF1 + 7, Qt::Key_F8, "F8"},
    {101, kF1 + 8, Qt::Key_F9, "F9"},
    {109, kF1 + 9, Qt::Key_F10, "F10"},
    {103, kF1 + 10, Qt::Key_F11, "F11"},
    {111, kF1 + 11, Qt::Key_F12, "F12"},
    {105, kF1 + 12, Qt::Key_F13, "F13"},
    {107, kF1 + 13, Qt::Key_F14, "F14"},
    {113, kF1 + 14, Qt::Key_F15, "F15"},
    {106, kF1 + 15, Qt::Key_F16, "F16"},
    {64, kF1 + 16, Qt::Key_F17, "F17"},
    {79, kF1 + 17, Qt::Key_F18, "F18"},
    {80, kF1 + 18, Qt::Key_F19, "F19"},
};

// Gives the first row that matches, or null. The iterator of a plain array is a pointer, so it can
// be returned as it is.
template <class Match>
const KeyCodeEntry* find(Match match)
{
    const auto it = std::find_if(std::begin(kEntries), std::end(kEntries), match);
    return it == std::end(kEntries) ? nullptr : it;
}

} // namespace

std::span<const KeyCodeEntry> KeyCodeTable::entries()
{
    return kEntries;
}

// Null for a code that has no row, such as 10 or 52. GlobalHotKeys::apply() counts such a shortcut
// as failed, and KeyCombo::keySequence() gives nothing for it.
const KeyCodeEntry* KeyCodeTable::byKeyCode(uint32_t keyCode)
{
    return find([keyCode](const KeyCodeEntry& e) { return e.keyCode == keyCode; });
}

// Keypad digits and operators share their Qt::Key with the main block; the main block's key comes first in the
// table and wins, which is what a key event without the keypad modifier means.
const KeyCodeEntry* KeyCodeTable::byQtKey(int qtKey)
{
    return find([qtKey](const KeyCodeEntry& e) { return e.qtKey == qtKey; });
}

// Matches the unshifted symbol only: 'a' (0x61) finds the A key, 'A' (0x41) finds nothing.
const KeyCodeEntry* KeyCodeTable::byKeysym(uint32_t keysym)
{
    return find([keysym](const KeyCodeEntry& e) { return e.keysym == keysym; });
}

// The 19 is part of the return type, so a list of another length does not compile until this is
// changed too.
std::span<const uint32_t, 19> KeyCodeTable::functionKeys()
{
    return kFunctionKeys;
}

// Takes a stored key code, not a keysym or a Qt key: 122 is F1, while 0xffbe gives false.
bool KeyCodeTable::isFunctionKey(uint32_t keyCode)
{
    return std::find(kFunctionKeys.begin(), kFunctionKeys.end(), keyCode) != kFunctionKeys.end();
}

} // namespace tavrin
