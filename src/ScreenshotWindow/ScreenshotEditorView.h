#pragma once

#include <QWidget>

namespace tavrin {

class CanvasStage;
class LibrarySidebar;
class ScreenshotCommands;
class ScreenshotEditorModel;
class ScreenshotInspector;
struct ScreenshotInspectorHost;
class ScreenshotOutput;
class ScreenshotToolRail;
class SlidingPane;

// The root content of the screenshots window, one row without spacing: the library sidebar (256 points, with a
// divider after it, only while the model's showsLibrary is on), the canvas stage (at least 480 points, taking the
// rest), a divider, the tool rail (76 points), a divider and the inspector (292 points). The row is at least
// 1096 × 700 points, 1352 wide while the library shows, and sets no maximum. The sidebar slides in and out from
// the left edge over 0.18 s, easing in and out, at its full width all along (the stage gives way to it, SlidingPane); the
// larger minimum comes at the start of a slide in and goes at the end of a slide out. Hiding the sidebar closes
// its search and popover; while its search field has the focus the model's searchingLibrary is on. The view holds the
// window's keyboard commands (ScreenshotCommands) and the way out for the finished image (ScreenshotOutput), which
// closes the view's window.
// Main thread only; the model must outlive the view.
class ScreenshotEditorView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 1096;
    static constexpr int kMinimumWidthWithLibrary = 1352;
    static constexpr int kMinimumHeight = 700;
    static constexpr int kLibraryWidth = 256;
    static constexpr int kStageMinimumWidth = 480;
    static constexpr int kToolRailWidth = 76;
    static constexpr int kInspectorWidth = 292;

    explicit ScreenshotEditorView(ScreenshotEditorModel* model, QWidget* parent = nullptr);

    // The inspector over the model's open canvas, selection and actions (the file panels stand over view's window),
    // shown again whenever the canvas or the selection changes.
    static ScreenshotInspectorHost inspectorHost(ScreenshotEditorModel* model, QWidget* view);
    static ScreenshotInspector* makeInspector(ScreenshotEditorModel* model, QWidget* parent);

    ScreenshotEditorModel* model() const { return m_model; }
    QWidget* libraryPane() const;
    LibrarySidebar* librarySidebar() const { return m_library; }
    CanvasStage* stage() const { return m_stage; }
    ScreenshotToolRail* toolRailPane() const { return m_toolRail; }
    ScreenshotInspector* inspectorPane() const { return m_inspector; }
    ScreenshotOutput* output() const { return m_output; }
    ScreenshotCommands* commands() const { return m_commands; }
    // The width the sidebar takes in the row now: 0 hidden, kLibraryWidth shown, between the two while it slides.
    int libraryShownWidth() const;
    bool isSlidingLibrary() const;

    // The window closes and is kept for its next show: the model is put away (ScreenshotEditorModel::putAway), the
    // sidebar's search and popover close, the library's slide ends where it was going, the scrolling panes go back
    // to their tops and no widget keeps the focus, as in a new view.
    void putAway();
    // The kept window shows again: the model comes back and the canvas is drawn as it is now.
    void comeBack();
    // The most the view's minimum may be: the room the screen leaves it (no bound until set). Where it is less than
    // the row asks, the screen wins, though never over what the panes need: the stage's least width gives way first.
    void setRoom(const QSize& room);

private:
    void follow();
    // The row's minimum with the library's room or without it, fitted to the room.
    void fitMinimum(bool library);

    ScreenshotEditorModel* m_model;
    LibrarySidebar* m_library;
    SlidingPane* m_libraryHolder; // the sidebar's place in the row, as wide as it shows
    QWidget* m_libraryDivider;
    CanvasStage* m_stage;
    ScreenshotToolRail* m_toolRail;
    ScreenshotInspector* m_inspector;
    ScreenshotOutput* m_output;
    ScreenshotCommands* m_commands;
    QSize m_room { QWIDGETSIZE_MAX, QWIDGETSIZE_MAX };
};

} // namespace tavrin
