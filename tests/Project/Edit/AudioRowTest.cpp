/*
 * Checks how the audio part of an edit turns into the rows shown for it: first the recording's
 * capture channels that are still switched on, then the added tracks. Each expected row is one
 * line of text, and describe() turns the real rows into the same form, so a mismatch shows the
 * whole list. The capture channels come from the metadata, while mute, gain and removal come from
 * the edit. The last test goes the other way and uses a row to find the source whose mute it
 * flips.
 */
#include "TestSupport/EditFixtures.h"
#include "Project/AudioRow.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The expected strings name files relative to this folder, so it must be the same path the project
// is built with.
const QString kBundle = QStringLiteral("/tmp/rows/R.tavrin");

// One line per row: id, label, symbol, start+duration, muted, gain, file relative to the bundle and track.
QStringList describe(const std::vector<AudioRow>& rows)
{
    QStringList lines;
    for (const AudioRow& row : rows) {
        // An added row has its track's UUID as id, so the fixed word "added" stands in and the id
        // is checked separately. The nine strings go into a single arg() call, which fills all
        // places in one pass; a percent sign in a label is then not taken for another place.
        lines.append(QStringLiteral("%1|%2|%3|%4+%5|%6|%7|%8#%9")
                         .arg(std::holds_alternative<AudioRow::Capture>(row.kind) ? row.id : QStringLiteral("added"),
                              row.label, row.symbol, QString::number(row.start), QString::number(row.duration),
                              row.isMuted ? QStringLiteral("muted") : QStringLiteral("on"),
                              QString::number(row.gain), QDir(kBundle).relativeFilePath(row.file),
                              QString::number(row.fileTrack)));
    }
    return lines;
}

} // namespace

TEST(AudioRows, CaptureChannelsInFileOrder)
{
    struct Case {
        bool system;
        bool microphone;
        std::vector<CaptureChannel> channels;
    };
    // A channel's position here is also its track number in capture.mov, as the next test expects:
    // the microphone is track 1 behind system audio and track 0 alone.
    const Case cases[] = {
        {true, true, {CaptureChannel::systemAudio, CaptureChannel::microphone}},
        {false, true, {CaptureChannel::microphone}},
        {true, false, {CaptureChannel::systemAudio}},
        {false, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditState::captureChannels(metadata(c.system, c.microphone)), c.channels);
}

TEST(AudioRows, ChannelsThatAreOnThenAddedTracks)
{
    struct Case {
        const char* name;
        CaptureMetadata metadata;
        std::function<void(EditState&)> change;
        QStringList rows;
    };
    // The row for track(2, 3): it starts at 2 and lasts 3, with the fixture's default file and
    // origin.
    const QString narration = QStringLiteral("added|Narration 1|mic|2+3|on|1|audio/take.m4a#0");
    const QString song = QStringLiteral("added|Song|music.note|0.5+4|muted|0.8|audio/song.mp3#0");
    // Switching a channel off hides its row but leaves the file alone, so the microphone stays on
    // track 1. Channel rows span the whole output: 12.5 s normally, but 2 s in the last case,
    // where 4 s of A.mov play at speed 2.
    const Case cases[] = {
        {"both channels, microphone off", metadata(true, true),
         [](EditState& e) { e.audio.microphone.isRemoved = true; },
         {"systemAudio|System audio|speaker.wave.2|0+12.5|on|1|capture.mov#0", narration, song}},
        {"both channels, system audio off keeps the microphone on track 1", metadata(true, true),
         [](EditState& e) { e.audio.systemAudio.isRemoved = true; },
         {"microphone|Microphone|mic|0+12.5|on|1|capture.mov#1", narration, song}},
        {"microphone only is track 0", metadata(false, true), [](EditState&) {},
         {"microphone|Microphone|mic|0+12.5|on|1|capture.mov#0", narration, song}},
        {"muted channel with a gain", metadata(true, true),
         [](EditState& e) {
             e.audio.systemAudio.isMuted = true;
             e.audio.microphone.gain = 0.5;
         },
         {"systemAudio|System audio|speaker.wave.2|0+12.5|muted|1|capture.mov#0",
          "microphone|Microphone|mic|0+12.5|on|0.5|capture.mov#1", narration, song}},
        {"recording deleted: the channels still have rows over the output", metadata(true, false),
         [](EditState& e) { e.cuts.segments = {clip(0, 4, 2, QStringLiteral("A.mov"))}; },
         {"systemAudio|System audio|speaker.wave.2|0+2|on|1|capture.mov#0", narration, song}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProject p = project(kBundle, c.metadata);
        p.edits.audio.added = {track(2, 3), track(0.5, 4, QStringLiteral("song.mp3"), AudioOrigin::imported)};
        p.edits.audio.added[1].isMuted = true;
        p.edits.audio.added[1].gain = 0.8;
        // Runs after the added tracks are set, so a case could alter those too.
        c.change(p.edits);
        const std::vector<AudioRow> rows = p.edits.audioRows(p);
        EXPECT_EQ(describe(rows), c.rows);
        // Added rows are identified by their track.
        const AudioTrack& song = p.edits.audio.added[1];
        // The row id is the UUID in upper case without braces, while the kind carries the QUuid
        // itself.
        EXPECT_EQ(rows.back().id, song.id.toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(rows.back().kind, AudioRow::Kind(AudioRow::Added{song.id}));
    }
}

TEST(AudioRows, TogglingMuteFlipsOnlyTheSourceBehindTheRow)
{
    RecordingProject p = project(kBundle);
    p.edits.audio.added = {track(0, 1), track(1, 1)};
    p.edits.audio.microphone.gain = 0.5;
    // The rows are taken once and then used on copies of the edit, so a toggle has to find its
    // source through the row's kind and not through any link to the edit.
    const std::vector<AudioRow> rows = p.edits.audioRows(p); // system, microphone, two tracks
    ASSERT_EQ(rows.size(), 4u);

    EditState edit = p.edits;
    edit.toggleAudioMute(rows[3]);
    EXPECT_FALSE(edit.audio.added[0].isMuted);
    EXPECT_TRUE(edit.audio.added[1].isMuted);
    edit.toggleAudioMute(rows[0]);
    EXPECT_TRUE(edit.audio.systemAudio.isMuted);
    EXPECT_FALSE(edit.audio.microphone.isMuted);
    // Two toggles must give back the whole channel state, including the gain of 0.5 set above.
    edit.toggleAudioMute(rows[1]);
    edit.toggleAudioMute(rows[1]);
    EXPECT_EQ(edit.audio.microphone, p.edits.audio.microphone);

    // The row of a track that has gone changes nothing.
    EditState gone = p.edits;
    // Drops the second track, the one rows[3] names; the first track must not be toggled in its
    // place.
    gone.audio.added.pop_back();
    const EditState before = gone;
    gone.toggleAudioMute(rows[3]);
    EXPECT_EQ(gone, before);
}
