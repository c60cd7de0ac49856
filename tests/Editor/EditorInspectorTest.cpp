/*
 * Drives a real editor window with simulated mouse and key input and checks where each change ends
 * up: in the document, the live preview, the undo stack and, for looks, the stored preferences.
 * The fixture builds a project in a temporary folder and hands it to the controller, and each test
 * works on the window it gets back. Small helpers find a control by section and name and move it
 * to a value it does not have yet. Some results are there as soon as the input returns; others
 * arrive through the event loop, so the tests turn events until a condition holds.
 */
#include "EditorTestKit.h"

#include "Annotations/AnnotationOverlay.h"
#include "Annotations/CaptionEditor.h"
#include "Controls/Icons.h"
#include "Controls/LabeledSlider.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorSubtitles.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "LookPanels/AnchorGrid.h"
#include "LookPanels/AnnotationSection.h"
#include "LookPanels/AspectPicker.h"
#include "LookPanels/BackgroundPicker.h"
#include "LookPanels/ColorSwatches.h"
#include "LookPanels/Inspector.h"
#include "LookPanels/SegmentedPicker.h"
#include "Playback/PreviewController.h"
#include "Playback/PreviewReader.h"
#include "Playback/PreviewView.h"
#include "Platform/Speech/SpeechTranscription.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/Waiting.h"

#include "Annotations/OverlayTestKit.h"
#include "LookPanels/LookPanelsTestKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// One editor window over a saved 12-s bundle (10 fps, 64 × 48) with a camera and a caption, through the real
// controller; file panels are answered by the test. No speech model is installed unless a test puts the system's
// back, so the captions slot is the one of a computer without transcription.
class EditorInspectorTest : public testing::Test {
protected:
    // Order matters here: the folder is checked first because the model path, the preferences file
    // and the bundle all lie in it, and the preferences must exist before the controller is built
    // on them.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // Nothing creates this folder, so no model can be found in it, whatever the computer
        // running the test has installed.
        SpeechTranscription::setModelFolder(m_folder.filePath(QStringLiteral("no-speech-models")));
        Icons::install();
        // A preferences file inside the temporary folder gives each test a fresh start and leaves
        // the user's own settings alone.
        m_preferences = std::make_unique<Preferences>(m_folder.filePath(QStringLiteral("Tavrin.conf")));
        m_controller
            = std::make_unique<EditorWindowController>(EditorServices(*m_preferences, documentServicesIn(m_folder)));
    }
    // The controller goes first, while the model folder is still the one its windows were opened
    // with. The folder is set through a static function, so a value left behind would carry over
    // into the next test.
    void TearDown() override
    {
        m_controller.reset();
        SpeechTranscription::setModelFolder({});
    }

    // Builds the bundle, lets the test adjust it, saves it and returns its window once that is on
    // screen and its preview is ready. Call it once per test: it expects exactly one window
    // afterwards. The checks are EXPECT because gtest's ASSERT macros only work in functions
    // returning void.
    EditorWindow* open(const std::function<void(RecordingProject&)>& change = {})
    {
        RecordingProject project
            = indexedProject(m_folder.filePath(QStringLiteral("Look.tavrin")), { .frameCount = 120, .fps = 10 });
        // Set before the test's own change runs, so that a test can still override it.
        project.metadata.hasCamera = true;
        if (change)
            change(project);
        // Saved after the change, so the manifest on disk and the project presented agree.
        project.saveManifest();
        m_controller->present(project);
        EXPECT_EQ(m_controller->windows().size(), 1u);
        EditorWindow* window = m_controller->windows().front();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
        // The model has no controller until its preparation has ended. The tests dereference it
        // straight away, so the wait belongs here.
        EXPECT_TRUE(waitTurningEvents([&] { return window->model()->controller() != nullptr; }, 30));
        return window;
    }

    // Waits until the preview shows the frame at the playhead.
    static bool drawn(EditorWindow* window)
    {
        PreviewController& preview = *window->model()->controller();
        PreviewView* view = window->view()->stage()->previewView();
        // All three conditions are needed. Right after a seek the view still matches the old
        // frame, so the serial alone would pass too early; the idle reader shows that no picture
        // is on its way, and the serial then shows that the view has drawn the one that came.
        return waitTurningEvents([&] {
            const auto frame = preview.videoFrame();
            return !preview.screenReader().busy() && frame && view->lastFrameSerial() == frame->serial;
        });
    }

    // Members are destroyed in reverse order, so the folder outlives the preferences and the
    // controller that use files in it.
    QTemporaryDir m_folder;
    AnsweringPrompter m_prompter;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<EditorWindowController> m_controller;
};

// Looks in one section only, since names such as "Size" and "Style" occur in several. A missing
// section and a missing control both give null and a failure that names the two; the test itself
// runs on.
template <typename Control> Control* control(Inspector& inspector, const QString& section, const QString& name)
{
    QWidget* holder = inspector.section(section);
    Control* found = holder ? holder->findChild<Control*>(name) : nullptr;
    EXPECT_TRUE(found) << section.toStdString() << " / " << name.toStdString();
    return found;
}

// A user's move of a slider to its other end.
void slide(LabeledSlider* slider)
{
    // Picks the end the slider is not at, so the value changes wherever it stood: on a track from
    // 0 to 100, a value of 40 goes to 100 by End, and a value of 100 goes to 0 by Home.
    QSlider* track = slider->slider();
    track->setFocus();
    QTest::keyClick(track, track->value() == track->maximum() ? Qt::Key_Home : Qt::Key_End);
}

// A user's choice of the next (or, at the end, the previous) entry of a pop-up.
void pickAnother(QComboBox* box)
{
    // With three entries, index 0 goes down to 1, while index 2 fails the test 3 < 3 and goes up
    // to 1. A box with a single entry would stay as it is.
    box->setFocus();
    QTest::keyClick(box, box->currentIndex() + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
}

// A grab once the layouts asked for meanwhile are done (a section made on a selection change lays out later).
void keepLaidOut(QWidget* widget, const QString& name)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    keepGrab(widget->grab().toImage(), name);
}

// A user's click on a cell of a grid of choices (colour dots, positions) other than the one shown.
void clickOther(const std::vector<QAbstractButton*>& cells, int shown)
{
    // Cell 0 is clicked unless it is the one shown, then cell 1. The grid needs at least two
    // cells, as at() throws beyond the end.
    QTest::mouseClick(cells.at(shown == 0 ? 1 : 0), Qt::LeftButton);
}

// The same choice as for a grid of cells: segment 1 when the first is current, otherwise segment
// 0.
void pickOtherSegment(SegmentedPicker* picker)
{
    picker->segment(picker->current() == 0 ? 1 : 0)->click();
}

} // namespace

// Each control of the inspector, used as a user would, changes the project's look; the live preview takes the
// new look at once and it becomes the preferences' look for the next recording.
TEST_F(EditorInspectorTest, EveryLookControlReachesThePreviewAndThePreferences)
{
    // Title bar, cursor, zoom and camera start switched on and there is one caption, so that the
    // steps find every feature in use and can both adjust it and turn it off.
    EditorWindow* window = open([](RecordingProject& p) {
        p.render = RenderSettings::defaultSettings();
        p.render.titleBar = TitleBarStyle::light;
        p.render.cursor.enabled = true;
        p.render.zoom.enabled = true;
        p.render.camera.enabled = true;
        p.edits.annotations = { annotation(1, 2, true) };
    });
    Inspector* inspector = window->inspector();
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->parentWidget(), window->view()->inspectorPane());
    window->activateWindow();
    // Qt gives a widget keyboard focus only in the active window, and the slider and pop-up steps
    // work by keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    const QString photo = m_folder.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(indexFrame(QSize(32, 24), 7).save(photo));

    // One row of the table: the name is printed with a failure, and the action gets the inspector
    // when its turn comes.
    struct Step {
        const char* name;
        std::function<void(Inspector&)> act;
    };
    const QString frame = QStringLiteral("Frame"), cursor = QStringLiteral("Cursor"),
                  subtitles = QStringLiteral("Subtitles"), zoom = QStringLiteral("Auto-zoom"),
                  camera = QStringLiteral("Camera"), reset = QStringLiteral("Reset");
    // This and the three makers below return an action that looks its control up when it runs, not
    // when the table is built, so it gets the widget the inspector holds at that moment. The names
    // are captured by copy because the returned action outlives the call.
    const auto click = [](const QString& section, const QString& name) {
        return [=](Inspector& i) { control<QAbstractButton>(i, section, name)->click(); };
    };
    const auto slider = [](const QString& section, const QString& name) {
        return [=](Inspector& i) { slide(control<LabeledSlider>(i, section, name)); };
    };
    const auto popUp = [](const QString& section, const QString& name) {
        return [=](Inspector& i) { pickAnother(control<QComboBox>(i, section, name)); };
    };
    const auto segments = [](const QString& section, const QString& name) {
        return [=](Inspector& i) { pickOtherSegment(control<SegmentedPicker>(i, section, name)); };
    };
    // The steps share one project, each starting from the look the one before left. A feature's
    // switch therefore comes after the controls that adjust it, and "Reset to defaults" comes last
    // because the stored look is compared with the defaults at the end.
    const std::vector<Step> steps {
        { "aspect tile",
            [](Inspector& i) {
                AspectPicker* aspect = i.aspectPicker();
                // The tiles are reached by position within a single widget, so the click is aimed
                // at the centre of the third tile's rectangle.
                QTest::mouseClick(aspect, Qt::LeftButton, {}, aspect->tileRect(2).center().toPoint());
            } },
        { "padding", slider(frame, "Padding") },
        { "corners", slider(frame, "Corners") },
        { "shadow", slider(frame, "Shadow") },
        { "title bar style", segments(frame, "Title bar") },
        { "title bar off", click(frame, "Window title bar") },
        { "cursor size", segments(cursor, "Size") },
        { "cursor style", segments(cursor, "Style") },
        { "smoothing", slider(cursor, "Smoothing") },
        { "click highlight", click(cursor, "Highlight clicks") },
        { "cursor off", click(cursor, "Show cursor") },
        { "caption colour",
            [=](Inspector& i) {
                auto* dots = control<ColorSwatches>(i, subtitles, QStringLiteral("Colour"));
                const auto& choices = Annotation::colorChoices;
                // If the caption's colour is none of the choices, find returns the end and the
                // index equals their number; clickOther then takes cell 0, which is still a
                // change.
                const auto shown = std::ranges::find(choices, dots->color(), &Annotation::ColorChoice::color);
                clickOther(dots->swatches(), int(shown - choices.begin()));
            } },
        { "caption backdrop", popUp(subtitles, "Backdrop") },
        { "caption size", slider(subtitles, "Size") },
        { "caption position",
            [=](Inspector& i) {
                auto* grid = control<AnchorGrid>(i, subtitles, QStringLiteral("Position"));
                clickOther(grid->cells(), int(grid->anchor()));
            } },
        { "zoom style", popUp(zoom, "Style") },
        { "zoom off", click(zoom, "Follow the cursor") },
        { "gradient swatch",
            [](Inspector& i) {
                BackgroundPicker* background = i.backgroundPicker();
                QTest::mouseClick(
                    background->swatches(), Qt::LeftButton, {}, background->swatchRect(3).center().toPoint());
            } },
        { "background image",
            [&](Inspector& i) {
                // The answer must be queued before the click, because the look is compared as soon
                // as the action returns.
                m_prompter.answers.push_back(QStringList { photo });
                i.backgroundPicker()->imageButton()->click();
            } },
        { "camera shape", popUp(camera, "Shape") },
        { "camera corner", popUp(camera, "Corner") },
        { "camera size", slider(camera, "Size") },
        { "mirror", click(camera, "Mirror") },
        { "camera off", click(camera, "Show camera") },
        { "no background or padding", click(reset, "No background or padding") },
        { "reset to defaults", click(reset, "Reset to defaults") },
    };

    ProjectDocument& document = *window->document();
    PreviewController& preview = *window->model()->controller();
    const int undoSteps = document.undoStack()->count();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A copy, since the document's look changes underneath; "after" can be a reference because
        // it is read only once the step is done.
        const RenderSettings before = document.project().render;
        step.act(*inspector);
        const RenderSettings& after = document.project().render;
        EXPECT_NE(after, before) << "the control changed the look";
        EXPECT_EQ(preview.scene().settings, after) << "the preview took the look at once";
        // Unlike the preview, which is checked without turning events, the preferences may follow
        // later. The loop waits for them in each step, so a late update cannot be credited to the
        // next control.
        EXPECT_TRUE(waitTurningEvents([&] { return m_preferences->render() == document.project().render; }))
            << "the next recording starts from this look";
    }
    EXPECT_EQ(document.undoStack()->count(), undoSteps) << "look changes stay outside the undo history";
    // A second Preferences over the same file name is read, not the object the controller was
    // given. The last step reset the look, hence the defaults.
    EXPECT_EQ(Preferences(m_preferences->fileName()).render(), RenderSettings::defaultSettings()) << "stored";
}

// The preview shows the look the inspector sets: without padding the recording reaches the preview's corner,
// with the default look the background does.
TEST_F(EditorInspectorTest, ThePreviewShowsTheLookChosen)
{
    EditorWindow* window = open();
    Inspector& inspector = *window->inspector();
    EditorStage& stage = *window->view()->stage();
    // Gives the frame index read from a pixel just inside the top left corner and from the middle
    // one. The index is negative where the colour is not that of a recorded frame.
    const auto cornerAndCentre = [&] {
        const QImage picture = stage.previewView()->grab().toImage();
        return std::pair(
            indexOf(picture.pixel(3, 3)), indexOf(picture.pixel(picture.width() / 2, picture.height() / 2)));
    };
    control<QPushButton>(inspector, QStringLiteral("Reset"), QStringLiteral("No background or padding"))->click();
    ASSERT_TRUE(drawn(window));
    EXPECT_TRUE(waitTurningEvents([&] {
        const auto [corner, centre] = cornerAndCentre();
        // The centre must show a real frame: two negative indices would be equal as well, and a
        // preview without any recording would pass.
        return centre >= 0 && corner == centre;
    })) << "the recording fills the preview";
    keepLaidOut(window, QStringLiteral("editor-inspector-plain.png"));

    control<QPushButton>(inspector, QStringLiteral("Reset"), QStringLiteral("Reset to defaults"))->click();
    EXPECT_TRUE(waitTurningEvents([&] {
        const auto [corner, centre] = cornerAndCentre();
        // The corner may be negative or some other index; it only has to differ from a centre that
        // shows the recording.
        return centre >= 0 && corner != centre;
    })) << "the background frames the recording";
    keepLaidOut(window, QStringLiteral("editor-inspector-defaults.png"));
    keepLaidOut(inspector.content(), QStringLiteral("editor-inspector-column.png"));
}

// Without a caption generator the captions slot restyles and removes existing captions: "Remove All" is one undo
// step, and then the slot shows nothing.
TEST_F(EditorInspectorTest, WithoutAGeneratorCaptionsAreRestyledAndRemoved)
{
    // Two captions and one plain annotation, so the removal can be seen to spare what is not a
    // caption.
    EditorWindow* window = open([](RecordingProject& p) {
        p.edits.annotations = { annotation(1, 2, true), annotation(3, 4, true), annotation(5, 6) };
    });
    Inspector& inspector = *window->inspector();
    EXPECT_TRUE(inspector.section(QStringLiteral("Subtitles")));
    EXPECT_FALSE(inspector.section(QStringLiteral("Captions")));
    keepLaidOut(&inspector, QStringLiteral("editor-inspector-captions.png"));

    control<QPushButton>(inspector, QStringLiteral("Subtitles"), QStringLiteral("Remove All"))->click();
    // A reference into the live document, read only before the undo; afterwards the list is
    // fetched anew.
    const std::vector<Annotation>& left = window->document()->project().edits.annotations;
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left[0].isSubtitle);
    EXPECT_FALSE(inspector.section(QStringLiteral("Subtitles")));
    EXPECT_EQ(window->document()->undoStack()->undoText(), QStringLiteral("Remove Subtitles"));
    window->undoAction()->trigger();
    // A single undo takes the list from 1 back to 3, which shows that both captions went in one
    // step.
    EXPECT_EQ(window->document()->project().edits.annotations.size(), 3u);
    EXPECT_TRUE(inspector.section(QStringLiteral("Subtitles")));
}

// Annotations are drawn right on the editor's preview: an arrow and a rectangle dragged out land in the document
// (one step each) and in the preview; the new shape is selected, the inspector shows its section, and dragging
// it moves it.
// With a speech model the captions slot is the subtitles section over the window's generator: its switch shows
// the captions there are, and turning it off removes them as the tool strip's button does.
TEST_F(EditorInspectorTest, WithASpeechModelTheCaptionsSectionDrivesTheWindowsSubtitles)
{
    // Lifts the folder set in SetUp. It has to happen before offered() is asked and before the
    // window opens, as both depend on whether a model is found.
    SpeechTranscription::setModelFolder({});
    if (!EditorSubtitles::offered())
        GTEST_SKIP() << "no speech model is installed";
    EditorWindow* window = open([](RecordingProject& p) {
        p.edits.annotations = { annotation(1, 2, true), annotation(3, 4, true), annotation(5, 6) };
    });
    Inspector& inspector = *window->inspector();
    // This section may appear only after the window is ready, so it is waited for, whereas
    // "Subtitles" is expected to be absent.
    ASSERT_TRUE(waitTurningEvents([&] { return inspector.section(QStringLiteral("Captions")) != nullptr; }));
    EXPECT_FALSE(inspector.section(QStringLiteral("Subtitles")));
    // Found by type alone, so the text checked below confirms that it is the intended switch.
    auto* show = inspector.section(QStringLiteral("Captions"))->findChild<QCheckBox*>();
    ASSERT_TRUE(show);
    EXPECT_EQ(show->text(), QStringLiteral("Show subtitles"));
    EXPECT_TRUE(show->isChecked());
    keepLaidOut(&inspector, QStringLiteral("editor-inspector-captions-model.png"));

    show->click();
    // The click only starts the removal here; the list shrinks from three to the one plain
    // annotation while events are turned.
    EXPECT_TRUE(waitTurningEvents([&] { return window->document()->project().edits.annotations.size() == 1u; }));
    EXPECT_EQ(window->document()->undoStack()->undoText(), QStringLiteral("Remove Subtitles"));
    EXPECT_TRUE(waitTurningEvents([&] { return !show->isChecked(); }));
}

// Draws two shapes and moves one with the mouse, counting undo steps from a common start: each
// finished drag must add exactly one, whatever number of mouse moves it took.
TEST_F(EditorInspectorTest, ShapesDrawnOnThePreviewReachTheDocumentAndThePreview)
{
    EditorWindow* window = open([](RecordingProject& p) { p.render = RenderSettings::plain(); });
    EditorModel& model = *window->model();
    ProjectDocument& document = *window->document();
    AnnotationOverlay* overlay = window->view()->stage()->annotationOverlay();
    ASSERT_TRUE(overlay);
    PreviewView* view = window->view()->stage()->previewView();
    EXPECT_EQ(overlay->geometry(), view->rect()) << "the overlay lies exactly over the preview";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    // Any frame would do for the pixel checks, but the preview must have settled on one before
    // they start.
    model.controller()->seek(1.5);
    ASSERT_TRUE(drawn(window));

    const QSizeF size = overlay->size();
    // Positions are fractions of the overlay, which makes the test independent of the window's
    // size; annotations store their points in the same way.
    const auto at = [&](double x, double y) { return QPointF(x * size.width(), y * size.height()).toPoint(); };
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(overlay, Qt::LeftButton, {}, from);
        // A short first move gives the overlay a movement on the way, as a real drag would, rather
        // than a single jump to the end point.
        QTest::mouseMove(overlay, from + QPoint(6, 4));
        QTest::mouseMove(overlay, to);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, to);
    };
    const auto previewIndex = [&](QPoint point) { return indexOf(view->grab().toImage().pixel(point)); };
    // The middle of the arrow drawn below: (0.2 + 0.7) / 2 = 0.45 across and (0.3 + 0.6) / 2 =
    // 0.45 down.
    const QPoint arrowMiddle = at(0.45, 0.45);
    // A frame's colour has to be readable here first; only then does a negative index later mean
    // that the arrow covers this point.
    ASSERT_GE(previewIndex(arrowMiddle), 0) << "the recording shows where the arrow will be";

    const int steps = document.undoStack()->count();
    model.setDrawingTool(AnnotationKind::arrow);
    drag(at(0.2, 0.3), at(0.7, 0.6));
    const std::vector<Annotation>* list = &document.project().edits.annotations;
    ASSERT_EQ(list->size(), 1u);
    const Annotation arrow = list->front();
    EXPECT_EQ(arrow.kind, AnnotationKind::arrow);
    // The tolerance takes up the rounding of positions to whole pixels.
    EXPECT_NEAR(arrow.from.x(), 0.2, 0.02);
    EXPECT_NEAR(arrow.to.y(), 0.6, 0.02);
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
    EXPECT_EQ(model.drawingTool(), std::nullopt) << "a finished arrow leaves drawing mode in the editor too";
    EXPECT_TRUE(waitTurningEvents([&] { return previewIndex(arrowMiddle) < 0; })) << "the preview draws the arrow";

    model.setDrawingTool(AnnotationKind::rectangle);
    drag(at(0.55, 0.15), at(0.9, 0.35));
    // Fetched again after the edit, so the test does not rely on the list staying in the same
    // place.
    list = &document.project().edits.annotations;
    ASSERT_EQ(list->size(), 2u);
    // Has to be a copy: it keeps the position before the move, which the moved rectangle is
    // measured against.
    const Annotation box = list->back();
    EXPECT_EQ(box.kind, AnnotationKind::rectangle);
    EXPECT_EQ(document.undoStack()->count(), steps + 2);
    EXPECT_EQ(model.selection().soleAnnotation(), box.id) << "the new shape is selected";
    EXPECT_TRUE(window->inspector()->section(QStringLiteral("Annotation"))->findChild<AnnotationSection*>())
        << "the inspector shows the selected shape";
    keepLaidOut(window, QStringLiteral("editor-drawn-shapes.png"));

    // Dragging the selected rectangle moves it, one step.
    drag(at(0.72, 0.25), at(0.62, 0.45));
    // The drag starts at (0.72, 0.25), inside the rectangle that spans 0.55 to 0.9 and 0.15 to
    // 0.35, and ends at (0.62, 0.45). The shape should shift by the same -0.1 and 0.2.
    const Annotation& moved = document.project().edits.annotations.back();
    EXPECT_NEAR(moved.from.x() - box.from.x(), -0.1, 0.02);
    EXPECT_NEAR(moved.from.y() - box.from.y(), 0.2, 0.02);
    EXPECT_EQ(document.undoStack()->undoText(), QStringLiteral("Move Annotation"));
    EXPECT_EQ(document.undoStack()->count(), steps + 3);
}

// A caption is edited in place on the editor's preview: a double click opens the editor, the editor window knows a
// caption is being typed (its keys stand aside and the preview leaves the caption to the editor), the typing goes
// into the document, and Esc ends it.
TEST_F(EditorInspectorTest, ACaptionIsEditedInPlaceOnThePreview)
{
    Annotation text = caption(QStringLiteral("Hello"));
    // Centred and lasting from 0 to 5 s, the caption lies under the double click in the overlay's
    // middle while the playhead stands at 1 s.
    text.anchor = TextAnchor::center;
    text.start = 0;
    text.end = 5;
    EditorWindow* window = open([&](RecordingProject& p) {
        p.render = RenderSettings::plain();
        p.edits.annotations = { text };
    });
    EditorModel& model = *window->model();
    AnnotationOverlay* overlay = window->view()->stage()->annotationOverlay();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    model.controller()->seek(1);
    // The caption's rectangle must be known before the click, as it tells where the caption lies
    // on the preview.
    ASSERT_TRUE(waitTurningEvents([&] { return model.controller()->captionUnitRect(text.id).has_value(); }));
    ASSERT_TRUE(drawn(window));

    QTest::mouseDClick(overlay, Qt::LeftButton, {}, overlay->rect().center());
    ASSERT_TRUE(overlay->captionEditor());
    EXPECT_EQ(model.editingCaption(), text.id);
    EXPECT_FALSE(model.shortcutsActive());
    EXPECT_TRUE(model.renderedAnnotations().empty()) << "the caption being typed is the editor's to show";
    // Focus may come after the editor has opened, and the test goes on to type as a user would,
    // into the focused field.
    ASSERT_TRUE(waitTurningEvents([&] { return overlay->captionEditor()->hasFocus(); }));
    // Puts the cursor behind the last character whatever was selected on opening, so " there" is
    // added to "Hello" and does not replace it.
    QTest::keyClick(overlay->captionEditor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(overlay->captionEditor(), QStringLiteral(" there"));
    // Checked before Esc: the text reaches the document while typing, not when the editor closes.
    EXPECT_EQ(window->document()->project().edits.annotations.front().text, QStringLiteral("Hello there"));
    keepLaidOut(window, QStringLiteral("editor-caption-editing.png"));

    QTest::keyClick(overlay->captionEditor(), Qt::Key_Escape);
    // Editing ends at once, but the shortcuts return only when the closed editor has really been
    // deleted, which is why they are checked after the deferred deletions.
    EXPECT_EQ(model.editingCaption(), std::nullopt);
    // The closed editor goes with the event loop's deferred deletions, and the focus with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(model.shortcutsActive());
    EXPECT_EQ(window->document()->undoStack()->undoText(), QStringLiteral("Edit Text"));
}
