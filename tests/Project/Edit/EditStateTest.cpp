/*
 * Checks the edit state of a project in three groups. The ripple tests change output time by
 * closing or opening a gap, or by changing a clip's speed, inserting a clip or removing one, and
 * check that annotations and added audio follow while removed zooms stay as they were. The next
 * group fixes which differences from a fresh edit count as edited. The JSON tests cover the round
 * trip, the older key for annotations and the error messages. Most ripple cases go through
 * expectAnnotationsMoved(), which runs one change on a new edit for each annotation.
 */
#include "TestSupport/EditFixtures.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Gives the edit two removed zooms, so a ripple that wrongly shifted them would show up in
// comparisons. Clips play one after another in list order, so clip(0, 10) and clip(20, 30) fill
// 0-10 and 10-20 of the output.
EditState editOf(std::vector<ClipSegment> clips, std::vector<Annotation> annotations = {},
                 std::vector<AudioTrack> tracks = {})
{
    EditState edit;
    edit.cuts.segments = std::move(clips);
    edit.annotations = std::move(annotations);
    edit.audio.added = std::move(tracks);
    edit.removedZooms = {{1, 2}, {25, 27}};
    return edit;
}

// How one annotation comes out of an edit: dropped, or with its new times.
struct Moved {
    double start;
    double end;
    std::optional<std::pair<double, double>> after; // absent: dropped
};

// Each row gets an edit of its own, so a dropped annotation cannot shift the index of another. The
// default clip of 30 s is long enough to cover the times in the gap tests.
void expectAnnotationsMoved(const std::vector<Moved>& rows, const std::function<void(EditState&)>& change,
                            std::vector<ClipSegment> clips = {clip(0, 30)})
{
    for (const Moved& row : rows) {
        SCOPED_TRACE(testing::Message() << row.start << "-" << row.end);
        EditState edit = editOf(clips, {annotation(row.start, row.end)});
        const EditState before = edit;
        change(edit);
        // Removed zooms must keep their times under every change passed in here, even when the
        // output around them moves.
        EXPECT_EQ(edit.removedZooms, before.removedZooms);
        if (!row.after) {
            EXPECT_TRUE(edit.annotations.empty());
            continue;
        }
        // A fatal failure leaves only this helper: the rows after it are skipped, but the calling
        // test goes on.
        ASSERT_EQ(edit.annotations.size(), 1u);
        EXPECT_DOUBLE_EQ(edit.annotations[0].start, row.after->first);
        EXPECT_DOUBLE_EQ(edit.annotations[0].end, row.after->second);
        // The annotation is moved in place and not replaced, so its id must survive.
        EXPECT_EQ(edit.annotations[0].id, before.annotations[0].id);
    }
}

QJsonObject toObject(const EditState& edit)
{
    return edit.toJson().toObject();
}

EditState decodeText(const char* text)
{
    return json::decode<EditState>(QByteArray(text));
}

// Returns the message of the decoding error, or a marker that equals no real message, so that text
// which wrongly decodes fails the comparison. Other exception types pass through.
QString failureOf(const char* text)
{
    try {
        decodeText(text);
    } catch (const JsonError& error) {
        return error.message();
    }
    return QStringLiteral("(decoded)");
}

} // namespace

TEST(EditStateRipple, ClosingAGapRemapsAndDropsSqueezedAnnotations)
{
    // Closing 3-4 leaves times up to 3 alone, pulls times inside the gap to 3 and takes 1 s off
    // later ones. 2-5 thus becomes 2-4. An annotation is dropped only if the edit made it shorter
    // and too little is left: 2.98-3.02 ends as 2.98-3, while 2.90-2.94 is just as brief but
    // untouched.
    const auto close34 = [](EditState& edit) { edit.closeOutputGap({3, 4}); };
    expectAnnotationsMoved(
        {
            {2, 5, {{2, 4}}},
            {3.2, 3.8, {}},                    // collapses to 3-3
            {2.98, 3.02, {}},                  // 0.02 s and shorter than before
            {2.90, 2.94, {{2.90, 2.94}}},      // short already, before the gap
            {4, 6, {{3, 5}}},
            {3, 5, {{3, 4}}},                  // starts exactly at the gap and keeps its start
            {3.5, 3.2, {{3, 3}}},              // reversed: never squeezed
            {5.0, 5.02, {{4.0, 4.02}}},        // short already, after the gap
        },
        close34);
    // Shifting both ends by 1.2 rounds this 0.04 s annotation shorter by a few ulps; it must survive.
    expectAnnotationsMoved({{5.16, 5.2, {{3.96, 4.0}}}}, [](EditState& edit) { edit.closeOutputGap({1.1, 2.3}); });
    // An empty or reversed range changes nothing.
    for (const TimeRange range : {TimeRange{4, 4}, TimeRange{5, 4}}) {
        // The annotations and the track lie on or across the two ranges, so a reversed range
        // treated as a real one would move or trim something.
        EditState edit = editOf({clip(0, 30)}, {annotation(3.5, 4.5), annotation(4.2, 4.21)}, {track(3, 3)});
        const EditState before = edit;
        edit.closeOutputGap(range);
        EXPECT_EQ(edit, before);
    }
}

TEST(EditStateRipple, ClosingAGapCutsAddedAudioInOrder)
{
    // The four tracks lie before the gap, across it, inside it and after it.
    EditState edit = editOf({clip(0, 30)}, {}, {track(0, 1), track(2, 4), track(3.1, 0.5), track(8, 1)});
    const QUuid split = edit.audio.added[1].id;
    const CutList cuts = edit.cuts;
    edit.closeOutputGap({3, 4});
    // Closing a gap only moves what lies on top of the clips; the caller has to change the cut
    // list itself.
    EXPECT_EQ(edit.cuts, cuts);
    ASSERT_EQ(edit.audio.added.size(), 4u);
    // The track at 2-6 splits into 2-3 and, from 4-6, 3-5. The one at 3.1 lies inside the gap and
    // vanishes, and 8 becomes 7. The count is still four because one track splits and one goes,
    // and the second piece sits right after the first.
    const double starts[] = {0, 2, 3, 7};
    const double durations[] = {1, 1, 2, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(edit.audio.added[i].start, starts[i]);
        EXPECT_DOUBLE_EQ(edit.audio.added[i].duration, durations[i]);
    }
    // The first piece keeps the id, while the second needs a new one, since rows and toggles find
    // a track by its id.
    EXPECT_EQ(edit.audio.added[1].id, split);
    EXPECT_NE(edit.audio.added[2].id, split);
    // The second piece starts 2 s into the source: 1 s plays in the first piece and 1 s was cut
    // out.
    EXPECT_DOUBLE_EQ(edit.audio.added[2].sourceStart, 2);
}

TEST(EditStateRipple, OpeningAGapMovesWhatStartsAtOrAfterThePoint)
{
    // Starts a hair before the point count as being at it: 4.9995 moves and 4.998 does not. The
    // start alone decides, so an annotation that spans the point stays as it is, and one that
    // moves keeps its length.
    const auto open52 = [](EditState& edit) { edit.openOutputGap(5, 2); };
    expectAnnotationsMoved(
        {
            {4.9995, 5.5, {{6.9995, 7.5}}},
            {4.998, 6, {{4.998, 6}}}, // starts earlier: neither moved nor lengthened
            {5, 5, {{7, 7}}},
            {9, 12, {{11, 14}}},
        },
        open52);
    // The second track plays 4.5-7.5, across the point, and must keep its start because it begins
    // before 5.
    EditState edit = editOf({clip(0, 30)}, {annotation(6, 7)}, {track(4.9995, 1), track(4.5, 3)});
    edit.openOutputGap(5, 2);
    EXPECT_DOUBLE_EQ(edit.audio.added[0].start, 6.9995);
    EXPECT_DOUBLE_EQ(edit.audio.added[1].start, 4.5);
    // A gap of zero or negative length must do nothing; a negative one must not pull later items
    // earlier.
    for (const double length : {0.0, -1.0}) {
        EditState unchanged = editOf({clip(0, 30)}, {annotation(6, 7)}, {track(6, 1)});
        const EditState before = unchanged;
        unchanged.openOutputGap(5, length);
        EXPECT_EQ(unchanged, before);
    }
}

TEST(EditStateRipple, SettingASpeedRescalesOverTheClipAndShiftsAfterIt)
{
    // At double speed the first clip plays 0-5 and the second moves from 10-20 to 5-15. Times
    // within the first clip are halved and later ones lose 5 s, so 8-12 becomes 4-7, with each end
    // mapped by itself. An annotation squeezed too short is lengthened here, not dropped as when a
    // gap closes: 4.0-4.01 would end at 2.005 and gets 2.05.
    const std::vector<ClipSegment> twoClips{clip(0, 10), clip(20, 30)};
    expectAnnotationsMoved(
        {
            {4, 6, {{2, 3}}},
            {8, 12, {{4, 7}}},
            {12, 15, {{7, 10}}},
            {4.0, 4.01, {{2.0, 2.05}}}, // squeezed: lengthened from its new start
        },
        [](EditState& edit) { edit.setSpeed(0, 2); }, twoClips);
    // Four times faster: 4.00-4.06 shrinks to 0.015 s and is lengthened to 0.05 s.
    expectAnnotationsMoved({{4.0, 4.06, {{1.0, 1.05}}}}, [](EditState& edit) { edit.setSpeed(0, 4); }, twoClips);
    // A speed of 0 is stored as given and counts as 0.01: the clip plays 1000 s.
    expectAnnotationsMoved({{12, 15, {{1002, 1005}}}}, [](EditState& edit) { edit.setSpeed(0, 0); }, twoClips);

    // The first track starts exactly where the sped-up clip ends, so it moves with that end to 5.
    // The second starts inside the clip, and its start is halved to 2.
    EditState edit = editOf(twoClips, {}, {track(10, 2), track(4, 2)});
    edit.setSpeed(0, 2);
    EXPECT_EQ(edit.cuts.segments[0].speed, 2);
    EXPECT_DOUBLE_EQ(edit.audio.added[0].start, 5);
    EXPECT_DOUBLE_EQ(edit.audio.added[1].start, 2);
    EXPECT_DOUBLE_EQ(edit.audio.added[1].duration, 2); // moved, never stretched
    // The zoom at 1-2 lies within the clip whose speed changed and still keeps its numbers.
    EXPECT_EQ(edit.removedZooms, (std::vector<RemovedZoom>{{1, 2}, {25, 27}}));
}

TEST(EditStateRipple, SettingASpeedThatBarelyChangesTheLengthOrNamesNoClip)
{
    // The second clip shrinks from 10 s to 10 / 1.00001, about 9.9999 s. So small a change stores
    // the speed but must leave the annotation inside the clip and the track exactly as they were,
    // which the comparison of the whole edit proves.
    EditState edit = editOf({clip(0, 10), clip(20, 30)}, {annotation(12, 15)}, {track(11, 1)});
    EditState expected = edit;
    edit.setSpeed(1, 1.00001); // the clip gets 0.0001 s shorter
    expected.cuts.segments[1].speed = 1.00001;
    EXPECT_EQ(edit, expected);
    // The indexes just outside the two clips; the call must leave the edit alone and not reach
    // beyond the list.
    for (const int index : {-1, 2}) {
        EditState unchanged = expected;
        unchanged.setSpeed(index, 3);
        EXPECT_EQ(unchanged, expected);
    }
}

TEST(EditStateRipple, InsertingOpensRoomForTheClip)
{
    // Two clips play 0-10 and 10-20; the inserted clip plays 6 s. Each case lists which of the annotations
    // starting at 1, 5, 19.9995 and 19.99 move later, and whether the track at 19.9995 does.
    struct Case {
        const char* name;
        double at;
        // Where the inserted clip must end up in the list, counted after any split.
        size_t expectedIndex;
        size_t expectedClips;
        std::array<bool, 4> annotationsMove;
        bool trackMoves;
    };
    // A time beyond the end is taken as 20 and a negative one as 0. At 20 the start 19.9995 is
    // near enough to move and 19.99 is not. At 4 the first clip splits into 0-4 and 4-10 around
    // the new one, which makes four clips, and only the annotation at 1 stays.
    const Case cases[] = {
        {"past the end appends", 99, 2, 3, {false, false, true, false}, true},
        {"negative time goes first", -3, 0, 3, {true, true, true, true}, true},
        {"inside a clip splits it", 4, 1, 4, {false, true, true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double starts[] = {1, 5, 19.9995, 19.99};
        EditState edit = editOf({clip(0, 10), clip(20, 30)},
                                {annotation(starts[0], 2), annotation(starts[1], 6), annotation(starts[2], 21),
                                 annotation(starts[3], 21)},
                                {track(19.9995, 1)});
        // 3 s of source at half speed play for 6 s, and that length, not the 3 s, is the shift
        // expected below.
        const ClipSegment inserted = clip(0, 3, 0.5, QStringLiteral("B.mov"));
        edit.insert(inserted, c.at);
        ASSERT_EQ(edit.cuts.segments.size(), c.expectedClips);
        EXPECT_EQ(edit.cuts.segments[c.expectedIndex], inserted);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(edit.annotations[i].start, starts[i] + (c.annotationsMove[i] ? 6 : 0)) << i;
        EXPECT_DOUBLE_EQ(edit.audio.added[0].start, 19.9995 + (c.trackMoves ? 6 : 0));
    }
}

TEST(EditStateRipple, RemovingAClipClosesItsGapButNeverRemovesTheOnlyClip)
{
    // An edit with a single clip refuses the removal whether or not the id matches, returns false
    // and stays unchanged. deleteRecording() is the call that may empty the list.
    EditState only = editOf({clip(0, 10)}, {annotation(2, 3)});
    const EditState before = only;
    EXPECT_FALSE(only.removeClip(only.cuts.segments[0].id));
    EXPECT_FALSE(only.removeClip(QUuid::createUuid()));
    EXPECT_EQ(only, before);

    // The clips play 0-10, 10-20 and 20-25, so removing the second closes 10-20. 2-3 stays, 12-15
    // is dropped, 9-11 is trimmed to 9-10 and 21-22 becomes 11-12. The track at 15-25 loses its
    // first 5 s and plays on from 10.
    EditState edit = editOf({clip(0, 10), clip(20, 30), clip(40, 45)},
                            {annotation(2, 3), annotation(12, 15), annotation(9, 11), annotation(21, 22)},
                            {track(15, 10)});
    EXPECT_TRUE(edit.removeClip(edit.cuts.segments[1].id));
    ASSERT_EQ(edit.cuts.segments.size(), 2u);
    // Clip starts are source times, so the third clip still starts at 40 although it now plays
    // from 10.
    EXPECT_EQ(edit.cuts.segments[1].start, 40);
    ASSERT_EQ(edit.annotations.size(), 3u);
    EXPECT_DOUBLE_EQ(edit.annotations[1].start, 9);
    EXPECT_DOUBLE_EQ(edit.annotations[1].end, 10);
    EXPECT_DOUBLE_EQ(edit.annotations[2].start, 11);
    ASSERT_EQ(edit.audio.added.size(), 1u);
    EXPECT_DOUBLE_EQ(edit.audio.added[0].start, 10);
    EXPECT_DOUBLE_EQ(edit.audio.added[0].duration, 5);
    EXPECT_EQ(edit.removedZooms, before.removedZooms);
}

TEST(EditStateRipple, DependentsAreTheAnnotationsThatDeletionWouldDrop)
{
    // The second clip plays 10-20. Removing it would drop 12-15 whole and cut 9.97-10.02 and
    // 19.98-20.03 from 0.05 s to 0.03 s, too short to keep. 9-11 would still have 1 s, and the
    // reversed 15-14 is never counted as squeezed.
    EditState edit = editOf({clip(0, 10), clip(20, 30)},
                            {annotation(12, 15), annotation(9.97, 10.02), annotation(9, 11), annotation(19.98, 20.03),
                             annotation(15, 14)});
    const EditState before = edit;
    const QUuid second = edit.cuts.segments[1].id;
    EXPECT_EQ(edit.dependents(second),
              (QSet<QUuid>{edit.annotations[0].id, edit.annotations[1].id, edit.annotations[3].id}));
    // Removing 0-10 would leave only 0.02 s of 9.97-10.02, while 9-11 would keep 1 s and the
    // others would merely shift.
    EXPECT_EQ(edit.dependents(edit.cuts.segments[0].id), (QSet<QUuid>{edit.annotations[1].id}));
    EXPECT_TRUE(edit.dependents(QUuid::createUuid()).isEmpty());
    // Asking for dependents must not perform the deletion.
    EXPECT_EQ(edit, before);
}

TEST(EditStateRipple, LastRecordingClip)
{
    struct Case {
        const char* name;
        std::vector<ClipSegment> clips;
        std::vector<bool> last;
    };
    // A clip without a source name belongs to the recording. The answer is true only if the clip
    // is one of these and no other is left; an inserted clip gives false even when it is the only
    // clip.
    const Case cases[] = {
        {"two clips of the recording", {clip(0, 5), clip(6, 9)}, {false, false}},
        {"one recording clip among inserted ones",
         {clip(0, 2, 1, QStringLiteral("A.mov")), clip(0, 5), clip(0, 2, 1, QStringLiteral("B.mov"))},
         {false, true, false}},
        {"only inserted clips", {clip(0, 2, 1, QStringLiteral("A.mov"))}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditState edit = editOf(c.clips);
        for (size_t i = 0; i < c.clips.size(); ++i)
            EXPECT_EQ(edit.isLastRecordingClip(c.clips[i].id), c.last[i]) << i;
        // An id that names no clip gives false and no error.
        EXPECT_FALSE(edit.isLastRecordingClip(QUuid::createUuid()));
    }
}

TEST(EditStateRipple, DeletingTheRecordingCountsPlainAnnotationsAndCaptions)
{
    // The recording plays 0-10 and A.mov 10-14. The annotations built with true count as captions,
    // so the result is {2, 3}: two plain ones and three captions lie wholly inside and go. 11-12
    // becomes 1-2, 9-12 is trimmed to 0-2, and the track at 9-12 keeps its last 2 s.
    EditState edit = editOf({clip(0, 10), clip(0, 4, 1, QStringLiteral("A.mov"))},
                            {annotation(1, 2), annotation(3, 4), annotation(2, 3, true), annotation(4, 5, true),
                             annotation(6, 7, true), annotation(11, 12), annotation(9, 12)},
                            {track(9, 3)});
    const QUuid recording = edit.cuts.segments[0].id;
    EXPECT_EQ(edit.deleteRecording(recording), (EditState::DeletedItems{2, 3}));
    ASSERT_EQ(edit.cuts.segments.size(), 1u);
    EXPECT_EQ(edit.cuts.segments[0].source, QStringLiteral("A.mov"));
    ASSERT_EQ(edit.annotations.size(), 2u);
    EXPECT_DOUBLE_EQ(edit.annotations[0].start, 1);
    // This was 9-12: its first second went with the recording and the rest moved to the front.
    EXPECT_DOUBLE_EQ(edit.annotations[1].start, 0);
    EXPECT_DOUBLE_EQ(edit.annotations[1].end, 2);
    ASSERT_EQ(edit.audio.added.size(), 1u);
    EXPECT_DOUBLE_EQ(edit.audio.added[0].start, 0);
    EXPECT_DOUBLE_EQ(edit.audio.added[0].duration, 2);

    // Unlike removeClip(), this may delete the only clip and leave an edit with no clips at all.
    EditState only = editOf({clip(0, 10)}, {annotation(1, 2), annotation(3, 4, true)});
    EXPECT_EQ(only.deleteRecording(only.cuts.segments[0].id), (EditState::DeletedItems{1, 1}));
    EXPECT_TRUE(only.cuts.segments.empty());
    EXPECT_TRUE(only.annotations.empty());

    const EditState before = only;
    // With no matching clip, here in an already empty list, the counts are zero and nothing
    // changes.
    EXPECT_EQ(only.deleteRecording(QUuid::createUuid()), (EditState::DeletedItems{0, 0}));
    EXPECT_EQ(only, before);
}

TEST(EditStateInitial, IsEditedOnlyByChangesThatMatter)
{
    struct Case {
        const char* name;
        std::function<void(EditState&)> change;
        bool edited;
    };
    // Clip ends have a small tolerance: 0.005 off is unedited and 0.02 off is edited, in both
    // directions. A start of exactly 0.01 still passes, while 0.011 does not. Gain has no such
    // slack, as 0.999 already counts. Collapsed lanes, clip ids and labels do not affect the
    // result and must not make a project look edited.
    const Case cases[] = {
        {"untouched", [](EditState&) {}, false},
        {"end moved by 0.005", [](EditState& e) { e.cuts.segments[0].end = 10.005; }, false},
        {"end moved by 0.02", [](EditState& e) { e.cuts.segments[0].end = 10.02; }, true},
        {"end earlier by 0.02", [](EditState& e) { e.cuts.segments[0].end = 9.98; }, true},
        {"start at 0.01", [](EditState& e) { e.cuts.segments[0].start = 0.01; }, false},
        {"start at 0.011", [](EditState& e) { e.cuts.segments[0].start = 0.011; }, true},
        {"new clip id and a label", [](EditState& e) {
             e.cuts.segments[0].id = QUuid::createUuid();
             e.cuts.segments[0].label = QStringLiteral("Take");
         }, false},
        {"collapsed audio lanes", [](EditState& e) { e.audio.isCollapsed = true; }, false},
        {"muted microphone", [](EditState& e) { e.audio.microphone.isMuted = true; }, true},
        {"system audio switched off", [](EditState& e) { e.audio.systemAudio.isRemoved = true; }, true},
        {"system audio gain", [](EditState& e) { e.audio.systemAudio.gain = 0.999; }, true},
        {"speed", [](EditState& e) { e.cuts.segments[0].speed = 1.5; }, true},
        {"source", [](EditState& e) { e.cuts.segments[0].source = QStringLiteral("A.mov"); }, true},
        {"split", [](EditState& e) { e.cuts.split(5); }, true},
        {"annotation", [](EditState& e) { e.annotations.push_back(annotation(1, 2)); }, true},
        {"removed zoom", [](EditState& e) { e.removedZooms.push_back({1, 2}); }, true},
        {"added track", [](EditState& e) { e.audio.added.push_back(track(0, 1)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditState edit = EditState::initial(10);
        c.change(edit);
        EXPECT_EQ(edit.isEdited(10), c.edited);
    }

    const EditState initial = EditState::initial(10);
    ASSERT_EQ(initial.cuts.segments.size(), 1u);
    EXPECT_EQ(initial.cuts.segments[0].start, 0);
    EXPECT_EQ(initial.cuts.segments[0].end, 10);
    EXPECT_EQ(initial.cuts.segments[0].speed, 1);
    // Source and label must both be unset: having no source marks the clip as part of the
    // recording.
    EXPECT_FALSE(initial.cuts.segments[0].source || initial.cuts.segments[0].label);
    // Each call makes a new clip id, so two initial edits never compare equal; isEdited() is the
    // way to ask whether one was changed.
    EXPECT_NE(initial.cuts.segments[0].id, EditState::initial(10).cuts.segments[0].id);
    // A negative duration gives an empty clip at 0-0. isEdited() has to treat the duration the
    // same way, or the end at 0 would look 3 s away from -3 and a fresh edit would count as
    // changed.
    EXPECT_EQ(EditState::initial(-3).cuts.segments[0].end, 0);
    EXPECT_FALSE(EditState::initial(-3).isEdited(-3));
}

TEST(EditStateJson, RoundTripsAndLeavesNeutralAudioOut)
{
    EditState edit = editOf({clip(0, 10), clip(0, 2, 2, QStringLiteral("A.mov"))}, {annotation(1, 2, true)});
    edit.audio.isCollapsed = true;
    QJsonObject object = toObject(edit);
    // QJsonObject returns its keys sorted, so this checks which keys exist and not the order of
    // writing. Collapsed lanes alone do not make the audio worth writing, so "audio" is absent.
    EXPECT_EQ(object.keys(), (QStringList{"annotations", "cuts", "removedZooms"}));
    EditState back = json::decode<EditState>(json::toBytes(object));
    // The collapsed flag is lost along with the missing audio object; it is set again by hand so
    // that the rest can be compared.
    EXPECT_FALSE(back.audio.isCollapsed);
    back.audio.isCollapsed = true;
    EXPECT_EQ(back, edit);

    // Each of these changes is enough on its own to get the audio written. The collapsed flag,
    // still true here, must then survive the round trip as well.
    for (const auto& change : std::vector<std::function<void(AudioState&)>>{
             [](AudioState& a) { a.microphone.gain = 0.5; },
             [](AudioState& a) { a.systemAudio.isMuted = true; },
             [](AudioState& a) { a.microphone.isRemoved = true; },
             [](AudioState& a) { a.added.push_back(track(1, 2)); },
         }) {
        EditState audible = edit;
        change(audible.audio);
        object = toObject(audible);
        ASSERT_TRUE(object.contains(QStringLiteral("audio")));
        EXPECT_EQ(json::decode<EditState>(json::toBytes(object)), audible);
    }

    const EditState empty = editOf({});
    object = toObject(empty);
    // An empty list is written as an empty array and not left out.
    EXPECT_EQ(object.value(QStringLiteral("annotations")), QJsonArray());
    EXPECT_EQ(json::decode<EditState>(json::toBytes(object)), empty);
}

TEST(EditStateJson, ReadsTheFormerTextsKeyLeniently)
{
    // The old entry has only times and a text and must still decode, so the annotation's other
    // fields cannot be required. Writing it again uses only the new key.
    const EditState texts = decodeText(R"({"cuts":{"segments":[]},"texts":[{"start":1,"end":2,"text":"Hi"}]})");
    ASSERT_EQ(texts.annotations.size(), 1u);
    EXPECT_EQ(texts.annotations[0].text, QStringLiteral("Hi"));
    const QJsonObject written = toObject(texts);
    EXPECT_TRUE(written.contains(QStringLiteral("annotations")));
    EXPECT_FALSE(written.contains(QStringLiteral("texts")));

    // "annotations" wins over "texts"; missing or unreadable "texts" give an empty list.
    const char* emptyCases[] = {
        R"({"cuts":{"segments":[]},"annotations":[],"texts":[{"start":1,"end":2}]})",
        R"({"cuts":{"segments":[]}})",
        R"({"cuts":{"segments":[]},"texts":"old"})",
        R"({"cuts":{"segments":[]},"texts":[{"start":1,"end":2},{"start":"soon","end":2}]})",
    };
    // In the last case one entry with an unreadable start empties the whole list, including the
    // good entry before it.
    for (const char* text : emptyCases) {
        SCOPED_TRACE(text);
        const EditState edit = decodeText(text);
        EXPECT_TRUE(edit.annotations.empty());
        EXPECT_TRUE(edit.removedZooms.empty());
        // A missing audio object reads as the neutral state, the counterpart of leaving it out
        // when writing.
        EXPECT_EQ(edit.audio, AudioState::none());
    }
}

TEST(EditStateJson, RejectsUnreadableValues)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Under the current keys a bad entry is an error, not an empty list as with "texts". The
    // message names the missing key and the path to the object that lacks it, with the index for
    // list entries. Audio may be absent as a whole, but once present it must have its channels.
    const Case cases[] = {
        {R"({"annotations":[]})", "The key \u201ccuts\u201d is missing at the top level."},
        {R"({"cuts":{"segments":[]},"annotations":[{"start":1}]})",
         "The key \u201cend\u201d is missing at annotations[0]."},
        {R"({"cuts":{"segments":[]},"removedZooms":[{"start":1}]})",
         "The key \u201cend\u201d is missing at removedZooms[0]."},
        {R"({"cuts":{"segments":[]},"audio":{"added":[]}})", "The key \u201csystemAudio\u201d is missing at audio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The expected text holds curly quotes as UTF-8 bytes, so it is converted explicitly
        // before comparing.
        EXPECT_EQ(failureOf(c.text), QString::fromUtf8(c.message));
    }
}
