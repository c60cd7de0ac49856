/*
 * Builds the inspector's annotation controls and carries their edits to the host. A section keeps
 * no copy of the annotation: refresh() reads the bound one and sets the controls from it, while a
 * control's signal goes through change(), which reads again, applies the edit and writes the whole
 * value back under a gesture key. The factory at the end supplies a binding over the document and
 * the timeline and connects the change signals of both to refresh(), which closes the loop. A
 * multiple selection gets a section without a binding, made of a count and a delete button.
 */
#include "LookPanels/AnnotationSection.h"

#include "LookPanels/AnchorGrid.h"
#include "LookPanels/BackdropPicker.h"
#include "LookPanels/ColorSwatches.h"
#include "LookPanels/SectionNote.h"
#include "Controls/LabeledSlider.h"
#include "Controls/Look.h"
#include "Project/ProjectDocument.h"
#include "Timeline/TimelineLayout.h"
#include "Timeline/TimelineModel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

// The section's column with its bold title on top. The section is never squeezed by the inspector's column:
// its rows keep their height and the column scrolls.
QVBoxLayout* titledColumn(QWidget* section, QLabel*& title)
{
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Handed back through the reference so that the caller can set the words later. The label and
    // the column belong to the section and are deleted with it.
    title = new QLabel(section);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    return column;
}

const QString kCaptionNote = QStringLiteral("Double-click it on the preview to fix its words. Size, colour and "
                                            "position are shared by every subtitle — see Subtitles below.");
// refresh() shows this while the anchor decides the place, and kPlacedByHand once placedFreely is
// set.
const QString kOnTheGrid
    = QStringLiteral("Or drag the caption on the preview to put it anywhere. Double-click it to change its words.");
const QString kPlacedByHand = QStringLiteral(
    "Placed by hand. Pick a position to snap it back, or drag it on the preview. Double-click it to change its words.");

} // namespace

QString AnnotationSection::titleFor(const Annotation& annotation)
{
    // Tested before the kind, so a subtitle whose kind is text is still titled "Subtitle".
    if (annotation.isSubtitle)
        return QStringLiteral("Subtitle");
    // The timeline names a text by its words and an animated image "GIF"; the inspector names the kind.
    if (annotation.kind == AnnotationKind::text)
        return QStringLiteral("Text");
    if (annotation.kind == AnnotationKind::image)
        return QStringLiteral("Image");
    return TimelineLayout::annotationTitle(annotation);
}

// The bounds become the ends of the size slider, and its changes are stored in Annotation::size as
// they come. Rectangle and ellipse share a range, 0.002 to 0.02; the arrow's is wider, 0.008 to
// 0.06. A kind without a range gets no slider at all.
std::optional<AnnotationSection::SizeRange> AnnotationSection::sizeRange(AnnotationKind kind)
{
    const QString thickness = QStringLiteral("Thickness");
    switch (kind) {
    case AnnotationKind::text:
        return SizeRange { QStringLiteral("Size"), 0.025, 0.12 };
    case AnnotationKind::rectangle:
    case AnnotationKind::ellipse:
        return SizeRange { thickness, 0.002, 0.02 };
    case AnnotationKind::arrow:
        return SizeRange { thickness, 0.008, 0.06 };
    case AnnotationKind::freehand:
        return SizeRange { thickness, 0.003, 0.03 };
    case AnnotationKind::image:
        return std::nullopt;
    }
    // Reached by a value that no case names. Without a default label, compilers can warn when a
    // new kind is missing from the switch.
    return std::nullopt;
}

QString AnnotationSection::hintFor(const Annotation& annotation, bool captionsMoveFreely)
{
    if (annotation.isSubtitle)
        return {};
    switch (annotation.kind) {
    case AnnotationKind::text:
        // Where texts do not move freely, the position hint below the grid already tells the user
        // to drag or double-click, so this one stays empty.
        return captionsMoveFreely ? QStringLiteral("Drag the text to move it; double-click it to change its words.")
                                  : QString();
    case AnnotationKind::rectangle:
    case AnnotationKind::ellipse:
        return QStringLiteral("Drag the ")
            + (annotation.kind == AnnotationKind::rectangle ? QStringLiteral("box") : QStringLiteral("circle"))
            + QStringLiteral(" on the preview ") + QStringLiteral("to move or resize it.");
    case AnnotationKind::arrow:
        return QStringLiteral("Drag either end on the preview to aim it.");
    case AnnotationKind::freehand:
        return QStringLiteral("Drag the drawing to move it, or a corner to resize it.");
    case AnnotationKind::image:
        return QStringLiteral("Drag a corner on the preview to resize it; the proportions are kept.");
    }
    return {};
}

AnnotationSection::AnnotationSection(
    AnnotationBinding binding, bool showsAnchorToggle, bool captionsMoveFreely, QWidget* parent)
    : QWidget(parent)
    , m_binding(std::move(binding))
    , m_showsAnchorToggle(showsAnchorToggle)
    , m_captionsMoveFreely(captionsMoveFreely)
{
    // The order of the addWidget calls below is the order on screen. All the controls except the
    // size slider are made once here; refresh() then shows or hides them to suit the annotation.
    QVBoxLayout* column = titledColumn(this, m_title);
    m_note = sectionNote(kCaptionNote, this);
    column->addWidget(m_note);

    m_swatches = new ColorSwatches(this);
    // The colour can be captured by reference because change() runs the edit before it returns.
    connect(m_swatches, &ColorSwatches::colorChosen, this, [this](const OrvelColor& color) {
        change(QStringLiteral("Change Colour"), [&color](Annotation& a) { a.color = color; });
    });
    column->addWidget(m_swatches);

    m_backdrop = new BackdropPicker(this);
    connect(m_backdrop, &BackdropPicker::backdropChosen, this, [this](const std::optional<OrvelColor>& backdrop) {
        change(QStringLiteral("Change Backdrop"), [&backdrop](Annotation& a) { a.backdrop = backdrop; });
    });
    column->addWidget(m_backdrop);

    // Keeps the slider's place between backdrop and fill. The slider itself comes and goes with
    // the kind, and adding it to the column directly would put it at the end.
    m_sizeHolder = new QWidget(this);
    auto* sizeLayout = new QVBoxLayout(m_sizeHolder);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_sizeHolder);

    m_filled = new QCheckBox(QStringLiteral("Filled"), this);
    // clicked is emitted for the user's clicks but not for setChecked(), so refresh() can set the
    // box without writing the annotation back.
    connect(m_filled, &QCheckBox::clicked, this,
        [this](bool on) { change(QStringLiteral("Change Fill"), [on](Annotation& a) { a.filled = on; }); });
    column->addWidget(m_filled);

    m_position = new QWidget(this);
    auto* positionColumn = new QVBoxLayout(m_position);
    positionColumn->setContentsMargins(0, 0, 0, 0);
    positionColumn->setSpacing(6);
    positionColumn->addWidget(sectionNote(QStringLiteral("Position"), m_position));
    m_grid = new AnchorGrid(m_position);
    positionColumn->addWidget(m_grid, 0, Qt::AlignHCenter);
    connect(m_grid, &AnchorGrid::anchorChosen, this, [this](TextAnchor anchor) {
        // Both fields change in one write, hence in one undo step. Were placedFreely left set,
        // refresh() would go on hiding the grid's selection and showing the "Placed by hand" hint.
        change(QStringLiteral("Change Position"), [anchor](Annotation& a) {
            a.anchor = anchor;
            a.placedFreely = false;
        });
    });
    column->addWidget(m_position);
    m_positionHint = sectionNote({}, this);
    column->addWidget(m_positionHint);

    m_stick = new QCheckBox(QStringLiteral("Stick to the recording"), this);
    connect(m_stick, &QCheckBox::clicked, this, [this](bool on) {
        change(on ? QStringLiteral("Stick to the Recording") : QStringLiteral("Unstick from the Recording"),
            [on](Annotation& a) { a.anchoredToContent = on; });
    });
    column->addWidget(m_stick);
    m_stickHint = sectionNote({}, this);
    column->addWidget(m_stickHint);
    m_hint = sectionNote({}, this);
    column->addWidget(m_hint);
    // Must come last: it touches every control made above, and it makes the first size slider.
    refresh();
}

// Reads the annotation afresh, applies the edit to that copy and writes it whole, so fields
// changed elsewhere since the last refresh are kept. With nothing bound, the edit is dropped.
void AnnotationSection::change(
    const QString& actionName, const std::function<void(Annotation&)>& edit, quint64 gestureKey)
{
    std::optional<Annotation> annotation = m_binding.read();
    if (!annotation)
        return;
    edit(*annotation);
    // Key 0 means that no gesture is under way. The change then gets a key of its own, so two
    // clicks in a row are not joined into one undo step.
    m_binding.write(*annotation, actionName, gestureKey ? gestureKey : m_binding.newGestureKey());
}

// Sets every control from the bound annotation, including hidden ones, so that a control is up to
// date when it appears. With nothing bound, the section is disabled and keeps showing its last
// values.
void AnnotationSection::refresh()
{
    const std::optional<Annotation> bound = m_binding.read();
    setEnabled(bound.has_value());
    if (!bound)
        return;
    const Annotation& a = *bound;
    // A caption turns off every condition below except the note's: no colour, backdrop, size,
    // fill, position, stick box or hint.
    const bool caption = a.isSubtitle;
    const bool text = !caption && a.kind == AnnotationKind::text;
    const bool shape = a.kind == AnnotationKind::rectangle || a.kind == AnnotationKind::ellipse;
    const bool grid = text && !m_captionsMoveFreely;

    m_title->setText(titleFor(a));
    m_note->setVisible(caption);

    m_swatches->setVisible(!caption && a.kind != AnnotationKind::image);
    m_swatches->setColor(a.color);
    m_backdrop->setVisible(text);
    m_backdrop->setBackdrop(a.backdrop);

    // A caption counts as having no size kind, even if its own kind has a range, so moving from a
    // text to a subtitle removes the slider.
    const std::optional<SizeRange> range = caption ? std::nullopt : sizeRange(a.kind);
    const std::optional<AnnotationKind> sizeKind = range ? std::optional(a.kind) : std::nullopt;
    // Compares kinds, not ranges: going from rectangle to ellipse makes a new row although the
    // bounds are equal. A size change leaves the kind as it was, so a slider is not deleted by the
    // refresh that its own drag sets off.
    if (sizeKind != m_sizeKind) {
        // The kinds differ in title and range; a row is made for the kind shown.
        delete m_size;
        // Cleared at once, because an image or a caption gets no replacement and the tests of
        // m_size below would otherwise see a dangling pointer.
        m_size = nullptr;
        m_sizeKind = sizeKind;
        if (range) {
            m_size = new LabeledSlider(range->title, range->minimum, range->maximum, m_sizeHolder);
            m_sizeHolder->layout()->addWidget(m_size);
            // One drag shares one key: if pressing yields key 7, each value change until release
            // is written with 7 and undone together. Release resets the key to 0, so later changes
            // without a press, such as keyboard steps, get a new key each.
            connect(
                m_size->slider(), &QSlider::sliderPressed, this, [this] { m_dragGesture = m_binding.newGestureKey(); });
            connect(m_size->slider(), &QSlider::sliderReleased, this, [this] { m_dragGesture = 0; });
            connect(m_size, &LabeledSlider::valueChanged, this, [this, title = range->title](double value) {
                change(
                    QStringLiteral("Change ") + title, [value](Annotation& a) { a.size = value; }, m_dragGesture);
            });
        }
    }
    m_sizeHolder->setVisible(m_size != nullptr);
    if (m_size)
        m_size->setValue(a.size);

    m_filled->setVisible(!caption && shape);
    m_filled->setChecked(a.filled);

    m_position->setVisible(grid);
    m_grid->setAnchor(a.anchor);
    // A freely placed text still has an anchor value, but the grid must not present it as the
    // current place.
    m_grid->setShowsSelection(!a.placedFreely);
    m_positionHint->setVisible(grid);
    m_positionHint->setText(a.placedFreely ? kPlacedByHand : kOnTheGrid);

    // Texts never get the box, even where the host asks for it; shapes, arrows, drawings and
    // images do.
    const bool stick = m_showsAnchorToggle && !caption && a.kind != AnnotationKind::text;
    m_stick->setVisible(stick);
    m_stick->setChecked(a.anchoredToContent);
    m_stickHint->setVisible(stick);
    m_stickHint->setText(a.anchoredToContent
            ? QStringLiteral("Moves and scales with the zoom, as if drawn on the screen itself.")
            : QStringLiteral("Stays put in the frame while the recording moves underneath."));

    const QString hint = hintFor(a, m_captionsMoveFreely);
    m_hint->setVisible(!hint.isEmpty());
    m_hint->setText(hint);
}

AnnotationsSection::AnnotationsSection(int count, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = titledColumn(this, m_title);
    m_help = sectionNote(
        QStringLiteral("Shift-click to add one or take one away. Backspace deletes them all; Ctrl+C, Ctrl+V and "
                       "Ctrl+D copy, paste and duplicate them. Dragging still moves only the one under the pointer."),
        this);
    column->addWidget(m_help);
    m_delete = new QPushButton(this);
    // A destructive action: its words in the palette's red.
    QPalette palette = m_delete->palette();
    palette.setColor(QPalette::ButtonText, QColor(220, 60, 60));
    m_delete->setPalette(palette);
    // Calling an empty std::function throws, so a section made without a handler has a button that
    // does nothing.
    connect(m_delete, &QPushButton::clicked, this, [onDelete = std::move(onDelete)] {
        if (onDelete)
            onDelete();
    });
    column->addWidget(m_delete, 0, Qt::AlignLeft);
    // Fills in the title and the button, so both must exist by now.
    setCount(count);
}

// The wording is plural whatever the count, so callers should pass two or more.
void AnnotationsSection::setCount(int count)
{
    m_title->setText(QString::number(count) + QStringLiteral(" annotations selected"));
    m_delete->setText(QStringLiteral("Delete ") + QString::number(count) + QStringLiteral(" Annotations"));
}

// The returned function keeps references to both objects, and so do the sections' callbacks. It
// returns a new section owned by the given parent, or null for a slot that is neither single nor
// multiple.
std::function<QWidget*(InspectorRules::AnnotationSlot slot, QWidget* parent)> editorAnnotationSections(
    ProjectDocument& document, TimelineModel& timeline)
{
    return [&document, &timeline](InspectorRules::AnnotationSlot slot, QWidget* parent) -> QWidget* {
        // Counts anew at each call, so the copy held by the connection below follows the
        // selection.
        const auto selectedCount = [&timeline] { return int(timeline.selection().annotationIds().size()); };
        if (slot == InspectorRules::AnnotationSlot::multiple) {
            // The deletion empties the selection, and the inspector then removes this section: it runs once the
            // button's click has returned.
            auto* section = new AnnotationsSection(
                selectedCount(),
                [&timeline] {
                    // The timeline is the receiver rather than the section, so the queued deletion
                    // still runs if the section is gone by then.
                    QMetaObject::invokeMethod(
                        &timeline, [&timeline] { timeline.deleteSelection(); }, Qt::QueuedConnection);
                },
                parent);
            // Counts below two are ignored: when the selection shrinks from 2 to 1, the section
            // keeps saying 2 instead of "1 annotations selected". The section is the context
            // object, so the connection ends with it.
            QObject::connect(&timeline, &TimelineModel::selectionChanged, section, [section, selectedCount] {
                if (selectedCount() >= 2)
                    section->setCount(selectedCount());
            });
            return section;
        }
        if (slot != InspectorRules::AnnotationSlot::single)
            return nullptr;
        AnnotationBinding binding;
        // Looks up the selection and then the annotation by id at each call, so the section
        // follows a new selection without a new binding. An id that is no longer in the list, for
        // example after an undo, reads as nothing selected and disables the section.
        binding.read = [&document, &timeline]() -> std::optional<Annotation> {
            const std::optional<QUuid> id = timeline.selection().soleAnnotation();
            if (!id)
                return std::nullopt;
            const std::vector<Annotation>& list = document.project().edits.annotations;
            const auto found
                = std::find_if(list.begin(), list.end(), [&id](const Annotation& a) { return a.id == *id; });
            return found == list.end() ? std::nullopt : std::optional(*found);
        };
        // Replaces the annotation with the same id and leaves its place in the list alone. If the
        // id is gone, the loop changes nothing and the annotation is not added back.
        binding.write = [&document](const Annotation& changed, const QString& actionName, quint64 gestureKey) {
            document.changeEdits(
                actionName,
                [&changed](EditState& edit) {
                    for (Annotation& a : edit.annotations) {
                        if (a.id == changed.id)
                            a = changed;
                    }
                },
                gestureKey);
        };
        binding.newGestureKey = [&document] { return document.newGestureKey(); };
        // The video editor offers the stick box and places texts with the grid, hence true and
        // false.
        auto* section = new AnnotationSection(std::move(binding), true, false, parent);
        // Document changes cover edits and undo, selection changes cover a switch to another
        // annotation. The section needs both to stay current.
        QObject::connect(&document, &ProjectDocument::projectChanged, section, &AnnotationSection::refresh);
        QObject::connect(&timeline, &TimelineModel::selectionChanged, section, &AnnotationSection::refresh);
        return section;
    };
}

} // namespace tavrin
