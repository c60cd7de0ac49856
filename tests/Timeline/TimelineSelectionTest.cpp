/*
 * Describes the timeline's selection as a value that is either nothing, one clip, one zoom, one
 * audio row or a set of annotations. Toggling and removing return a new selection and act on
 * annotation ids only, and a set that runs empty turns into no selection. Equality and hashing
 * treat the annotations as an unordered set, so selections can serve as keys in Qt's and the
 * standard library's hash containers.
 */
#include "Timeline/TimelineSelection.h"

#include <QSet>
#include <gtest/gtest.h>

#include <unordered_set>

using namespace tavrin;

namespace {

// Fixed ids rather than random ones, so the hashes compared below have the same input on every
// run.
const QUuid a = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
const QUuid b = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));
const QUuid c = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000c}"));

} // namespace

// The whole table of toggling and removing, with the id also used as the clip's and zoom's id.
TEST(TimelineSelection, TogglingAndRemovingFollowTheShiftClickRules)
{
    using S = TimelineSelection;
    struct Case {
        const char* receiver;
        S selection;
        S toggled;
        S removed;
    };
    // Toggling replaces anything that is not an annotation set, but within a set it adds or takes
    // out the one id. Removing leaves the other cases alone even when their id is equal: a clip
    // with id a stays selected when annotation a goes.
    const Case cases[] = {
        { "none", S::none(), S::annotation(a), S::none() },
        { "clip of the same id", S::clip(a), S::annotation(a), S::clip(a) },
        { "another clip", S::clip(b), S::annotation(a), S::clip(b) },
        { "zoom", S::zoom(a), S::annotation(a), S::zoom(a) },
        { "audio row", S::audio(QStringLiteral("microphone")), S::annotation(a),
            S::audio(QStringLiteral("microphone")) },
        { "a set without the id", S::annotations({ b, c }), S::annotations({ a, b, c }), S::annotations({ b, c }) },
        { "a set with the id and others", S::annotations({ a, b }), S::annotation(b), S::annotation(b) },
        { "only the id", S::annotation(a), S::none(), S::none() },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.receiver);
        const S before = row.selection;
        EXPECT_EQ(row.selection.toggling(a), row.toggled);
        EXPECT_EQ(row.selection.removing(a), row.removed);
        EXPECT_EQ(row.selection, before) << "the receiver stays as it was";
    }
}

TEST(TimelineSelection, SoleAnnotationOnlyForASetOfOne)
{
    using S = TimelineSelection;
    EXPECT_EQ(S::annotation(a).soleAnnotation(), a);
    EXPECT_EQ(S::annotation(a).toggling(b).soleAnnotation(), std::nullopt);
    // Taking b out of { a, b } leaves one member, so the sole annotation follows the current set
    // and not the way it was reached.
    EXPECT_EQ(S::annotations({ a, b }).toggling(b).soleAnnotation(), a);
    for (const S& other : { S::none(), S::clip(a), S::zoom(a), S::audio(QStringLiteral("x")) })
        EXPECT_EQ(other.soleAnnotation(), std::nullopt);
    EXPECT_TRUE(S::annotations({}).isNone()) << "an empty set is never a selection";
}

// Sets compare as sets, cases never equal each other, and hashing agrees (a hash set holds each value once).
TEST(TimelineSelection, EqualityAndHashOfCasesAndSets)
{
    using S = TimelineSelection;
    EXPECT_EQ(S::annotations({ a, b }), S::annotations({ b, a }));
    // The right side gathers the same ids in the order c, b, a, so a hash that depended on order
    // would fail here.
    EXPECT_EQ(qHash(S::annotations({ a, b, c })), qHash(S::annotation(c).toggling(b).toggling(a)));
    EXPECT_NE(S::clip(a), S::zoom(a));
    EXPECT_NE(S::clip(a), S::annotation(a));
    EXPECT_NE(S::annotations({ a, b }), S::annotation(a));

    // The id a recurs as clip, zoom and annotation on purpose: only the case sets them apart.
    const std::vector<S> distinct { S::none(), S::clip(a), S::clip(b), S::zoom(a), S::annotation(a),
        S::annotations({ a, b }), S::audio(QStringLiteral("systemAudio")), S::audio(QStringLiteral("microphone")) };
    QSet<S> qtSet;
    std::unordered_set<S> stdSet;
    for (const S& selection : distinct) {
        qtSet.insert(selection);
        stdSet.insert(selection);
    }
    // Equal to a set already held but built in the other order, so neither container may grow.
    qtSet.insert(S::annotations({ b, a }));
    stdSet.insert(S::annotations({ b, a }));
    EXPECT_EQ(qtSet.size(), qsizetype(distinct.size()));
    EXPECT_EQ(stdSet.size(), distinct.size());
    // The case goes into the hash along with the id, which keeps a clip and a zoom with one id
    // from colliding.
    EXPECT_NE(S::clip(a).hash(), S::zoom(a).hash());
}
