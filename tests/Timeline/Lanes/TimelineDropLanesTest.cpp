/*
 * Sends drag events straight to the lanes of a shown timeline and checks the insertion they
 * preview, the feedback they report and the file they hand on. The fixture's helpers stand for the
 * stages of a drag, and the model's two callbacks append to lists, so a test can compare the whole
 * history in order. Grabs taken before, during and after a drag are compared by pixel, to show
 * that the ghost moves the clips and then leaves no trace. A movie, a PDF and plain text take the
 * three paths: accepted, refused with a notice, and ignored.
 */
#include "TestSupport/TimelineWorld.h"

#include "Controls/UnsupportedDropOverlay.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"
#include "Timeline/TimelineLanes.h"
#include "Timeline/TimelinePalette.h"
#include "Timeline/TimelineView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QIcon>
#include <QMimeData>
#include <QtTest/QTest>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Files dragged over the lanes of a real timeline window: a 12 s recording cut at 5 s, a 6 s movie and a PDF
// beside the project. Drag events are sent as the window system delivers them, with real files in their data.
class TimelineDropLanesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Font and icon theme are set before the view is made, so that the grabs depend less on
        // the desktop's own settings.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        world = std::make_unique<TimelineWorld>(std::vector<ClipSegment> { clip(0, 5), clip(5, 12) });
        movie = QUrl::fromLocalFile(world->folder.filePath(QStringLiteral("talk.mov")));
        // 60 frames at 10 a second make the 6 s that the ghost's length is compared with later.
        writeMovie(movie.toLocalFile(), { .frameCount = 60, .fps = 10 });
        pdf = QUrl::fromLocalFile(world->folder.filePath(QStringLiteral("manual.pdf")));
        writeFile(pdf.toLocalFile(), "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n");
        world->model->onDropFeedback = [this](const DropFeedback& feedback) { feedbacks.push_back(feedback); };
        world->model->onDropFile = [this](const QUrl& file, double time) { drops.emplace_back(file, time); };
        view = std::make_unique<TimelineView>(world->model.get());
        view->resize(1044, 300);
        view->show();
        // A fatal failure in SetUp makes the test framework skip the test's body, so no test runs
        // on an unexposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 20000));
    }

    TimelineLanes& lanes() const { return *view->lanes(); }
    double pps() const { return lanes().scale().pixelsPerSecond; }
    // Rounded to a whole pixel, as a pointer position is. A test that expects the pointer's own
    // time therefore divides the pixel by the scale again: at 82 pixels a second, 2.3 s becomes
    // pixel 189, which is 2.305 s.
    int xAt(double time) const { return int(std::lround(time * pps())); }
    int y() const { return int(lanes().bands().clips) + 10; }

    // The events carry only a pointer to this data, so a test has to keep it alive until the drag
    // has ended.
    std::unique_ptr<QMimeData> files(const QList<QUrl>& urls) const
    {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }
    // Events are sent synchronously, so the lanes' state can be read as soon as this returns. True
    // needs both an accepted event and a drop action other than ignore.
    bool enter(const QMimeData& data, int x)
    {
        QDragEnterEvent event(QPoint(x, y()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&lanes(), &event);
        return event.isAccepted() && event.dropAction() != Qt::IgnoreAction;
    }
    bool moveTo(const QMimeData& data, int x)
    {
        QDragMoveEvent event(QPoint(x, y()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&lanes(), &event);
        return event.isAccepted();
    }
    bool drop(const QMimeData& data, int x)
    {
        QDropEvent event(QPointF(x, y()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&lanes(), &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QApplication::sendEvent(&lanes(), &event);
    }
    QImage grab() const { return lanes().grab().toImage(); }

    // Declared before the view, so it is destroyed after it: the view works on this world's model.
    std::unique_ptr<TimelineWorld> world;
    std::unique_ptr<TimelineView> view;
    QUrl movie;
    QUrl pdf;
    std::vector<DropFeedback> feedbacks;
    std::vector<std::pair<QUrl, double>> drops;
};

// Each channel may be off by 6, which leaves room for slight blending when the line is painted.
bool isAccent(QRgb pixel)
{
    const QColor accent = TimelinePalette::accent();
    return std::abs(qRed(pixel) - accent.red()) <= 6 && std::abs(qGreen(pixel) - accent.green()) <= 6
        && std::abs(qBlue(pixel) - accent.blue()) <= 6;
}

} // namespace

TEST_F(TimelineDropLanesTest, AMovieShowsItsGhostAndDropsWhereItSnaps)
{
    // The reference for the shifted clip, and for the last check that the drop left no trace.
    const QImage before = grab();
    const auto data = files({ movie, pdf });
    // 8 points before the cut at 5 s: within reach, so the insertion snaps to it.
    ASSERT_TRUE(enter(*data, xAt(5) - 8));
    ASSERT_TRUE(lanes().incoming());
    EXPECT_EQ(lanes().incoming()->time, 5);
    EXPECT_EQ(lanes().incoming()->feedback, DropFeedback::supported());
    // The name is known at once; until the summary arrives the ghost is 3 s long.
    EXPECT_EQ(lanes().incoming()->name, QStringLiteral("talk.mov"));
    // Read before the test waits and lets events run; the length arrives during the wait further
    // down.
    EXPECT_FALSE(lanes().incoming()->length);
    EXPECT_EQ(feedbacks, (std::vector<DropFeedback> { DropFeedback::supported() }));
    const QImage pending = grab();
    keepGrab(pending, QStringLiteral("timeline-drop-pending.png"));
    // The origin for comparing the second clip before and after its shift. At 80 pixels a second
    // the cut is at 400 and this is 401: the pixel at 421 before the drag must reappear at 661
    // with a ghost of 3 s, and at 901 with one of 6 s.
    const int ghostLeft = xAt(5) + 1;
    // The insertion line at 5 s, the outline at the lanes' trailing edge, the second clip moved right by 3 s.
    EXPECT_TRUE(isAccent(pending.pixel(xAt(5), int(lanes().bands().zoom) + 5)));
    EXPECT_TRUE(isAccent(pending.pixel(pending.width() - 2, pending.height() / 2)));
    EXPECT_EQ(pending.pixel(ghostLeft + xAt(3) + 20, y()), before.pixel(ghostLeft + 20, y()))
        << "the second clip's start moved by the ghost";

    ASSERT_TRUE(waitTurningEvents([&] { return lanes().incoming() && lanes().incoming()->length; }));
    // The tolerance is half of one frame, which lasts 0.1 s in this movie.
    EXPECT_NEAR(*lanes().incoming()->length, 6, 0.05);
    EXPECT_EQ(TimelineDrop::ghostLabel(*lanes().incoming()), QStringLiteral("talk.mov \u00b7 0:06"));
    const QImage known = grab();
    keepGrab(known, QStringLiteral("timeline-drop-known.png"));
    EXPECT_EQ(known.pixel(ghostLeft + xAt(6) + 20, y()), before.pixel(ghostLeft + 20, y()))
        << "the ghost took the movie's length";

    // Far from any cut the pointer's own time holds.
    const int x = xAt(2.3);
    EXPECT_TRUE(moveTo(*data, x));
    EXPECT_DOUBLE_EQ(lanes().incoming()->time, x / pps());
    EXPECT_TRUE(lanes().incoming()->length) << "moving keeps what is known";

    EXPECT_TRUE(drop(*data, x));
    EXPECT_FALSE(lanes().incoming());
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].first, movie);
    EXPECT_DOUBLE_EQ(drops[0].second, x / pps());
    // Exactly two entries: neither the arriving length nor the move reported the supported state
    // again.
    EXPECT_EQ(feedbacks, (std::vector<DropFeedback> { DropFeedback::supported(), DropFeedback::none() }));
    // The callback here only records the drop, so no clip is inserted and the picture must equal
    // the first grab.
    EXPECT_EQ(grab(), before);
    EXPECT_FALSE(world->document->isDirty()) << "the editor inserts the clip, not the lanes";
}

// A refused file still sets the incoming state, because the lanes need it to draw the notice, but
// without a name and without an insertion line. Refusal must hold at each stage, so the move and
// the drop are sent even though the entry was turned down.
TEST_F(TimelineDropLanesTest, APdfShowsTheRefusalAndIsNotDropped)
{
    const auto data = files({ pdf });
    EXPECT_FALSE(enter(*data, xAt(3)));
    ASSERT_TRUE(lanes().incoming());
    EXPECT_EQ(lanes().incoming()->feedback, DropFeedback::unsupported(QStringLiteral("PDF")));
    EXPECT_FALSE(lanes().incoming()->name);
    const QImage refused = grab();
    keepGrab(refused, QStringLiteral("timeline-drop-refused.png"));
    // The rectangle is asked of the overlay, so the scan below follows its place and size.
    const QRectF overlay = UnsupportedDropOverlay::rect(
        lanes(), QRectF(0, 0, lanes().width(), lanes().height()), QStringLiteral("PDF"), true);
    int redPixels = 0;
    // Walks down one pixel column just inside the left edge. The border is dashed, so only some of
    // the rows are red, and a handful is enough to prove it.
    for (int row = int(overlay.top()); row < int(overlay.bottom()); ++row) {
        const QRgb pixel = refused.pixel(int(overlay.left()) + 1, row);
        redPixels += qRed(pixel) > 150 && qGreen(pixel) < 110;
    }
    EXPECT_GT(redPixels, 3) << "the dashed red border";
    EXPECT_FALSE(isAccent(refused.pixel(xAt(3), int(lanes().bands().zoom) + 5))) << "no insertion line";

    EXPECT_FALSE(moveTo(*data, xAt(4)));
    EXPECT_FALSE(drop(*data, xAt(4)));
    EXPECT_TRUE(drops.empty());
    EXPECT_FALSE(lanes().incoming());
    // The refusal is reported once, on entry; the refused drop still ends with the feedback being
    // cleared.
    EXPECT_EQ(feedbacks,
        (std::vector<DropFeedback> { DropFeedback::unsupported(QStringLiteral("PDF")), DropFeedback::none() }));
}

TEST_F(TimelineDropLanesTest, LeavingClearsEverythingAndTextIsNotTaken)
{
    const QImage before = grab();
    const auto data = files({ movie });
    ASSERT_TRUE(enter(*data, xAt(8)));
    // Proves that the drag changed the picture, without which the equality after leaving would say
    // nothing.
    EXPECT_NE(grab(), before);
    leave();
    EXPECT_FALSE(lanes().incoming());
    EXPECT_EQ(grab(), before);
    EXPECT_EQ(feedbacks, (std::vector<DropFeedback> { DropFeedback::supported(), DropFeedback::none() }));

    QMimeData text;
    // The path of the same movie, but as text and not as a URL, so the contents differ only in
    // kind.
    text.setText(movie.toLocalFile());
    EXPECT_FALSE(enter(text, xAt(8)));
    EXPECT_FALSE(lanes().incoming());
    // Still the two entries of the first drag: ignored data reports nothing, unlike the PDF, which
    // reports a refusal.
    EXPECT_EQ(feedbacks.size(), 2u);
}
