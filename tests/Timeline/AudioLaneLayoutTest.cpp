/*
 * Checks the audio lanes' arithmetic, texts and channel switch through static calls on plain
 * values, with no window or document. Heights, rectangles and bars are compared with worked
 * numbers in points. The switch test writes a channel's edit into a fresh audio state, flips it
 * and reads the state back, for the changed channel and for the other one.
 */
#include "Timeline/AudioLaneLayout.h"

#include "Timeline/TimelineLayout.h"

#include <gtest/gtest.h>

using namespace tavrin;

// A row is 28 high with 3 between rows, and a take counts as one more row: three rows and a take
// give 4 × 28 + 3 × 3 = 121. The group adds the header's 20, and 5 more when the rows area is not
// zero, hence 146. Folded, the area is 0 and the group is 20, even while a take records.
TEST(AudioLaneLayout, RowsAreaAndGroupHeights)
{
    const struct {
        int rows;
        bool take;
        bool collapsed;
        double area;
        double group;
    } cases[] = {
        { 0, false, false, 0, 20 }, // no sound, no take: the header alone
        { 2, false, false, 59, 84 }, // system audio and microphone
        { 0, true, false, 28, 53 }, // a take alone
        { 3, true, false, 121, 146 }, { 2, true, true, 0, 20 }, // folded while a take records
    };
    for (const auto& row : cases) {
        const double area = AudioLaneLayout::rowsHeight(row.rows, row.take, row.collapsed);
        EXPECT_EQ(area, row.area) << row.rows << " rows, take " << row.take;
        EXPECT_EQ(AudioLaneLayout::groupHeight(area), row.group) << row.rows << " rows, take " << row.take;
    }
    // Three annotation rows and two open audio rows.
    EXPECT_EQ(TimelineLayout::lanesHeight(3, AudioLaneLayout::rowsHeight(2, false, false)), 270);
}

// A block starts 1 point after its time and is 2 points narrower than its length: 1 s from 2 s at
// 100 points a second runs from 201 for 98. Short ones are widened, a block to 20 and a take to
// 60, so 0.3 s gives a take of 60 and not 28.
TEST(AudioLaneLayout, BlocksTakesAndBars)
{
    EXPECT_EQ(AudioLaneLayout::blockRect(0, 0.05, 100), QRectF(1, 0, 20, 28));
    EXPECT_EQ(AudioLaneLayout::blockRect(2, 1, 100), QRectF(201, 0, 98, 28));
    EXPECT_EQ(AudioLaneLayout::takeRect(0, 0.3, 100), QRectF(1, 0, 60, 28));
    EXPECT_EQ(AudioLaneLayout::takeRect(1, 2, 100), QRectF(101, 0, 198, 28));

    // One bar for each full 3 points of width, and at least one: 5.9 still gives 1, 6 gives 2.
    EXPECT_EQ(AudioLaneLayout::barCount(0), 1);
    EXPECT_EQ(AudioLaneLayout::barCount(5.9), 1);
    EXPECT_EQ(AudioLaneLayout::barCount(6), 2);
    EXPECT_EQ(AudioLaneLayout::barCount(300), 100);

    // Four bars over two peaks use each peak twice. The quiet peak of 0.01 is raised to the floor
    // of 0.04.
    const std::vector<float> peaks { 0.5f, 0.01f };
    const double expected[] = { 0.5, 0.5, 0.04, 0.04 };
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(AudioLaneLayout::barValue(peaks, i, 4), expected[i]) << i;
    // With no peaks to read, a bar has a fixed height of 0.12, above the floor for quiet sound.
    EXPECT_DOUBLE_EQ(AudioLaneLayout::barValue({}, 3, 4), 0.12);
    // More bars than peaks past the end stay on the last peak.
    EXPECT_DOUBLE_EQ(AudioLaneLayout::barValue(peaks, 9, 4), 0.04);
}

TEST(AudioLaneLayout, SummariesAndHelp)
{
    AudioRow system { .id = QStringLiteral("systemAudio"),
        .kind = AudioRow::Capture { CaptureChannel::systemAudio },
        .label = QStringLiteral("System audio") };
    AudioRow take { .id = QUuid::createUuid().toString(QUuid::WithoutBraces),
        .kind = AudioRow::Added { QUuid::createUuid() },
        .label = QStringLiteral("Narration 1") };
    EXPECT_EQ(AudioLaneLayout::summary({}), QStringLiteral("no sound in this project"));
    EXPECT_EQ(AudioLaneLayout::summary({ system }), QStringLiteral("1 track"));
    // Both rows are muted from here on. The summary then gains its muted part, which a lone
    // unmuted row does not show, while the block help below reads the same whether muted or not.
    system.isMuted = take.isMuted = true;
    EXPECT_EQ(AudioLaneLayout::summary({ system, take }), QStringLiteral("2 tracks · 2 muted"));

    EXPECT_EQ(AudioLaneLayout::blockHelp(take),
        QStringLiteral("Narration 1 — drag is not supported yet; Backspace removes it"));
    EXPECT_EQ(AudioLaneLayout::blockHelp(system),
        QStringLiteral("System audio, recorded with the video — Backspace removes it from the export"));
    // The text names what a click would do, not the present state, so a muted row offers to
    // unmute.
    EXPECT_EQ(AudioLaneLayout::muteHelp(system), QStringLiteral("Unmute System audio"));
    system.isMuted = false;
    EXPECT_EQ(AudioLaneLayout::muteHelp(system), QStringLiteral("Mute System audio"));
}

// The Audio menu's switch of a captured channel.
TEST(AudioLaneLayout, ChannelSwitches)
{
    // Removed and muted are separate flags, and either one shows the channel as off. Switching on
    // clears both; switching off sets only the muted flag, which is why the row stays.
    const struct {
        const char* name;
        ChannelEdit before;
        bool shownOn;
        bool switchTo;
        ChannelEdit after;
    } cases[] = {
        { "a muted channel switched on is unmuted", { .isMuted = true }, false, true, {} },
        { "a deleted channel switched on comes back unmuted", { .isRemoved = true }, false, true, {} },
        { "a deleted, muted one too", { .isRemoved = true, .isMuted = true }, false, true, {} },
        { "switched off, a channel is muted and keeps its row", {}, true, false, { .isMuted = true } },
    };
    for (const CaptureChannel channel : allCaptureChannels) {
        for (const auto& row : cases) {
            // A new state for each case, so the other channel starts from the default edit it is
            // compared with at the end.
            AudioState audio;
            AudioLaneLayout::channelEdit(audio, channel) = row.before;
            EXPECT_EQ(AudioLaneLayout::isChannelOn(audio, channel), row.shownOn) << row.name;
            AudioLaneLayout::switchChannel(audio, channel, row.switchTo);
            EXPECT_EQ(AudioLaneLayout::channelEdit(audio, channel), row.after) << row.name;
            // The other channel is left alone.
            const CaptureChannel other
                = channel == CaptureChannel::systemAudio ? CaptureChannel::microphone : CaptureChannel::systemAudio;
            EXPECT_EQ(AudioLaneLayout::channelEdit(audio, other), ChannelEdit()) << row.name;
        }
    }
}
