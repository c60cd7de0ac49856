/*
 * Drives the subtitles section of the inspector through its widgets and checks what it shows and
 * what it sends out. A test pushes in a project and a caption count, while language, audio source
 * and job state come from a real Preferences and SubtitleGenerator that the section refers to.
 * Changes leave by three ways: choices go into the preferences, style edits come out as a signal,
 * and the switch and the repeat button call the two actions given to the section. The speech model
 * folder is static state shared by the whole process, so it is set before the generator is built
 * and cleared after a test. The last test puts the section behind the inspector's hook over a real
 * document.
 */
#include "LookPanels/SubtitlesSection.h"

#include "LookPanels/AnchorGrid.h"
#include "LookPanels/BackdropPicker.h"
#include "LookPanels/ColorSwatches.h"
#include "LookPanels/Inspector.h"
#include "LookPanels/LookPanelsTestKit.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/EditFixtures.h"
#include "TestSupport/Printers.h"
#include "TestSupport/SpeechModels.h"
#include "TestSupport/Waiting.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// The section over a real generator and preferences, with a model folder holding English and German.
class SubtitlesSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ASSERT ends SetUp early, and the body is then skipped, but TearDown still runs, so
        // it must cope with pointers that were never filled.
        ASSERT_TRUE(folder.isValid());
        test::writeSpeechModelFolder(QDir(folder.path()).filePath(QStringLiteral("models")),
            { QStringLiteral("en-us"), QStringLiteral("de-de") });
        SpeechTranscription::setModelFolder(QDir(folder.path()).filePath(QStringLiteral("models")));
        preferences = std::make_unique<Preferences>(QDir(folder.path()).filePath(QStringLiteral("prefs.conf")));
        // Stored before the generator and the section are built, so both start from English
        // whatever the language of the machine running the test.
        preferences->setSubtitleLocaleID(QStringLiteral("en-US"));
        generator = std::make_unique<SubtitleGenerator>(*preferences);
        section = std::make_unique<SubtitlesSection>(*generator, *preferences);
        section->resize(292, 620);
        // These stand in for the editor and only count. Neither touches the project or the caption
        // count, so whatever the section shows after a click is its own doing.
        section->setActions([this] { ++toggles; }, [this] { ++regenerations; });
    }
    void TearDown() override
    {
        // The section goes first because it was built on references to the generator and the
        // preferences, and the generator goes before the preferences it was built on.
        section.reset();
        generator.reset();
        // The temporary folder disappears with the fixture, so a path left here would point a
        // later test in the same process at a deleted folder.
        SpeechTranscription::setModelFolder({});
    }

    RecordingProject project(bool systemAudio, bool microphone) const
    {
        return test::project(
            QDir(folder.path()).filePath(QStringLiteral("Demo.tavrin")), test::metadata(systemAudio, microphone));
    }
    // Asks whether the widget would be visible if its window were, so a hidden parent counts but
    // an unshown window does not.
    static bool shows(QWidget* widget) { return widget->isVisibleTo(widget->window()); }
    void keep(const char* name)
    {
        section->show();
        test::keepGrab(section->grab().toImage(), QLatin1String(name) + QStringLiteral(".png"));
    }

    // Declared first so that it is destroyed last, after the preferences whose file lies in it.
    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<SubtitleGenerator> generator;
    std::unique_ptr<SubtitlesSection> section;
    int toggles = 0;
    int regenerations = 0;
};

// With neither a channel to transcribe nor captions to restyle, the switch is off and disabled,
// and the note takes the place of the choices. No caption count is set here; the next test shows
// that a count of 1 alone brings the switch and the style back.
TEST_F(SubtitlesSectionTest, WithoutSoundOrCaptionsOffersNothing)
{
    section->setProject(project(false, false));
    section->show();
    EXPECT_FALSE(section->toggle()->isChecked());
    EXPECT_FALSE(section->toggle()->isEnabled());
    EXPECT_TRUE(shows(section->noSoundNote()));
    EXPECT_FALSE(shows(section->languagePicker()));
    EXPECT_FALSE(shows(section->styleBlock()));
    keep("subtitles-no-sound");
}

// Captions in a project without a captured channel: the section says what there is to listen to as the project's
// audio has it, a narration laid over the recording, or no sound at all, and keeps the captions' toggle and style.
TEST_F(SubtitlesSectionTest, CaptionsWithoutACapturedChannelSayWhatCanBeHeard)
{
    struct Case {
        const char* label;
        bool narrated;
    };
    // Both cases run on the same section, so the second also checks that a new project replaces
    // what the first one showed: the note goes and the narration's name comes.
    for (const Case c : { Case { "no sound", false }, Case { "a narration", true } }) {
        SCOPED_TRACE(c.label);
        RecordingProject silent = project(false, false);
        if (c.narrated) {
            AudioTrack narration;
            narration.source = QStringLiteral("narration.m4a");
            narration.label = QStringLiteral("Narration");
            narration.origin = AudioOrigin::narration;
            narration.duration = 2;
            // The narration goes into the edits only. The capture metadata still reports no
            // channel, so there is nothing to pick between and the source appears as plain text.
            silent.edits.audio.added.push_back(narration);
        }
        section->setProject(silent);
        section->setSubtitleCount(1);
        section->show();
        EXPECT_TRUE(section->toggle()->isChecked());
        EXPECT_TRUE(section->toggle()->isEnabled());
        EXPECT_FALSE(shows(section->listenPicker()));
        EXPECT_EQ(shows(section->listenValue()), c.narrated);
        if (c.narrated)
            EXPECT_EQ(section->listenValue()->text(), QStringLiteral("Narration"));
        EXPECT_EQ(shows(section->noSoundNote()), !c.narrated);
        EXPECT_TRUE(shows(section->languagePicker()));
        EXPECT_TRUE(shows(section->styleBlock()));
        keep(c.narrated ? "subtitles-style" : "subtitles-captions-without-sound");
    }
    // The section still holds the second case with its count of 1, which gives the singular; 2
    // gives the plural.
    EXPECT_EQ(section->view().countText, QStringLiteral("1 subtitle"));
    section->setSubtitleCount(2);
    EXPECT_EQ(section->view().countText, QStringLiteral("2 subtitles"));

    // A click flips a checkable button by itself, so the section has to set it back: the count of
    // 2 has not changed, and the switch must stay on until the editor really removes the captions.
    section->toggle()->click();
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(section->toggle()->isChecked()); // it shows the inputs, which the editor changes
    section->transcribeAgainButton()->click();
    EXPECT_EQ(regenerations, 1);
}

// One captured channel is shown as fixed text, two as a picker. Both pickers write to the
// preferences and are read back from there.
TEST_F(SubtitlesSectionTest, ListensToTheChannelsTheRecordingHas)
{
    section->setProject(project(false, true));
    section->show();
    EXPECT_EQ(section->languagePicker()->currentText(), QStringLiteral("English (United States)"));
    // One entry for each model in the folder written by SetUp, en-us and de-de.
    EXPECT_EQ(section->languagePicker()->count(), 2);
    EXPECT_TRUE(shows(section->listenValue()));
    EXPECT_EQ(section->listenValue()->text(), QStringLiteral("Microphone"));

    // Set before the project with both channels arrives, so the picker has to open on the stored
    // choice, which is its second entry, and not on the first.
    preferences->setSubtitleAudioSource(SubtitleAudioSource::systemAudio);
    section->setProject(project(true, true));
    ASSERT_TRUE(shows(section->listenPicker()));
    EXPECT_EQ(section->listenPicker()->count(), 2);
    EXPECT_EQ(section->listenPicker()->itemText(0), QStringLiteral("Microphone"));
    EXPECT_EQ(section->listenPicker()->currentText(), QStringLiteral("System audio"));
    // Calling the signal imitates the user's choice without moving the combo box's own index. The
    // text can therefore only turn to "Microphone" because the section refreshed it from the
    // changed preference.
    section->listenPicker()->activated(0);
    EXPECT_EQ(preferences->subtitleAudioSource(), SubtitleAudioSource::microphone);
    EXPECT_EQ(section->listenPicker()->currentText(), QStringLiteral("Microphone"));

    section->languagePicker()->activated(1); // sorted by name: English, then German
    EXPECT_EQ(generator->localeID(), QStringLiteral("de-DE"));
    EXPECT_EQ(preferences->subtitleLocaleID(), QStringLiteral("de-DE"));
    EXPECT_FALSE(shows(section->downloadNote())); // every offered language is installed here
    keep("subtitles-choices");
}

// From the moment a job starts until it ends: the toggle is on, the choices are locked, the style hides and the
// progress shows with its Cancel.
TEST_F(SubtitlesSectionTest, ShowsARunningTranscription)
{
    const RecordingProject recording = project(true, true);
    section->setProject(recording);
    // With captions already present, the style block would be on show, so its absence below is due
    // to the running job, and it can return after Cancel.
    section->setSubtitleCount(3);
    section->show();
    // The job is checked before the test turns the event loop, so these expectations hold for the
    // very first state, which the section must show as soon as generate returns.
    generator->generate([recording] { return recording; }, [](std::vector<Annotation>) {});
    ASSERT_TRUE(generator->isWorking());
    EXPECT_TRUE(section->toggle()->isChecked());
    EXPECT_FALSE(section->languagePicker()->isEnabled());
    EXPECT_FALSE(section->listenPicker()->isEnabled());
    EXPECT_FALSE(shows(section->styleBlock()));
    EXPECT_TRUE(shows(section->progressBar()));
    // Qt draws a busy indicator when a progress bar's minimum and maximum are both 0.
    EXPECT_EQ(section->progressBar()->maximum(), 0); // indeterminate while starting
    EXPECT_EQ(section->statusText(), QStringLiteral("Starting…"));
    EXPECT_TRUE(shows(section->cancelButton()));
    keep("subtitles-running");

    section->cancelButton()->click();
    EXPECT_EQ(generator->state(), SubtitleGenerator::State { SubtitleGenerator::Idle {} });
    EXPECT_FALSE(shows(section->progressBar()));
    EXPECT_TRUE(shows(section->styleBlock()));
}

// A failed run shows its sentence until the section comes on screen again.
TEST_F(SubtitlesSectionTest, ForgetsAnOldFailureWhenShownAgain)
{
    const RecordingProject recording = project(false, true);
    section->setProject(recording);
    section->show();
    // The bundle has no capture.mov: the job fails with the media layer's sentence.
    generator->generate([recording] { return recording; }, [](std::vector<Annotation>) {});
    // The failure arrives through the event loop, so events are turned until the job ends. The
    // ASSERT on the state then tells a failed end from an idle one.
    ASSERT_TRUE(test::waitTurningEvents([this] { return !generator->isWorking(); }, 30));
    ASSERT_TRUE(std::holds_alternative<SubtitleGenerator::Failed>(generator->state()));
    EXPECT_EQ(section->statusText(), QStringLiteral("That file could not be found."));
    keep("subtitles-failed");

    // Only hiding and showing happens between the two checks, so it is the return to the screen
    // that resets the generator to Idle and empties the status.
    section->hide();
    section->show();
    EXPECT_EQ(generator->state(), SubtitleGenerator::State { SubtitleGenerator::Idle {} });
    EXPECT_EQ(section->statusText(), QString());
}

// The section does not keep a style of its own: it emits a whole SubtitleStyle for each click and
// leaves storing it to the receiver. Here nobody stores it, so the project's style stays at its
// default throughout.
TEST_F(SubtitlesSectionTest, StyleChangesGoToTheProjectsStyle)
{
    section->setProject(project(false, true));
    section->setSubtitleCount(1);
    section->show();
    std::vector<SubtitleStyle> emitted;
    QObject::connect(
        section.get(), &SubtitlesSection::styleChanged, [&](const SubtitleStyle& style) { emitted.push_back(style); });
    const auto swatches = section->styleBlock()->findChild<ColorSwatches*>()->swatches();
    swatches.at(1)->click();
    section->styleBlock()->findChild<AnchorGrid*>()->cells().at(0)->click();
    // Entry 0 is the choice without a backdrop, so the emitted style carries an empty optional.
    section->styleBlock()->findChild<BackdropPicker*>()->picker()->activated(0);
    ASSERT_EQ(emitted.size(), 3u);
    EXPECT_EQ(emitted[0].color, Annotation::colorChoices[1].color);
    EXPECT_EQ(emitted[1].anchor, TextAnchor::topLeading);
    // The first click chose colour 1, but the project never took it, so the anchor change still
    // carries the default colour.
    EXPECT_EQ(emitted[1].color, SubtitleStyle {}.color); // each change starts from the style as shown
    EXPECT_FALSE(emitted[2].backdrop.has_value());
}

// The editor's captions hook: no section without the generator or without an installed speech model, so the
// inspector restyles and removes; with both, the section follows the document, its style goes into the project's
// look outside the undo history, and its switch is the editor's toggle action.
TEST_F(SubtitlesSectionTest, TheEditorsCaptionsSectionInTheInspector)
{
    test::DocumentWorld world(test::metadata(false, true), { test::annotation(1, 2, true) });
    // The hook's lambda reads this variable by reference, so assigning it later makes the
    // generator available without building a new inspector.
    SubtitleGenerator* available = nullptr;
    int editorToggles = 0;
    EditorCaptions captions { [&] { return available; }, [&] { ++editorToggles; }, {} };
    Inspector::Hooks hooks;
    hooks.captionsSection = editorCaptionsSection(*world.document, *preferences, captions);
    Inspector inspector(world.document.get(), hooks);
    // "Subtitles" is the inspector's own section and "Captions" the one from the hook; exactly one
    // of them is present at each stage checked here.
    EXPECT_TRUE(inspector.section(QStringLiteral("Subtitles")));
    EXPECT_FALSE(inspector.section(QStringLiteral("Captions"))) << "no generator";

    available = generator.get();
    SpeechTranscription::setModelFolder(QDir(folder.path()).filePath(QStringLiteral("none")));
    RenderSettings look = world.render();
    // The padding itself does not matter. Setting the pointer tells nobody, so a change to the
    // document gives the inspector the occasion to ask the hook again; the next stage uses 0.02 so
    // that the look differs once more.
    look.padding = 0.01;
    world.document->setRender(look);
    EXPECT_FALSE(inspector.section(QStringLiteral("Captions"))) << "no speech model";

    SpeechTranscription::setModelFolder(QDir(folder.path()).filePath(QStringLiteral("models")));
    look.padding = 0.02;
    world.document->setRender(look);
    auto* section = qobject_cast<SubtitlesSection*>(inspector.section(QStringLiteral("Captions")));
    ASSERT_TRUE(section);
    EXPECT_FALSE(inspector.section(QStringLiteral("Subtitles")));
    EXPECT_EQ(section->view().countText, QStringLiteral("1 subtitle"));
    world.document->changeEdits(QStringLiteral("Add Caption"),
        [](EditState& edits) { edits.annotations.push_back(test::annotation(3, 4, true)); });
    EXPECT_EQ(section->view().countText, QStringLiteral("2 subtitles"));

    // Taken after the caption was added through changeEdits, so the comparison below covers the
    // colour click alone.
    const int steps = world.document->undoStack()->count();
    section->show();
    section->styleBlock()->findChild<ColorSwatches*>()->swatches().at(1)->click();
    // Unlike the test above, the document is connected here, so the emitted style reaches the
    // project's render settings, while the unchanged step count shows that it bypassed the undo
    // stack.
    EXPECT_EQ(world.render().subtitles.color, Annotation::colorChoices[1].color);
    EXPECT_EQ(world.document->undoStack()->count(), steps);
    section->toggle()->click();
    EXPECT_EQ(editorToggles, 1);
}

} // namespace
} // namespace tavrin
