/*
 * Checks what the editor tells its user and the small calculations behind it. The notice tests run
 * on a clock moved by hand, so lifetimes of seconds or an hour are tested exactly and without
 * waiting; one notice is up at a time, and showing another replaces it. The other tests pass plain
 * edits, sizes or sound gaps to functions and compare the counts, coordinates and sentences that
 * come back, down to singular, plural and rounding.
 */
#include "EditorTestKit.h"

#include "Editor/RecordingDeletion.h"
#include "Editor/RecordingLossNotice.h"
#include "Project/SoundLoss.h"
#include "Project/EditState.h"

#include <QUndoStack>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Without a key the notice cannot be reached by updateProgress or dismissProgress, which find a
// notice by its key.
EditorNotice notice(EditorNotice::Style style, QString title, double lifetime, QString key = {})
{
    EditorNotice n;
    n.style = style;
    n.title = std::move(title);
    n.lifetime = lifetime;
    n.key = std::move(key);
    return n;
}

QString shownTitle(const EditorNotices& notices)
{
    return notices.notice() ? notices.notice()->title : QStringLiteral("(none)");
}

// Bundles the notices with the undo stack and the clock they work on. The clock belongs to the
// notices; the pointer here is only for moving the time and is good for as long as they live.
struct Notices {
    ManualNoticeClock* clock;
    QUndoStack stack;
    // Must stay declared after clock and stack. Members are initialised in this order, so clock
    // copies the pointer before the unique_ptr is moved away, and the stack exists before its
    // address is passed on.
    EditorNotices notices;

    Notices()
        : Notices(std::make_unique<ManualNoticeClock>())
    {
    }

private:
    // A second constructor is needed because the clock must have a name for a moment: its address
    // is taken first, and its ownership then goes to the notices.
    explicit Notices(std::unique_ptr<ManualNoticeClock> manual)
        : clock(manual.get())
        , notices(&stack, std::move(manual))
    {
    }
};

} // namespace

// A newer notice starts its own full lifetime, and an older notice's end removes nothing but itself.
TEST(EditorNotices, EachNoticeLivesItsOwnLifetimeFromWhenItWasShown)
{
    Notices n;
    n.notices.show(notice(EditorNotice::Style::error, QStringLiteral("Could not add"), 6));
    n.clock->advanceTo(2);
    // Shown at 2 with a lifetime of 6, so it ends at 8. At 6 the first notice's time runs out,
    // which must not remove this one.
    n.notices.show(notice(EditorNotice::Style::success, QStringLiteral("Copied"), 6));
    n.clock->advanceTo(6);
    EXPECT_EQ(shownTitle(n.notices), "Copied") << "the first notice's timer took the second away";
    n.clock->advanceTo(7.99);
    EXPECT_EQ(shownTitle(n.notices), "Copied");
    n.clock->advanceTo(8);
    EXPECT_EQ(shownTitle(n.notices), "(none)");
}

// A notice with an OK button is an answer the user owes: an error stays past any lifetime until its OK, or until the
// next notice takes its place; the other styles go by themselves.
TEST(EditorNotices, AnErrorStaysUntilItsOKOrTheNextNotice)
{
    Notices n;
    n.notices.show(notice(EditorNotice::Style::error, QStringLiteral("Couldn't import"), 6));
    // Far beyond the lifetime of 6 it was given, which an error does not follow.
    n.clock->advanceTo(3600);
    EXPECT_EQ(shownTitle(n.notices), "Couldn't import") << "an hour later, still waiting for its OK";
    n.notices.dismiss();
    EXPECT_EQ(shownTitle(n.notices), "(none)");

    n.notices.show(notice(EditorNotice::Style::error, QStringLiteral("Could not copy"), 6));
    n.clock->advanceTo(3700);
    // The clock stands at 3700, so this notice ends at 3706. It takes the waiting error's place
    // without an OK.
    n.notices.show(notice(EditorNotice::Style::undo, QStringLiteral("Pasted"), 6));
    n.clock->advanceTo(3705.99);
    EXPECT_EQ(shownTitle(n.notices), "Pasted");
    n.clock->advanceTo(3706);
    EXPECT_EQ(shownTitle(n.notices), "(none)") << "the notice that replaced the error keeps its own lifetime";
}

// A keyed progress notice is updated in place under its first timer and removed only by its own key.
TEST(EditorNotices, KeyedProgressIsUpdatedInPlaceAndDismissedOnlyByItsKey)
{
    Notices n;
    n.notices.show(notice(EditorNotice::Style::info, QStringLiteral("Copying 0%"), 3600, QStringLiteral("clipboard")));
    // The id shows whether an update kept the same notice or put a new one in its place.
    const QUuid id = n.notices.notice()->id;
    // Ten updates, from 10% at 60 to 100% at 600. If an update restarted the timer, the notice
    // would last until 4200 and not end at 3600 as checked below.
    for (int minute = 1; minute <= 10; ++minute) {
        n.clock->advanceTo(minute * 60);
        EXPECT_TRUE(n.notices.updateProgress(
            QStringLiteral("clipboard"), QStringLiteral("Copying %1%").arg(minute * 10), QStringLiteral("detail")));
    }
    EXPECT_EQ(n.notices.notice()->id, id);
    EXPECT_EQ(shownTitle(n.notices), "Copying 100%");
    // The return value says whether a notice with that key was up; with another key the shown text
    // is left alone.
    EXPECT_FALSE(n.notices.updateProgress(QStringLiteral("subtitles"), QStringLiteral("x"), {}));
    n.clock->advanceTo(3599.9);
    EXPECT_EQ(shownTitle(n.notices), "Copying 100%");
    n.clock->advanceTo(3600);
    EXPECT_EQ(shownTitle(n.notices), "(none)") << "the timer runs from when the notice was first shown";

    // Replaced by an error, the progress's dismissal leaves the error up.
    n.notices.show(notice(EditorNotice::Style::info, QStringLiteral("Copying"), 3600, QStringLiteral("clipboard")));
    // The error has no key and has replaced the progress, so when the copying later dismisses its
    // own key there is nothing left for it to remove.
    n.notices.show(notice(EditorNotice::Style::error, QStringLiteral("Could not copy"), 6));
    n.notices.dismissProgress(QStringLiteral("clipboard"));
    EXPECT_EQ(shownTitle(n.notices), "Could not copy");
    n.notices.show(
        notice(EditorNotice::Style::info, QStringLiteral("Transcribing"), 3600, QStringLiteral("subtitles")));
    n.notices.dismissProgress(QStringLiteral("clipboard"));
    EXPECT_EQ(shownTitle(n.notices), "Transcribing");
    n.notices.dismissProgress(QStringLiteral("subtitles"));
    EXPECT_EQ(shownTitle(n.notices), "(none)");
}

// Undo acts only while the notice's step is the newest one; the Cancel of progress reaches its owner.
TEST(EditorNotices, UndoActsOnlyOnTheNewestStep)
{
    Notices n;
    int value = 0;
    // Remembers the value from before the step when it is built, so undo can put it back. It
    // writes through a reference to the test's local variable.
    struct Set : QUndoCommand {
        int& target;
        int from, to;
        Set(int& t, int v)
            : target(t)
            , from(t)
            , to(v)
        {
        }
        void undo() override { target = from; }
        void redo() override { target = to; }
    };
    // QUndoStack takes ownership of the command and calls its redo() at once, so the value changes
    // with the push.
    const auto push = [&](int to) { n.stack.push(new Set(value, to)); };
    push(1);
    n.notices.show(notice(EditorNotice::Style::undo, QStringLiteral("Recording deleted"), 10));
    EXPECT_TRUE(n.notices.offersUndo());
    // The notice belongs to the first step. With a second on the stack, undoing would take back
    // the wrong one.
    push(2);
    EXPECT_FALSE(n.notices.offersUndo()) << "a later step hides the notice's Undo";
    // Called although Undo is no longer offered: the notice goes away and the stack is left as it
    // was.
    n.notices.undo();
    EXPECT_EQ(value, 2) << "nothing was undone";
    EXPECT_FALSE(n.notices.notice());

    // This notice is shown after the second step and so belongs to it; undoing takes the value
    // from 2 back to 1.
    n.notices.show(notice(EditorNotice::Style::undo, QStringLiteral("Recording deleted"), 10));
    n.notices.undo();
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(n.notices.notice());

    bool cancelled = false;
    EditorNotice progress = notice(EditorNotice::Style::info, QStringLiteral("Adding"), 600);
    // The work that shows the progress passes in how to stop it; cancel() on the notices calls
    // that function.
    progress.onCancel = [&] { cancelled = true; };
    n.notices.show(progress);
    n.notices.cancel();
    EXPECT_TRUE(cancelled);
}

TEST(RecordingDeletion, CountsWhatGoesWithTheClipAndSaysSo)
{
    EditState edits;
    // The first clip fills 0 to 4 and is the one deleted; the second begins where it ends, so a
    // shared edge is part of the test.
    edits.cuts.segments = { clip(0, 4), clip(4, 10, 1, QStringLiteral("b.mov")) };
    const QUuid recording = edits.cuts.segments[0].id;
    // Two kinds share this list, and the true flag marks subtitles. Inside the first clip lie one
    // annotation and two subtitles; the one from 5 to 6 belongs to the second clip.
    edits.annotations = { annotation(0.5, 3), annotation(1, 2, true), annotation(2, 3.5, true), annotation(5, 6) };
    const auto zoom = [](double start, double end) {
        ZoomSegment segment;
        segment.start = start;
        segment.end = end;
        return segment;
    };
    // A zoom that only touches the clip's span is not counted.
    const std::optional<RecordingDeletion> deletion
        = RecordingDeletion::of(edits, recording, { zoom(1, 2), zoom(4, 6), zoom(-1, 0) });
    ASSERT_TRUE(deletion);
    // The numbers are zooms, annotations and subtitles. Only the zoom from 1 to 2 counts: the one
    // from 4 starts as the clip ends, and the one up to 0 ends as it starts.
    EXPECT_EQ(*deletion, (RecordingDeletion { recording, 1, 1, 2 }));
    // An id that matches no clip gives no deletion at all, not one with zero counts.
    EXPECT_FALSE(RecordingDeletion::of(edits, QUuid::createUuid(), {}));

    struct Case {
        RecordingDeletion deletion;
        QString title;
        QString bold;
    };
    // Zooms and annotations are counted and take a plural, parts with a count of zero are left
    // out, and subtitles are named without a number, be it 1 or 4. The title is plain text; list()
    // with true puts the bold marks around each part.
    const std::vector<Case> cases {
        { { {}, 0, 0, 0 }, "Recording deleted", "" },
        { { {}, 1, 1, 0 }, "Recording deleted, with 1 zoom and 1 annotation", "**1 zoom** and **1 annotation**" },
        { { {}, 2, 3, 4 }, "Recording deleted, with 2 zooms, 3 annotations and subtitles",
            "**2 zooms**, **3 annotations** and **subtitles**" },
        { { {}, 0, 0, 1 }, "Recording deleted, with subtitles", "**subtitles**" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.deletion.deletedTitle(), c.title);
        EXPECT_EQ(RecordingDeletion::list(c.deletion.parts(), true), c.bold);
    }
}

// The output frame's aspect, and points of the preview in unit coordinates of it.
TEST(EditorGeometry, OutputAspectAndUnitPoints)
{
    struct Case {
        AspectPreset aspect;
        QSizeF capture;
        double expected;
    };
    // Only the original preset looks at the captured size; the others have a fixed ratio. A height
    // of 0 gives the same result as a height of 1, 1920 for a width of 1920, so nothing is divided
    // by zero.
    for (const Case& c : std::vector<Case> { { AspectPreset::original, { 1920, 1080 }, 1920.0 / 1080 },
             { AspectPreset::vertical, { 1920, 1080 }, 0.5625 }, { AspectPreset::original, { 1920, 0 }, 1920 },
             { AspectPreset::original, { 640, 1 }, 640 }, { AspectPreset::wide, { 100, 100 }, 16.0 / 9 },
             { AspectPreset::square, { 1920, 1080 }, 1 }, { AspectPreset::classic, { 1920, 1080 }, 4.0 / 3 } }) {
        RecordingProject project;
        project.render.aspect = c.aspect;
        project.metadata.pixelSize = c.capture;
        EXPECT_NEAR(EditorModel::outputAspect(project), c.expected, 1e-9);
    }

    EditorWorld world;
    EditorModel& model = *world.model;
    // Before the preview has a size there is nothing to divide by, and each point is taken as the
    // centre.
    EXPECT_EQ(model.normalised({ 500, -20 }), QPointF(0.5, 0.5)) << "not measured yet";
    // With 400 by 200, the point 100, 50 becomes 0.25, 0.25. Each axis is held between 0 and 1 on
    // its own, so -5, 250 becomes 0, 1.
    model.setPreviewSize({ 400, 200 });
    for (const auto& [location, unit] : std::vector<std::pair<QPointF, QPointF>> {
             { { 100, 50 }, { 0.25, 0.25 } }, { { -5, 250 }, { 0, 1 } }, { { 900, -1 }, { 1, 0 } } })
        EXPECT_EQ(model.normalised(location), unit);
    // A width of 1 counts as not measured yet, even though the height is usable.
    model.setPreviewSize({ 1, 200 });
    EXPECT_EQ(model.normalised({ 100, 50 }), QPointF(0.5, 0.5));
}

// What a recording that has just been made lost is told as a warning that outlives a result: how long the microphone
// was away in all, and where its track is silent.
TEST(RecordingLossNotice, SaysHowLongAndWhereTheMicrophoneWasInterrupted)
{
    // A gap is its start and its length, not its end: 3.1 and 4.2 give silence up to 7.3, shown as
    // 00:07. Several gaps are added up, 2.14 and 4.2 to 6.34, shown as 6.3, and only the first
    // start is named. A gap of 0.01 still reads as 0.1 seconds, so that a loss is not reported as
    // zero.
    struct Case {
        const char* name;
        std::vector<SoundGap> gaps;
        QString title;
        QString detail;
    };
    const Case cases[] = {
        { "one gap", { { 3.1, 4.2 } }, "Microphone interrupted for 4.2 seconds",
            "Its track is silent from 00:03 to 00:07." },
        { "two gaps", { { 70, 2.14 }, { 90, 4.2 } }, "Microphone interrupted 2 times",
            "Its track is silent for 6.3 seconds in all, first at 01:10." },
        { "a moment", { { 0, 0.01 } }, "Microphone interrupted for 0.1 seconds",
            "Its track is silent from 00:00 to 00:00." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<EditorNotice> notice = RecordingLossNotice::microphone(c.gaps);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, c.title);
        EXPECT_EQ(notice->detail, c.detail);
        // The error style is what keeps the notice up until its OK, although nothing has failed in
        // the editor itself.
        EXPECT_EQ(notice->style, EditorNotice::Style::error);
        EXPECT_GT(notice->lifetime, 6);
        // With no key, the end of some progress cannot take the warning away.
        EXPECT_TRUE(notice->key.isEmpty());
    }
    // No gaps must give no notice at all, since a notice with an empty text would still ask for an
    // OK.
    EXPECT_FALSE(RecordingLossNotice::microphone({})) << "nothing lost, nothing told";
}

// System audio's interruptions are told the same way, and both tracks' in one notice; the quick-export widget's
// line says the same in a few words.
TEST(RecordingLossNotice, SaysWhereEitherTrackWasInterrupted)
{
    // Each case expects two forms of one loss: title and detail for the notice, line for the
    // widget. Times are rounded to the nearest second and not cut off: 3.1 plus 1.64 is 4.74,
    // shown as 00:05. When both tracks have a gap, the title names both without a length and the
    // detail gives each its own span.
    struct Case {
        const char* name;
        std::vector<SoundGap> microphone;
        std::vector<SoundGap> systemAudio;
        QString title;
        QString detail;
        QString line;
    };
    const Case cases[] = {
        { "system audio once", {}, { { 3.1, 1.64 } }, "System audio interrupted for 1.6 seconds",
            "Its track is silent from 00:03 to 00:05.", "System audio silent 00:03–00:05 (1.6 s)" },
        { "system audio twice", {}, { { 70, 2.14 }, { 90, 4.2 } }, "System audio interrupted 2 times",
            "Its track is silent for 6.3 seconds in all, first at 01:10.",
            "System audio silent 2 times, 6.3 s from 01:10" },
        { "microphone once", { { 4, 4.2 } }, {}, "Microphone interrupted for 4.2 seconds",
            "Its track is silent from 00:04 to 00:08.", "Microphone silent 00:04–00:08 (4.2 s)" },
        { "both", { { 4, 4.2 } }, { { 4.1, 2 } }, "Microphone and system audio interrupted",
            "Microphone silent 00:04–00:08; system audio 00:04–00:06.",
            "Sound silent: mic 00:04–00:08, system 00:04–00:06" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProject project;
        project.microphoneGaps = c.microphone;
        project.systemAudioGaps = c.systemAudio;
        // The notice and the short line are built from the same project, so a change to one
        // wording or rounding shows here beside the other.
        const std::optional<EditorNotice> notice = RecordingLossNotice::forRecording(project);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, c.title);
        EXPECT_EQ(notice->detail, c.detail);
        EXPECT_EQ(notice->style, EditorNotice::Style::error);
        EXPECT_GT(notice->lifetime, 6);
        const std::optional<SoundLoss::Text> text = SoundLoss::describe(project);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->line, c.line);
    }
    // A new project has no gaps on either track, so there is nothing to warn about.
    EXPECT_FALSE(RecordingLossNotice::forRecording(RecordingProject())) << "nothing lost, nothing told";
}
