#pragma once

#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;

namespace tavrin {

class EditorModel;
class ModeSwitch;
class OneShotTimer;
class Preferences;

// The project's name with its menu: "Rename…", "Show in File Manager" and, when duplicate is given, "Duplicate".
// One line, the name in 16-point semibold then a small chevron in the secondary colour, cut in the middle when
// too long. Help "Rename, show in file manager or duplicate".
class DocumentTitle : public QToolButton {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 420;

    DocumentTitle(std::function<void()> rename, std::function<void()> showInFileManager,
        std::function<void()> duplicate = {}, QWidget* parent = nullptr);

    void setName(const QString& name);
    const QString& name() const { return m_name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont nameFont() const;

    QString m_name;
};

// The split New button: its main part starts a capture of the primary kind (a red dot before "New" for a recording,
// the viewfinder for a screenshot); its chevron opens "New Screen Recording", "New Screenshot" and "Import…".
// 32 points high on a rounded rectangle of the text colour at 7 %.
class NewMenuButton : public QWidget {
    Q_OBJECT

public:
    NewMenuButton(bool screenshot, std::function<void(bool screenshot)> newCapture, std::function<void()> importFile,
        QWidget* parent = nullptr);

    QToolButton* mainPart() const { return m_main; }
    QToolButton* menuPart() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* m_main;
    QToolButton* m_menu;
};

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
