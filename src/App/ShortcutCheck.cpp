#include "App/ShortcutCheck.h"

#include "Shell/KeyCombo.h"
#include "Shell/SystemShortcuts.h"
#include "Support/Json.h"

#include <QVariantMap>

namespace tavrin {

namespace {

constexpr uint64_t shiftCommand = KeyCombo::shift | KeyCombo::command;

// Alt+Ctrl+R, Ctrl+Shift+4 (the desktop's default area screenshot key in the hot-key table), Shift+R and F5.
const KeyCombo altCtrlR { 15, KeyCombo::option | KeyCombo::command, QStringLiteral("R") };
const KeyCombo ctrlShift4 { 21, shiftCommand, QStringLiteral("4") };
const KeyCombo shiftR { 15, KeyCombo::shift, QStringLiteral("R") };
const KeyCombo f5 { 96, 0, QStringLiteral("F5") };

bool shows(const std::optional<KeyCombo>& combo, const char* text)
{
    return combo && combo->displayText() == QLatin1String(text);
}

// A hot-key table whose area screenshot key ("30", Ctrl+Shift+4) was switched off.
QVariantMap switchedOffTable()
{
    const QVariantMap value { { QStringLiteral("parameters"), QVariantList { 52, 21, 1179648 } },
        { QStringLiteral("type"), QStringLiteral("standard") } };
    const QVariantMap entry { { QStringLiteral("enabled"), false }, { QStringLiteral("value"), value } };
    return { { QStringLiteral("30"), entry } };
}

} // namespace

ShortcutCoder ShortcutCoder::json()
{
    return { [](const ShortcutSettings& settings) { return json::toCompactBytes(settings.toJson()); },
        [](const QByteArray& bytes) { return json::decode<ShortcutSettings>(bytes); } };
}

QStringList checkShortcuts(const ShortcutCoder& coder)
{
    QStringList failures;
    // The settings of a user who changed nothing, as the settings file gives them back.
    ShortcutSettings settings;
    try {
        settings = coder.decode(coder.encode(ShortcutSettings()));
    } catch (const std::exception&) {
        failures << QStringLiteral("did not round-trip");
        return failures;
    }
    if (!shows(settings.combo(ShortcutAction::showCaptureBar), "Ctrl+Alt+Shift+Space"))
        failures << QStringLiteral("default bar shortcut");
    if (settings.combo(ShortcutAction::openEditor))
        failures << QStringLiteral("open editor should start unset globally");
    settings.setCombo(ShortcutAction::recordArea, altCtrlR);
    settings.setCombo(ShortcutAction::screenshotArea, std::nullopt);

    ShortcutSettings decoded;
    try {
        decoded = coder.decode(coder.encode(settings));
    } catch (const std::exception&) {
        failures << QStringLiteral("did not round-trip");
        return failures;
    }
    if (decoded.combo(ShortcutAction::recordArea) != altCtrlR)
        failures << QStringLiteral("override lost");
    if (decoded.combo(ShortcutAction::screenshotArea))
        failures << QStringLiteral("switched-off shortcut came back");
    if (decoded.overrides.contains(ShortcutAction::showCaptureBar))
        failures << QStringLiteral("untouched action not default");

    ShortcutSettings reset = decoded;
    reset.overrides.erase(ShortcutAction::screenshotArea);
    if (!shows(reset.combo(ShortcutAction::screenshotArea), "Ctrl+Alt+Shift+S"))
        failures << QStringLiteral("reset");

    // The first action after the capture bar's that uses the keys, in the settings' order: a conflict is about the
    // key pressed, whatever name the key is shown with.
    std::optional<ShortcutAction> user;
    for (const ShortcutAction action : shortcutActionValues.cases()) {
        const std::optional<KeyCombo> combo = decoded.combo(action);
        if (action != ShortcutAction::showCaptureBar && combo && combo->keyCode == altCtrlR.keyCode
            && combo->modifiers == altCtrlR.modifiers) {
            user = action;
            break;
        }
    }
    if (user != ShortcutAction::recordArea)
        failures << QStringLiteral("conflict not found");

    if (ctrlShift4.problem())
        failures << QStringLiteral("Ctrl+Shift+4 refused");
    const SystemShortcuts::Key desktopKey { ctrlShift4.keyCode, ctrlShift4.modifiers };
    if (!SystemShortcuts::enabled(QVariantMap()).contains(desktopKey))
        failures << QStringLiteral("Ctrl+Shift+4 not seen as the desktop's on a fresh desktop");
    if (SystemShortcuts::enabled(switchedOffTable()).contains(desktopKey))
        failures << QStringLiteral("Ctrl+Shift+4 still seen as the desktop's once turned off");
    if (!shiftR.problem())
        failures << QStringLiteral("Shift+R accepted");
    if (f5.problem())
        failures << QStringLiteral("F5 refused");
    return failures;
}

} // namespace tavrin
