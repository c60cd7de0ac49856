#pragma once

#include "LookPanels/InspectorRules.h"
#include "Project/Annotation.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;

namespace tavrin {

class AnchorGrid;
class BackdropPicker;
class ColorSwatches;
class LabeledSlider;
class ProjectDocument;
class TimelineModel;

// The one annotation a section edits, read and written whole by its host: the video editor replaces it in the
// document's edit (one named undo step a change, one for a whole slider drag: the writes of one gesture share
// its key), the screenshot editor in its canvas.
struct AnnotationBinding {
    std::function<std::optional<Annotation>()> read; // nothing while no single annotation is selected
    std::function<void(const Annotation& changed, const QString& actionName, quint64 gestureKey)> write;
    std::function<quint64()> newGestureKey;
};

// The inspector's section for exactly one selected annotation: a title naming its kind, then the controls that
// suit it (colour, backdrop, size or thickness, fill, the position grid, sticking to the recording) and a hint
// on editing it on the preview; a caption shows only a note. Every control shows the bound annotation and
// writes one field of it; refresh() shows the annotation again after a change. Main thread only.
class AnnotationSection : public QWidget {
    Q_OBJECT

public:
    // showsAnchorToggle: "Stick to the recording" for shapes and images (the video editor). captionsMoveFreely:
    // texts are placed only by dragging, without the position grid (the screenshot editor).
    AnnotationSection(
        AnnotationBinding binding, bool showsAnchorToggle, bool captionsMoveFreely, QWidget* parent = nullptr);

    void refresh();

    // "Subtitle" for a caption, else the kind's name ("Text", "Rectangle", "Circle", "Arrow", "Drawing", "Image").
    static QString titleFor(const Annotation& annotation);
    // The slider's title and range for the kind; nothing for an image.
    struct SizeRange {
        QString title;
        double minimum;
        double maximum;
    };
    static std::optional<SizeRange> sizeRange(AnnotationKind kind);
    // The hint under the controls; empty where the position hint or the caption note stands instead.
    static QString hintFor(const Annotation& annotation, bool captionsMoveFreely);

    // The parts, for tests and the grabs.
    QLabel* title() const { return m_title; }
    QLabel* note() const { return m_note; }
    ColorSwatches* swatches() const { return m_swatches; }
    BackdropPicker* backdropPicker() const { return m_backdrop; }
    LabeledSlider* sizeSlider() const { return m_size; }
    QCheckBox* filledToggle() const { return m_filled; }
    QWidget* positionBlock() const { return m_position; }
    AnchorGrid* anchorGrid() const { return m_grid; }
    QLabel* positionHint() const { return m_positionHint; }
    QCheckBox* stickToggle() const { return m_stick; }
    QLabel* stickHint() const { return m_stickHint; }
    QLabel* hint() const { return m_hint; }

private:
    void change(const QString& actionName, const std::function<void(Annotation&)>& edit, quint64 gestureKey = 0);

    AnnotationBinding m_binding;
    bool m_showsAnchorToggle;
    bool m_captionsMoveFreely;
    quint64 m_dragGesture = 0; // the key of the slider drag under way

    QLabel* m_title;
    QLabel* m_note;
    ColorSwatches* m_swatches;
    BackdropPicker* m_backdrop;
    LabeledSlider* m_size = nullptr; // remade when the kind's range changes
    QWidget* m_sizeHolder;
    std::optional<AnnotationKind> m_sizeKind;
    QCheckBox* m_filled;
    QWidget* m_position;
    AnchorGrid* m_grid;
    QLabel* m_positionHint;
    QCheckBox* m_stick;
    QLabel* m_stickHint;
    QLabel* m_hint;
};

// The section for two or more selected annotations: the count, how multi-selection works, and one button that
// deletes them all through the host's delete command.
class AnnotationsSection : public QWidget {
    Q_OBJECT

public:
    AnnotationsSection(int count, std::function<void()> onDelete, QWidget* parent = nullptr);

    void setCount(int count);
    QLabel* title() const { return m_title; }
    QLabel* help() const { return m_help; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    QLabel* m_title;
    QLabel* m_help;
    QPushButton* m_delete;
};

// The inspector's annotationSection hook of the video editor: sections bound to the document's edit and the
// timeline's selection, kept showing them as either changes. Both must outlive the sections.
std::function<QWidget*(InspectorRules::AnnotationSlot slot, QWidget* parent)> editorAnnotationSections(
    ProjectDocument& document, TimelineModel& timeline);

} // namespace tavrin
