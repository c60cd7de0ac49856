#pragma once

#include "Render/ImageImport.h"

#include <QPointF>
#include <QWidget>

#include <functional>

class QShortcut;

namespace tavrin {

class EditorModel;
class EditorStage;
class Preferences;
class SlidingPane;
class ToolStrip;

// The root view of an editor window, a row without spacing: the recordings library's pane (256 points, only
// while the shared "workspace.showsLibrary" switch is on, sliding in and out from the left edge over 0.18 s as
// the screenshots window's does, SlidingPane) and a divider, the stage, a divider, the tool strip's
// pane (76 points, only once the preview is ready) and a divider, and the inspector's pane (292 points). The
// row is at least 1096 × 700 points, 1352 wide while the library shows; that is the window's minimum size. On a
// screen with less room (setRoom) the screen wins: the minimum is cut to the room, though never below what the panes
// need, and the stage's minimum width gives way to what the panes beside it leave, down to what its timeline needs
// (the preview shrinks, the inspector scrolls).
// The larger minimum comes at the start of a slide in and goes at the end of a slide out.
// The library, tool strip and inspector fill their panes when they are built; until then the panes stay empty.
//
// Ctrl+V, Ctrl+C and Ctrl+D belong to the editor only while their conditions hold (nothing is typed, the project
// has clips; for Ctrl+V something to paste, for Ctrl+D annotations selected); otherwise the keys are not taken,
// so a focused text field gets them. A text field of the editor that takes the focus stops the editor's keys.
// Main thread only; the model and the preferences must outlive the view.
class EditorView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 1096;
    static constexpr int kMinimumWidthWithLibrary = 1352;
    static constexpr int kMinimumHeight = 700;
    static constexpr int kLibraryWidth = 256;
    static constexpr int kToolStripWidth = 76;
    static constexpr int kInspectorWidth = 292;

    EditorView(EditorModel* model, Preferences& preferences, std::function<void(bool screenshot)> newCapture,
        QWidget* parent = nullptr);

    EditorModel* model() const { return m_model; }
    EditorStage* stage() const { return m_stage; }
    QWidget* libraryPane() const { return m_library; }
    // The width the library pane takes in the row now: 0 hidden, kLibraryWidth shown, between while it slides.
    int libraryShownWidth() const;
    bool isSlidingLibrary() const;
    QWidget* toolStripPane() const { return m_toolStrip; }
    QWidget* inspectorPane() const { return m_inspector; }
    // The tool strip in its pane, built once the preview is ready.
    ToolStrip* toolStrip() const { return m_strip; }
    // The most the view's minimum may be: the room the screen leaves it (no bound until set).
    void setRoom(const QSize& room);

    // The tool strip's Subtitles button: shown only when the editor gives its action before the strip is built,
    // lit while subtitlesOn.
    void setSubtitlesAction(std::function<void()> toggle) { m_toggleSubtitles = std::move(toggle); }
    void setSubtitlesOn(bool on);

    // Whether Ctrl+V can paste something: set by the clipboard commands.
    void setCanPaste(bool canPaste);
    // The keys the view holds now (empty when not attached), for the tests.
    QKeySequence pasteKey() const;
    QKeySequence copyKey() const;
    QKeySequence duplicateKey() const;

signals:
    // The clipboard commands' keys, handled by those commands.
    void pasteRequested();
    void copyRequested();
    void duplicateRequested();
    // The tool strip's picture commands: a picked GIF or sticker to add centred on the frame (unit point), and
    // the user asking to choose a picture; the editor's picture import handles them.
    void insertImageRequested(const ImportedImage& image, QPointF unitCentre);
    void chooseImageRequested();
    // The view's minimum size changed (the library shown or hidden, the tool strip built, the room given).
    void minimumSizeChanged();

private:
    void follow();
    void followLibrary();
    void updateKeys();
    void focusMoved(QWidget* now);
    void buildToolStrip();

    EditorModel* m_model;
    Preferences& m_preferences;
    QWidget* m_library;
    SlidingPane* m_libraryHolder; // the library pane's place in the row, as wide as it shows
    QWidget* m_libraryDivider;
    EditorStage* m_stage;
    QWidget* m_toolStrip;
    QWidget* m_toolStripDivider;
    ToolStrip* m_strip = nullptr;
    QWidget* m_inspector;
    QShortcut* m_paste;
    QShortcut* m_copy;
    QShortcut* m_duplicate;
    bool m_canPaste = false;
    std::function<void()> m_toggleSubtitles;
    bool m_subtitlesOn = false;
    QSize m_room { QWIDGETSIZE_MAX, QWIDGETSIZE_MAX };
};

} // namespace tavrin
