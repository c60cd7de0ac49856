/*
 * Runs the demo recording through its script, its finished bundle and its ways of ending early.
 * The pointer script is checked by one helper, used on the timeline held in memory and again on
 * the one read back from `cursor.json`, so writing and reading cannot change it unnoticed. The
 * movie is judged from outside through ffprobe and decoded pictures. The remaining tests end
 * `make` early through its options, or put a link at the folder's name, and look at what is left
 * on disk.
 */
#include "Tours/DemoRecording.h"

#include "Platform/Media/MovieConverter.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Project/CursorTimeline.h"
#include "Project/RecordingProject.h"
#include "Tours/TourError.h"

#include "TestSupport/CommandLine.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

int countOf(const CursorTimeline& timeline, CursorEventKind kind)
{
    return int(std::count_if(
        timeline.events.begin(), timeline.events.end(), [&](const CursorEvent& event) { return event.kind == kind; }));
}

// The first move sample at or after t.
const CursorEvent& moveAt(const CursorTimeline& timeline, double t)
{
    // Sample times are fractions such as 129 / 60, which may come out a hair under the decimal
    // asked for (2.15). The 1e-9 slack keeps that sample from being skipped for the next one, 1/60
    // s later.
    const auto found = std::find_if(timeline.events.begin(), timeline.events.end(),
        [&](const CursorEvent& event) { return event.kind == CursorEventKind::move && event.t >= t - 1e-9; });
    EXPECT_NE(found, timeline.events.end());
    return *found;
}

// Checks a pointer timeline against the demo's script.
void expectTheScript(const CursorTimeline& timeline)
{
    // 540 moves, 5 presses, 5 releases and 9 keys add up to 559, so together with the counts below
    // this leaves no room for another kind of event. A failed ASSERT returns from this helper
    // alone; the calling test goes on.
    ASSERT_EQ(timeline.events.size(), 559u);
    EXPECT_EQ(countOf(timeline, CursorEventKind::move), 540);
    EXPECT_EQ(countOf(timeline, CursorEventKind::leftDown), 5);
    EXPECT_EQ(countOf(timeline, CursorEventKind::leftUp), 5);
    EXPECT_EQ(countOf(timeline, CursorEventKind::key), 9);
    // Equal times pass, since the comparison is strict: a press may share its moment with a move
    // sample.
    EXPECT_TRUE(std::is_sorted(timeline.events.begin(), timeline.events.end(),
        [](const CursorEvent& a, const CursorEvent& b) { return a.t < b.t; }));
    EXPECT_EQ(timeline.events.front(), (CursorEvent { 0, 640, 560, CursorEventKind::move }));

    // Searched from the back, so the check holds whichever kind of event ends the timeline.
    const auto lastMove = std::find_if(timeline.events.rbegin(), timeline.events.rend(),
        [](const CursorEvent& event) { return event.kind == CursorEventKind::move; });
    // Moves are sampled 60 times a second from 0. Over 9 s that gives samples 0 to 539, and the
    // last lies one step short of the end, at about 8.983 s.
    EXPECT_NEAR(lastMove->t, 539.0 / 60, 1e-9);
    EXPECT_DOUBLE_EQ(lastMove->x, 460);
    EXPECT_DOUBLE_EQ(lastMove->y, 46);

    // Between two keyframes at one place the pointer rests; from 2.0 to 2.3 s it eases down into the menu.
    struct Sample {
        double t;
        double x;
        double y;
    };
    // The times fall on move samples (2.15 s is sample 129). That one is halfway through the ease
    // from 2.0 to 2.3 s, where the pointer has covered half of the 104 points: y = 46 + 52 = 98.
    const Sample samples[] = {
        { 1.5, 1005, 46 },
        { 5.0, 1178, 46 },
        { 2.15, 1005, 46 + 104 * 0.5 },
        { 7.5, 460, 46 },
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.t);
        const CursorEvent& move = moveAt(timeline, s.t);
        EXPECT_NEAR(move.x, s.x, 0.5);
        EXPECT_NEAR(move.y, s.y, 0.5);
    }
    // A sixth of the way through the ease the pointer has left 46 but is short of the midpoint's
    // 98. Only these bounds are checked, so the exact shape of the curve stays open.
    const CursorEvent& easing = moveAt(timeline, 2.05);
    EXPECT_GT(easing.y, 46);
    EXPECT_LT(easing.y, 46 + 104 * 0.5);

    // Every click is a press and a release 0.09 s later at one place; the keys type at the search field.
    for (size_t i = 0; i < timeline.events.size(); ++i) {
        const CursorEvent& event = timeline.events[i];
        if (event.kind == CursorEventKind::leftDown) {
            // The first release from the press onwards is its partner. This relies on the time
            // order checked above, and a second press before the release would show up as a wrong
            // interval.
            const auto up = std::find_if(timeline.events.begin() + long(i), timeline.events.end(),
                [](const CursorEvent& e) { return e.kind == CursorEventKind::leftUp; });
            ASSERT_NE(up, timeline.events.end());
            EXPECT_NEAR(up->t - event.t, 0.09, 1e-9);
            EXPECT_EQ(QPointF(up->x, up->y), QPointF(event.x, event.y));
        }
        if (event.kind == CursorEventKind::key) {
            EXPECT_EQ(QPointF(event.x, event.y), QPointF(460, 46));
        }
    }
    // A single sample means the recorded area stays put for the whole demo. Pointer positions are
    // in its 1280 x 800 points, half the movie's pixels each way.
    ASSERT_EQ(timeline.originSamples.size(), 1u);
    EXPECT_EQ(timeline.originSamples.front().rect, QRectF(0, 0, 1280, 800));
}

// What ffprobe says of the first video stream, as key=value lines.
QString probeStream(const QString& movie)
{
    // `-v error` keeps ffprobe's banner out and `noprint_wrappers=1` drops the section lines, so
    // the output can be compared as one string.
    return test::commandOutput(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,width,height,nb_frames"),
            QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), movie },
        60000);
}

// The presentation times of the video's packets, in order.
std::vector<double> packetTimes(const QString& movie)
{
    const QString text = test::commandOutput(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"), QStringLiteral("-of"),
            QStringLiteral("csv=p=0"), movie },
        60000);
    std::vector<double> times;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        times.push_back(line.trimmed().toDouble());
    // ffprobe lists packets in the order they are stored, which is decoding order. H.264 may store
    // a frame ahead of one shown earlier, so the times are sorted before they are matched to frame
    // numbers.
    std::sort(times.begin(), times.end());
    return times;
}

TEST(DemoRecording, TimelineFollowsTheScript)
{
    expectTheScript(DemoRecording::timeline());
}

// One full demo, made over an earlier folder, checked through the files it leaves.
TEST(DemoRecording, MakesACompleteBundleInPlaceOfTheFolder)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Caches/Tavrin/Demo"));
    // One old file lies at the top and one in a subfolder, so only a removal that goes down into
    // folders gets rid of both.
    test::writeFile(QDir(folder).filePath(QStringLiteral("stale.txt")), "from an earlier run");
    test::writeFile(QDir(folder).filePath(QStringLiteral("assets/old.png")), "an old picture");

    const RecordingProject made = DemoRecording::make(folder);

    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also
    // break the exact match.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList { QStringLiteral("capture.mov"), QStringLiteral("cursor.json"), QStringLiteral("project.json") }));

    const QString movie = QDir(folder).filePath(QStringLiteral("capture.mov"));
    EXPECT_EQ(test::streamList(movie), QStringList { QStringLiteral("video:h264") });
    // 270 frames are 9 s at 30 frames a second.
    EXPECT_EQ(probeStream(movie), QStringLiteral("codec_name=h264\nwidth=2560\nheight=1600\nnb_frames=270"));
    const std::vector<double> times = packetTimes(movie);
    ASSERT_EQ(times.size(), 270u);
    // The tolerance absorbs the rounding of printed times (1/30 reads 0.033333) yet is far below
    // the 0.0333 s between frames, so a dropped or doubled frame cannot pass. ASSERT ends the test
    // at the first wrong one.
    for (size_t n = 0; n < times.size(); ++n)
        ASSERT_NEAR(times[n], double(n) / 30, 1e-4) << "frame " << n;

    // Each frame shows the scene at its own time: the toast covers the fourth card only around 5.5 s.
    struct Shown {
        double seconds;
        bool toast;
    };
    // 5.5 s is frame 165 exactly, and 269 / 30 is the last frame of the movie.
    for (const Shown shown : { Shown { 0, false }, Shown { 5.5, true }, Shown { 269.0 / 30, false } }) {
        SCOPED_TRACE(shown.seconds);
        const QImage picture = MovieConverter::pictureAt(movie, shown.seconds, true);
        ASSERT_EQ(picture.size(), QSize(2560, 1600));
        // The point (1240, 140) is pixel (2480, 280). Encoding shifts colours a little, so dark
        // and light are told apart by wide limits instead of exact values.
        const int green = qGreen(picture.pixel(2 * 1240, 2 * 140));
        if (shown.toast)
            EXPECT_LT(green, 80);
        else
            EXPECT_GT(green, 220);
    }

    const CursorTimeline stored
        = CursorTimeline::fromFileBytes(test::readFile(QDir(folder).filePath(QStringLiteral("cursor.json"))));
    expectTheScript(stored);

    const RecordingProject loaded = RecordingProject::load(folder);
    EXPECT_DOUBLE_EQ(loaded.metadata.duration, 9);
    EXPECT_EQ(loaded.metadata.pixelSize, QSizeF(2560, 1600));
    EXPECT_EQ(loaded.metadata.pointSize, QSizeF(1280, 800));
    EXPECT_DOUBLE_EQ(loaded.metadata.scale, 2);
    EXPECT_EQ(loaded.metadata.frameRate, 30);
    EXPECT_TRUE(loaded.metadata.hasClickEvents);
    EXPECT_FALSE(loaded.metadata.hasSystemAudio || loaded.metadata.hasMicrophone || loaded.metadata.hasCamera);
    // The pointer is null when the target is of another kind, so this has to hold before the id is
    // read through it.
    ASSERT_NE(loaded.metadata.target.as<CaptureTarget::Display>(), nullptr);
    EXPECT_EQ(loaded.metadata.target.as<CaptureTarget::Display>()->id, 1u);
    // One clip from 0 to 9 at speed 1 is the whole recording, uncut.
    ASSERT_EQ(loaded.edits.cuts.segments.size(), 1u);
    const ClipSegment& clip = loaded.edits.cuts.segments.front();
    EXPECT_TRUE(clip.isFromRecording());
    EXPECT_DOUBLE_EQ(clip.start, 0);
    EXPECT_DOUBLE_EQ(clip.end, 9);
    EXPECT_DOUBLE_EQ(clip.speed, 1);
    EXPECT_EQ(loaded.timeline, made.timeline);
    EXPECT_EQ(loaded.edits, made.edits);
}

// A demo that stops or fails leaves no movie behind, and reports the cause as its own error.
TEST(DemoRecording, StopsAndFailuresThrowWithoutAMovie)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Demo"));

    int framesAsked = 0;
    DemoRecording::Options stopping;
    // The first three calls answer no and the fourth yes. A count of exactly 4 afterwards shows
    // that `make` does not ask again once told to stop.
    stopping.stopRequested = [&] { return ++framesAsked > 3; };
    EXPECT_THROW(DemoRecording::make(folder, stopping), DemoCancelled);
    EXPECT_EQ(framesAsked, 4);
    EXPECT_TRUE(test::folderEntries(folder).isEmpty()) << qPrintable(test::folderEntries(folder).join(' '));

    // The encoder refuses a preset it does not know when it is opened.
    DemoRecording::Options broken;
    broken.preset = "no-such-preset";
    EXPECT_THROW(DemoRecording::make(folder, broken), SyntheticMovieError);
    EXPECT_TRUE(test::folderEntries(folder).isEmpty()) << qPrintable(test::folderEntries(folder).join(' '));

    // A frame that cannot be drawn ends the demo there: it is never encoded as it was left.
    QList<double> drawn;
    DemoRecording::Options undrawable;
    // The time is noted before the answer, so the refused fifth call is in the list as well. The
    // size test comes first, so nothing is drawn for that call.
    undrawable.draw = [&](QImage& frame, double seconds) {
        drawn << seconds;
        return drawn.size() < 5 && DemoRecording::drawFrame(frame, seconds);
    };
    try {
        DemoRecording::make(folder, undrawable);
        ADD_FAILURE() << "a frame that could not be drawn went into the movie";
    } catch (const TourError& error) {
        // Frames count from 0: the fifth call is frame 4.
        EXPECT_EQ(error.message(), QStringLiteral("could not draw frame 4 of the demo recording"));
    }
    // The doubles are compared exactly, so frame n has to be asked for at the quotient n / 30. The
    // list also shows that frames are drawn in order, once each, with no call after the refusal.
    EXPECT_EQ(drawn, (QList<double> { 0, 1.0 / 30, 2.0 / 30, 3.0 / 30, 4.0 / 30 }));
    EXPECT_TRUE(test::folderEntries(folder).isEmpty()) << qPrintable(test::folderEntries(folder).join(' '));
}

// Whatever is at the folder's name goes, but a link there is removed as a link: what it leads to stays.
TEST(DemoRecording, ALinkInPlaceOfTheFolderIsNotFollowed)
{
    QTemporaryDir root;
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    test::writeFile(QDir(elsewhere).filePath(QStringLiteral("keep.txt")), "the user's file");
    const QString folder = root.filePath(QStringLiteral("Demo"));
    ASSERT_TRUE(QFile::link(elsewhere, folder));

    DemoRecording::Options stopAtOnce;
    // Stopping at the first question leaves little but the clearing of the folder's name to
    // observe.
    stopAtOnce.stopRequested = [] { return true; };
    EXPECT_THROW(DemoRecording::make(folder, stopAtOnce), DemoCancelled);

    EXPECT_EQ(test::readFile(QDir(elsewhere).filePath(QStringLiteral("keep.txt"))), QByteArray("the user's file"));
    const QFileInfo made(folder);
    // `isDir` follows links and would be true for the old link as well, so both checks are needed
    // to show a real folder.
    EXPECT_FALSE(made.isSymLink());
    EXPECT_TRUE(made.isDir());
}

} // namespace
} // namespace tavrin
