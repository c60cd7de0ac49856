#pragma once

#include "Shell/ShortcutSettings.h"
#include "Shell/SystemShortcuts.h"

#include <QScrollArea>

#include <functional>
#include <map>

namespace tavrin {

class GlobalHotKeys;
class Preferences;
class ShortcutRow;

// The Shortcuts pane: one ShortcutRow per action in ShortcutAction's order under "Global shortcuts", then the
// fixed list of keys the capture bar handles. The desktop's own shortcuts are read when the pane shows and
// when Tavrin becomes active again (the user may have changed them meanwhile), never on a repaint. Main thread.
class ShortcutSettingsView : public QScrollArea {
    Q_OBJECT

public:
    ShortcutSettingsView(Preferences& preferences, GlobalHotKeys& hotKeys, QWidget* parent = nullptr);

    ShortcutRow* row(ShortcutAction action) const { return m_rows.at(action); }
    // Reads the desktop's shortcuts and hands them to the rows.
    void readSystemShortcuts();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::map<ShortcutAction, ShortcutRow*> m_rows;
};

} // namespace tavrin
