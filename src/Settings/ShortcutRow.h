#pragma once

#include "Shell/ShortcutSettings.h"
#include "Shell/SystemShortcuts.h"

#include <QProcessEnvironment>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace tavrin {

class GlobalHotKeys;
class Preferences;
class ShortcutRecorder;

// One action's row of the Shortcuts pane: its title, what it does (or, in orange, why the last combination was
// refused), one warning line, the recorder and a reset button that is there only while the action is changed
// from its default. The warning line says that the desktop's own shortcut still takes the combination (with
// "Turn it off…" where the desktop's keyboard settings program is known), else that another program holds the
// combination, else that the X server refused the grab. The row stores through Preferences::setShortcuts, whose
// assignment the hot keys follow. Main thread.
class ShortcutRow : public QWidget {
    Q_OBJECT

public:
    ShortcutRow(ShortcutAction action, Preferences& preferences, GlobalHotKeys& hotKeys, QWidget* parent = nullptr);

    // The recorder's result: none switches the shortcut off; a combination is judged by ShortcutAssignment.
    void assign(const std::optional<KeyCombo>& combo);
    void reset();
    // The desktop's shortcuts as last read by the pane.
    void setSystemShortcuts(const QSet<SystemShortcuts::Key>& keys);

    const std::optional<QString>& message() const { return m_message; }
    ShortcutRecorder* recorder() const { return m_recorder; }
    QToolButton* resetButton() const { return m_reset; }
    QLabel* textLabel() const { return m_text; }
    QLabel* warningLabel() const { return m_warning; }
    QPushButton* turnOffButton() const { return m_turnOff; }

    // What each action does, as the row says it.
    static QString description(ShortcutAction action);
    // The desktop's keyboard-shortcut settings as a program and its arguments (GNOME, KDE); empty elsewhere.
    static QStringList keyboardSettingsCommand(const QProcessEnvironment& environment);

private:
    void refresh();

    ShortcutAction m_action;
    Preferences& m_preferences;
    GlobalHotKeys& m_hotKeys;
    QSet<SystemShortcuts::Key> m_systemShortcuts;
    std::optional<QString> m_message;
    QLabel* m_text;
    QWidget* m_warningLine;
    QLabel* m_warning;
    QPushButton* m_turnOff;
    ShortcutRecorder* m_recorder;
    QToolButton* m_reset;
};

} // namespace tavrin
