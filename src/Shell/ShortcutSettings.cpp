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
    constexpr uint64_t controlShift = KeyCombo::control | KeyCombo::shift;
    switch (action) {
    case ShortcutAction::showCaptureBar:
        return KeyCombo { 49, controlShift, QStringLiteral("Space") };
    case ShortcutAction::recordDisplay:
        return KeyCombo { 2, controlShift, QStringLiteral("D") };
    case ShortcutAction::recordWindow:
        return KeyCombo { 13, controlShift, QStringLiteral("W") };
    case ShortcutAction::recordArea:
        return KeyCombo { 15, controlShift, QStringLiteral("R") };
    case ShortcutAction::screenshotArea:
        return KeyCombo { 1, controlShift, QStringLiteral("S") };
    case ShortcutAction::screenshotDisplay:
    case ShortcutAction::screenshotWindow:
    case ShortcutAction::openEditor:
        break;
    }
    return std::nullopt;
}

std::optional<KeyCombo> ShortcutSettings::combo(ShortcutAction action) const
{
    if (const auto found = overrides.find(action); found != overrides.end())
        return found->second;
    return defaultCombo(action);
}

void ShortcutSettings::setCombo(ShortcutAction action, const std::optional<KeyCombo>& combo)
{
    if (combo == defaultCombo(action))
        overrides.erase(action);
    else
        overrides[action] = combo;
}

ShortcutSettings ShortcutSettings::fromJson(const JsonReader& reader)
{
    const JsonReader list = reader.required("overrides");
    const qsizetype count = list.elementCount();
    if (count % 2 != 0)
        list.fail(QStringLiteral("Expected pairs of an action and a combination"));
    ShortcutSettings settings;
    for (qsizetype i = 0; i < count; i += 2) {
        const ShortcutAction action = list.element(i).as<ShortcutAction>();
        const JsonReader value = list.element(i + 1);
        settings.overrides[action] = value.isNull() ? std::nullopt : std::optional(value.as<KeyCombo>());
    }
    return settings;
}

QJsonValue ShortcutSettings::toJson() const
{
    QJsonArray list;
    for (const auto& [action, combo] : overrides) {
        list.append(toString(action));
        list.append(combo ? combo->toJson() : QJsonValue(QJsonValue::Null));
    }
    return QJsonObject { { "overrides", list } };
}

} // namespace tavrin
