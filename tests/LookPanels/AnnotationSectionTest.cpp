/*
 * Drives the inspector's annotation controls and checks which rows they show and what they write
 * back. ValueWorld binds one section to a plain value: a control calls the binding's write, which
 * stores the value and refreshes the section from it. EditorWorld puts the sections in an
 * inspector over a real document, where a selection in the timeline decides what is shown and
 * changes land on the undo stack. The first two tests use the plain value, the last two the
 * document, since they also check undo steps and several selected annotations.
 */
#include "LookPanels/AnnotationSection.h"

#include "LookPanels/AnchorGrid.h"
#include "LookPanels/BackdropPicker.h"
#include "LookPanels/ColorSwatches.h"
#include "LookPanels/Inspector.h"
#include "Controls/LabeledSlider.h"
#include "Controls/Look.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Waiting.h"
#include "Timeline/TimelineModel.h"

#include "LookPanels/LookPanelsTestKit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QUndoStack>

namespace tavrin {
namespace {

using namespace tavrin::test;

Annotation ofKind(AnnotationKind kind)
{
    Annotation a = annotation(0.5, 2.5);
    a.kind = kind;
    return a;
}

// A section bound to a plain value, as the screenshot editor binds its canvas's annotation.
struct ValueWorld {
    // What the section edits: read returns it and write replaces it.
    std::optional<Annotation> value;
    QStringList actions;
    quint64 lastKey = 0;
    std::unique_ptr<AnnotationSection> section;

    ValueWorld(const Annotation& a, bool showsAnchorToggle, bool captionsMoveFreely)
        : value(a)
    {
        AnnotationBinding binding;
        // The lambdas keep a pointer to this object, so it must stay where it was built for as
        // long as the section lives.
        binding.read = [this] { return value; };
        binding.write = [this](const Annotation& changed, const QString& action, quint64) {
            // Stored before the refresh, because refresh() reads the value back through the
            // binding; the other way round the controls would show the old one.
            value = changed;
            actions << action;
            section->refresh();
        };
        // Counts up before returning, so each gesture gets a number of its own, starting at 1.
        binding.newGestureKey = [this] { return ++lastKey; };
        section = std::make_unique<AnnotationSection>(std::move(binding), showsAnchorToggle, captionsMoveFreely);
    }
};

bool shows(const QWidget* w)
{
    // Asks isHidden() and not isVisible(): the sections here are never put on screen, so
    // isVisible() would be false for every row. A row that was not created at all counts as not
    // shown.
    return w && !w->isHidden();
}

TEST(AnnotationSection, ShowsTheRowsOfEachKind)
{
    // The subtitle flag sits on an ellipse on purpose: the row below expects the subtitle's title
    // and none of the ellipse's controls, so the flag must win over the kind.
    Annotation caption = ofKind(AnnotationKind::ellipse);
    caption.isSubtitle = true;
    struct Case {
        const char* name;
        Annotation annotation;
        bool videoEditor; // showsAnchorToggle true and captionsMoveFreely false, else the screenshot editor's
        QString title;
        bool swatches, backdrop, filled, grid, stick;
        QString sizeTitle; // empty: no slider
        double sizeMin, sizeMax;
        QString hint;
    };
    const QString shapeHint = QStringLiteral("Drag the box on the preview to move or resize it.");
    // Two rules run through the table. The position grid appears only for text in the video
    // editor, and the stick toggle only in the video editor, for kinds other than text and
    // captions. The size limits differ by kind, from 0.002 to 0.02 for a rectangle but 0.008 to
    // 0.06 for an arrow.
    const Case cases[] = {
        { "caption", caption, true, "Subtitle", false, false, false, false, false, {}, 0, 0, {} },
        { "text, video editor", ofKind(AnnotationKind::text), true, "Text", true, true, false, true, false, "Size",
            0.025, 0.12, {} },
        { "text, screenshot editor", ofKind(AnnotationKind::text), false, "Text", true, true, false, false, false,
            "Size", 0.025, 0.12, "Drag the text to move it; double-click it to change its words." },
        { "rectangle", ofKind(AnnotationKind::rectangle), true, "Rectangle", true, false, true, false, true,
            "Thickness", 0.002, 0.02, shapeHint },
        { "ellipse", ofKind(AnnotationKind::ellipse), false, "Circle", true, false, true, false, false, "Thickness",
            0.002, 0.02, "Drag the circle on the preview to move or resize it." },
        { "arrow", ofKind(AnnotationKind::arrow), true, "Arrow", true, false, false, false, true, "Thickness", 0.008,
            0.06, "Drag either end on the preview to aim it." },
        { "freehand", ofKind(AnnotationKind::freehand), true, "Drawing", true, false, false, false, true, "Thickness",
            0.003, 0.03, "Drag the drawing to move it, or a corner to resize it." },
        { "image, video editor", ofKind(AnnotationKind::image), true, "Image", false, false, false, false, true, {}, 0,
            0, "Drag a corner on the preview to resize it; the proportions are kept." },
        { "image, screenshot editor", ofKind(AnnotationKind::image), false, "Image", false, false, false, false, false,
            {}, 0, 0, "Drag a corner on the preview to resize it; the proportions are kept." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two flags are opposites in both editors, so one column of the table sets them both.
        ValueWorld world(c.annotation, c.videoEditor, !c.videoEditor);
        const AnnotationSection& s = *world.section;
        EXPECT_EQ(s.title()->text(), c.title);
        EXPECT_EQ(shows(s.note()), c.annotation.isSubtitle);
        EXPECT_EQ(shows(s.swatches()), c.swatches);
        EXPECT_EQ(shows(s.backdropPicker()), c.backdrop);
        EXPECT_EQ(shows(s.filledToggle()), c.filled);
        EXPECT_EQ(shows(s.positionBlock()), c.grid);
        EXPECT_EQ(shows(s.positionHint()), c.grid);
        EXPECT_EQ(shows(s.stickToggle()), c.stick);
        EXPECT_EQ(shows(s.stickHint()), c.stick);
        EXPECT_EQ(shows(s.hint()), !c.hint.isEmpty());
        if (!c.hint.isEmpty()) {
            EXPECT_EQ(s.hint()->text(), c.hint);
        }
        // Compares presence in both directions: a missing slider fails where a title is expected,
        // and a slider fails where none is.
        ASSERT_EQ(s.sizeSlider() != nullptr, !c.sizeTitle.isEmpty());
        if (s.sizeSlider()) {
            EXPECT_EQ(s.sizeSlider()->findChild<QLabel*>()->text(), c.sizeTitle);
            // The slider's ends write the ends of the kind's range.
            s.sizeSlider()->slider()->setValue(s.sizeSlider()->slider()->minimum());
            EXPECT_DOUBLE_EQ(world.value->size, c.sizeMin);
            s.sizeSlider()->slider()->setValue(s.sizeSlider()->slider()->maximum());
            EXPECT_DOUBLE_EQ(world.value->size, c.sizeMax);
        }
    }
}

TEST(AnnotationSection, ShowsValuesOutsideTheChoicesAsNoChoice)
{
    Annotation text = ofKind(AnnotationKind::text);
    // Half transparent and not among the offered backdrops, so the picker has no entry for it.
    text.backdrop = OrvelColor { 0.2, 0.4, 0.6, 0.5 };
    text.color = OrvelColor { 1, 1, 1, 0.9 };
    ValueWorld world(text, true, false);
    QComboBox* backdrop = world.section->backdropPicker()->picker();
    EXPECT_EQ(backdrop->currentText(), QStringLiteral("None"));
    EXPECT_EQ(world.value->backdrop, text.backdrop); // shown as None, still stored until another is chosen

    // White at 0.9 rings no swatch; choosing White rings it.
    world.section->swatches()->resize(world.section->swatches()->sizeHint());
    // Grabs the swatch anew on each call, so the same lambda shows the state before and after the
    // click.
    const auto ringOfWhite = [&] {
        QAbstractButton* white = world.section->swatches()->swatches().front();
        const QImage face = white->grab().toImage();
        return face.pixelColor(face.width() / 2, 1); // the top of the ring
    };
    const QColor accent = Palette::current().accent;
    EXPECT_NE(ringOfWhite().rgb(), accent.rgb());
    world.section->swatches()->swatches().front()->click();
    EXPECT_EQ(world.value->color, (OrvelColor { 1, 1, 1, 1 }));
    EXPECT_EQ(world.actions, QStringList { QStringLiteral("Change Colour") });
    // Red, green and blue may differ from the accent by less than 40 in total, which leaves room
    // for a blended edge: 10 off in each channel makes 30 and passes.
    EXPECT_LT(std::abs(ringOfWhite().red() - accent.red()) + std::abs(ringOfWhite().green() - accent.green())
            + std::abs(ringOfWhite().blue() - accent.blue()),
        40);

    // Emits the picker's signal as a user's choice would. Its index is the index in
    // backdropChoices, and 0 stands for no backdrop.
    backdrop->activated(2); // Light
    EXPECT_EQ(world.value->backdrop, Annotation::backdropChoices[2].color);
    backdrop->activated(0);
    EXPECT_EQ(world.value->backdrop, std::nullopt);
}

// The inspector of a real document with the editor's sections, as the editor window hosts them.
struct EditorWorld {
    // Declared first because the timeline and the inspector are built from its document; it is
    // also destroyed after them.
    DocumentWorld world;
    TimelineModel timeline;
    Inspector inspector;

    explicit EditorWorld(std::vector<Annotation> annotations)
        : world(test::metadata(), std::move(annotations))
        , timeline(world.document.get(), nullptr)
        , inspector(
              world.document.get(), Inspector::Hooks { {}, {}, editorAnnotationSections(*world.document, timeline) })
    {
        // Passes each change of selection on as a count and whether exactly one annotation is
        // selected. With the inspector as context the connection ends when the inspector does.
        QObject::connect(&timeline, &TimelineModel::selectionChanged, &inspector, [this] {
            const TimelineSelection selection = timeline.selection();
            inspector.setSelection(int(selection.annotationIds().size()), selection.soleAnnotation().has_value());
        });
    }
    QUndoStack& undo() { return *world.document->undoStack(); }
    // at() throws for an index past the end, so a missing annotation fails the test instead of
    // reading foreign memory.
    const Annotation& stored(size_t i) const { return world.edits().annotations.at(i); }
};

TEST(AnnotationSection, AGridCellSnapsATextPlacedByHandBackInOneUndoStep)
{
    Annotation text = ofKind(AnnotationKind::text);
    text.placedFreely = true;
    // The anchor keeps a value even while the text is placed freely, yet the grid must not mark
    // that cell.
    text.anchor = TextAnchor::top;
    EditorWorld editor({ text, ofKind(AnnotationKind::rectangle) });
    editor.timeline.setSelection(TimelineSelection::annotation(text.id));
    // Looked up after the selection is set, as the selection decides which section the inspector
    // holds.
    auto* section = editor.inspector.findChild<AnnotationSection*>();
    ASSERT_TRUE(section);
    AnchorGrid* grid = section->anchorGrid();
    EXPECT_FALSE(grid->showsSelection());
    EXPECT_TRUE(section->positionHint()->text().startsWith(QLatin1String("Placed by hand.")));

    grid->cells()[8]->click(); // bottom right
    // One click changes two fields, the anchor and the free placement. The single undo below has
    // to bring the free placement back, and the hint with it.
    EXPECT_EQ(editor.stored(0).anchor, TextAnchor::bottomTrailing);
    EXPECT_FALSE(editor.stored(0).placedFreely);
    EXPECT_TRUE(grid->showsSelection());
    EXPECT_EQ(grid->anchor(), TextAnchor::bottomTrailing);
    EXPECT_TRUE(section->positionHint()->text().startsWith(QLatin1String("Or drag the caption")));
    EXPECT_EQ(editor.undo().undoText(), QStringLiteral("Change Position"));
    editor.undo().undo();
    EXPECT_TRUE(editor.stored(0).placedFreely);
    EXPECT_TRUE(section->positionHint()->text().startsWith(QLatin1String("Placed by hand.")));

    // Selecting the rectangle shows its rows in the same section; a whole slider drag is one step.
    editor.timeline.setSelection(TimelineSelection::annotation(editor.stored(1).id));
    // Uses the pointer found earlier: the inspector must keep the section and rebind it, not build
    // another one.
    EXPECT_EQ(section->title()->text(), QStringLiteral("Rectangle"));
    QSlider* slider = section->sizeSlider()->slider();
    const int steps = editor.undo().index();
    // Pressing and releasing frame the drag. The three values in between are written one after
    // another but must merge into a single step, so the undo index rises by 1, not by 3.
    slider->setSliderDown(true);
    for (int position : { 1000, 4000, 9000 })
        slider->setValue(position);
    slider->setSliderDown(false);
    EXPECT_EQ(editor.undo().index(), steps + 1);
    EXPECT_EQ(editor.undo().undoText(), QStringLiteral("Change Thickness"));
    // The last position counts, mapped onto the rectangle's range by the slider's own function.
    EXPECT_DOUBLE_EQ(editor.stored(1).size, LabeledSlider::valueAt(9000, 0.002, 0.02));
    editor.undo().undo();
    // One undo skips the values in between and returns to the size before the drag.
    EXPECT_EQ(editor.stored(1).size, ofKind(AnnotationKind::rectangle).size);
}

TEST(AnnotationSection, TwoSelectedAreCountedAndDeletedTogether)
{
    EditorWorld editor({ ofKind(AnnotationKind::text), ofKind(AnnotationKind::arrow), ofKind(AnnotationKind::image) });
    // The first and the third are chosen, so the survivor sits between them and its index changes
    // from 1 to 0.
    editor.timeline.setSelection(TimelineSelection::annotations({ editor.stored(0).id, editor.stored(2).id }));
    // A different type from the section for one annotation, shown while several are selected.
    auto* section = editor.inspector.findChild<AnnotationsSection*>();
    ASSERT_TRUE(section);
    EXPECT_EQ(section->title()->text(), QStringLiteral("2 annotations selected"));
    EXPECT_TRUE(section->help()->text().contains(QLatin1String("Ctrl+C, Ctrl+V and Ctrl+D")));
    EXPECT_EQ(section->deleteButton()->text(), QStringLiteral("Delete 2 Annotations"));
    // Copied, because stored() returns a reference into the list that the deletion changes.
    const QUuid kept = editor.stored(1).id;
    section->deleteButton()->click();
    // Turns the event loop until the document has one annotation left. From here on the section
    // pointer must not be used, as the next line expects the section to be gone.
    ASSERT_TRUE(waitTurningEvents([&] { return editor.world.edits().annotations.size() == 1; }));
    EXPECT_FALSE(editor.inspector.findChild<AnnotationsSection*>());
    EXPECT_EQ(editor.stored(0).id, kept);
    // Both deletions carry one plural name on the undo stack.
    EXPECT_EQ(editor.undo().undoText(), QStringLiteral("Delete Annotations"));
}

} // namespace
} // namespace tavrin
