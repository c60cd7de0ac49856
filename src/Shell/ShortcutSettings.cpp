/*
 * Gives each action its title and default combination, and keeps the user's differences from those
 * defaults. combo() looks in overrides first and falls back to defaultCombo(), while setCombo()
 * stores only what differs, so an action left alone follows its default. fromJson() and toJson()
 * carry the same map as a flat list.
 */
#include "Shell/ShortcutSettings.h"

#include <QJsonArray>

namespace tavrin {

QString title(ShortcutAction action)
{
    switch (action) {
    case ShortcutAction::showCaptureBar:
        return QStringLiteral("Show capture bar");
    case ShortcutAction::recordDisplay:
        return QStringLiteral("Record display");
    case ShortcutAction::recordWindow:
        return QStringLiteral("Record window");
    case ShortcutAction::recordArea:
        return QStringLiteral("Record area");
    case ShortcutAction::screenshotDisplay:
        return QStringLiteral("Screenshot display");
    case ShortcutAction::screenshotWindow:
        return QStringLiteral("Screenshot window");
    case ShortcutAction::screenshotArea:
        return QStringLiteral("Screenshot area");
    case ShortcutAction::openEditor:
        return QStringLiteral("Open editor");
    }
    return {};
}

std::optional<KeyCombo> defaultCombo(ShortcutAction action)
{
    // Ctrl+Alt+Shift: Ctrl+Shift with these keys is Save As, close tab and reload in most applications, and a
    // global grab would take them away from every window.
    constexpr uint64_t controlAltShift = KeyCombo::control | KeyCombo::option | KeyCombo::shift;
    switch (action) {
    case ShortcutAction::showCaptureBar:
        return KeyCombo { 49, controlAltShift, QStringLiteral("Space") };
    case ShortcutAction::recordDisplay:
        return KeyCombo { 2, controlAltShift, QStringLiteral("D") };
    case ShortcutAction::recordWindow:
        return KeyCombo { 13, controlAltShift, QStringLiteral("W") };
    case ShortcutAction::recordArea:
        return KeyCombo { 15, controlAltShift, QStringLiteral("R") };
    case ShortcutAction::screenshotArea:
        return KeyCombo { 1, controlAltShift, QStringLiteral("S") };
    case ShortcutAction::screenshotDisplay:
    case ShortcutAction::screenshotWindow:
    case ShortcutAction::openEditor:
        break;
    }
    return std::nullopt;
}

std::optional<KeyCombo> ShortcutSettings::combo(ShortcutAction action) const
{
    // An entry that holds no combination is returned as such and does not fall through to the
    // default, so a shortcut the user cleared stays cleared.
    if (const auto found = overrides.find(action); found != overrides.end())
        return found->second;
    return defaultCombo(action);
}

void ShortcutSettings::setCombo(ShortcutAction action, const std::optional<KeyCombo>& combo)
{
    // Clearing recordDisplay stores an empty entry, because its default is a combination; clearing
    // openEditor, whose default is already none, erases the entry.
    if (combo == defaultCombo(action))
        overrides.erase(action);
    else
        overrides[action] = combo;
}

ShortcutSettings ShortcutSettings::fromJson(const JsonReader& reader)
{
    const JsonReader list = reader.required("overrides");
    const qsizetype count = list.elementCount();
    // The loop reads element i + 1 for each i, which needs an even count: with three elements, i =
    // 2 would ask for a fourth.
    if (count % 2 != 0)
        list.fail(QStringLiteral("Expected pairs of an action and a combination"));
    ShortcutSettings settings;
    for (qsizetype i = 0; i < count; i += 2) {
        const ShortcutAction action = list.element(i).as<ShortcutAction>();
        const JsonReader value = list.element(i + 1);
        // A null is stored as an empty entry, not skipped: skipping it would bring the default
        // back. If an action appears twice, the later pair replaces the earlier one.
        settings.overrides[action] = value.isNull() ? std::nullopt : std::optional(value.as<KeyCombo>());
    }
    return settings;
}

QJsonValue ShortcutSettings::toJson() const
{
    QJsonArray list;
    // The map is ordered by action, so equal settings are written in the same order whatever the
    // order of the changes.
    for (const auto& [action, combo] : overrides) {
        list.append(toString(action));
        list.append(combo ? combo->toJson() : QJsonValue(QJsonValue::Null));
    }
    return QJsonObject { { "overrides", list } };
}

} // namespace tavrin
