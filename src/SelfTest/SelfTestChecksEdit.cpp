// The edit-model checks: the cut list's time algebra and how timed items follow changes of the cut list.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"

#include "Project/EditState.h"

#include <cmath>

namespace tavrin::SelfTest {

namespace {

// Checks edit arithmetic on small hand-made edits, without rendering or files. checkCutMath and
// checkClipSpeedMath work on a bare CutList and compare its conversions between output time, which
// the viewer sees, and source time, which counts along the recording. checkCutRebasing, called at
// the end of checkCutMath, runs four scenarios on a full EditState and looks at where annotations
// and audio tracks end up after the cut list changes. The scenarios share no state, since each
// builds its own edit. Times are in seconds and count as equal when they differ by less than this
// tolerance.
constexpr double tolerance = 0.001;

bool about(double value, double expected)
{
    return std::fabs(value - expected) < tolerance;
}

// The clip gets a fresh id, covers 0 to length and plays at speed 1, so output and source times
// agree until something is cut or retimed.
CutList fullClip(double length)
{
    CutList cuts;
    cuts.segments.push_back(ClipSegment { QUuid::createUuid(), 0, length, 1, std::nullopt, std::nullopt });
    return cuts;
}

// Deleting a clip as the timeline does: every clip with the id goes, but never the last one left.
void deleteClip(CutList& cuts, const QUuid& id)
{
    if (cuts.segments.size() <= 1)
        return;
    std::erase_if(cuts.segments, [&](const ClipSegment& clip) { return clip.id == id; });
}

Annotation textAnnotation(const QString& text, double start, double end)
{
    Annotation annotation; // a new text annotation's look: white on a 0.62 black backdrop, anchored at the top
    annotation.text = text;
    annotation.start = start;
    annotation.end = end;
    return annotation;
}

// The track starts at the beginning of its source, so a sourceStart above 0 after an edit tells
// how much was taken off the front.
AudioTrack narration(const QString& source, const QString& label, double start, double duration)
{
    AudioTrack track;
    track.source = source;
    track.label = label;
    track.origin = AudioOrigin::narration;
    track.start = start;
    track.sourceStart = 0;
    track.duration = duration;
    return track;
}

// One clip of the recording from 0 to length, split at the output times, with the items given.
EditState scenario(double length, std::initializer_list<double> splits, std::vector<Annotation> annotations,
    std::vector<AudioTrack> tracks)
{
    EditState edit;
    // The clips are split before the items are added. The result of split is not looked at, so a
    // caller that depends on the number of clips has to check it.
    edit.cuts = fullClip(length);
    for (double time : splits)
        edit.cuts.split(time);
    edit.annotations = std::move(annotations);
    // Has to come before the tracks are assigned, because it replaces the whole audio state,
    // including the list of added tracks.
    edit.audio = AudioState::none();
    edit.audio.added = std::move(tracks);
    return edit;
}

// The text serves as the annotation's name, so texts within a scenario must differ: the first
// match wins. Null means the edit dropped the annotation. The pointer leads into the edit's own
// list and should not be kept across a change to it.
const Annotation* find(const EditState& edit, const QString& text)
{
    for (const Annotation& annotation : edit.annotations) {
        if (annotation.text == text)
            return &annotation;
    }
    return nullptr;
}

// False for a missing annotation as well as a misplaced one; span tells the two apart in the
// failure message.
bool at(const EditState& edit, const QString& text, double start, double end)
{
    const Annotation* annotation = find(edit, text);
    return annotation && about(annotation->start, start) && about(annotation->end, end);
}

QString span(const EditState& edit, const QString& text)
{
    const Annotation* annotation = find(edit, text);
    if (!annotation)
        return QStringLiteral("gone");
    return number(annotation->start) + QStringLiteral("–") + number(annotation->end);
}

// Fails with a readable message instead of reading past the end when an edit dropped an item.
// Indexes refer to the order given to scenario, so a check using them also relies on the edit
// keeping that order.
const Annotation& annotationAt(const EditState& edit, size_t index)
{
    if (index >= edit.annotations.size())
        fail(QStringLiteral("the edit kept %1 annotations, fewer than the check reads").arg(edit.annotations.size()));
    return edit.annotations[index];
}

const AudioTrack& trackAt(const EditState& edit, size_t index)
{
    if (index >= edit.audio.added.size())
        fail(QStringLiteral("the edit kept %1 added tracks, fewer than the check reads").arg(edit.audio.added.size()));
    return edit.audio.added[index];
}

// Removes the clip from 2 s to 5 s. Times up to 2 stay, times from 5 on move 3 s earlier, and
// times in between collapse to 2. That gives the expected spans: 1–3 becomes 1–2, 4–6 becomes 2–3,
// 6–8 becomes 3–5, and 3–4 shrinks to nothing and is dropped.
void removingTheMiddleClip()
{
    EditState edit = scenario(10, { 2, 5 },
        { textAnnotation(QStringLiteral("before"), 0.5, 1.5), textAnnotation(QStringLiteral("front"), 1, 3),
            textAnnotation(QStringLiteral("inside"), 3, 4), textAnnotation(QStringLiteral("back"), 4, 6),
            textAnnotation(QStringLiteral("after"), 6, 8) },
        { narration(QStringLiteral("after.m4a"), QStringLiteral("Narration 1"), 6, 2),
            narration(QStringLiteral("across.m4a"), QStringLiteral("Narration 2"), 2.5, 4) });
    // Confirms that both splits took place before the middle clip is picked by index.
    if (edit.cuts.segments.size() != 3)
        fail(QStringLiteral("splitting at 2s and 5s made %1 clips, not 3").arg(edit.cuts.segments.size()));
    // A copy of the id, still usable after removeClip has changed the list.
    const QUuid middle = edit.cuts.segments[1].id;

    // Asked before the removal, while the clip still exists. Of the five annotations and two
    // tracks only "inside" lies wholly within 2–5; "front", "back" and the track "across" merely
    // lose a part and must not be counted.
    if (edit.dependents(middle).size() != 1)
        fail(QStringLiteral("the delete sheet would count the trimmed annotations as doomed too"));
    if (!edit.removeClip(middle))
        fail(QStringLiteral("removing the middle clip was refused"));
    if (!at(edit, QStringLiteral("before"), 0.5, 1.5))
        fail(QStringLiteral("an annotation before the cut moved: ") + span(edit, QStringLiteral("before")));
    if (!at(edit, QStringLiteral("front"), 1, 2))
        fail(QStringLiteral("a straddling annotation was not trimmed: ") + span(edit, QStringLiteral("front")));
    if (find(edit, QStringLiteral("inside")))
        fail(QStringLiteral("an annotation wholly inside the cut survived it"));
    if (!at(edit, QStringLiteral("back"), 2, 3))
        fail(QStringLiteral("an annotation across the join is wrong: ") + span(edit, QStringLiteral("back")));
    if (!at(edit, QStringLiteral("after"), 3, 5))
        fail(QStringLiteral("an annotation after the cut did not move up: ") + span(edit, QStringLiteral("after")));

    const std::vector<AudioTrack>& added = edit.audio.added;
    if (added.size() != 2)
        fail(QStringLiteral("a cut left %1 added tracks, not 2").arg(added.size()));
    // Finds a track by its source, so the check does not care in which order the cut leaves the
    // tracks. The fixed bound of 2 rests on the size check just above.
    const auto bySource = [&](const QString& source) -> const AudioTrack* {
        for (size_t i = 0; i < 2; ++i) {
            if (added[i].source == source)
                return &added[i];
        }
        return nullptr;
    };
    const AudioTrack* after = bySource(QStringLiteral("after.m4a"));
    const AudioTrack* across = bySource(QStringLiteral("across.m4a"));
    if (!after || !across)
        fail(QStringLiteral("a cut lost one of the added tracks entirely"));
    if (!about(after->start, 3) || !about(after->duration, 2))
        fail(QStringLiteral("narration after a cut sits at ") + number(after->start) + QStringLiteral("s for ")
            + number(after->duration) + QStringLiteral("s, wanted 3s/2s"));
    // The take ran from 2.5 to 6.5. The cut swallows its first 2.5 s, up to 5, so it resumes at
    // the join at 2, plays from 2.5 s into its source, and has 4 - 2.5 = 1.5 s left.
    if (!about(across->start, 2) || !about(across->sourceStart, 2.5) || !about(across->duration, 1.5))
        fail(QStringLiteral("a take the cut took the head of is ") + number(across->start) + QStringLiteral("s +")
            + number(across->sourceStart) + QStringLiteral("s for ") + number(across->duration)
            + QStringLiteral("s, wanted 2s/+2.5s/1.5s"));
}

// Here the gap lies wholly inside the take, which runs from 0.5 to 6.5, so something must remain
// on both sides of it and one track becomes two.
void closingARangeInsideOneTake()
{
    EditState edit
        = scenario(10, { 2, 5 }, {}, { narration(QStringLiteral("a.m4a"), QStringLiteral("Narration 1"), 0.5, 6) });
    edit.closeOutputGap(TimeRange { 2, 5 });
    if (edit.audio.added.size() != 2)
        fail(QStringLiteral("a cut inside a take made %1 pieces, not 2").arg(edit.audio.added.size()));
    // The piece before the gap is expected first in the list and the piece after it second.
    const AudioTrack& head = edit.audio.added[0];
    const AudioTrack& tail = edit.audio.added[1];
    // The tail begins at the join at 2. It was heard at 5 before, which is 5 - 0.5 = 4.5 s into
    // the source, and 6.5 - 5 = 1.5 s of it remain.
    if (!about(tail.start, 2) || !about(tail.sourceStart, 4.5) || !about(tail.duration, 1.5))
        fail(QStringLiteral("the tail of a split take is ") + number(tail.start) + QStringLiteral("s +")
            + number(tail.sourceStart) + QStringLiteral("s for ") + number(tail.duration)
            + QStringLiteral("s, wanted 2s/+4.5s/1.5s"));
    // Both pieces come from one track, so a plain copy would carry the same id and the two could
    // not be told apart by it.
    if (head.id == tail.id)
        fail(QStringLiteral("the two halves of a split take share one identity"));
}

void changingASpeedAndBack()
{
    EditState edit = scenario(8, { 4 },
        { textAnnotation(QStringLiteral("under"), 1, 3), textAnnotation(QStringLiteral("later"), 5, 6) },
        { narration(QStringLiteral("t.m4a"), QStringLiteral("Narration 1"), 6, 1) });
    // At double speed the first clip takes 2 s instead of 4. Times inside it are halved, so 1–3
    // becomes 0.5–1.5, and times after it move 2 s earlier, so 5 becomes 3 and the narration goes
    // from 6 to 4.
    edit.setSpeed(0, 2);
    const Annotation& under = annotationAt(edit, 0);
    if (!about(under.start, 0.5) || !about(under.end, 1.5))
        fail(QStringLiteral("an annotation inside a 2× clip did not stretch with it: ") + number(under.start)
            + QStringLiteral("–") + number(under.end));
    const Annotation& later = annotationAt(edit, 1);
    if (!about(later.start, 3))
        fail(QStringLiteral("an annotation after a 2× clip is at ") + number(later.start)
            + QStringLiteral("s, wanted 3s"));
    if (!about(trackAt(edit, 0).start, 4))
        fail(QStringLiteral("narration after a 2× clip is at ") + number(trackAt(edit, 0).start)
            + QStringLiteral("s, wanted 4s"));

    edit.setSpeed(0, 1);
    // The items are fetched again, because references taken before the second setSpeed may no
    // longer be valid. Going back to speed 1 must restore the original starts of 1, 5 and 6.
    if (!about(annotationAt(edit, 0).start, 1) || !about(annotationAt(edit, 1).start, 5)
        || !about(trackAt(edit, 0).start, 6))
        fail(QStringLiteral("undoing a speed change did not put the clock back"));
}

void insertingAClip()
{
    EditState edit = scenario(6, { 3 }, { textAnnotation(QStringLiteral("one"), 4, 5) },
        { narration(QStringLiteral("t.m4a"), QStringLiteral("Narration 1"), 4.5, 1) });
    // A 2 s clip goes in at 3 s, exactly on the join between the two existing clips, so neither
    // has to be divided. What lay after the join moves by 2 s: 4 becomes 6 and 4.5 becomes 6.5.
    edit.insert(ClipSegment { QUuid::createUuid(), 0, 2, 1, QStringLiteral("clip.mov"), std::nullopt }, 3);
    const double annotationStart = annotationAt(edit, 0).start;
    const double trackStart = trackAt(edit, 0).start;
    if (!about(annotationStart, 6) || !about(trackStart, 6.5))
        fail(QStringLiteral("an inserted clip did not carry what came after it (") + number(annotationStart)
            + QStringLiteral("s, ") + number(trackStart) + QStringLiteral("s)"));
}

} // namespace

void checkCutMath()
{
    CutList cuts = fullClip(6);
    if (cuts.segments.size() != 1)
        fail(QStringLiteral("a fresh cut list should be one clip"));
    if (!about(cuts.outputDuration(), 6))
        fail(QStringLiteral("full list should run the full length"));
    if (!cuts.split(2))
        fail(QStringLiteral("split at 2s was refused"));
    if (!cuts.split(4))
        fail(QStringLiteral("split at 4s was refused"));
    if (cuts.segments.size() != 3)
        fail(QStringLiteral("expected 3 clips, got %1").arg(cuts.segments.size()));
    if (!about(cuts.outputDuration(), 6))
        fail(QStringLiteral("splitting changed the duration"));
    // A split at 0 would leave a clip of no length in front, so it must be refused and leave the
    // list as it was.
    if (cuts.split(0))
        fail(QStringLiteral("split at the very start should be refused"));
    if (cuts.segments.size() != 3)
        fail(QStringLiteral("a refused split still changed the list"));

    // Takes source 2–4 out, leaving 0–2 and 4–6, which play back to back for 4 s.
    deleteClip(cuts, cuts.segments[1].id);
    if (cuts.segments.size() != 2)
        fail(QStringLiteral("delete did not remove a clip"));
    if (!about(cuts.outputDuration(), 4))
        fail(QStringLiteral("after cutting 2s out, expected 4s, got ") + number(cuts.outputDuration()));
    if (const double source = cuts.sourceTime(1); !about(source, 1))
        fail(QStringLiteral("output 1s mapped to ") + number(source));
    // The first clip fills output 0–2, so output 3 is 1 s into the clip that starts at source 4,
    // which gives 5.
    if (const double source = cuts.sourceTime(3); !about(source, 5))
        fail(QStringLiteral("output 3s mapped to ") + number(source));
    // Source 3 was in the deleted clip, so the answer has to be an empty optional and not the
    // nearest join.
    if (cuts.outputTime(3))
        fail(QStringLiteral("a moment inside a removed range should have no output time"));
    if (const std::optional<double> output = cuts.outputTime(5); !output || !about(*output, 3))
        fail(QStringLiteral("source 5s should be output 3s"));

    // Two clips are left: the first call removes one, and the second meets the size check in
    // deleteClip and changes nothing.
    deleteClip(cuts, cuts.segments[0].id);
    deleteClip(cuts, cuts.segments[0].id);
    if (cuts.segments.size() != 1)
        fail(QStringLiteral("the final clip should not be removable"));

    pass(QStringLiteral("cut list: split, delete, and both time mappings"));
    checkCutRebasing();
}

void checkCutRebasing()
{
    removingTheMiddleClip();
    closingARangeInsideOneTake();
    changingASpeedAndBack();
    insertingAClip();
    pass(QStringLiteral("cut rebasing: annotations trimmed, moved or dropped, and a take split at the cut"));
}

void checkClipSpeedMath()
{
    CutList cuts = fullClip(6);
    cuts.split(2);
    // Set directly on the segment, since a bare cut list has no annotations or tracks to carry
    // along. Source 0–2 now takes 1 s, followed by 4 s at normal speed.
    cuts.segments[0].speed = 2;
    if (!about(cuts.outputDuration(), 5))
        fail(QStringLiteral("2s at 2x plus 4s should run 5s, got ") + number(cuts.outputDuration()));
    if (!about(cuts.sourceTime(0.5), 1))
        fail(QStringLiteral("output 0.5s inside a 2x clip should be source 1s"));
    // The fast clip uses up the first second of output, and the remaining second runs from source
    // 2 to 3.
    if (!about(cuts.sourceTime(2), 3))
        fail(QStringLiteral("output 2s should be source 3s after a 2x clip"));
    if (const std::optional<double> output = cuts.outputTime(1); !output || !about(*output, 0.5))
        fail(QStringLiteral("source 1s inside a 2x clip should be output 0.5s"));
    if (const std::optional<double> output = cuts.outputTime(3); !output || !about(*output, 2))
        fail(QStringLiteral("source 3s should be output 2s"));
    // Splits take output time. Output 0.5 at double speed is source 1, so the halves cover source
    // 0–1 and 1–2, each lasting 0.5 s, and the total stays 0.5 + 0.5 + 4 = 5.
    if (!cuts.split(0.5))
        fail(QStringLiteral("split inside a 2x clip was refused"));
    // The size is tested first so that the two indexes are valid.
    if (cuts.segments.size() < 2 || cuts.segments[0].speed != 2 || cuts.segments[1].speed != 2)
        fail(QStringLiteral("halves of a 2x clip lost their speed"));
    if (!about(cuts.segments[0].end, 1))
        fail(QStringLiteral("split at output 0.5s in a 2x clip should cut at source 1s"));
    if (!about(cuts.outputDuration(), 5))
        fail(QStringLiteral("splitting a 2x clip changed timing"));

    // A clip as stored before clips had speeds; a decoding error is the answer itself and passes through.
    const ClipSegment old = json::decode<ClipSegment>(
        QByteArrayLiteral(R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","start":0,"end":4})"));
    if (old.speed != 1)
        fail(QStringLiteral("a clip without a speed should play at 1x"));

    pass(QStringLiteral("clip speed: mappings scale, splits keep speed, old clips play at 1x"));
}

} // namespace tavrin::SelfTest
