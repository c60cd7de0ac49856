#pragma once

#include "Annotations/AnnotationOverlayModel.h"

#include <QPointer>
#include <QWidget>

class QShortcut;

namespace tavrin {

class CaptionEditor;

// The one transparent widget of the annotation overlay: it lies exactly over its parent (the view that shows the
// output frame, whose size it follows), paints caption outlines, the selected shapes' outlines and handles, the
// drawing hint and the caption editor's backdrop and outline, and forwards the pointer to its model. A press
// where the model has no target passes on to the parent. Hover texts are tooltips; the pointer is a crosshair
// over the drawing layer and an arrow elsewhere. Esc leaves drawing mode. The caption editor is a child made
// afresh for each edited caption. Main thread only; the model must outlive the widget.
class AnnotationOverlay : public QWidget {
    Q_OBJECT

public:
    AnnotationOverlay(AnnotationOverlayModel* model, QWidget* parent);
    ~AnnotationOverlay() override;

    AnnotationOverlayModel* model() const { return m_model; }
    // The editor while a caption is edited, else null.
    CaptionEditor* captionEditor() const { return m_editor; }
    // Whether a caption's whole text is selected as its typing starts, so the first key replaces it (off: the
    // cursor stands after the text).
    void setSelectsTextOnStart(bool selects) { m_selectsTextOnStart = selects; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // A press or double click goes to the model; one it does not take passes on to the parent.
    void forwardPress(QMouseEvent* event, bool (AnnotationOverlayModel::*handler)(QPointF, bool));
    void modelChanged();
    void syncEditor();
    void updateCursor(QPointF point);

    AnnotationOverlayModel* m_model;
    QPointer<CaptionEditor> m_editor;
    QUuid m_editorCaption;
    QShortcut* m_cancelDrawing;
    bool m_pressTaken = false;
    bool m_selectsTextOnStart = false;
};

} // namespace tavrin
