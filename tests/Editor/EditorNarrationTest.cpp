/*
 * Drives narration takes in a real editor window: a take is asked for through the timeline, passes
 * through count-in, recording and saving, and either lands in the document's edits as an audio
 * track or leaves nothing behind. The fixture gives the window tests a sound server, settings and
 * a recording on disk, so they can compare the recorder's phase, the project's tracks and the
 * files in the audio folder. Most steps finish from the event loop, so a test waits for a
 * condition before it checks what follows. The tests without the fixture cover the bar's texts, a
 * take that cannot begin and a narration posed for drawing.
 */
#include "EditorTestKit.h"

#include "Annotations/AnnotationOverlay.h"
#include "Annotations/AnnotationOverlayModel.h"
#include "Annotations/CaptionEditor.h"

#include "Editor/EditorNarration.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Editor/NarrationBar.h"
#include "Controls/Icons.h"
#include "Playback/PreviewController.h"
#include "Shell/Prompter.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/PrivateSoundServer.h"
#include "TestSupport/Tones.h"
#include "TestSupport/Waiting.h"
#include "Timeline/TimelineModel.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <thread>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Phase = NarrationRecorder::Phase;
using PhaseKind = NarrationRecorder::PhaseKind;

// An editor window over a 16 s recording (folded audio group) with the virtual microphone chosen, on a sound
// server of the test's own.
class EditorNarrationTest : public testing::Test {
protected:
    // The order matters: the sound server runs before anything can open a microphone, the
    // microphone is stored before the controller takes its services from the preferences, and the
    // manifest is saved before the project is presented. A failed ASSERT here makes googletest
    // skip the test body, so the tests use the document, window and preview without checking them
    // again.
    void SetUp() override
    {
        ASSERT_TRUE(m_sound.running());
        Icons::install();
        m_preferences = std::make_unique<Preferences>(m_folder.filePath(QStringLiteral("Tavrin.conf")));
        CaptureOptions capture = m_preferences->capture();
        capture.microphoneDeviceID = QStringLiteral("virtual_mic");
        m_preferences->setCapture(capture);
        m_controller
            = std::make_unique<EditorWindowController>(EditorServices(*m_preferences, documentServicesIn(m_folder)));
        // 160 frames at 10 frames a second make the 16 s, long enough for a take to start at 12.4
        // s.
        RecordingProject project
            = indexedProject(m_folder.filePath(QStringLiteral("Voice.tavrin")), { .frameCount = 160, .fps = 10 });
        // Starts folded so that a test can tell whether asking for a take unfolded the group.
        project.edits.audio.isCollapsed = true;
        project.saveManifest();
        m_document = m_controller->present(project);
        ASSERT_TRUE(m_document);
        m_window = m_controller->windows().front();
        // The preview controller is read only after preparing ends, since a take asked for before
        // then does nothing.
        ASSERT_TRUE(waitTurningEvents([&] { return !m_window->model()->isPreparing(); }, 30));
        ASSERT_TRUE(preview());
        // Qt gives a widget keyboard focus only in an active window, and the Escape test waits for
        // the caption editor to have it.
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window, 20000));
    }

    PreviewController* preview() const { return m_window->model()->controller(); }
    NarrationRecorder& recorder() const { return *m_window->narration()->recorder(); }
    const AudioState& audio() const { return m_document->project().edits.audio; }
    // Reads the folder on disk and not the project's tracks, so a test can see a file that
    // outlives its track, or one that belongs to a take not yet landed.
    QStringList takes() const
    {
        return QDir(m_document->project().path(RecordingProject::audioFolder))
            .entryList({ QStringLiteral("narration-*") }, QDir::Files);
    }
    // Waits until the playhead reports the new time, because a take begins wherever the playhead
    // stands. Returns false if it does not get there.
    bool seekTo(double time)
    {
        preview()->seek(time);
        return waitTurningEvents([&] { return std::abs(preview()->currentTime() - time) < 1e-6; });
    }
    bool waitFor(PhaseKind kind) const
    {
        return waitTurningEvents([&] { return recorder().phase().kind == kind; }, 30);
    }
    // Gives a readable word when no notice is up, so a comparison fails with a message and does
    // not read an empty optional.
    QString noticeTitle() const
    {
        const auto& notice = m_window->model()->notices().notice();
        return notice ? notice->title : QStringLiteral("(none)");
    }

    // Members are destroyed from the last to the first: the controller goes before the preferences
    // its services were built from, then the folder with the project, and the sound server last.
    PrivateSoundServer m_sound;
    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<EditorWindowController> m_controller;
    // Both are plain pointers got from the controller, and the fixture deletes neither. A test
    // that closes the window must not use m_window once the window is gone.
    ProjectDocument* m_document = nullptr;
    EditorWindow* m_window = nullptr;
};

// Answers every unsaved-changes alert with "Don’t Save".
class DiscardingPrompter : public Prompter {
public:
    // Answers before the call returns, so closing a window with unsaved changes needs no second
    // step from the test.
    void alert(QWidget*, const Alert&, std::function<void(int)> answer) override { answer(2); }
    void chooseFiles(QWidget*, const FilePanel&, std::function<void(std::optional<QStringList>)> answer) override
    {
        // An empty optional stands for a panel closed without a choice.
        answer(std::nullopt);
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }
};

} // namespace

// An id that is absent or not in the list gives the default name. Otherwise a closing part in
// brackets or the word Camera is cut off, so "USB Audio (2-channel)" becomes "USB Audio" and "Desk
// Camera" becomes "Desk". Where the cut would leave nothing, as with " (mono)" and " Camera", the
// whole name stays, its leading space included.
TEST(NarrationBar, MicrophoneNames)
{
    const QList<CaptureDeviceOption> microphones = {
        { QStringLiteral("usb"), QStringLiteral("USB Audio (2-channel)") },
        { QStringLiteral("desk"), QStringLiteral("Desk Camera") },
        { QStringLiteral("plain"), QStringLiteral("Headset") },
        { QStringLiteral("odd"), QStringLiteral(" (mono)") },
        { QStringLiteral("camera"), QStringLiteral(" Camera") },
    };
    const struct {
        std::optional<QString> id;
        const char* name;
    } cases[] = {
        { std::nullopt, "Default microphone" },
        { QStringLiteral("gone"), "Default microphone" },
        { QStringLiteral("usb"), "USB Audio" },
        { QStringLiteral("desk"), "Desk" },
        { QStringLiteral("plain"), "Headset" },
        { QStringLiteral("odd"), " (mono)" },
        { QStringLiteral("camera"), " Camera" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NarrationBar::microphoneName(c.id, microphones), QString::fromUtf8(c.name))
            << c.id.value_or(QStringLiteral("(none)")).toStdString();
}

// The elapsed time is 65.2 s in each case, shown as 1:05 with the fraction dropped. Counting in
// ignores it and shows the number left to count. Idle reads like recording.
TEST(NarrationBar, ClockAndLabelByPhase)
{
    const struct {
        Phase phase;
        const char* clock;
        const char* label;
    } cases[] = {
        { { PhaseKind::countingIn, 3 }, "3…", "GET READY" },
        { { PhaseKind::recording, 0 }, "1:05", "RECORDING" },
        { { PhaseKind::finishing, 0 }, "1:05", "SAVING" },
        { { PhaseKind::idle, 0 }, "1:05", "RECORDING" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NarrationBar::clockText(c.phase, 65.2), QString::fromUtf8(c.clock));
        EXPECT_EQ(NarrationBar::label(c.phase), QString::fromUtf8(c.label));
    }
}

// With the playhead at 12.4 s and a 3 s count-in the take lands as "Narration 1" at 12.4 s with the take's
// length; the video waits out the count-in, then runs; the live take grows on the timeline meanwhile. The next
// take (no count-in, the switch off) keeps the video paused and is "Narration 2"; Ctrl+Z removes it and keeps
// its file.
TEST_F(EditorNarrationTest, TakesLandAsNarrationTracksAtTheirStart)
{
    EditorNarration& narration = *m_window->narration();
    narration.setCountdown(3);
    narration.setPlaysVideo(true);
    ASSERT_TRUE(seekTo(12.4));
    // Gathered from the signal, so that even a short start of playback during the count-in is
    // caught; looking at isPlaying() afterwards would miss it.
    bool playedDuringCountIn = false;
    QObject::connect(preview(), &PreviewController::isPlayingChanged, [&](bool playing) {
        playedDuringCountIn = playedDuringCountIn || (playing && recorder().phase().kind == PhaseKind::countingIn);
    });

    m_window->model()->timeline()->performAudio(AudioCommand::recordNarration);
    // Checked with no wait: the count-in has begun and the group is unfolded by the time
    // performAudio returns.
    EXPECT_EQ(recorder().phase(), (Phase { PhaseKind::countingIn, 3 }));
    EXPECT_FALSE(audio().isCollapsed);
    // Unfolding the group for the take is not a step the user can undo.
    EXPECT_FALSE(m_document->undoStack()->canUndo());
    ASSERT_TRUE(m_window->narrationBar());
    EXPECT_TRUE(m_window->narrationBar()->isVisible());
    // The countdown cannot be changed while it is running; the microphone is locked in the same
    // way further down, during recording.
    EXPECT_FALSE(m_window->narrationBar()->countdownPicker()->isEnabled());
    keepGrab(m_window->grab().toImage(), QStringLiteral("editor-narration-count-in.png"));

    ASSERT_TRUE(waitFor(PhaseKind::recording));
    ASSERT_TRUE(waitTurningEvents([&] { return preview()->isPlaying(); }));
    EXPECT_FALSE(playedDuringCountIn);
    // The tone plays from a second thread so that this one can go on turning events, which move
    // the recorder's clock and its peaks.
    std::thread tone([] { playTone(QStringLiteral("mic_feed"), 440, 2.0, 0.5); });
    // Both conditions are needed for a useful picture: time has passed and enough peaks have
    // arrived to draw the live take.
    ASSERT_TRUE(waitTurningEvents([&] { return recorder().elapsed() >= 1.5 && recorder().peaks().size() >= 7; }));
    EXPECT_TRUE(m_window->model()->timeline()->takeRecording());
    EXPECT_FALSE(m_window->narrationBar()->microphoneChip()->isEnabled());
    keepGrab(m_window->grab().toImage(), QStringLiteral("editor-narration-recording.png"));
    tone.join();

    // The tick moves elapsed on from the event loop, which stood still while the tone was joined.
    ASSERT_TRUE(waitTurningEvents([&] { return recorder().elapsed() >= 2.0; }));
    // Read just before Done, as the measure for the landed take. The two need not agree exactly,
    // because recording goes on until the click has been handled; hence the half second of
    // tolerance below.
    const double elapsed = recorder().elapsed();
    QTest::mouseClick(m_window->narrationBar()->doneButton(), Qt::LeftButton);
    // Done only starts the saving. The track is added later from the event loop, so nothing about
    // it can be checked before this wait.
    ASSERT_TRUE(waitTurningEvents([&] { return audio().added.size() == 1; }));
    EXPECT_FALSE(preview()->isPlaying());
    const AudioTrack first = audio().added.front();
    EXPECT_EQ(first.label, QStringLiteral("Narration 1"));
    EXPECT_EQ(first.origin, AudioOrigin::narration);
    EXPECT_DOUBLE_EQ(first.start, 12.4);
    // The track plays its file from the beginning: the count-in is not part of the recording and
    // needs no offset.
    EXPECT_EQ(first.sourceStart, 0);
    EXPECT_NEAR(first.duration, elapsed, 0.5);
    EXPECT_GT(first.duration, 1.4);
    // One take leaves exactly one file, and the track's source is that file's bare name.
    EXPECT_EQ(takes(), QStringList { first.source });
    EXPECT_EQ(m_document->undoStack()->undoText(), QStringLiteral("Record Narration"));
    ASSERT_TRUE(waitFor(PhaseKind::idle));
    // The bar exists only for the time of a take, so the pointer must be fetched anew and not kept
    // from one take to the next.
    EXPECT_FALSE(m_window->narrationBar());

    // Set between takes, when the recorder is idle, so the second take begins with the new
    // choices.
    narration.setCountdown(0);
    narration.setPlaysVideo(false);
    ASSERT_TRUE(seekTo(2));
    m_window->model()->timeline()->performAudio(AudioCommand::recordNarration);
    ASSERT_TRUE(waitFor(PhaseKind::recording));
    // Gives the video half a second in which it could have started, so that finding it paused
    // means something.
    ASSERT_TRUE(waitTurningEvents([&] { return recorder().elapsed() >= 0.5; }));
    EXPECT_FALSE(preview()->isPlaying());
    narration.finish();
    ASSERT_TRUE(waitTurningEvents([&] { return audio().added.size() == 2; }));
    EXPECT_EQ(audio().added[1].label, QStringLiteral("Narration 2"));
    EXPECT_DOUBLE_EQ(audio().added[1].start, 2);

    // Kept before the undo, which removes the track that holds the file's name.
    const QString second = audio().added[1].source;
    m_document->undoStack()->undo();
    // Compares whole tracks, so the undo must also leave each field of the first take as it was.
    EXPECT_EQ(audio().added, std::vector<AudioTrack> { first });
    EXPECT_TRUE(takes().contains(second));
}

// Escape during a take throws it away: no file, no track, the playhead back where the take began, the audio
// group left unfolded. Done during the count-in keeps nothing and says so.
TEST_F(EditorNarrationTest, DiscardAndDoneDuringTheCountInKeepNothing)
{
    EditorNarration& narration = *m_window->narration();
    narration.setCountdown(0);
    narration.setPlaysVideo(true);
    ASSERT_TRUE(seekTo(3));
    m_window->model()->timeline()->performAudio(AudioCommand::recordNarration);
    ASSERT_TRUE(waitFor(PhaseKind::recording));
    // Lets the playhead move well away from 3 s; otherwise its return after Escape could not be
    // told from never having moved.
    ASSERT_TRUE(waitTurningEvents([&] { return preview()->currentTime() > 3.3; }));
    // The file is there while the take is still running, so its absence after Escape shows that it
    // was deleted.
    EXPECT_EQ(takes().size(), 1);

    QTest::keyClick(m_window, Qt::Key_Escape);
    // No wait here: by the time the key press returns, the recorder is back in its default phase
    // and the file is gone. Only the playhead's return, checked last, takes a turn of the event
    // loop.
    EXPECT_EQ(recorder().phase(), Phase {});
    EXPECT_TRUE(takes().isEmpty());
    EXPECT_TRUE(audio().added.empty());
    EXPECT_FALSE(audio().isCollapsed);
    EXPECT_FALSE(m_document->undoStack()->canUndo());
    EXPECT_FALSE(preview()->isPlaying());
    EXPECT_TRUE(waitTurningEvents([&] { return std::abs(preview()->currentTime() - 3) < 1e-6; }));

    // A count-in of 3 leaves time to press Done before any sound is recorded, which is the case
    // the notice is about.
    narration.setCountdown(3);
    m_window->model()->timeline()->performAudio(AudioCommand::recordNarration);
    ASSERT_EQ(recorder().phase().kind, PhaseKind::countingIn);
    QTest::mouseClick(m_window->narrationBar()->doneButton(), Qt::LeftButton);
    // The notice arrives from the event loop, as a landed track does, and it is the sign that the
    // finish has run its course; the checks for no track and no file come after it.
    ASSERT_TRUE(waitTurningEvents([&] { return noticeTitle() == QStringLiteral("Nothing was recorded"); }));
    EXPECT_EQ(m_window->model()->notices().notice()->detail, QStringLiteral("The take was too short to keep."));
    EXPECT_TRUE(audio().added.empty());
    EXPECT_TRUE(takes().isEmpty());
}

// Escape during a take goes first to the caption being typed, then to an armed drawing tool, and only then throws
// the take away.
TEST_F(EditorNarrationTest, EscapeEndsTheCaptionThenTheDrawingToolThenTheTake)
{
    // The caption spans all 16 s, so it is on show wherever the playhead stands when its editing
    // begins.
    Annotation text;
    text.text = QStringLiteral("Hello");
    text.start = 0;
    text.end = 16;
    text.from = text.to = QPointF(0.5, 0.5);
    m_document->changeEdits(QStringLiteral("Add Text"), [&](EditState& edits) { edits.annotations.push_back(text); });
    EditorNarration& narration = *m_window->narration();
    narration.setCountdown(0);
    narration.setPlaysVideo(false);
    AnnotationOverlay* overlay = m_window->view()->stage()->annotationOverlay();
    AnnotationOverlayModel& annotations = *overlay->model();

    // Each round records a take of its own and ends by throwing it away, so the second starts from
    // an idle recorder and an empty list of takes.
    for (const bool caption : { true, false }) {
        SCOPED_TRACE(caption ? "a caption being typed" : "an armed drawing tool");
        m_window->model()->timeline()->performAudio(AudioCommand::recordNarration);
        ASSERT_TRUE(waitFor(PhaseKind::recording));
        if (caption) {
            annotations.beginEditing(text.id);
            ASSERT_TRUE(overlay->captionEditor());
            // The key below is sent straight to the caption editor, so the test first makes sure
            // that this is where a user's typing would go.
            ASSERT_TRUE(waitTurningEvents([&] { return overlay->captionEditor()->hasFocus(); }));
            QTest::keyClick(overlay->captionEditor(), Qt::Key_Escape);
            EXPECT_EQ(annotations.editingCaption(), std::nullopt);
        } else {
            // An armed tool has no widget of its own to type into, so this Escape goes to the
            // window, like the one that ends the take.
            annotations.setDrawingTool(AnnotationKind::arrow);
            QTest::keyClick(m_window, Qt::Key_Escape);
            EXPECT_EQ(annotations.drawingTool(), std::nullopt);
        }
        // The first Escape was used up by the caption or the tool; the recording must not have
        // noticed it.
        EXPECT_EQ(recorder().phase().kind, PhaseKind::recording);

        QTest::keyClick(m_window, Qt::Key_Escape);
        ASSERT_TRUE(waitFor(PhaseKind::idle));
        EXPECT_TRUE(takes().isEmpty());
    }
    // Neither Escape touched the edits: the caption is still there and the armed arrow added
    // nothing.
    EXPECT_EQ(m_document->project().edits.annotations.size(), 1u);
}

// Closing the window during a take discards it: its file goes.
TEST_F(EditorNarrationTest, ClosingTheWindowDiscardsTheTake)
{
    DiscardingPrompter prompter;
    // Installed as a plain pointer to a local object, so it has to be taken out again before the
    // test returns.
    Prompter::install(&prompter);
    m_window->narration()->setCountdown(0);
    m_window->model()->timeline()->performAudio(AudioCommand::recordNarration);
    ASSERT_TRUE(waitFor(PhaseKind::recording));
    // The path is worked out while the document is certain to exist; takes() reads it through
    // m_document and is not used after the close.
    const QString audioFolder = m_document->project().path(RecordingProject::audioFolder);
    ASSERT_EQ(takes().size(), 1);
    // A QPointer turns null when its object is destroyed, which m_window does not. Waiting for
    // that also gives the discard time to finish before the folder is read.
    QPointer<EditorWindow> window(m_window);
    EXPECT_TRUE(m_window->close());
    EXPECT_TRUE(waitTurningEvents([&] { return window.isNull(); }));
    Prompter::install(nullptr);
    EXPECT_TRUE(QDir(audioFolder).entryList({ QStringLiteral("narration-*") }, QDir::Files).isEmpty());
}

// Asking for a take while the preview is still prepared, or on a project without clips, does nothing.
TEST(EditorNarration, NothingWithoutAPreviewOrClips)
{
    // This world's model is never told to prepare, so it has no preview yet. The group staying
    // folded shows that begin() gave up before its first visible effect.
    EditorWorld world([](RecordingProject& p) { p.edits.audio.isCollapsed = true; });
    EditorNarration narration(world.model.get(), *world.preferences);
    narration.begin();
    EXPECT_EQ(narration.recorder()->phase(), Phase {});
    EXPECT_TRUE(world.edits().audio.isCollapsed);

    // Here the preview is prepared and present, which leaves the missing clips as the one reason
    // for begin() to do nothing.
    EditorWorld empty([](RecordingProject& p) { p.edits.cuts.segments.clear(); });
    empty.model->prepare();
    ASSERT_TRUE(empty.prepared());
    ASSERT_TRUE(empty.model->controller());
    EditorNarration none(empty.model.get(), *empty.preferences);
    none.begin();
    EXPECT_EQ(none.recorder()->phase(), Phase {});
}

// A posed narration, as the UI dump draws it: the posed take, the microphones and choices it was given, which no
// setter or command changes and nothing stores.
TEST(EditorNarration, APosedNarrationChangesAndStoresNothing)
{
    QTemporaryDir folder;
    const QString settingsFile = folder.filePath(QStringLiteral("Tavrin.conf"));
    Preferences preferences(settingsFile);
    // Read before the narration exists, then compared at the end with what a new Preferences
    // object finds in the same file.
    const std::optional<QString> microphoneBefore = preferences.capture().microphoneDeviceID;
    EditorNarration::Pose pose;
    pose.recorder = NarrationRecorder::posed(2.4, { 0.2f, 0.5f, 0.9f });
    pose.microphones = { { QStringLiteral("m"), QStringLiteral("Built-in Audio Analog Stereo") } };
    pose.deviceID = QStringLiteral("m");
    pose.countdown = 5;
    pose.playsVideo = false;
    const std::unique_ptr<EditorNarration> narration = EditorNarration::posed(std::move(pose), preferences);

    // Run once before the setters and commands and once after, so the first run proves that the
    // pose was taken over and the second that it held.
    const auto expectPose = [&] {
        EXPECT_EQ(narration->recorder()->phase().kind, PhaseKind::recording);
        EXPECT_DOUBLE_EQ(narration->recorder()->elapsed(), 2.4);
        EXPECT_EQ(narration->recorder()->peaks().size(), 3);
        EXPECT_EQ(narration->microphones().size(), 1);
        EXPECT_EQ(narration->deviceID(), std::optional<QString>(QStringLiteral("m")));
        EXPECT_EQ(narration->countdown(), 5);
        EXPECT_FALSE(narration->playsVideo());
    };
    expectPose();
    // Each new value differs from the posed one (0 against 5, on against off, "other" against
    // "m"), so a setter that took effect would show.
    narration->setCountdown(0);
    narration->setPlaysVideo(true);
    narration->setDeviceID(QStringLiteral("other"));
    narration->begin();
    narration->finish();
    narration->discard();
    expectPose();
    // Opens the file afresh, so the answer comes from what was stored and not from values the
    // first Preferences object holds.
    const QSettings stored(settingsFile, QSettings::IniFormat);
    EXPECT_FALSE(stored.contains(QStringLiteral("narration.countdown")));
    EXPECT_FALSE(stored.contains(QStringLiteral("narration.playsVideo")));
    EXPECT_EQ(Preferences(settingsFile).capture().microphoneDeviceID, microphoneBefore);
}
