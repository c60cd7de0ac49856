/*
 * Pins the audio side of a project: what happens to an added track when a time range is cut out,
 * the text that identifies a layout, and the stored JSON. Cutting maps one track to zero, one or
 * two pieces, which must agree on timing, identity and everything else they inherit. The layout
 * text covers sources, timing and removed channels but leaves out gain, muting and labels. The
 * JSON cases share one complete sample, which the rejection rows alter one value at a time.
 */
#include "Project/AudioState.h"
#include "RecordJson.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Gain 0.7 and the muted flag differ from a track's defaults of 1 and false, so a piece that was
// built afresh instead of copied from its original would be noticed.
AudioTrack track(QString source, double start, double duration, double sourceStart = 0)
{
    AudioTrack t;
    t.source = std::move(source);
    t.label = QStringLiteral("Narration 1");
    t.origin = AudioOrigin::narration;
    t.start = start;
    t.duration = duration;
    t.sourceStart = sourceStart;
    t.gain = 0.7;
    t.isMuted = true;
    return t;
}

const char* kAudio =
    R"({"added":[{"duration":2.5,"gain":0.8,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","isMuted":true,)"
    R"("label":"Voice over","origin":"narration","source":"take1.m4a","sourceStart":0.5,"start":1}],)"
    R"("isCollapsed":true,"microphone":{"gain":1,"isMuted":true,"isRemoved":false},)"
    R"("systemAudio":{"gain":0.5,"isMuted":false,"isRemoved":true}})";

} // namespace

TEST(AudioTrack, ClosingAGap)
{
    struct Piece {
        double start;
        double sourceStart;
        double duration;
        // Whether the piece keeps the id of the track it came from. Of two pieces just the first
        // does, as two tracks with one id could not be told apart.
        bool sameId;
    };
    struct Case {
        const char* name;
        double start;
        double duration;
        TimeRange removed;
        std::vector<Piece> pieces;
    };
    // In the first case the track spans 2 to 6 and loses 3 to 4: the head stays at 2 for 1 second,
    // and the tail moves to 3, reads its source from 2 and lasts 2. Differences of 0.0005 at an
    // edge count as touching, so such a track is moved or kept whole instead of trimmed. Leftovers
    // of 0.03 or 0.04 seconds are dropped, and a tail whose head was dropped inherits the id. A
    // reversed range must not push later tracks by its negative length.
    const Case cases[] = {
        {"gap inside: head and tail", 2, 4, {3, 4}, {{2, 0, 1, true}, {3, 2, 2, false}}},
        {"track just after the gap moves earlier", 2, 4, {1, 2.0005}, {{0.9995, 0, 4, true}}},
        {"track after the gap moves by its length", 2, 4, {0, 1}, {{1, 0, 4, true}}},
        {"sliver head vanishes, tail keeps the id", 2, 4, {2.03, 5}, {{2.03, 3, 1, true}}},
        {"sliver tail vanishes", 2, 4, {3, 5.96}, {{2, 0, 1, true}}},
        {"covered track vanishes", 2, 4, {1, 7}, {}},
        {"track ending at the gap stays", 2, 1.0005, {3, 4}, {{2, 0, 1.0005, true}}},
        {"track before the gap stays", 0, 1, {3, 4}, {{0, 0, 1, true}}},
        {"reversed range moves nothing", 6, 1, {5, 4}, {{6, 0, 1, true}}},
        {"negative duration inside vanishes", 3.5, -0.4, {3, 4}, {}},
        {"negative duration ending before the gap stays", 3.5, -1, {3, 4}, {{3.5, 0, -1, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioTrack original = track(QStringLiteral("take.m4a"), c.start, c.duration);
        const std::vector<AudioTrack> pieces = original.closing(c.removed);
        // Stops here on a wrong count, since the loop indexes both lists.
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_DOUBLE_EQ(pieces[i].start, c.pieces[i].start);
            EXPECT_DOUBLE_EQ(pieces[i].sourceStart, c.pieces[i].sourceStart);
            EXPECT_DOUBLE_EQ(pieces[i].duration, c.pieces[i].duration);
            EXPECT_EQ(pieces[i].id == original.id, c.pieces[i].sameId);
            EXPECT_EQ(pieces[i].source, original.source);
            EXPECT_EQ(pieces[i].label, original.label);
            EXPECT_EQ(pieces[i].origin, original.origin);
            EXPECT_EQ(pieces[i].gain, original.gain);
            EXPECT_EQ(pieces[i].isMuted, original.isMuted);
        }
    }
}

TEST(AudioState, LayoutText)
{
    AudioState micOff;
    micOff.microphone.isRemoved = true;
    micOff.added = {track(QStringLiteral("a.m4a"), 1, 2.5)};
    // Copied from micOff, so the removed microphone carries over and its mark has to come after
    // both tracks.
    AudioState twoTracks = micOff;
    twoTracks.added.push_back(track(QStringLiteral("b.wav"), 0, 3, 0.5));
    AudioState bothOff;
    bothOff.systemAudio.isRemoved = true;
    bothOff.microphone.isRemoved = true;
    AudioState unusualNumbers;
    unusualNumbers.added = {track(QStringLiteral("c.m4a"), 1.0 / 3, 1e20, 0.0001)};
    unusualNumbers.added.push_back(track(QStringLiteral("d.m4a"), 123456789, 1e-7, 12.25));

    struct Case {
        const char* name;
        AudioState state;
        const char* layout;
    };
    const Case cases[] = {
        {"neutral", AudioState::none(), ""},
        {"one track, microphone off", micOff, "a.m4a@1.0+0.0/2.5|-mic"},
        {"tracks in order before the channels", twoTracks, "a.m4a@1.0+0.0/2.5|b.wav@0.0+0.5/3.0|-mic"},
        {"both channels off", bothOff, "-system|-mic"},
        {"shortest round-trip numbers", unusualNumbers,
         "c.m4a@0.3333333333333333+0.0001/1e+20|d.m4a@123456789.0+12.25/1e-07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state.layout(), QString::fromUtf8(c.layout));
    }

    // What only changes the mix leaves the layout alone.
    AudioState mixed = twoTracks;
    // Muted is not removed: the channel stays part of the layout, and just isRemoved adds
    // "-system".
    mixed.systemAudio.isMuted = true;
    mixed.microphone.gain = 0.2;
    mixed.added[0].gain = 2;
    mixed.added[0].isMuted = false;
    mixed.added[0].label = QStringLiteral("Renamed");
    mixed.added[0].origin = AudioOrigin::imported;
    // Neither identity nor the collapsed flag below is part of the text, so two states with equal
    // layouts can still be unequal as values.
    mixed.added[0].id = QUuid::createUuid();
    mixed.isCollapsed = true;
    EXPECT_EQ(mixed.layout(), twoTracks.layout());
}

TEST(AudioState, RoundTripsItsJson)
{
    const AudioState state = expectCanonical<AudioState>(kAudio);
    ASSERT_EQ(state.added.size(), 1u);
    EXPECT_EQ(state.added[0].origin, AudioOrigin::narration);
    EXPECT_TRUE(state.systemAudio.isRemoved);
    EXPECT_TRUE(state.microphone.isMuted);
    EXPECT_TRUE(state.isCollapsed);
    EXPECT_EQ(decoded<AudioState>(state.toJson()), state);

    // Values at their defaults are written too, because the channels' keys are required on
    // reading. A gain of 1 appears as 1 here, unlike the 1.0 style of the layout text.
    EXPECT_EQ(json::toCompactBytes(AudioState::none().toJson()),
              QByteArray(R"({"added":[],"isCollapsed":false,"microphone":{"gain":1,"isMuted":false,"isRemoved":false},)"
                         R"("systemAudio":{"gain":1,"isMuted":false,"isRemoved":false}})"));
}

TEST(AudioState, SmallestTrackTakesDefaults)
{
    const QJsonValue json = parseJson(R"({"source":"x.wav","label":"x","origin":"imported"})");
    const AudioTrack t = decoded<AudioTrack>(json);
    EXPECT_FALSE(t.id.isNull());
    EXPECT_NE(t.id, decoded<AudioTrack>(json).id);
    EXPECT_EQ(t.origin, AudioOrigin::imported);
    EXPECT_EQ(t.start, 0);
    EXPECT_EQ(t.sourceStart, 0);
    EXPECT_EQ(t.duration, 0);
    EXPECT_EQ(t.gain, 1);
    EXPECT_FALSE(t.isMuted);
    EXPECT_EQ(t.toJson().toObject().size(), 9) << "all nine keys are written";
}

TEST(AudioState, RejectsBadInput)
{
    // The second argument is the path of the object whose keys are tested, with the empty path for
    // the outermost one. Channels need all three of their keys, while a track needs just these
    // three of its nine and fills in the rest.
    expectEachRequired<AudioState>(kAudio, "", {"added", "systemAudio", "microphone", "isCollapsed"});
    expectEachRequired<AudioState>(kAudio, "systemAudio", {"isRemoved", "isMuted", "gain"});
    expectEachRequired<AudioState>(kAudio, "added[0]", {"source", "label", "origin"});
    // The index of the track is part of the reported path. As with annotations, 0 does not pass
    // for false, "1" does not pass for a number, and a source has to be a bare file name.
    expectRejected<AudioState>(
        kAudio,
        {
            {"unknown origin", "added[0].origin", QJsonValue("recorded"),
             "Unknown value \u201crecorded\u201d at added[0].origin."},
            {"gain as text", "microphone.gain", QJsonValue("1"), "Expected a number at microphone.gain."},
            {"collapsed as number", "isCollapsed", QJsonValue(0), "Expected true or false at isCollapsed."},
            {"track start as text", "added[0].start", QJsonValue("1"), "Expected a number at added[0].start."},
            {"source leaves the audio folder", "added[0].source", QJsonValue("../capture.mov"),
             "\u201c../capture.mov\u201d is not a plain file name at added[0].source."},
            {"absolute source", "added[0].source", QJsonValue("/tmp/x.wav"),
             "\u201c/tmp/x.wav\u201d is not a plain file name at added[0].source."},
        });
}

TEST(AudioState, ChannelRawValues)
{
    EXPECT_EQ(toString(CaptureChannel::systemAudio), QStringLiteral("systemAudio"));
    EXPECT_EQ(toString(CaptureChannel::microphone), QStringLiteral("microphone"));
    EXPECT_EQ(toString(AudioOrigin::narration), QStringLiteral("narration"));
    for (CaptureChannel channel : allCaptureChannels) {
        CaptureChannel back{};
        EXPECT_TRUE(fromString(toString(channel), back));
        EXPECT_EQ(back, channel);
    }
    CaptureChannel none{};
    // The layout text shortens this channel to "mic", but the stored raw value is "microphone" and
    // the short form must not be read.
    EXPECT_FALSE(fromString(QStringLiteral("mic"), none));
}
