/*
 * Gathers the key combinations a desktop uses for screenshots into one set of key codes and
 * modifier bits. The live query reads KDE's settings file, then asks gsettings for GNOME's
 * bindings, and hands the raw text to two parsers. Both parsers end in the same conversion from
 * Qt's portable key text, so a key refused there is missing from either result. The overload that
 * takes a table works on stored numbers instead and shares only the key type with them. A source
 * that cannot be read adds nothing, so an empty set does not prove that the desktop has no such
 * shortcuts.
 */
#include "Shell/SystemShortcuts.h"

#include "Shell/KeyCodeTable.h"
#include "Shell/KeyCombo.h"

#include <QDir>
#include <QFile>
#include <QHashFunctions>
#include <QKeySequence>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

#include <optional>

namespace tavrin {

namespace {

constexpr uint64_t shiftCommand = KeyCombo::shift | KeyCombo::command;
constexpr uint64_t controlShiftCommand = KeyCombo::control | KeyCombo::shift | KeyCombo::command;

struct DefaultShortcut {
    const char* identifier;
    SystemShortcuts::Key key;
};
constexpr DefaultShortcut kScreenshotDefaults[] = {
    { "28", { 20, shiftCommand } },
    { "29", { 20, controlShiftCommand } },
    { "30", { 21, shiftCommand } },
    { "31", { 21, controlShiftCommand } },
    { "184", { 23, shiftCommand } },
};

// Looks at the stored type, not at whether the value would convert: the text "1" is refused, while
// true and 1 both pass.
bool isNumber(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::Bool || type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
        || type == QMetaType::ULongLong || type == QMetaType::Double;
}

// One key in Qt's portable text form ("Ctrl+Shift+S"); nothing for a key outside the table or one with Meta.
std::optional<SystemShortcuts::Key> fromPortableText(const QString& text)
{
    const QKeySequence sequence = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    // Empty text gives a count of 0 and a chord such as "Ctrl+K, Ctrl+S" a count of 2; neither is
    // a single key.
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination combination = sequence[0];
    if (combination.keyboardModifiers() & Qt::MetaModifier)
        return std::nullopt;
    const auto combo = KeyCombo::fromKeyEvent(combination.key(), combination.keyboardModifiers());
    if (!combo)
        return std::nullopt;
    return SystemShortcuts::Key { combo->keyCode, combo->modifiers };
}

} // namespace

QSet<SystemShortcuts::Key> SystemShortcuts::enabled(const QVariantMap& table)
{
    QSet<Key> keys;
    for (const DefaultShortcut& shortcut : kScreenshotDefaults) {
        // The mere presence of an identifier drops its default, even when the entry is disabled or
        // malformed. An empty table therefore yields all five, and one holding just a disabled
        // "28" yields the other four.
        if (!table.contains(QLatin1String(shortcut.identifier)))
            keys.insert(shortcut.key);
    }
    for (const QVariant& entry : table) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap fields = entry.toMap();
        // A missing field comes back as an invalid QVariant, which isNumber() refuses, so an entry
        // without "enabled" counts as off.
        const QVariant enabled = fields.value(QStringLiteral("enabled"));
        if (!isNumber(enabled) || !enabled.toBool())
            continue;
        const QVariant value = fields.value(QStringLiteral("value"));
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant parameters = value.toMap().value(QStringLiteral("parameters"));
        if (parameters.typeId() != QMetaType::QVariantList)
            continue;
        const QVariantList numbers = parameters.toList();
        // The size test comes first because indexes 1 and 2 are read below. Every element must be
        // a number, including the ones that are not used.
        if (numbers.size() < 3 || !std::all_of(numbers.begin(), numbers.end(), isNumber))
            continue;
        const qint64 keyCode = numbers[1].toLongLong();
        if (keyCode == 65535)
            continue;
        // Keys compare their modifiers exactly, so a stray bit outside the mask would keep two
        // equal shortcuts from matching.
        keys.insert({ uint32_t(keyCode), uint64_t(numbers[2].toLongLong()) & KeyCombo::modifierMask });
    }
    return keys;
}

QSet<SystemShortcuts::Key> SystemShortcuts::fromKdeShortcuts(const QString& fileText)
{
    QSet<Key> keys;
    for (const QString& rawLine : fileText.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        // Only the part before the first equals sign is matched against the name, so a description
        // that mentions a screenshot does not select a line.
        const int equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('[')) || equals < 0)
            continue;
        // Only the screenshot actions matter here, and KDE names them "…ScreenShot".
        if (!line.left(equals).contains(QLatin1String("screenshot"), Qt::CaseInsensitive))
            continue;
        // "active,default,description": the active keys come first; several are separated by "\t".
        const QString active = line.mid(equals + 1).section(QLatin1Char(','), 0, 0);
        // The separator is a backslash followed by the letter t, as spelled in the file, not a tab
        // character. "Print\tCtrl+Shift+S" gives two candidates, each accepted or refused alone.
        for (const QString& text : active.split(QStringLiteral("\\t"), Qt::SkipEmptyParts)) {
            if (const auto key = fromPortableText(text))
                keys.insert(*key);
        }
    }
    return keys;
}

QSet<SystemShortcuts::Key> SystemShortcuts::fromAccelerators(const QStringList& accelerators)
{
    static const QRegularExpression modifier(QStringLiteral("<([A-Za-z0-9_]+)>"));
    QSet<Key> keys;
    for (const QString& accelerator : accelerators) {
        QStringList parts;
        // One unknown modifier rejects the whole accelerator. Merely leaving it out would turn
        // "<Super><Shift>s" into Shift+S, a different shortcut.
        bool usable = true;
        auto it = modifier.globalMatch(accelerator);
        while (it.hasNext()) {
            const QString name = it.next().captured(1).toLower();
            if (name == QLatin1String("primary") || name == QLatin1String("control") || name == QLatin1String("ctrl"))
                parts << QStringLiteral("Ctrl");
            else if (name == QLatin1String("alt") || name == QLatin1String("mod1"))
                parts << QStringLiteral("Alt");
            else if (name == QLatin1String("shift"))
                parts << QStringLiteral("Shift");
            else
                usable = false; // Super, Hyper, Meta: never one of Tavrin's keys
        }
        // What remains without the bracketed names is the key: "<Ctrl><Shift>s" leaves "s", which
        // is joined to "Ctrl+Shift+S". Modifiers alone leave nothing and are skipped.
        QString keyName = QString(accelerator).remove(modifier).trimmed();
        if (!usable || keyName.isEmpty())
            continue;
        if (keyName.size() == 1)
            keyName = keyName.toUpper();
        parts << keyName;
        if (const auto key = fromPortableText(parts.join(QLatin1Char('+'))))
            keys.insert(*key);
    }
    return keys;
}

QSet<SystemShortcuts::Key> SystemShortcuts::enabled()
{
    QSet<Key> keys;
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QFile kde(QDir(configFolder).filePath(QStringLiteral("kglobalshortcutsrc")));
    // Reads at most 1,048,576 bytes, which bounds the work on a huge file. If the file does not
    // open, GNOME is still asked.
    if (kde.open(QIODevice::ReadOnly))
        keys.unite(fromKdeShortcuts(QString::fromUtf8(kde.read(1 << 20))));

    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return keys;
    for (const char* name : { "screenshot", "screenshot-window", "show-screenshot-ui" }) {
        QProcess process;
        process.start(gsettings,
            { QStringLiteral("get"), QStringLiteral("org.gnome.shell.keybindings"), QString::fromLatin1(name) });
        // A failed start and a timeout both return false here. Leaving the loop at the first
        // failure keeps a hanging gsettings from costing two seconds for each name.
        if (!process.waitForFinished(2000) || process.exitCode() != 0) {
            process.kill();
            break; // no GNOME schema: the other keys will not read either
        }
        // "['<Shift>Print', '<Alt>Print']" or "@as []"
        static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
        // The answer "@as []" has no quoted text, so the list stays empty and adds no key.
        QStringList accelerators;
        auto it = quoted.globalMatch(QString::fromUtf8(process.readAllStandardOutput()));
        while (it.hasNext())
            accelerators << it.next().captured(1);
        keys.unite(fromAccelerators(accelerators));
    }
    return keys;
}

// Hashes the same two fields that equality compares, as QSet requires; a field added to Key
// belongs here too.
size_t qHash(const SystemShortcuts::Key& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.keyCode, key.modifiers);
}

} // namespace tavrin
