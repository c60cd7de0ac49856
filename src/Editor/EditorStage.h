#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tavrin {

class AnnotationOverlay;
class AnnotationOverlayModel;
class EditorModel;
class EditorNoticeView;
class PreviewView;
class TimelineView;

// The stage of an editor window: the preview area over the timeline, in one column at least 660 points wide.
//
// The preview area is black (0.92) and shows, by the editor's state: a spinner while the preview is prepared;
// "Could not open this recording" with the reason after a failed preparation; for a project without clips the
// empty-project view (inset 40 points); otherwise the live preview fitted to the output aspect inside 20 points,
// which measures the preview's size for the editor. Over the preview lie the accent drop highlight while a
// supported drag is over it, and over the area the refusal naming the type of an unsupported drag and, at its
// bottom edge (18 points in), the notice. The drop hint lies over the column's top (12 points in) while a
// supported drag is over the preview or the timeline. The timeline comes with the controller, and so does the
// annotation overlay lying over the live preview, on which annotations are drawn, selected and edited.
//
// The preview (and the empty-project view) take drops of files and of picture data: a supported drop hands the
// file or picture and its unit point to the editor (EditorModel::fileDropped, imageDropped); an unsupported one
// is refused. Main thread only; the model must outlive the stage.
class EditorStage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 660;
    static constexpr int kPreviewInset = 20;
    static constexpr int kEmptyProjectInset = 40;
    static constexpr int kNoticeInset = 18;
    static constexpr int kHintInset = 12;

    // newCapture: the empty-project view's New Recording (false) and New Screenshot (true).
    EditorStage(EditorModel* model, std::function<void(bool screenshot)> newCapture, QWidget* parent = nullptr);

    // The live preview's rectangle in the preview area, for the tests and the overlay; empty when none shows.
    QRectF previewRect() const;
    QWidget* previewArea() const;
    PreviewView* previewView() const { return m_preview; }
    // The annotation overlay lying over the live preview, made with it.
    AnnotationOverlay* annotationOverlay() const { return m_annotations; }
    TimelineView* timelineView() const { return m_timeline; }
    EditorNoticeView* noticeView() const { return m_notice; }
    QWidget* emptyProjectView() const { return m_empty; }
    QWidget* dropHint() const;

    // The fitted rectangle of an aspect (width over height) inside an area: as large as fits, centred.
    static QRectF fitted(const QRectF& area, double aspect);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class PreviewArea;
    class Overlay;
    class DropHint;
    void follow();
    void place();
    void addAnnotationOverlay();

    EditorModel* m_model;
    QVBoxLayout* m_column;
    PreviewArea* m_area = nullptr;
    Overlay* m_overlay = nullptr;
    DropHint* m_hint = nullptr;
    PreviewView* m_preview = nullptr;
    AnnotationOverlay* m_annotations = nullptr;
    QWidget* m_empty = nullptr;
    EditorNoticeView* m_notice = nullptr;
    TimelineView* m_timeline = nullptr;
};

} // namespace tavrin
