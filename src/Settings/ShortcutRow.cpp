/*
 * Lets the user change one action's shortcut and shows what stands in its way. A combination
 * travels from the recorder's onChange to assign(), which has ShortcutAssignment judge it, keeps
 * any refusal in m_message and stores the rest in the preferences. refresh() then derives the
 * visible state again from the stored settings, m_message, the desktop's shortcuts and the hot
 * keys' taken and failed sets. It also runs when the preferences or the failed set report a
 * change, so the row follows changes made elsewhere.
 */
#include "Settings/ShortcutRow.h"

#include "Settings/SettingsForm.h"
#include "Settings/ShortcutAssignment.h"
#include "Settings/ShortcutRecorder.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Shell/GlobalHotKeys.h"
#include "Shell/Preferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

void colour(QLabel* label, const QColor& color)
{
    // The label's own palette is copied and only WindowText replaced, the role a QLabel draws its
    // plain text with; its other colours stay.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

QString ShortcutRow::description(ShortcutAction action)
{
    switch (action) {
    case ShortcutAction::showCaptureBar:
        return QStringLiteral("Opens in the tab you used last. Press again to hide it.");
    case ShortcutAction::recordDisplay:
        return QStringLiteral("Skips the bar and records the whole screen, with your last settings.");
    case ShortcutAction::recordWindow:
        return QStringLiteral("Skips the bar and goes straight to picking a window.");
    case ShortcutAction::recordArea:
        return QStringLiteral("Skips the bar and goes straight to picking an area, with your last settings.");
    case ShortcutAction::screenshotDisplay:
        return QStringLiteral("Skips the bar and takes the whole screen.");
    case ShortcutAction::screenshotWindow:
        return QStringLiteral("Skips the bar and goes straight to picking a window.");
    case ShortcutAction::screenshotArea:
        return QStringLiteral("Skips the bar and goes straight to picking an area.");
    case ShortcutAction::openEditor:
        // Leaves the switch for the return below, which gives the function a result on every path.
        // With no default label, a compiler that checks enum switches can point out an action
        // without a text.
        break;
    }
    return QStringLiteral("Opens the editor on your latest recording or screenshot.");
}

QStringList ShortcutRow::keyboardSettingsCommand(const QProcessEnvironment& environment)
{
    // An XDG desktop list is separated by colons: "ubuntu:GNOME" becomes "ubuntu" and "gnome", and
    // the second entry matches. Entries are compared whole, so "gnome-classic" alone would not
    // count as "gnome".
    const QStringList desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                                     .toLower()
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (desktops.contains(QLatin1String("gnome")))
        return { QStringLiteral("gnome-control-center"), QStringLiteral("keyboard") };
    if (desktops.contains(QLatin1String("kde")))
        return { QStringLiteral("systemsettings"), QStringLiteral("kcm_keys") };
    return {};
}

// Members are initialised in the order the header declares them, so m_warningLine must stay
// declared before m_warning and m_turnOff, which take it as their parent. The recorder's callback
// holds a reference to preferences, which must therefore outlive the row.
ShortcutRow::ShortcutRow(ShortcutAction action, Preferences& preferences, GlobalHotKeys& hotKeys, QWidget* parent)
    : QWidget(parent)
    , m_action(action)
    , m_preferences(preferences)
    , m_hotKeys(hotKeys)
    , m_text(SettingsForm::caption({}, this))
    , m_warningLine(new QWidget(this))
    , m_warning(SettingsForm::caption({}, m_warningLine))
    , m_turnOff(new QPushButton(QStringLiteral("Turn it off…"), m_warningLine))
    , m_recorder(new ShortcutRecorder(
          hotKeys, [&preferences] { return preferences.shortcuts(); }, this))
    , m_reset(new QToolButton(this))
{
    // One line each: a wrapping label in these nested rows would be laid out too short.
    m_text->setWordWrap(false);
    m_warning->setWordWrap(false);
    // In the scrolled pane rows get their minimum height: the minimum is the whole row.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(new QLabel(title(action), this));
    column->addWidget(m_text);
    auto* warningLayout = new QHBoxLayout(m_warningLine);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(6);
    colour(m_warning, Palette::current().orange);
    warningLayout->addWidget(m_warning, 1);
    m_turnOff->setFlat(true);
    m_turnOff->setCursor(Qt::PointingHandCursor);
    m_turnOff->setFont(lookFont(11));
    m_turnOff->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }").arg(Palette::current().accent.name()));
    warningLayout->addWidget(m_turnOff, 0, Qt::AlignTop);
    column->addWidget(m_warningLine);
    layout->addLayout(column, 1);
    layout->addSpacing(8);
    layout->addWidget(m_recorder, 0, Qt::AlignVCenter);
    const std::optional<KeyCombo> standard = defaultCombo(action);
    Icons::setTintedIcon(m_reset, QStringLiteral("arrow.counterclockwise"));
    m_reset->setAutoRaise(true);
    m_reset->setToolTip(
        QStringLiteral("Back to ") + (standard ? standard->displayText() : QStringLiteral("no shortcut")));
    m_reset->setAccessibleName(m_reset->toolTip());
    QSizePolicy keepPlace = m_reset->sizePolicy();
    // The hidden button still takes its space, so the recorder does not shift sideways when an
    // override appears or goes.
    keepPlace.setRetainSizeWhenHidden(true);
    m_reset->setSizePolicy(keepPlace);
    layout->addWidget(m_reset, 0, Qt::AlignVCenter);

    // By the time this runs the recorder has stopped and resumed the hot keys with the settings
    // stored before. A new combination reaches them only through the store in assign().
    m_recorder->onChange = [this](const std::optional<KeyCombo>& combo) { assign(combo); };
    connect(m_reset, &QToolButton::clicked, this, &ShortcutRow::reset);
    connect(m_turnOff, &QPushButton::clicked, this, [] {
        const QStringList command = keyboardSettingsCommand(QProcessEnvironment::systemEnvironment());
        if (!command.isEmpty())
            QProcess::startDetached(command.first(), command.mid(1));
    });
    connect(&preferences, &Preferences::shortcutsChanged, this, &ShortcutRow::refresh);
    connect(&hotKeys, &GlobalHotKeys::failedChanged, this, &ShortcutRow::refresh);
    refresh();
}

void ShortcutRow::assign(const std::optional<KeyCombo>& combo)
{
    const ShortcutAssignment result = ShortcutAssignment::assign(m_preferences.shortcuts(), m_action, combo);
    // Set before the store, so a refresh that shortcutsChanged sets off meanwhile already shows
    // the new outcome. An accepted combination has no message, which clears an earlier refusal.
    m_message = result.message;
    if (result.store)
        m_preferences.setShortcuts(*result.store);
    // Needed for a refusal: nothing is stored then, so no change signal would bring the message
    // into view.
    refresh();
}

void ShortcutRow::reset()
{
    ShortcutSettings settings = m_preferences.shortcuts();
    // The entry is removed rather than set to the default combination, because refresh() takes the
    // mere presence of an override as the sign to show the reset button.
    settings.overrides.erase(m_action);
    m_message.reset();
    m_preferences.setShortcuts(settings);
    refresh();
}

void ShortcutRow::setSystemShortcuts(const QSet<SystemShortcuts::Key>& keys)
{
    m_systemShortcuts = keys;
    refresh();
}

void ShortcutRow::refresh()
{
    const ShortcutSettings& settings = m_preferences.shortcuts();
    const std::optional<KeyCombo> combo = settings.combo(m_action);
    m_recorder->setCombo(combo);
    const bool overridden = settings.overrides.contains(m_action);
    m_reset->setVisible(overridden);
    m_reset->setEnabled(overridden);

    const Palette palette = Palette::current();
    m_text->setText(m_message.value_or(description(m_action)));
    colour(m_text, m_message ? palette.orange : palette.secondaryText);

    bool clash = false;
    if (combo) {
        // sameKeys() looks only at key code and modifiers, so the third member can stay empty.
        for (const SystemShortcuts::Key& key : m_systemShortcuts)
            clash = clash || ShortcutAssignment::sameKeys(*combo, KeyCombo { key.keyCode, key.modifiers, {} });
    }
    QString warning;
    // The first case that holds wins, and a refusal in m_message silences them all. If the desktop
    // uses the combination and the grab failed too, only the desktop is named, the cause the user
    // can act on through the button beside it.
    if (!m_message && clash)
        warning
            = QStringLiteral("The desktop still uses ") + combo->displayText() + QStringLiteral(" and gets it first.");
    else if (!m_message && combo && m_hotKeys.taken().contains(m_action))
        warning
            = QStringLiteral("Another program holds ") + combo->displayText() + QStringLiteral(" and gets it first.");
    else if (!m_message && m_hotKeys.failed().contains(m_action))
        warning = QStringLiteral("The X server would not register this one — another app may be using it.");
    m_warning->setText(warning);
    m_warningLine->setVisible(!warning.isEmpty());
    const QStringList command = keyboardSettingsCommand(QProcessEnvironment::systemEnvironment());
    // Offered only for a desktop clash, and only when the settings program is found on the PATH,
    // so a click has something to start.
    m_turnOff->setVisible(
        !m_message && clash && !command.isEmpty() && !QStandardPaths::findExecutable(command.first()).isEmpty());
}

} // namespace tavrin
