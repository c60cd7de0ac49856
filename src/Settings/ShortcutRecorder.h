#pragma once

#include "Shell/KeyCombo.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

namespace tavrin {

class GlobalHotKeys;
struct ShortcutSettings;

// The click-to-record field of a shortcut: a button showing the combination ("Not set" without one) and a
// clear button. A click starts recording: the global hot keys are suspended (their grabs released, so a
// combination Tavrin holds reaches the recorder as an ordinary key) and an application-wide event filter
// consumes every key press and shortcut override, so no shortcut or hot key runs meanwhile. Escape ends
// recording and keeps the combination; Backspace or Delete ends it and clears the shortcut; a lone modifier key
// is ignored; any other key in the key table ends it with that combination. Ending (also a click, hiding or
// destroying the field, or another recorder starting: one records at a time) removes the filter and applies
// the stored shortcuts again through resume(). Main thread.
class ShortcutRecorder : public QWidget {
    Q_OBJECT

public:
    // settings: the shortcuts as stored at the moment recording ends, for the hot keys to grab again.
    ShortcutRecorder(GlobalHotKeys& hotKeys, std::function<ShortcutSettings()> settings, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // Called after recording ended with a combination, or with none when the shortcut was cleared.
    std::function<void(const std::optional<KeyCombo>&)> onChange;

    void setCombo(const std::optional<KeyCombo>& combo);
    const std::optional<KeyCombo>& combo() const { return m_combo; }
    bool recording() const { return m_recording; }

    void start();
    void stop();

    // The recorder that is recording now, if any.
    static ShortcutRecorder* active();

    QPushButton* recordButton() const { return m_record; }
    QToolButton* clearButton() const { return m_clear; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void handleKey(int qtKey, Qt::KeyboardModifiers modifiers);
    void refresh();

    GlobalHotKeys& m_hotKeys;
    std::function<ShortcutSettings()> m_settings;
    std::optional<KeyCombo> m_combo;
    bool m_recording = false;
    QPushButton* m_record;
    QToolButton* m_clear;
};

} // namespace tavrin
