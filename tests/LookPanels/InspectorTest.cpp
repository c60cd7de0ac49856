/*
 * Checks which sections the inspector shows for a capture, a selection and a set of hooks, and
 * what its controls write to the document. A test builds a DocumentWorld, puts an Inspector over
 * it, finds a section by its title and a control by its object name, operates it and reads the
 * document back at once. Look changes go through setRender and leave the undo stack alone, while
 * edits to zooms and captions go through changeEdits and can be undone. Most inspectors here are
 * never put on screen, so visibility is asked relative to a parent; the wheel test at the end
 * needs a shown window with the focus.
 */
#include "LookPanels/Inspector.h"
#include "LookPanels/AnchorGrid.h"
#include "LookPanels/AspectPicker.h"
#include "LookPanels/BackgroundPicker.h"
#include "LookPanels/ColorSwatches.h"
#include "LookPanels/SegmentedPicker.h"
#include "Controls/LabeledSlider.h"

#include "LookPanelsTestKit.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <QToolButton>

namespace tavrin {
namespace {

using test::DocumentWorld;

CaptureMetadata importedMetadata(bool hasCamera)
{
    // The three flags are the same as for a recording; the source path alone makes the inspector
    // treat the capture as imported.
    CaptureMetadata metadata = test::metadata(true, true, hasCamera);
    metadata.importedFrom = QStringLiteral("/home/someone/Movies/talk.mp4");
    return metadata;
}

Inspector::Hooks noHooks()
{
    // No wallpaper folders and two empty functions, so the inspector has to do without sections
    // from a host. Tests that need one fill in a field of this result.
    return { QStringList {}, {}, {} };
}

QStringList visibleTexts(QWidget* section)
{
    QStringList texts;
    for (QLabel* label : section->findChildren<QLabel*>()) {
        // isVisible would be false for each label while the window is not shown. isVisibleTo asks
        // whether the label would appear if the section did, so it leaves out just what the
        // inspector has hidden.
        if (label->isVisibleTo(section) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// Which sections show, in order, for the kinds of capture.
TEST(InspectorSections, FollowTheCapture)
{
    struct Case {
        const char* name;
        CaptureMetadata metadata;
        QStringList sections;
    };
    // The click flag is set for this case and not for the one with a camera, yet both expect the
    // auto-zoom section: clicks change what it says, not whether it is there.
    CaptureMetadata recorded = test::metadata();
    recorded.hasClickEvents = true;
    CaptureMetadata withCamera = test::metadata(true, true, true);
    const Case cases[] = {
        { "recording", recorded, { "Frame", "Cursor", "Auto-zoom", "Background", "Reset" } },
        { "recording with camera", withCamera, { "Frame", "Cursor", "Auto-zoom", "Background", "Camera", "Reset" } },
        { "imported", importedMetadata(false), { "Frame", "Auto-zoom and cursor", "Background", "Reset" } },
        { "imported with camera", importedMetadata(true),
            { "Frame", "Auto-zoom and cursor", "Background", "Camera", "Reset" } },
    };
    // Each case gets its own document and inspector, so no section can linger from the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentWorld world(c.metadata);
        Inspector inspector(world.document.get(), noHooks());
        EXPECT_EQ(inspector.shownSections(), c.sections);
        // Written as a number, so a changed Inspector::kWidth shows up here. The width holds
        // before the inspector is ever shown.
        EXPECT_EQ(inspector.width(), 292);
    }
    DocumentWorld imported(importedMetadata(false));
    Inspector inspector(imported.document.get(), noHooks());
    // The full list is compared, so a zoom or cursor label left visible in the merged section
    // would fail too.
    EXPECT_EQ(visibleTexts(inspector.section(QStringLiteral("Auto-zoom and cursor"))),
        QStringList({ "Auto-zoom and cursor",
            "An imported video has no cursor data, so there is nothing to zoom to and no cursor to redraw." }));
}

TEST(InspectorSections, NoClicksNoticeOnlyWhileZoomIsOn)
{
    DocumentWorld world; // the fixture's capture has no clicks
    // If the fixture ever gained clicks, the notice would be rightly absent and the checks below
    // would mean nothing.
    ASSERT_FALSE(world.document->project().metadata.hasClickEvents);
    Inspector inspector(world.document.get(), noHooks());
    QWidget* zoom = inspector.section(QStringLiteral("Auto-zoom"));
    const QString notice
        = QStringLiteral("No clicks were captured, so zoom follows where you paused rather than where you clicked.");
    EXPECT_TRUE(visibleTexts(zoom).contains(notice));
    EXPECT_TRUE(visibleTexts(zoom).contains(QStringLiteral("The one you want.")));

    // The check box is found by its object name, which is the same text as its label. The click
    // turns zoom off in the document, and the section follows from there.
    zoom->findChild<QCheckBox*>(QStringLiteral("Follow the cursor"))->click();
    EXPECT_FALSE(world.render().zoom.enabled);
    // Only the title is left: the notice and the description of the style are both hidden along
    // with the zoom controls.
    EXPECT_EQ(visibleTexts(zoom), QStringList({ "Auto-zoom" }));
}

// The ratio is width over height, so a zero width would give 0 and a zero height no finite number.
// One zero side is enough for the fallback of 16:9, while a real size is used as it is: 1000 /
// 2000 = 0.5.
TEST(InspectorFrame, ZeroSizedCaptureGivesTheAspectPickerSixteenByNine)
{
    for (const QSizeF size : { QSizeF(0, 1080), QSizeF(1920, 0), QSizeF(0, 0) }) {
        CaptureMetadata metadata = test::metadata();
        metadata.pixelSize = size;
        DocumentWorld world(metadata);
        Inspector inspector(world.document.get(), noHooks());
        EXPECT_DOUBLE_EQ(inspector.aspectPicker()->originalRatio(), 16.0 / 9.0);
    }
    CaptureMetadata portrait = test::metadata();
    portrait.pixelSize = QSizeF(1000, 2000);
    DocumentWorld world(portrait);
    Inspector inspector(world.document.get(), noHooks());
    EXPECT_DOUBLE_EQ(inspector.aspectPicker()->originalRatio(), 0.5);
}

TEST(InspectorFrame, TitleBarSwitchComesBackLight)
{
    DocumentWorld world;
    // Starts from dark, because a switch that remembered the old style could only be told from one
    // that returns to light if the old style was not light.
    RenderSettings dark = world.render();
    dark.titleBar = TitleBarStyle::dark;
    world.document->setRender(dark);
    Inspector inspector(world.document.get(), noHooks());
    QWidget* frame = inspector.section(QStringLiteral("Frame"));
    auto* toggle = frame->findChild<QCheckBox*>(QStringLiteral("Window title bar"));
    auto* picker = frame->findChild<SegmentedPicker*>(QStringLiteral("Title bar"));
    EXPECT_TRUE(toggle->isChecked());
    // The picker has light at 0 and dark at 1.
    EXPECT_EQ(picker->current(), 1);

    toggle->click();
    // Off is stored as a style of its own, none, in the same field, so the earlier dark is
    // overwritten.
    EXPECT_EQ(world.render().titleBar, TitleBarStyle::none);
    EXPECT_FALSE(picker->isVisibleTo(&inspector));
    toggle->click();
    EXPECT_EQ(world.render().titleBar, TitleBarStyle::light);
    EXPECT_TRUE(picker->isVisibleTo(&inspector));
    EXPECT_EQ(picker->current(), 0);
}

// Each kind of control writes its one field and nothing else.
TEST(InspectorFrame, ControlsWriteTheirField)
{
    // With a camera, as the Camera section used further down is not shown without one.
    DocumentWorld world(test::metadata(true, true, true));
    Inspector inspector(world.document.get(), noHooks());
    const RenderSettings before = world.render();

    // kSteps is the slider's upper end, which stands for a padding of 0.18.
    inspector.section(QStringLiteral("Frame"))
        ->findChild<LabeledSlider*>(QStringLiteral("Padding"))
        ->slider()
        ->setValue(LabeledSlider::kSteps);
    // Carried on through the test and changed by one field per step. Comparing the whole settings
    // each time shows that a control wrote its own value and disturbed neither the other fields
    // nor the earlier changes.
    RenderSettings expected = before;
    expected.padding = 0.18;
    EXPECT_EQ(world.render(), expected);

    QWidget* cursor = inspector.section(QStringLiteral("Cursor"));
    cursor->findChild<SegmentedPicker*>(QStringLiteral("Size"))->segment(1)->click();
    expected.cursor.scale = 1.5;
    EXPECT_EQ(world.render(), expected);

    auto* corner = inspector.section(QStringLiteral("Camera"))->findChild<QComboBox*>(QStringLiteral("Corner"));
    // Emits the signal that a user's pick would send. Setting the current index from code does not
    // emit it, so a handler connected to it would not run.
    corner->activated(3);
    expected.camera.corner = CameraCorner::topTrailing;
    EXPECT_EQ(world.render(), expected);
    EXPECT_EQ(world.document->undoStack()->count(), 0) << "look changes stay outside the undo history";

    // A change made elsewhere shows at once.
    RenderSettings elsewhere = world.render();
    // The picker is hidden rather than removed, so it can be looked up again while the cursor is
    // off.
    elsewhere.cursor.enabled = false;
    world.document->setRender(elsewhere);
    EXPECT_FALSE(cursor->findChild<SegmentedPicker*>(QStringLiteral("Size"))->isVisibleTo(&inspector));
    EXPECT_FALSE(cursor->findChild<QCheckBox*>(QStringLiteral("Show cursor"))->isChecked());

    // A stored size that is none of the choices lights no segment.
    elsewhere.cursor.enabled = true;
    elsewhere.cursor.scale = 2.5;
    world.document->setRender(elsewhere);
    // -1 means no segment is current. The 2.5 stays in the document and is not rounded to a
    // neighbouring choice.
    EXPECT_EQ(cursor->findChild<SegmentedPicker*>(QStringLiteral("Size"))->current(), -1);
}

TEST(InspectorZoom, RestoreIsOneUndoStep)
{
    DocumentWorld world;
    // Removed before the inspector exists, so the first text tests what it reads on construction;
    // the second removal tests that it follows a later change and uses the plural.
    world.document->changeEdits(QStringLiteral("Remove Zoom"), [](EditState& edits) {
        edits.removedZooms.push_back(RemovedZoom { 1.0, 2.0 });
    });
    Inspector inspector(world.document.get(), noHooks());
    QWidget* zoom = inspector.section(QStringLiteral("Auto-zoom"));
    EXPECT_TRUE(visibleTexts(zoom).contains(QStringLiteral("1 zoom removed")));

    world.document->changeEdits(QStringLiteral("Remove Zoom"), [](EditState& edits) {
        edits.removedZooms.push_back(RemovedZoom { 4.0, 5.0 });
    });
    EXPECT_TRUE(visibleTexts(zoom).contains(QStringLiteral("2 zooms removed")));

    // The removals above are on the stack already, so the click is measured against this count.
    const int steps = world.document->undoStack()->count();
    zoom->findChild<QPushButton*>(QStringLiteral("Restore"))->click();
    EXPECT_TRUE(world.edits().removedZooms.empty());
    // Both zooms come back in a single step, which is why one undo further down removes the two of
    // them again.
    EXPECT_EQ(world.document->undoStack()->count(), steps + 1);
    EXPECT_EQ(world.document->undoStack()->undoText(), QStringLiteral("Restore Zooms"));
    EXPECT_FALSE(zoom->findChild<QPushButton*>(QStringLiteral("Restore"))->isVisibleTo(&inspector));

    world.document->undoStack()->undo();
    EXPECT_EQ(world.edits().removedZooms.size(), 2u);
    // The button follows the document in both directions: hidden once nothing is removed, and back
    // after the undo.
    EXPECT_TRUE(zoom->findChild<QPushButton*>(QStringLiteral("Restore"))->isVisibleTo(&inspector));
}

TEST(InspectorReset, NoBackgroundOrPaddingChangesOnlyItsFields)
{
    DocumentWorld world(test::metadata(true, true, true));
    // Sets fields on both sides of the line: the title bar is to be cleared by the button, while
    // aspect, cursor, zoom, camera, subtitles and branding have to survive it.
    RenderSettings styled = world.render();
    styled.titleBar = TitleBarStyle::dark;
    styled.aspect = AspectPreset::square;
    styled.cursor.scale = 3;
    styled.zoom.style = ZoomStyle::dramatic;
    styled.camera.corner = CameraCorner::topLeading;
    styled.subtitles.size = 0.07;
    styled.branding.logoPath = QStringLiteral("/tmp/logo.png");
    styled.branding.logo.enabled = true;
    world.document->setRender(styled);
    Inspector inspector(world.document.get(), noHooks());

    inspector.section(QStringLiteral("Reset"))
        ->findChild<QPushButton*>(QStringLiteral("No background or padding"))
        ->click();
    // Built from the styled settings and not from the defaults, so a field that was reset by
    // mistake makes the comparison fail.
    RenderSettings expected = styled;
    expected.background = BackgroundStyle::None {};
    expected.padding = 0;
    expected.cornerRadius = 0;
    expected.shadow = ShadowSettings { 0, 0, 0 };
    expected.titleBar = TitleBarStyle::none;
    EXPECT_EQ(world.render(), expected);

    inspector.section(QStringLiteral("Reset"))->findChild<QPushButton*>(QStringLiteral("Reset to defaults"))->click();
    // This button spares nothing: the logo path and the other fields kept by the first one go back
    // to the defaults as well.
    EXPECT_EQ(world.render(), RenderSettings::defaultSettings());
    EXPECT_EQ(world.document->undoStack()->count(), 0);
}

// The annotation slot asks the host for the section the selection needs; without one it shows nothing.
TEST(InspectorAnnotations, SlotFollowsTheSelection)
{
    DocumentWorld world;
    // Records each request, so the test can see how often the hook is called and not only what it
    // returns.
    std::vector<InspectorRules::AnnotationSlot> asked;
    Inspector::Hooks hooks = noHooks();
    // The widget is made as a child of the given parent, which then owns it under Qt's rules, so
    // the test deletes nothing.
    hooks.annotationSection = [&](InspectorRules::AnnotationSlot slot, QWidget* parent) -> QWidget* {
        asked.push_back(slot);
        auto* label = new QLabel(
            slot == InspectorRules::AnnotationSlot::multiple ? QStringLiteral("many") : QStringLiteral("one"), parent);
        return label;
    };
    Inspector inspector(world.document.get(), hooks);
    EXPECT_EQ(inspector.shownSections().first(), QStringLiteral("Frame"));

    // The count decides: with 2 selected the slot is the one for several, even though the second
    // argument is true.
    inspector.setSelection(2, true);
    EXPECT_EQ(inspector.shownSections().first(), QStringLiteral("Annotation"));
    EXPECT_EQ(visibleTexts(inspector.section(QStringLiteral("Annotation"))), QStringList({ "many" }));
    inspector.setSelection(1, true);
    EXPECT_EQ(visibleTexts(inspector.section(QStringLiteral("Annotation"))), QStringList({ "one" }));
    inspector.setSelection(0, false);
    EXPECT_EQ(inspector.section(QStringLiteral("Annotation")), nullptr);
    // Two requests for three selection changes: an empty selection removes the section without
    // asking the hook.
    EXPECT_EQ(
        asked, (std::vector { InspectorRules::AnnotationSlot::multiple, InspectorRules::AnnotationSlot::single }));

    Inspector bare(world.document.get(), noHooks());
    // A selection alone is not enough; without a hook there is no widget to put in the slot.
    bare.setSelection(2, false);
    EXPECT_EQ(bare.section(QStringLiteral("Annotation")), nullptr);
}

// Without a generator the slot restyles and removes existing captions; with one it holds the host's section.
TEST(InspectorCaptions, SlotWithAndWithoutGenerator)
{
    DocumentWorld none;
    Inspector bare(none.document.get(), noHooks());
    EXPECT_EQ(bare.section(QStringLiteral("Subtitles")), nullptr);

    // Given out of order on purpose for the check after the removal. The third argument marks a
    // subtitle, so those at 2 and 4 count and those at 5 and 1 are ordinary annotations.
    DocumentWorld world(test::metadata(),
        { test::annotation(5, 6), test::annotation(2, 3, true), test::annotation(1, 2), test::annotation(4, 5, true) });
    Inspector inspector(world.document.get(), noHooks());
    QWidget* captions = inspector.section(QStringLiteral("Subtitles"));
    ASSERT_NE(captions, nullptr);
    EXPECT_TRUE(visibleTexts(captions).contains(QStringLiteral("2 subtitles")));
    // Place 2 is behind Frame and Cursor, where the host's Captions section also stands in the
    // list further down.
    EXPECT_EQ(inspector.shownSections().indexOf(QStringLiteral("Subtitles")), 2);

    // The lower end of the slider stands for 0.025, not for zero, so subtitles can't be shrunk to
    // nothing.
    captions->findChild<LabeledSlider*>(QStringLiteral("Size"))->slider()->setValue(0);
    EXPECT_DOUBLE_EQ(world.render().subtitles.size, 0.025);
    // The colour as the row of dots and the position as the grid of nine, as the subtitles' own section has them.
    auto* colour = captions->findChild<ColorSwatches*>(QStringLiteral("Colour"));
    auto* position = captions->findChild<AnchorGrid*>(QStringLiteral("Position"));
    auto* backdrop = captions->findChild<QComboBox*>(QStringLiteral("Backdrop"));
    ASSERT_TRUE(colour && position && backdrop);
    colour->swatches().at(2)->click();
    EXPECT_EQ(world.render().subtitles.color, Annotation::colorChoices[2].color);
    EXPECT_EQ(colour->color(), Annotation::colorChoices[2].color);
    // Cells are counted row by row from the top left, so 2 ends the first row: top trailing.
    position->cells().at(2)->click();
    EXPECT_EQ(world.render().subtitles.anchor, TextAnchor::topTrailing);
    EXPECT_EQ(position->anchor(), TextAnchor::topTrailing);
    // Index 0 is picked through the signal, and the stored backdrop must be the colour of the
    // choice at that same index.
    backdrop->activated(0);
    EXPECT_EQ(world.render().subtitles.backdrop, Annotation::backdropChoices[0].color);
    // Colours that match no choice: the dots show it (so none is ringed), and the backdrop shows the choice of
    // none.
    RenderSettings odd = world.render();
    // Neither colour is among the choices, as can happen with settings that were not made through
    // these controls. The stored values must stay and only the display has to cope.
    odd.subtitles.color = OrvelColor { 0.1, 0.2, 0.3, 1 };
    odd.subtitles.backdrop = OrvelColor { 0.1, 0.2, 0.3, 0.5 };
    world.document->setRender(odd);
    EXPECT_EQ(colour->color(), odd.subtitles.color);
    // The lookup is checked: had the box no current entry, its index of -1 would become a huge
    // number and at() would throw.
    EXPECT_FALSE(Annotation::backdropChoices.at(size_t(backdrop->currentIndex())).color.has_value());

    // Removes only the subtitles. The two ordinary annotations remain, ordered by start, 1 before
    // 5, although they were given the other way round.
    captions->findChild<QPushButton*>(QStringLiteral("Remove All"))->click();
    ASSERT_EQ(world.edits().annotations.size(), 2u);
    EXPECT_EQ(world.edits().annotations[0].start, 1);
    EXPECT_EQ(world.edits().annotations[1].start, 5);
    EXPECT_EQ(world.document->undoStack()->undoText(), QStringLiteral("Remove Subtitles"));
    // With its last subtitle gone the section goes too, so the controls looked up in it above are
    // not used from here on.
    EXPECT_EQ(inspector.section(QStringLiteral("Subtitles")), nullptr);
    // One undo brings back all four annotations, so the removal was a single step.
    world.document->undoStack()->undo();
    EXPECT_EQ(world.edits().annotations.size(), 4u);

    DocumentWorld single(test::metadata(), { test::annotation(2, 3, true) });
    Inspector one(single.document.get(), noHooks());
    EXPECT_TRUE(visibleTexts(one.section(QStringLiteral("Subtitles"))).contains(QStringLiteral("1 subtitle")));

    // With the generator's section it shows even without captions, in the captions' place.
    Inspector::Hooks hooks = noHooks();
    // Needs no captions in the document: the fresh world below has none and still gets the
    // section.
    hooks.captionsSection = [](QWidget* parent) { return new QLabel(QStringLiteral("generator"), parent); };
    DocumentWorld fresh;
    Inspector withGenerator(fresh.document.get(), hooks);
    EXPECT_EQ(withGenerator.shownSections(),
        QStringList({ "Frame", "Cursor", "Captions", "Auto-zoom", "Background", "Reset" }));
    EXPECT_EQ(withGenerator.section(QStringLiteral("Subtitles")), nullptr);

    // A hook that makes no section yet (no generator) leaves the restyle section; it is asked again on the next
    // change, and the section it then makes takes the slot.
    bool generatorExists = false;
    // The flag is captured by reference, so setting it later changes what the hook answers inside
    // an inspector that already exists.
    hooks.captionsSection = [&generatorExists](QWidget* parent) -> QWidget* {
        return generatorExists ? new QLabel(QStringLiteral("generator"), parent) : nullptr;
    };
    // This document has one subtitle, which is what makes the restyle section appear while the
    // hook returns null.
    Inspector waiting(single.document.get(), hooks);
    EXPECT_TRUE(waiting.section(QStringLiteral("Subtitles")));
    EXPECT_EQ(waiting.section(QStringLiteral("Captions")), nullptr);
    generatorExists = true;
    RenderSettings look = single.render();
    look.padding = 0.05;
    // The padding has nothing to do with captions. It serves as a change of the document, which
    // makes the inspector ask the hook again.
    single.document->setRender(look);
    EXPECT_TRUE(waiting.section(QStringLiteral("Captions")));
    // The two sections share one slot, so the restyle section has to go when the host's arrives,
    // even though the subtitle is still there.
    EXPECT_EQ(waiting.section(QStringLiteral("Subtitles")), nullptr);
}

TEST(InspectorRules, Texts)
{
    EXPECT_EQ(InspectorRules::removedZoomsText(1), QStringLiteral("1 zoom removed"));
    EXPECT_EQ(InspectorRules::removedZoomsText(3), QStringLiteral("3 zooms removed"));
    // Only a count of exactly one takes the singular; zero is plural.
    EXPECT_EQ(InspectorRules::subtitleCountText(0), QStringLiteral("0 subtitles"));
    EXPECT_EQ(InspectorRules::sizeText(1.5), QStringLiteral("1.5×"));
    // A whole number is written without a decimal part, while 1.5 keeps its digit.
    EXPECT_EQ(InspectorRules::sizeText(2), QStringLiteral("2×"));
}

} // namespace
// The wheel over a pop-up in the column scrolls the column and leaves the pop-up as it was; once the pop-up has the
// focus (a click or Tab), the wheel goes to it.
TEST(InspectorWheel, ScrollsPastPopUpsUnlessTheyHaveTheFocus)
{
    DocumentWorld world;
    Inspector inspector(world.document.get(), noHooks());
    // 300 is far less than the column needs, which gives the scroll bar a range to move in.
    inspector.resize(Inspector::kWidth, 300);
    inspector.show();
    QComboBox* popUp = nullptr;
    // Wants a visible pop-up with an entry after the current one. On its last entry a wheel turn
    // down would change nothing, and the final check would fail for the wrong reason. When several
    // fit, the last one found is used.
    for (QComboBox* box : inspector.findChildren<QComboBox*>())
        if (box->isVisibleTo(&inspector) && box->count() > 1 && box->currentIndex() + 1 < box->count())
            popUp = box;
    ASSERT_TRUE(popUp);
    const int index = popUp->currentIndex();
    const auto wheel = [&](int degrees) {
        const QPointF at(popUp->width() / 2.0, popUp->height() / 2.0);
        // Qt counts wheel angles in eighths of a degree: -15 degrees become -120, one notch of a
        // common mouse wheel, and a negative value turns down.
        QWheelEvent event(at, popUp->mapToGlobal(at), QPoint(), QPoint(0, degrees * 8), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        // Sent to the pop-up itself and handled before the call returns, so the values can be
        // compared without waiting.
        QCoreApplication::sendEvent(popUp, &event);
    };
    // Halfway down there is room left to scroll further; at the bottom the column could not move.
    inspector.verticalScrollBar()->setValue(inspector.verticalScrollBar()->maximum() / 2);
    const int scrolled = inspector.verticalScrollBar()->value();
    wheel(-15);
    EXPECT_EQ(popUp->currentIndex(), index) << "an unfocused pop-up keeps its choice";
    EXPECT_GT(inspector.verticalScrollBar()->value(), scrolled) << "the column scrolled down";

    popUp->setFocus();
    // A widget has the keyboard focus only while its window is active, so asking for the focus is
    // not enough. Activation may come later from the window system, hence the wait.
    QApplication::setActiveWindow(&inspector);
    ASSERT_TRUE(test::waitTurningEvents([&] { return popUp->hasFocus(); }, 5));
    wheel(-15);
    // The same turn as before with only the focus changed, so the focus alone decides who takes
    // the wheel.
    EXPECT_NE(popUp->currentIndex(), index) << "a focused pop-up takes the wheel";
}

} // namespace tavrin
