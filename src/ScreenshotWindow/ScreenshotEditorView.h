#pragma once

#include <QWidget>

namespace tavrin {

class CanvasStage;
class ScreenshotEditorModel;
class ScreenshotInspector;
struct ScreenshotInspectorHost;
class ScreenshotToolRail;

// The root content of the screenshots window, one row without spacing: the library pane (256 points, with a
// divider after it, only while the model's showsLibrary is on), the canvas stage (at least 480 points, taking the
// rest), a divider, the tool rail (76 points), a divider and the inspector (292 points). The row is at least
// 1096 × 700 points, 1352 wide while the library shows, and sets no maximum. The library pane stays dark and empty
// until its contents are put in.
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
    QWidget* libraryPane() const { return m_library; }
    CanvasStage* stage() const { return m_stage; }
    ScreenshotToolRail* toolRailPane() const { return m_toolRail; }
    ScreenshotInspector* inspectorPane() const { return m_inspector; }

private:
    void follow();

    ScreenshotEditorModel* m_model;
    QWidget* m_library;
    QWidget* m_libraryDivider;
    CanvasStage* m_stage;
    ScreenshotToolRail* m_toolRail;
    ScreenshotInspector* m_inspector;
};

} // namespace tavrin
