/*
 * Checks turning subtitles on and off, first with EditorSubtitles over an EditorWorld that has no
 * window, then by clicking the tool strip's button in a real editor window. A transcription runs
 * in the background, so a test starts it, turns the event loop until the generator stops working,
 * and then compares the edit, the undo stack, the notice and the button. The tests that need
 * recognition skip themselves when the English model is not installed. The helpers build
 * recordings whose sound is known beforehand: silence, or one spoken sentence.
 */
#include "EditorTestKit.h"

#include "Editor/EditorStage.h"
#include "Editor/EditorSubtitles.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "LookPanels/Inspector.h"
#include "LookPanels/SubtitlesSection.h"
#include "Controls/Icons.h"
#include "Platform/Speech/SpeechTranscription.h"
#include "Playback/PreviewController.h"
#include "SelfTest/SelfTestMedia.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Tones.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/WholeWords.h"
#include "ToolStrip/ToolButton.h"
#include "ToolStrip/ToolStrip.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QThreadPool>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Keeps the order of the edit's list, so the front of the result is the first subtitle stored
// there.
std::vector<Annotation> subtitlesOf(const EditState& edits)
{
    std::vector<Annotation> result;
    std::copy_if(edits.annotations.begin(), edits.annotations.end(), std::back_inserter(result),
        [](const Annotation& a) { return a.isSubtitle; });
    return result;
}

// An added track of `seconds` of silence (audio/quiet.wav) at the start of the output.
void addSilence(RecordingProject& project, double seconds)
{
    // The tone is written at level 0, which leaves silence of the full length: a track with sound
    // to listen to but nothing to hear.
    writeMonoWav(
        project.path(RecordingProject::audioFolder) + QStringLiteral("/quiet.wav"), { { 440, seconds } }, 0, 16000);
    AudioTrack track;
    // The bare name of the file written above; the two names have to stay the same.
    track.source = QStringLiteral("quiet.wav");
    track.label = QStringLiteral("Quiet");
    track.duration = seconds;
    // Meant for EditorWorld's change callback, which runs before the manifest is saved and the
    // document is made, so the track belongs to the initial edit and adds no undo step.
    project.edits.audio.added.push_back(track);
}

// A missing notice becomes "(none)", so a test can compare for its absence and a failure message
// stays readable without reading an empty optional.
QString noticeTitle(EditorModel& model)
{
    return model.notices().notice() ? model.notices().notice()->title : QStringLiteral("(none)");
}

bool speechModel()
{
    return SpeechTranscription::isInstalled(QStringLiteral("en-US"));
}

// An editor window, its preview ready, over an 8 s recording of 80 frames whose system audio is silent and whose
// microphone is the file `microphone` writes into the folder, with English chosen for subtitles.
struct TranscribingEditor {
    // Declared first because the preferences and the controller are built from its path; members
    // are destroyed in reverse order, so the folder is removed after both are gone.
    QTemporaryDir folder;
    Preferences preferences { folder.filePath(QStringLiteral("Tavrin.conf")) };
    EditorWindowController controller { EditorServices(preferences, documentServicesIn(folder)) };
    // Both pointers stay null when the controller opens no editor, which ready() reports as false.
    ProjectDocument* document = nullptr;
    EditorWindow* window = nullptr;

    explicit TranscribingEditor(const std::function<QString(const QTemporaryDir&)>& microphone)
    {
        Icons::install();
        preferences.setSubtitleLocaleID(QStringLiteral("en-US"));
        // 80 frames at 10 fps make 8 s, the length of the silence written below.
        RecordingProject project
            = indexedProject(folder.filePath(QStringLiteral("Spoken.tavrin")), { .frameCount = 80, .fps = 10 });
        project.metadata.hasSystemAudio = true;
        project.metadata.hasMicrophone = true;
        const QString quiet = folder.filePath(QStringLiteral("quiet.wav"));
        writeMonoWav(quiet, { { 440, 8 } }, 0, 16000);
        // The sounds go in as system audio first, then microphone; swapping them would put the
        // speech on the system audio track.
        SelfTest::mux(project.path(RecordingProject::captureFile), { quiet, microphone(folder) },
            project.path(RecordingProject::captureFile), folder.path());
        project.saveManifest();
        document = controller.present(project);
        if (document)
            window = controller.windows().front();
    }

    // Without a window it fails at once instead of waiting. Preparing also ends when the preview
    // could not be loaded, so the controller is checked as well.
    bool ready() const
    {
        return window && waitTurningEvents([&] { return !window->model()->isPreparing(); }, 30)
            && window->model()->controller();
    }
};

} // namespace

TEST(EditorSubtitles, NoticeTitles)
{
    // Unknown progress gives no percentage, while a known 0 below gives "0%".
    EXPECT_EQ(EditorSubtitles::progressTitle(std::nullopt), QStringLiteral("Transcribing…"));
    // 0.125 is 12.5 %, which rounds up to 13.
    EXPECT_EQ(EditorSubtitles::progressTitle(0.125), QStringLiteral("Transcribing… 13%"));
    EXPECT_EQ(EditorSubtitles::progressTitle(0), QStringLiteral("Transcribing… 0%"));
    EXPECT_EQ(EditorSubtitles::addedTitle(1), QStringLiteral("Added 1 subtitle"));
    EXPECT_EQ(EditorSubtitles::addedTitle(7), QStringLiteral("Added 7 subtitles"));
}

// Nothing to listen to: the error notice, and the generator never starts.
TEST(EditorSubtitles, NoSoundSaysSoAndStartsNothing)
{
    // The world's folder holds audio/take.wav, but no track of the edit uses it, so there is
    // nothing to transcribe.
    EditorWorld world;
    EditorSubtitles subtitles(world.model.get(), *world.preferences);
    subtitles.toggle();
    ASSERT_TRUE(world.model->notices().notice());
    EXPECT_EQ(world.model->notices().notice()->title, QStringLiteral("There is no sound to transcribe"));
    EXPECT_EQ(world.model->notices().notice()->detail,
        QStringLiteral("Record narration with Audio ▾ on the timeline first."));
    EXPECT_EQ(world.model->notices().notice()->style, EditorNotice::Style::error);
    EXPECT_EQ(subtitles.generator()->state(), SubtitleGenerator::State { SubtitleGenerator::Idle {} });
}

// With subtitles in the edit the button removes all of them in one step; Ctrl+Z brings them back; other
// annotations stay where they were.
TEST(EditorSubtitles, TheButtonRemovesSubtitlesInOneStep)
{
    // The third argument marks a subtitle. The note overlaps the first subtitle in time and lies
    // between the two in the list, so removing by time or by range would take it too.
    const Annotation first = annotation(1, 2, true);
    const Annotation note = annotation(1.5, 3);
    const Annotation second = annotation(4, 5, true);
    EditorWorld world([&](RecordingProject& p) { p.edits.annotations = { first, note, second }; });
    EditorSubtitles subtitles(world.model.get(), *world.preferences);
    QList<bool> on;
    QObject::connect(&subtitles, &EditorSubtitles::subtitlesOnChanged, [&](bool value) { on << value; });
    EXPECT_TRUE(subtitles.subtitlesOn());

    subtitles.toggle();
    EXPECT_EQ(world.edits().annotations, std::vector<Annotation> { note });
    EXPECT_EQ(world.document->undoStack()->undoText(), QStringLiteral("Remove Subtitles"));
    ASSERT_TRUE(world.model->notices().notice());
    EXPECT_EQ(world.model->notices().notice()->title, QStringLiteral("Subtitles turned off"));
    EXPECT_EQ(world.model->notices().notice()->style, EditorNotice::Style::undo);
    // One signal for two removed subtitles: it reports the switch from on to off, not each
    // annotation.
    EXPECT_EQ(on, QList<bool> { false });

    world.document->undoStack()->undo();
    // The whole lists are compared, so the subtitles must return unchanged and to their old places
    // around the note.
    EXPECT_EQ(world.edits().annotations, (std::vector<Annotation> { first, note, second }));
    EXPECT_EQ(on, (QList<bool> { false, true }));
}

// Transcribing sound without speech finds nothing: the earlier subtitles go in one step "Subtitles" and the
// notice says so. Pressing again while a job runs cancels it at once, with no other notice and no change.
TEST(EditorSubtitles, NoSpeechRemovesEarlierSubtitlesAndAPressCancels)
{
    if (!speechModel())
        GTEST_SKIP() << "the English speech model (pocketsphinx-en-us) is not installed";
    const Annotation old = annotation(1, 2, true);
    EditorWorld world([&](RecordingProject& p) {
        p.edits.annotations = { old };
        addSilence(p, 4);
    });
    world.preferences->setSubtitleLocaleID(QStringLiteral("en-US"));
    EditorSubtitles subtitles(world.model.get(), *world.preferences);

    // Called directly because toggle() would remove the old subtitle instead of listening.
    subtitles.transcribe();
    EXPECT_EQ(noticeTitle(*world.model), QStringLiteral("Transcribing…"));
    EXPECT_EQ(world.model->notices().notice()->detail, QStringLiteral("Starting…"));
    EXPECT_TRUE(subtitles.subtitlesOn());
    // The old subtitle is still in the edit, yet with a job running the press cancels that job
    // rather than removing the subtitle.
    subtitles.toggle();
    EXPECT_EQ(noticeTitle(*world.model), QStringLiteral("(none)"));
    // Lets work still on the shared pool end, then delivers the events it queued; without both, a
    // late result of the cancelled job could arrive after the checks below and go unnoticed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(noticeTitle(*world.model), QStringLiteral("(none)"));
    EXPECT_EQ(world.edits().annotations, std::vector<Annotation> { old });
    EXPECT_FALSE(world.document->undoStack()->canUndo());

    subtitles.transcribe();
    ASSERT_TRUE(waitTurningEvents([&] { return !subtitles.generator()->isWorking(); }, 120));
    EXPECT_EQ(noticeTitle(*world.model), QStringLiteral("No speech was found"));
    EXPECT_EQ(world.model->notices().notice()->detail,
        QStringLiteral("Try another language or audio track in the inspector."));
    EXPECT_TRUE(world.edits().annotations.empty());
    // The one step comes from this second run, since the cancelled one left none.
    EXPECT_EQ(world.document->undoStack()->count(), 1);
    EXPECT_EQ(world.document->undoStack()->undoText(), QStringLiteral("Subtitles"));
    EXPECT_FALSE(subtitles.subtitlesOn());
}

// In the editor: the tool strip's Subtitles button on a recording whose microphone holds a Festival sentence puts
// captions on the preview as one undo step "Subtitles"; a note added while it listens survives.
TEST(EditorSubtitlesWindow, ShowSubtitlesCaptionsTheMicrophone)
{
    if (!speechModel())
        GTEST_SKIP() << "the English speech model (pocketsphinx-en-us) is not installed";
    TranscribingEditor editor([](const QTemporaryDir& folder) {
        return SelfTest::speak(QStringLiteral("First, open the settings. Then press export."),
            folder.filePath(QStringLiteral("mic.aiff")));
    });
    ASSERT_TRUE(editor.ready());
    ProjectDocument* document = editor.document;
    EditorWindow* window = editor.window;
    ToolStrip* strip = window->view()->toolStrip();
    ASSERT_TRUE(strip);
    // Buttons are looked up by the letter of their shortcut key.
    ToolButton* button = strip->button(u'u');
    ASSERT_TRUE(button) << "the Subtitles button shows where a speech model is installed";
    EXPECT_FALSE(button->isActive());

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(window->subtitleGenerator()->isWorking());
    // Active while it listens, although the edit has no subtitle yet.
    EXPECT_TRUE(button->isActive());
    const Annotation note = annotation(0.5, 1);
    // Edits the document in the middle of the job, so the captions have to be added to the edit as
    // it stands at the end; writing back a copy taken at the start would lose the note.
    window->model()->edit(QStringLiteral("Add Note"), [&](EditState& e) { e.annotations.push_back(note); });
    ASSERT_TRUE(waitTurningEvents([&] { return !window->subtitleGenerator()->isWorking(); }, 120));

    const std::vector<Annotation> captions = subtitlesOf(document->project().edits);
    ASSERT_FALSE(captions.empty()) << noticeTitle(*window->model()).toStdString();
    // The captions are joined and lower-cased because the sentence may be split anywhere, and one
    // clear word is enough to show that the speech was heard.
    QString text;
    for (const Annotation& caption : captions)
        text += caption.text.toLower() + QLatin1Char(' ');
    EXPECT_TRUE(text.contains(QLatin1String("settings"))) << text.toStdString();
    EXPECT_EQ(document->undoStack()->undoText(), QStringLiteral("Subtitles"));
    EXPECT_EQ(noticeTitle(*window->model()), EditorSubtitles::addedTitle(int(captions.size())));
    EXPECT_NE(
        std::find(document->project().edits.annotations.begin(), document->project().edits.annotations.end(), note),
        document->project().edits.annotations.end());
    EXPECT_TRUE(button->isActive());

    // Aims 0.1 s into the first caption. With the tolerance of 0.05 s below, a caption starting at
    // 0.4 s is pictured between 0.45 and 0.55 s, after it has begun.
    window->model()->controller()->seek(captions.front().start + 0.1);
    ASSERT_TRUE(waitTurningEvents([&] {
        return std::abs(window->model()->controller()->currentTime() - (captions.front().start + 0.1)) < 0.05;
    }));
    keepGrab(window->grab().toImage(), QStringLiteral("editor-subtitles.png"));

    // The note's step lies beneath the captions' step, so one undo takes every caption and leaves
    // the note.
    document->undoStack()->undo();
    EXPECT_TRUE(subtitlesOf(document->project().edits).empty());
    EXPECT_EQ(document->project().edits.annotations, std::vector<Annotation> { note });
}

// The Subtitles button on a recording whose every track is silent: the inspector says "No speech was found." whole,
// at its full height, and the edit makes no undo step; the next change is one step of its own and undoes alone.
TEST(EditorSubtitlesWindow, NoSpeechInASilentRecordingMakesNoStepAndShowsTheSentenceWhole)
{
    if (!speechModel())
        GTEST_SKIP() << "the English speech model (pocketsphinx-en-us) is not installed";
    TranscribingEditor editor([](const QTemporaryDir& folder) {
        const QString silence = folder.filePath(QStringLiteral("mic.wav"));
        writeMonoWav(silence, { { 440, 8 } }, 0, 16000);
        return silence;
    });
    ASSERT_TRUE(editor.ready());
    EditorWindow& window = *editor.window;
    QUndoStack& undo = *editor.document->undoStack();
    window.resize(1280, 800);
    // The sentence is measured and grabbed further down, so the window must have its final size
    // and be on screen first.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(window.view()->toolStrip()->button(u'u'), Qt::LeftButton);
    ASSERT_TRUE(window.subtitleGenerator()->isWorking());
    ASSERT_TRUE(waitTurningEvents([&] { return !window.subtitleGenerator()->isWorking(); }, 120));
    EXPECT_EQ(noticeTitle(*window.model()), QStringLiteral("No speech was found"));
    // No earlier subtitles were there to remove, so the result equals the edit before it and no
    // step is recorded.
    EXPECT_EQ(undo.count(), 0) << undo.undoText().toStdString();
    EXPECT_TRUE(editor.document->project().edits.annotations.empty());

    auto* section = qobject_cast<SubtitlesSection*>(window.inspector()->section(QStringLiteral("Captions")));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->statusText(), QStringLiteral("No speech was found."));
    QLabel* sentence = section->resultLabel();
    ASSERT_TRUE(sentence->isVisibleTo(&window));
    // A label can count as visible while scrolled out of the inspector's view, so it is brought
    // into view before the picture is taken.
    window.inspector()->ensureWidgetVisible(sentence);
    const WrappedInk ink = wrappedInkOf(*sentence);
    keepGrab(window.grab().toImage(), QStringLiteral("editor-subtitles-no-speech.png"));
    // The height the wrapped text needs at the label's present width; anything less would cut off
    // its last line.
    EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width())) << "as tall as its words";
    // Guards the next check, which would pass with nothing drawn if no rows were expected.
    EXPECT_GT(ink.wholeRows, 0);
    // One row may be missing: of 24 expected rows, 23 pass and 22 fail.
    EXPECT_GE(ink.drawnRows, ink.wholeRows - 1) << "every row of the sentence drawn";

    const Annotation note = annotation(0.5, 1);
    window.model()->edit(QStringLiteral("Add Note"), [&](EditState& e) { e.annotations.push_back(note); });
    // A count of 1 under the note's own name shows that the silent run left nothing for this
    // change to join.
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Add Note"));
    undo.undo();
    EXPECT_TRUE(editor.document->project().edits.annotations.empty());
    EXPECT_FALSE(undo.canUndo());
}
