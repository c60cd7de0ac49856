/*
 * Checks the forms a keyboard shortcut takes: stored key code and modifier bits, X keysym, Qt key,
 * displayed text, JSON and the entries of desktop settings. The key code links them, so the table
 * that translates it is checked first, then the combinations built on it, then the user's
 * settings, which hold combinations per action. The last tests read the keys a desktop has taken
 * into the same pairs of code and modifiers. The tests share constants and a helper but no
 * objects; one of them changes an environment variable of the whole process for a while.
 */
#include "Shell/KeyCodeTable.h"
#include "Shell/KeyCombo.h"
#include "Shell/ShortcutSettings.h"
#include "Shell/SystemShortcuts.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

constexpr uint64_t kCtrl = KeyCombo::control;
// Command is a bit of its own in stored combinations, yet display texts and key sequences are
// expected to show it as Ctrl, just like the control bit.
constexpr uint64_t kCmd = KeyCombo::command;
constexpr uint64_t kAlt = KeyCombo::option;
constexpr uint64_t kShift = KeyCombo::shift;

// The key text is decoded as UTF-8 because a stored text may be a symbol such as ↩ and not only a
// letter.
KeyCombo combo(uint32_t keyCode, uint64_t modifiers, const char* key)
{
    return KeyCombo{keyCode, modifiers, QString::fromUtf8(key)};
}

} // namespace

TEST(KeyCodeTable, TranslatesEveryKeyShortcutsName)
{
    // Every stored key code the shortcut texts, defaults and clash lists name, with the X keysym a grab
    // looks up, the Qt key of menus and the name the user reads.
    const struct {
        uint32_t keyCode;
        uint32_t keysym;
        int qtKey;
        const char* name;
    } cases[] = {
        {0, 'a', Qt::Key_A, "A"},           {1, 's', Qt::Key_S, "S"},
        {2, 'd', Qt::Key_D, "D"},           {6, 'z', Qt::Key_Z, "Z"},
        {7, 'x', Qt::Key_X, "X"},           {8, 'c', Qt::Key_C, "C"},
        {9, 'v', Qt::Key_V, "V"},           {12, 'q', Qt::Key_Q, "Q"},
        {13, 'w', Qt::Key_W, "W"},          {14, 'e', Qt::Key_E, "E"},
        {15, 'r', Qt::Key_R, "R"},          {20, '3', Qt::Key_3, "3"},
        {21, '4', Qt::Key_4, "4"},          {23, '5', Qt::Key_5, "5"},
        {36, 0xff0d, Qt::Key_Return, "Return"}, {48, 0xff09, Qt::Key_Tab, "Tab"},
        {49, 0x20, Qt::Key_Space, "Space"}, {51, 0xff08, Qt::Key_Backspace, "Backspace"},
        {53, 0xff1b, Qt::Key_Escape, "Esc"}, {76, 0xff8d, Qt::Key_Enter, "Enter"},
        {115, 0xff50, Qt::Key_Home, "Home"}, {116, 0xff55, Qt::Key_PageUp, "PgUp"},
        {117, 0xffff, Qt::Key_Delete, "Del"}, {119, 0xff57, Qt::Key_End, "End"},
        {121, 0xff56, Qt::Key_PageDown, "PgDown"}, {123, 0xff51, Qt::Key_Left, "Left"},
        {124, 0xff53, Qt::Key_Right, "Right"}, {125, 0xff54, Qt::Key_Down, "Down"},
        {126, 0xff52, Qt::Key_Up, "Up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyCodeEntry* entry = KeyCodeTable::byKeyCode(c.keyCode);
        // Ends the test on a code the table lacks, since the lines below read through the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->keysym, c.keysym);
        EXPECT_EQ(entry->qtKey, c.qtKey);
        EXPECT_STREQ(entry->name, c.name);
        // Compares addresses, not contents: both lookups must lead to the same table entry. Return
        // (36, 0xff0d) and Enter (76, 0xff8d) therefore have to stay two separate keys in both
        // directions.
        EXPECT_EQ(KeyCodeTable::byKeysym(c.keysym), entry);
    }

    // F1 to F19 in the stored numbering, each to its own keysym (XK_F1 = 0xffbe) and Qt key.
    const uint32_t functionCodes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                      103, 111, 105, 107, 113, 106, 64, 79, 80};
    // The codes themselves follow no order, so the position carries the number: i = 2 gives code
    // 99, keysym 0xffbe + 2 = 0xffc0, Qt::Key_F3 and the name F3.
    for (int i = 0; i < 19; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(KeyCodeTable::functionKeys()[i], functionCodes[i]);
        const KeyCodeEntry* entry = KeyCodeTable::byKeyCode(functionCodes[i]);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->keysym, 0xffbeu + uint32_t(i));
        EXPECT_EQ(entry->qtKey, Qt::Key_F1 + i);
        EXPECT_EQ(QString::fromLatin1(entry->name), QStringLiteral("F%1").arg(i + 1));
        EXPECT_EQ(KeyCombo::name(functionCodes[i]), QStringLiteral("F%1").arg(i + 1));
    }

    // Each stored code, keysym and name appears once, so a translation back and forth never lands elsewhere.
    QSet<uint32_t> codes;
    QSet<uint32_t> keysyms;
    QSet<QString> names;
    for (const KeyCodeEntry& entry : KeyCodeTable::entries()) {
        // The three checks come before the inserts; the other way round each entry would find
        // itself and fail.
        EXPECT_FALSE(codes.contains(entry.keyCode)) << entry.keyCode;
        EXPECT_FALSE(keysyms.contains(entry.keysym)) << entry.keysym;
        EXPECT_FALSE(names.contains(QString::fromLatin1(entry.name))) << entry.name;
        codes.insert(entry.keyCode);
        keysyms.insert(entry.keysym);
        names.insert(QString::fromLatin1(entry.name));
    }
    // Letters and digits have no fixed name: the combination's own key text shows.
    EXPECT_FALSE(KeyCombo::name(0));
    EXPECT_FALSE(KeyCombo::name(200));
}

TEST(KeyCombo, DisplayTextsAndProblems)
{
    // A plain letter is refused, and Shift alone does not help it, while F5 passes without
    // modifiers. The common combinations are matched with their exact modifiers: Ctrl+Q is refused
    // but Ctrl+Shift+Q passes. Control and command held together show a single Ctrl and are
    // refused for Z just as control alone is. The name comes from the key code where it has a
    // fixed one, so a stored ↩ with code 36 still reads Return.
    const struct {
        KeyCombo combo;
        const char* text;
        std::optional<const char*> problem;
    } cases[] = {
        {combo(96, 0, "F5"), "F5", std::nullopt},
        {combo(0, 0, "A"), "A", "Add Ctrl or Alt — a plain key would fire while you type."},
        {combo(0, kShift, "A"), "Shift+A", "Add Ctrl or Alt — a plain key would fire while you type."},
        {combo(49, kCmd, "Space"), "Ctrl+Space", "Ctrl+Space is used by every app — pick something less common."},
        {combo(6, kCtrl, "Z"), "Ctrl+Z", "Ctrl+Z is used by every app — pick something less common."},
        {combo(12, kCmd, "Q"), "Ctrl+Q", "Ctrl+Q is used by every app — pick something less common."},
        {combo(12, kCmd | kShift, "Q"), "Ctrl+Shift+Q", std::nullopt},
        {combo(6, kCtrl | kCmd, "Z"), "Ctrl+Z", "Ctrl+Z is used by every app — pick something less common."},
        {combo(0, kAlt, "A"), "Alt+A", std::nullopt},
        {combo(49, kCtrl | kShift, "Space"), "Ctrl+Shift+Space", std::nullopt},
        {combo(36, kCtrl | kAlt | kShift, "↩"), "Ctrl+Alt+Shift+Return", std::nullopt}, // a stored symbol
        {combo(96, kShift, "F5"), "Shift+F5", std::nullopt},
        {combo(48, kCmd, "⇥"), "Ctrl+Tab", "Ctrl+Tab is used by every app — pick something less common."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.combo.displayText(), QString::fromUtf8(c.text));
        // No problem stays an empty optional, which differs from an empty text. The messages
        // contain a dash outside ASCII, hence the UTF-8 decoding.
        const std::optional<QString> expected =
            c.problem ? std::optional(QString::fromUtf8(*c.problem)) : std::nullopt;
        EXPECT_EQ(c.combo.problem(), expected);
    }
}

TEST(KeyCombo, KeyEventsAndKeySequences)
{
    // Caps lock and Meta leave no trace; Ctrl is the control bit.
    const auto a = KeyCombo::fromKeyEvent(Qt::Key_A, Qt::ControlModifier | Qt::MetaModifier);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, combo(0, kCtrl, "A"));
    EXPECT_EQ(KeyCombo::fromKeyEvent(Qt::Key_F5, Qt::AltModifier | Qt::ShiftModifier), combo(96, kAlt | kShift, "F5"));
    // With the last argument true, the key counts as one of the keypad: 5 becomes code 87 with the
    // text Num+5, while the same Qt key without it is 23, plain 5. Qt::KeypadModifier itself
    // leaves no modifier bit on Enter.
    EXPECT_EQ(KeyCombo::fromKeyEvent(Qt::Key_Enter, Qt::KeypadModifier, true), combo(76, 0, "Enter"));
    EXPECT_EQ(KeyCombo::fromKeyEvent(Qt::Key_5, Qt::ControlModifier, true), combo(87, kCtrl, "Num+5"));
    EXPECT_EQ(KeyCombo::fromKeyEvent(Qt::Key_5, Qt::ControlModifier), combo(23, kCtrl, "5"));
    // A lone modifier key is no combination: the recorder keeps waiting.
    EXPECT_FALSE(KeyCombo::fromKeyEvent(Qt::Key_Shift, Qt::ShiftModifier));
    EXPECT_FALSE(KeyCombo::fromKeyEvent(Qt::Key_Control, Qt::ControlModifier));

    EXPECT_EQ(combo(1, kCtrl | kShift, "S").keySequence(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    EXPECT_EQ(combo(12, kCmd, "Q").keySequence(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(combo(96, 0, "F5").keySequence(), QKeySequence(QStringLiteral("F5")));
    // Code 200 gives no sequence at all, rather than one made of the modifiers alone.
    EXPECT_FALSE(combo(200, kCtrl, "?").keySequence());
}

TEST(ShortcutSettings, DefaultsOverridesAndJson)
{
    const ShortcutSettings defaults;
    const struct {
        ShortcutAction action;
        const char* raw;
        const char* title;
        std::optional<const char*> text;
    } cases[] = {
        { ShortcutAction::showCaptureBar, "showCaptureBar", "Show capture bar", "Ctrl+Alt+Shift+Space" },
        { ShortcutAction::recordDisplay, "recordDisplay", "Record display", "Ctrl+Alt+Shift+D" },
        { ShortcutAction::recordWindow, "recordWindow", "Record window", "Ctrl+Alt+Shift+W" },
        { ShortcutAction::recordArea, "recordArea", "Record area", "Ctrl+Alt+Shift+R" },
        { ShortcutAction::screenshotDisplay, "screenshotDisplay", "Screenshot display", std::nullopt },
        { ShortcutAction::screenshotWindow, "screenshotWindow", "Screenshot window", std::nullopt },
        { ShortcutAction::screenshotArea, "screenshotArea", "Screenshot area", "Ctrl+Alt+Shift+S" },
        { ShortcutAction::openEditor, "openEditor", "Open editor", std::nullopt },
    };
    // An action added without a row here fails at this point; the assertion also keeps the index
    // into cases() below within range.
    ASSERT_EQ(std::size(cases), shortcutActionValues.cases().size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(shortcutActionValues.cases()[i], c.action); // the order fixes the hot keys' ids
        EXPECT_EQ(toString(c.action), QLatin1String(c.raw));
        EXPECT_EQ(title(c.action), QLatin1String(c.title));
        const auto found = defaults.combo(c.action);
        EXPECT_EQ(found.has_value(), c.text.has_value());
        // A mismatch in the check above does not end the test, so both optionals are tested before
        // either is read.
        if (found && c.text) {
            EXPECT_EQ(found->displayText(), QLatin1String(*c.text));
            // The text alone cannot prove this, because a default stored with the command bit
            // would read Ctrl as well.
            EXPECT_EQ(found->modifiers, kCtrl | kAlt | kShift);
            EXPECT_FALSE(found->problem());
        }
    }

    // The overrides hold only what differs from the defaults. Setting X adds an entry, and setting
    // the default D again takes it away, so the map is empty once more.
    ShortcutSettings settings;
    settings.setCombo(ShortcutAction::recordDisplay, combo(7, kCtrl | kShift, "X"));
    EXPECT_EQ(settings.combo(ShortcutAction::recordDisplay), combo(7, kCtrl | kShift, "X"));
    settings.setCombo(ShortcutAction::recordDisplay, combo(2, kCtrl | kAlt | kShift, "D")); // the default again
    EXPECT_TRUE(settings.overrides.empty());
    settings.setCombo(ShortcutAction::openEditor, std::nullopt); // none, and it has none: nothing to keep
    EXPECT_TRUE(settings.overrides.empty());
    // Ctrl+Shift+D is no default (applications use Ctrl+Shift): chosen, it is a change that is kept.
    settings.setCombo(ShortcutAction::recordDisplay, combo(2, kCtrl | kShift, "D"));
    EXPECT_EQ(settings.overrides.at(ShortcutAction::recordDisplay), combo(2, kCtrl | kShift, "D"));
    // This action has a default, so clearing it must be stored as an entry without a combination;
    // with no entry, Ctrl+Alt+Shift+D would come back.
    settings.setCombo(ShortcutAction::recordDisplay, std::nullopt);
    settings.setCombo(ShortcutAction::openEditor, combo(14, kAlt | kShift, "E"));
    EXPECT_FALSE(settings.combo(ShortcutAction::recordDisplay));

    // The overrides are written as one flat array in which each action is followed by its
    // combination, or by null for a cleared one. The modifiers are a single number: 655360 is kAlt
    // | kShift. The comparison is byte for byte, so member order and spacing count too.
    const QByteArray bytes = json::toCompactBytes(settings.toJson());
    EXPECT_EQ(bytes, QByteArray(R"({"overrides":["recordDisplay",null,"openEditor",)"
                                R"({"key":"E","keyCode":14,"modifiers":655360}]})"));
    EXPECT_EQ(json::decode<ShortcutSettings>(bytes), settings);

    // One bad entry makes the whole decoding throw instead of being skipped. The odd count leaves
    // an action without its partner, and -1 cannot be held by the unsigned modifiers.
    const struct {
        const char* name;
        const char* json;
    } broken[] = {
        {"an odd count", R"({"overrides":["recordDisplay"]})"},
        {"an unknown action", R"({"overrides":["recordScreen",null]})"},
        {"a combination without its key", R"({"overrides":["recordArea",{"keyCode":1,"modifiers":0}]})"},
        {"negative modifiers", R"({"overrides":["recordArea",{"keyCode":1,"modifiers":-1,"key":"S"}]})"},
        {"no overrides", R"({})"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(json::decode<ShortcutSettings>(QByteArray(c.json)), JsonError);
    }
}

TEST(SystemShortcuts, ScreenshotKeysOfTheDesktop)
{
    using Key = SystemShortcuts::Key;
    // Codes 20, 21 and 23 are the keys 3, 4 and 5. An empty table yields this full set, so an
    // entry that is absent counts as left at its default, not as switched off.
    const QSet<Key> defaults{{20, kShift | kCmd}, {20, kCtrl | kShift | kCmd}, {21, kShift | kCmd},
                             {21, kCtrl | kShift | kCmd}, {23, kShift | kCmd}};
    EXPECT_EQ(SystemShortcuts::enabled(QVariantMap()), defaults);

    QVariantMap table;
    // Switching off entry 28 takes away Shift+Command+3 alone; the other defaults stay although
    // the table does not mention them.
    table.insert(QStringLiteral("28"), QVariantMap{{QStringLiteral("enabled"), false}});
    // The second parameter is the key code and the third the modifiers: 49 with 1048576 | 0x10000
    // is expected as {49, kCmd}, so the 0x10000 bit is dropped. The number 1 counts as enabled
    // just as true does.
    table.insert(QStringLiteral("64"),
                 QVariantMap{{QStringLiteral("enabled"), 1},
                             {QStringLiteral("value"),
                              QVariantMap{{QStringLiteral("parameters"), QVariantList{32, 49, 1048576 | 0x10000}}}}});
    table.insert(QStringLiteral("65"),
                 QVariantMap{{QStringLiteral("enabled"), true},
                             {QStringLiteral("value"),
                              QVariantMap{{QStringLiteral("parameters"), QVariantList{65535, 65535, 0}}}}});
    // An entry of the wrong type is passed over and must not spoil the rest. Entry 65 adds nothing
    // either, although it is enabled.
    table.insert(QStringLiteral("66"), QStringLiteral("not a dictionary"));
    QSet<Key> expected = defaults;
    expected.remove({20, kShift | kCmd});
    expected.insert({49, kCmd});
    EXPECT_EQ(SystemShortcuts::enabled(table), expected);

    // Of each value only the part before the first comma counts, and the escaped \t in it
    // separates alternatives. The first line thus gives Ctrl+Shift+4 as {21, kCtrl | kShift},
    // while its Meta+Shift+Print gives nothing. Alt+F4 of the kwin group and the Open entry are
    // not expected in the result.
    const QString kde = QStringLiteral("[kwin]\nWindow Close=Alt+F4,Alt+F4,Close Window\n"
                                       "[services][screenshots.desktop]\n"
                                       "RectangularRegionScreenShot=Meta+Shift+Print\\tCtrl+Shift+4,none,Region\n"
                                       "ActiveWindowScreenShot=Alt+F5,Meta+Print,Window\n"
                                       "_k_friendly_name=Screenshots\nOpen=Ctrl+Alt+O,none,Open\n");
    EXPECT_EQ(SystemShortcuts::fromKdeShortcuts(kde), (QSet<Key>{{21, kCtrl | kShift}, {96, kAlt}}));
    // Here <Primary> stands for the control bit. The accelerators with Print or <Super> yield no
    // key, so two of the four remain.
    EXPECT_EQ(SystemShortcuts::fromAccelerators({QStringLiteral("<Shift>Print"), QStringLiteral("<Primary><Shift>s"),
                                                 QStringLiteral("<Super>s"), QStringLiteral("<Alt>F5")}),
              (QSet<Key>{{1, kCtrl | kShift}, {96, kAlt}}));
}

// The desktop's settings are read where they are: KDE's shortcut file in the config folder; none gives none.
TEST(SystemShortcuts, ReadsTheDesktopsSettingsFile)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // A null value means the variable was not set, which is kept apart from set but empty so that
    // the matching state can be put back below.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Read before the file exists, then again after it is written: the second call has to look at
    // the folder afresh, not repeat the first answer.
    const QSet<SystemShortcuts::Key> none = SystemShortcuts::enabled();
    QFile file(QDir(config.path()).filePath(QStringLiteral("kglobalshortcutsrc")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[services][screenshots.desktop]\nFullScreenScreenShot=Ctrl+Alt+3,Shift+Print,Full\n");
    // Closing flushes the buffered text to disk; without it the next read could find an empty
    // file.
    file.close();
    const QSet<SystemShortcuts::Key> found = SystemShortcuts::enabled();
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);
    // Only Ctrl+Alt+3 is looked for, as code 20, so other keys in either set do not affect the
    // outcome.
    EXPECT_FALSE(none.contains({20, kCtrl | kAlt}));
    EXPECT_TRUE(found.contains({20, kCtrl | kAlt}));
}
