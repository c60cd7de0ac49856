#pragma once

#include "Annotations/AnnotationOverlayHost.h"
#include "Project/AnnotationKind.h"
#include "Render/AnnotationCanvas.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

class PreviewController;
class ProjectDocument;
class TimelineModel;

// One place of the overlay that takes clicks or drags, in overlay points.
struct OverlayTarget {
    enum class Kind {
        select, // an unselected visible shape: a click selects it
        caption, // a visible caption the surface drew: click, double click, drag (not a subtitle)
        moveRegion, // a selected visible shape: drags move it
        tailHandle, // the one selected shape's `from` end
        headHandle, // its `to` end
        editorBackdrop, // the whole frame behind the caption editor: a click ends editing
        drawing, // the whole frame while a drawing tool is on
    };
    Kind kind = Kind::select;
    QUuid id; // the annotation; null for the full-frame layers
    QRectF rect; // a handle's hit area is the circle inscribed in it
    bool selected = false; // captions: drawn with their outline
    QString help; // the hover text; empty for none

    bool contains(QPointF point) const;
    bool operator==(const OverlayTarget&) const = default;
};

// The direct-manipulation layer over a preview or a screenshot canvas, apart from any widget: which annotations
// show targets, outlines and handles where, what a pointer does to them (select, move, resize, drag captions,
// draw new annotations, begin and end editing a caption's text), and the geometry between overlay points and
// stored points. It works on the host's annotation list and selection (AnnotationOverlayHost) and asks the
// surface only through AnnotationCanvas. Every write of a gesture goes to the host at once, named by the
// gesture ("Move Annotation", "Resize Annotation", "Move Caption", "Add Annotation", "Edit Text") with one key
// per gesture, so the whole gesture undoes as one step.
//
// Pointer events come in overlay points (origin top-left, spanning size()); a drag starts once the pointer has
// moved dragThreshold points from its press. Main thread only. The surface and the host's values must outlive
// the model. `changed` fires whenever what the overlay shows may have changed.
class AnnotationOverlayModel : public QObject {
    Q_OBJECT

public:
    struct Metrics {
        double handleSize = 13; // a handle's drawn diameter
        double handleTouchSize = 28; // the side of a handle's hit square
        double dragThreshold = 3; // how far the pointer moves before a drag starts
    };
    static constexpr double kSelectMinimum = 24; // a select target's smallest side
    static constexpr double kMoveRegionMinimum = 22; // a move region's smallest side
    static constexpr double kCaptionOutset = 3; // a caption target reaches this far beyond the drawn text
    static constexpr double kStrokeSpacing = 1.5; // freehand: closer pointer moves add no point
    static constexpr double kSeekMargin = 0.05; // a new annotation ending at the playhead puts it this far back

    AnnotationOverlayModel(AnnotationOverlayHost host, AnnotationCanvas& canvas, Metrics metrics,
                           QObject* parent = nullptr);
    ~AnnotationOverlayModel() override;

    const Metrics& metrics() const { return m_metrics; }
    AnnotationCanvas& canvas() const { return m_canvas; }
    QSizeF size() const { return m_size; }
    void setSize(QSizeF size);

    // The host's drawing tool (none in selection mode), the caption whose text is typed, and whether the caption
    // editor holds the keyboard focus. Setting the tool to none while a drawing is under way finishes it.
    std::optional<AnnotationKind> drawingTool() const { return m_drawingTool; }
    void setDrawingTool(std::optional<AnnotationKind> tool);
    std::optional<QUuid> editingCaption() const { return m_editingCaption; }
    void setEditingCaption(std::optional<QUuid> id);
    bool isEditingText() const { return m_isEditingText; }
    void setEditingText(bool editing);
    // Changes each new annotation before it is stored (the screenshot editor's tools); none by default.
    std::function<void(Annotation&)> onCreate;

    // Geometry. point: a stored point of the annotation to overlay points (through the content conversion at
    // the surface's time when it is anchored). stored: the inverse, each coordinate clamped to 0…1 before and
    // after the content conversion; an axis of at most 1 point is not divided. bounds: the normalised rectangle
    // of from and to. freeCentre: where a caption standing freely is centred, none when it sits at its anchor.
    QPointF point(QPointF stored, const Annotation& annotation) const;
    QPointF stored(QPointF point, const Annotation& annotation) const;
    QRectF bounds(const Annotation& annotation) const;
    std::optional<QPointF> freeCentre(const Annotation& annotation) const;

    const std::vector<Annotation>& annotations() const;
    bool isVisible(const Annotation& annotation) const;
    // Visible shapes, visible captions and the selected visible shapes, in list order.
    std::vector<const Annotation*> visibleShapes() const;
    std::vector<const Annotation*> visibleCaptions() const;
    std::vector<const Annotation*> selectedShapes() const;
    // The caption being edited while it is in the list and visible; else none.
    const Annotation* editedCaption() const;

    // Every target, bottom layer first: select targets, caption targets, move regions and handles (no drawing
    // tool), the editor's backdrop (while editing) and the drawing layer (while a tool is on).
    std::vector<OverlayTarget> targets() const;
    // The topmost target at the point; none where the overlay lets the pointer through to the view beneath.
    std::optional<OverlayTarget> hitTest(QPointF point) const;
    // Where the pointer shows a crosshair: over the drawing layer.
    bool showsCrosshair(QPointF point) const;
    // The hint at the bottom of the drawing layer: for the tool, and only while no drawing is under way.
    std::optional<QString> drawingHint() const;
    static QString drawingHint(AnnotationKind tool);

    // The pointer. press: true when a target took it (the host passes it on otherwise). A double click arrives
    // as Qt sends it, after the first click's press and release; the release that follows it is no click.
    bool press(QPointF point, bool shift);
    void move(QPointF point);
    void release(QPointF point);
    bool doubleClick(QPointF point, bool shift);
    // A drag that ends without its release (the overlay went away, the pointer grab was lost): ends the surface's
    // interaction once when one began and clears the drag's state, the drawing under way included.
    void cancelDrag();
    // Esc: leaves drawing mode (finishing a drawing under way) or ends editing; false when neither was on.
    bool escape();
    bool isDragging() const { return m_press && m_press->dragging; }

    // Editing a caption's text: pauses the surface when it plays, selects the caption alone and opens the editor.
    void beginEditing(const QUuid& id);
    // The editor's text, written into the edited caption (one "Edit Text" step per editing session).
    void setEditedText(const QString& text);
    void commitEditing() { setEditingCaption(std::nullopt); }

    // The surface or the host's values changed (time, scene, list, selection): closes the editor when its caption
    // is no longer a visible caption, and tells the view.
    void surfaceChanged();
    // Calls surfaceChanged on every change of the preview that moves what the overlay shows: its time, its scene
    // (the captions it drew) and whether it plays.
    void follow(PreviewController* preview);
    // The same for the video editor's values: every change of the document's project and of the timeline's
    // selection.
    void follow(ProjectDocument* document, TimelineModel* timeline);

    // The drag under way, for tests: the annotation's from/to when it began.
    std::optional<std::pair<QPointF, QPointF>> dragOrigin() const { return m_dragOrigin; }
    std::optional<QUuid> drawingID() const { return m_drawingID; }
    const std::vector<QPointF>& stroke() const { return m_stroke; }

signals:
    void changed();
    void drawingToolChanged();
    void editingCaptionChanged();
    void editingTextChanged(bool editing);

private:
    struct Press {
        OverlayTarget target;
        QPointF start;
        bool shift = false;
        bool dragging = false;
        bool afterDoubleClick = false;
    };
    const Annotation* find(const QUuid& id) const;
    bool isSelected(const QUuid& id) const;
    void update(const QUuid& id, const std::function<void(Annotation&)>& change);
    void write(std::vector<Annotation> list);
    void beginGesture(const QString& actionName);
    void beginInteraction();
    void click(const OverlayTarget& target, bool shift);
    void dragChanged(const OverlayTarget& target, QPointF start, QPointF location);
    // The first change of a move or resize begins the surface's interaction and the gesture; every change
    // starts again from the annotation's from/to when the drag began. None when the annotation is gone.
    std::optional<std::pair<QPointF, QPointF>> startShapeDrag(const QUuid& id, const QString& actionName);
    void moveDrag(const QUuid& id, QPointF translation);
    void endPointDrag(const QUuid& id, bool head, QPointF translation);
    void captionDrag(const QUuid& id, QPointF translation);
    void drawChanged(QPointF start, QPointF location);
    void newDrawing(QPointF start, QPointF location);
    // The end of every drag: as cancelDrag, and a finished drawing of any tool but freehand leaves drawing mode.
    void endDrag();

    AnnotationOverlayHost m_host;
    AnnotationCanvas& m_canvas;
    Metrics m_metrics;
    QSizeF m_size;
    std::optional<AnnotationKind> m_drawingTool;
    std::optional<QUuid> m_editingCaption;
    bool m_isEditingText = false;

    std::optional<Press> m_press;
    std::optional<std::pair<QPointF, QPointF>> m_dragOrigin;
    bool m_interacting = false; // beginInteraction() called for the drag under way
    std::optional<QUuid> m_drawingID;
    std::vector<QPointF> m_stroke;
    QString m_gestureName;
    quint64 m_gestureKey = 0;
    quint64 m_editKey = 0; // the editing session's gesture
};

} // namespace tavrin
