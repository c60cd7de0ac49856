#pragma once

#include "Controls/DocumentTitle.h"
#include "Controls/NewMenuButton.h"

#include <QToolBar>

#include <functional>
#include <memory>

class QAction;

namespace tavrin {

class EditorModel;
class ModeSwitch;
class OneShotTimer;
class Preferences;

// The editor window's toolbar in place of its title, left to right: the mode switch with its library button (bound
// to the shared "workspace.showsLibrary"; Screenshots lets the screenshots window take this window's place), the project's DocumentTitle ("Untitled project" while the edit has no clips, else
// the bundle's name), the New button (a recording; Import… runs the editor's import) and Export ("Export MP4 or
// GIF (Ctrl+Shift+E)", Ctrl+Shift+E, disabled while the edit has no clips), which opens the export sheet on its
// options. Main thread; the model and the preferences must outlive the bar.
class EditorTitleBar : public QToolBar {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> rename;
        std::function<void()> showInFileManager;
        std::function<void()> duplicate;
        std::function<void(bool screenshot)> newCapture;
        std::function<void()> importFile;
        // The mode switch's timers (OneShotTimer::make when unset).
        std::function<std::unique_ptr<OneShotTimer>()> makeTimer;
    };

    EditorTitleBar(EditorModel* model, Preferences& preferences, Actions actions, QWidget* parent = nullptr);

    DocumentTitle* title() const { return m_title; }
    NewMenuButton* newButton() const { return m_new; }
    QAction* exportAction() const { return m_export; }
    ModeSwitch* modeSwitch() const { return m_modes; }

private:
    void follow();

    EditorModel* m_model;
    DocumentTitle* m_title;
    NewMenuButton* m_new;
    QAction* m_export;
    ModeSwitch* m_modes;
};

} // namespace tavrin
