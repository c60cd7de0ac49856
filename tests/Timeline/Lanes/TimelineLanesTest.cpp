#include "TestSupport/TimelineWorld.h"

#include "TestSupport/PrivateXServer.h"
#include "TestSupport/Waiting.h"
#include "Timeline/ScrollScrubbing.h"
#include "Timeline/TimelineLanes.h"
#include "Timeline/TimelinePalette.h"
#include "Timeline/TimelineView.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <cmath>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The lanes are real windows on an X server of this program's own, made before the application connects, so
// that xdotool moves a pointer no other test shares.
PrivateXServer* const kServer = [] {
    auto* server = new PrivateXServer();
    qputenv("QT_QPA_PLATFORM", "xcb");
    return server;
}();

// Counts the wheel and gesture events that reach a widget, that is, those the scrubbing passed on.
class Arrivals : public QObject {
public:
    explicit Arrivals(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel || event->type() == QEvent::NativeGesture)
            ++count;
        return false;
    }
};

constexpr int kLeft = 100;
constexpr int kWidth = 1000;

// A colour painted at opacity over another.
QColor over(const QColor& top, double opacity, const QColor& below)
{
    const auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

bool near(QRgb pixel, const QColor& expected, int tolerance = 3)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance
        && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

std::string describe(QRgb pixel)
{
    return QColor(pixel).name().toStdString();
}

class TimelineLanesTest : public testing::Test {
protected:
    void open(std::vector<ClipSegment> cuts, std::vector<Annotation> annotations = {})
    {
        ASSERT_TRUE(kServer->running());
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        // The application sets its icon theme; here the one the test machines have.
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        world = std::make_unique<TimelineWorld>(std::move(cuts), std::move(annotations));
        surround = std::make_unique<QWidget>();
        lanes = new TimelineLanes(world->model.get(), surround.get());
        arrivals = std::make_unique<Arrivals>(lanes);
        lanes->move(kLeft, 0);
        lanes->resize(kWidth, lanes->minimumSizeHint().height());
        surround->resize(kLeft + kWidth, lanes->height());
        surround->move(40, 60);
        surround->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surround.get(), 20000));
    }

    double pps() const { return lanes->scale().pixelsPerSecond; }
    QImage grab() const { return lanes->grab().toImage(); }

    // Writes a grab where a person can look at it, when the run names a folder for that.
    static void keep(const QImage& image, const QString& name)
    {
        const QString folder = qEnvironmentVariable("TAVRIN_TEST_ARTEFACTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            image.save(QDir(folder).filePath(name));
    }

    void wheel(QPoint pixelDelta, QPoint angleDelta = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF local(400, 10);
        QWheelEvent event(local, lanes->mapToGlobal(local), pixelDelta, angleDelta, Qt::NoButton, modifiers,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(lanes, &event);
    }

    void pinch(QWidget* target, double value, QPointF local)
    {
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, local, local,
            target->mapToGlobal(local), value, QPointF(), 1);
        QApplication::sendEvent(target, &event);
    }

    // Mouse input as the window system delivers it to the lanes.
    void mouse(QEvent::Type type, QPoint position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, lanes->mapToGlobal(QPointF(position)), button, held, modifiers);
        QApplication::sendEvent(lanes, &event);
    }
    void press(QPoint position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, position, modifiers);
    }
    void moveTo(QPoint position) { mouse(QEvent::MouseMove, position); }
    void release(QPoint position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, position, modifiers);
    }
    void click(QPoint position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(position, modifiers);
        release(position, modifiers);
    }

    void enter(QWidget* target)
    {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(target, &event);
    }

    std::unique_ptr<TimelineWorld> world;
    std::unique_ptr<QWidget> surround;
    std::unique_ptr<Arrivals> arrivals;
    TimelineLanes* lanes = nullptr;
};

} // namespace

// A press on empty lane space seeks there; dragging scrubs with the preview marked as scrubbing until release.
TEST_F(TimelineLanesTest, DraggingOnEmptyLanesSeeksWhileScrubbing)
{
    open({ clip(0, 12) });
    const double ruler = lanes->bands().ruler + 8;
    press(QPoint(250, int(ruler)));
    EXPECT_TRUE(world->preview->isScrubbing());
    EXPECT_DOUBLE_EQ(world->preview->currentTime(), 250 / pps());
    moveTo(QPoint(500, int(ruler) + 40));
    EXPECT_TRUE(world->preview->isScrubbing());
    EXPECT_DOUBLE_EQ(world->preview->currentTime(), 500 / pps());
    release(QPoint(500, int(ruler) + 40));
    EXPECT_FALSE(world->preview->isScrubbing());
    EXPECT_DOUBLE_EQ(world->preview->currentTime(), 500 / pps());

    // Hidden in the middle of a drag: the scrubbing ends with it.
    press(QPoint(100, int(ruler)));
    EXPECT_TRUE(world->preview->isScrubbing());
    lanes->hide();
    EXPECT_FALSE(world->preview->isScrubbing());
}

// Clicks on blocks select without moving the playhead; Shift-clicks toggle annotations in the selection.
TEST_F(TimelineLanesTest, ClicksOnBlocksSelect)
{
    open({ clip(0, 6), clip(6, 12) }, { annotation(1, 3), annotation(6, 8) });
    ZoomSegment zoom;
    zoom.start = 7;
    zoom.end = 9;
    world->model->setZoomSegments({ zoom });
    world->preview->seek(4);
    const LaneBands bands = lanes->bands();
    const auto at = [&](double time, double top) { return QPoint(int(time * pps()), int(top) + 10); };
    const QUuid first = world->edits().annotations[0].id;
    const QUuid second = world->edits().annotations[1].id;

    const struct {
        const char* name;
        QPoint point;
        Qt::KeyboardModifiers modifiers;
        TimelineSelection expected;
    } steps[] = {
        { "a clip", at(9, bands.clips), {}, TimelineSelection::clip(world->edits().cuts.segments[1].id) },
        { "an annotation", at(2, bands.annotations), {}, TimelineSelection::annotation(first) },
        { "Shift adds", at(7, bands.annotations), Qt::ShiftModifier,
            TimelineSelection::annotations({ first, second }) },
        { "Shift takes out", at(2, bands.annotations), Qt::ShiftModifier, TimelineSelection::annotation(second) },
        { "a plain click selects one", at(2, bands.annotations), {}, TimelineSelection::annotation(first) },
        { "a zoom", at(8, bands.zoom), {}, TimelineSelection::zoom(zoom.id) },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        click(step.point, step.modifiers);
        EXPECT_EQ(world->model->selection(), step.expected);
        EXPECT_EQ(world->preview->currentTime(), 4);
        EXPECT_FALSE(world->preview->isScrubbing());
    }
}

// Dragging a block of a multi-selection moves only that block and keeps the selection; an edge handle resizes.
// Each drag is one undo step.
TEST_F(TimelineLanesTest, DraggingAnnotationBlocksMovesAndResizes)
{
    open({ clip(0, 12) }, { annotation(1, 3), annotation(6, 8) });
    const QUuid first = world->edits().annotations[0].id;
    const QUuid second = world->edits().annotations[1].id;
    world->model->setSelection(TimelineSelection::annotations({ first, second }));
    const int y = int(lanes->bands().annotations) + 12;

    const QPoint label(int(7 * pps()), y);
    press(label);
    for (int step = 1; step <= 5; ++step)
        moveTo(label + QPoint(step * 10, 0));
    release(label + QPoint(50, 0));
    EXPECT_NEAR(world->edits().annotations[1].start, 6 + 50 / pps(), 1e-9);
    EXPECT_NEAR(world->edits().annotations[1].end, 8 + 50 / pps(), 1e-9);
    EXPECT_EQ(world->edits().annotations[0].start, 1);
    EXPECT_EQ(world->model->selection(), TimelineSelection::annotations({ first, second }));
    EXPECT_EQ(world->undo().count(), 1);
    EXPECT_EQ(world->undo().undoText(), QStringLiteral("Move Annotation"));

    // Over an edge handle the pointer shows the resize cursor, elsewhere the arrow.
    const QPoint trailing(int(3 * pps()) - 2, y);
    moveTo(trailing);
    EXPECT_EQ(lanes->cursor().shape(), Qt::SizeHorCursor);
    moveTo(QPoint(int(2 * pps()), y));
    EXPECT_EQ(lanes->cursor().shape(), Qt::ArrowCursor);
    press(trailing);
    moveTo(trailing + QPoint(-5000, 0));
    release(trailing + QPoint(-5000, 0));
    EXPECT_EQ(world->edits().annotations[0].start, 1);
    EXPECT_DOUBLE_EQ(world->edits().annotations[0].end, 1.3);
    EXPECT_EQ(world->undo().undoText(), QStringLiteral("Resize Annotation"));
    world->undo().undo();
    world->undo().undo();
    EXPECT_EQ(world->edits().annotations[0].end, 3);
    EXPECT_EQ(world->edits().annotations[1].start, 6);
}

// The selected clip's fill, the red of what deleting the recording would take while Delete is hovered (a zoom
// that only touches the clip stays purple), and the playhead at P × t.
TEST_F(TimelineLanesTest, TheGrabShowsSelectionDoomAndThePlayhead)
{
    open({ clip(0, 4, 1, QStringLiteral("b.mov")), clip(0, 8) }, { annotation(5, 6), annotation(1, 2) });
    ZoomSegment overlapping;
    overlapping.start = 3;
    overlapping.end = 5;
    ZoomSegment touching;
    touching.start = 1;
    touching.end = 4;
    world->model->setZoomSegments({ overlapping, touching });
    const LaneBands bands = lanes->bands();
    const QColor bar = TimelinePalette::bar();
    const QColor track = over(Qt::white, 0.18 * 0.35, bar);
    const QColor zoomTrack = over(Qt::white, 0.18 * 0.2, bar);
    const auto probe
        = [&](const QImage& image, double time, double top) { return image.pixel(int(time * pps()), int(top) + 3); };

    QImage image = grab();
    keep(image, QStringLiteral("timeline-lanes.png"));
    EXPECT_TRUE(near(probe(image, 6, bands.clips), over(TimelinePalette::accent(), 0.28, track)))
        << describe(probe(image, 6, bands.clips));
    EXPECT_TRUE(near(probe(image, 2, bands.clips), over(TimelinePalette::orange(), 0.28, track)));

    world->model->setSelection(TimelineSelection::clip(world->edits().cuts.segments[1].id));
    image = grab();
    EXPECT_TRUE(near(probe(image, 6, bands.clips), over(TimelinePalette::accent(), 0.45, track)))
        << describe(probe(image, 6, bands.clips));
    EXPECT_TRUE(near(image.pixel(int(6 * pps()), int(bands.clips) + 1), TimelinePalette::accent(), 12))
        << "the selected clip's border";

    world->model->setDeleteHovered(true);
    image = grab();
    keep(image, QStringLiteral("timeline-lanes-doomed.png"));
    const struct {
        const char* name;
        double time;
        double top;
        QColor expected;
    } doomed[] = {
        { "the doomed clip", 6, bands.clips, over(TimelinePalette::red(), 0.45, track) },
        { "the other clip", 2, bands.clips, over(TimelinePalette::orange(), 0.28, track) },
        { "a dependant", 5.5, bands.annotations, over(TimelinePalette::red(), 0.62, bar) },
        { "an annotation that stays", 1.5, bands.annotations, over(TimelinePalette::orange(), 0.62, bar) },
        { "an overlapping zoom", 4.5, bands.zoom, over(TimelinePalette::red(), 0.62, zoomTrack) },
        { "a zoom that only touches", 1.5, bands.zoom, over(TimelinePalette::purple(), 0.62, zoomTrack) },
    };
    for (const auto& row : doomed) {
        const QRgb pixel = probe(image, row.time, row.top);
        EXPECT_TRUE(near(pixel, row.expected)) << row.name << ": " << describe(pixel);
    }

    // The playhead: a white line 1.5 points wide centred on P × t, in the empty gap above the audio header.
    world->preview->seek(7.5);
    image = grab();
    keep(image, QStringLiteral("timeline-lanes-playhead.png"));
    const int y = int(bands.audio) - 3;
    int brightest = 0;
    for (int x = 1; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) > qGray(image.pixel(brightest, y)))
            brightest = x;
    EXPECT_NEAR(brightest + 0.5, 7.5 * pps(), 1.0);
    EXPECT_GT(qGray(image.pixel(brightest, y)), 180);
    EXPECT_LT(qGray(image.pixel(brightest + 3, y)), 60) << "a thin line";
}

// The ruler's first label, "00:00", starts clear of the playhead's head where the playhead stands at 0, as it does
// when an editor opens; it was drawn under the head.
TEST_F(TimelineLanesTest, TheFirstRulerLabelIsClearOfThePlayheadAtZero)
{
    open({ clip(0, 8) });
    const LaneBands bands = lanes->bands();
    world->preview->seek(6); // the head out of the way, so the label's own ink shows
    const QImage image = grab();
    const QColor bar = TimelinePalette::bar();
    int leftmost = -1;
    for (int x = 0; x < 40 && leftmost < 0; ++x)
        for (int y = int(bands.ruler) + 2; y < int(bands.ruler) + 12; ++y)
            if (!near(image.pixel(x, y), bar, 12)) {
                leftmost = x;
                break;
            }
    ASSERT_GE(leftmost, 0) << "no label";
    // The head is 9 points round with a 1.5-point shadow, centred on 0.
    EXPECT_GT(leftmost, 6) << "the label's ink starts under the playhead's head";
    world->preview->seek(0);
    keep(grab(), QStringLiteral("timeline-lanes-ruler-at-zero.png"));
}

// Thousands of clips on one pixel look like one clip, not a solid bar: a run of cuts narrower than a pixel is one
// mark in the clip colour at a block's opacity, and the gaps at the edges of the wide clips beside it still show.
TEST_F(TimelineLanesTest, ClipsNarrowerThanAPixelShowAsOneMark)
{
    std::vector<ClipSegment> cuts { clip(0, 4) };
    cuts.insert(cuts.end(), 20'000, clip(0, 0.0002)); // 4 s in all
    cuts.push_back(clip(0, 4));
    open(cuts);
    ASSERT_LT(0.0002 * pps(), 0.1);
    const LaneBands bands = lanes->bands();
    const QColor track = over(Qt::white, 0.18 * 0.35, TimelinePalette::bar());
    const QColor block = over(TimelinePalette::accent(), 0.28, track);
    const int y = int(bands.clips + TimelineSizes::clip / 2);
    const QImage image = grab();
    keep(image, QStringLiteral("timeline-lanes-many-cuts.png"));
    const struct {
        const char* name;
        double x;
        QColor expected;
    } probes[] = {
        { "the first clip", 2 * pps(), block },
        { "the run of cuts", 6 * pps(), block },
        { "the last clip", 10 * pps(), block },
        { "the gap after the first clip", std::floor(4 * pps()), track },
        { "the gap before the last clip", std::floor(8 * pps()), track },
    };
    for (const auto& probe : probes) {
        const QRgb pixel = image.pixel(int(probe.x), y);
        EXPECT_TRUE(near(pixel, probe.expected)) << probe.name << ": " << describe(pixel);
    }
}

// A run of cuts narrower than a pixel hides nothing that matters: a recorded clip amid imported ones shows its own
// colour; a click on a mark selects the clip whose mark then shows under the pointer, filled and bordered in its
// colour (2 points wide), red while Delete is hovered where deleting it takes the recording; a second click on that
// mark keeps it. 3,000 cuts of 0.2 ms, as found: the run's mark did not change while Delete was enabled.
TEST_F(TimelineLanesTest, ASelectedDoomedOrOtherColouredClipInARunOfCutsShows)
{
    const QString movie = QStringLiteral("b.mov");
    std::vector<ClipSegment> cuts { clip(0, 4, 1, movie) };
    for (int i = 0; i < 3000; ++i)
        cuts.push_back(clip(0, 0.0002, 1, i == 1500 ? std::nullopt : std::optional(movie)));
    cuts.push_back(clip(0, 4, 1, movie));
    open(cuts);
    ASSERT_LT(0.0002 * pps(), 0.1);
    const LaneBands bands = lanes->bands();
    const QColor track = over(Qt::white, 0.18 * 0.35, TimelinePalette::bar());
    const QColor run = over(TimelinePalette::orange(), 0.28, track);
    const QColor recorded = over(TimelinePalette::accent(), 0.28, track);
    const int y = int(bands.clips + TimelineSizes::clip / 2);
    const double runStart = 4 * pps();
    const int recordedX = int(std::ceil((4 + 1500 * 0.0002) * pps() + 1)); // within its piece
    const QPoint onRun(int(std::lround(runStart + 0.7 * (recordedX - runStart))), y);
    const QPoint onRecorded(recordedX, y);
    const auto probe = [&](const char* name, const QImage& image, int x, const QColor& expected, int tolerance = 3) {
        const QRgb pixel = image.pixel(x, y);
        EXPECT_TRUE(near(pixel, expected, tolerance)) << name << " at " << x << ": " << describe(pixel);
    };

    QImage image = grab();
    keep(image, QStringLiteral("timeline-lanes-run.png"));
    probe("the recorded clip's mark", image, recordedX, recorded);
    probe("the run", image, onRun.x(), run);

    const struct {
        const char* name;
        QPoint click;
        bool deleteHovered;
        QColor colour; // of the mark under the pointer
        bool fromRecording; // the clip selected
    } steps[] = {
        { "a clip of the run", onRun, false, TimelinePalette::orange(), false },
        { "the recorded clip", onRecorded, false, TimelinePalette::accent(), true },
        { "the recorded clip doomed", onRecorded, true, TimelinePalette::red(), true },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        world->model->setDeleteHovered(false);
        click(step.click);
        const std::optional<QUuid> selected = world->model->selection().clipId();
        ASSERT_TRUE(selected) << "a click on a mark selects a clip";
        const std::vector<ClipSegment>& segments = world->edits().cuts.segments;
        const auto found
            = std::find_if(segments.begin(), segments.end(), [&](const ClipSegment& c) { return c.id == *selected; });
        ASSERT_NE(found, segments.end());
        EXPECT_EQ(found->isFromRecording(), step.fromRecording);
        world->model->setDeleteHovered(step.deleteHovered);
        ASSERT_EQ(world->model->doomed().has_value(), step.deleteHovered);
        image = grab();
        keep(image, QStringLiteral("timeline-lanes-run-%1.png").arg(QString::fromLatin1(step.name).replace(' ', '-')));
        probe("the mark under the pointer", image, step.click.x(), step.colour, 16);
        probe("the mark's second point", image, step.click.x() + 1, step.colour, 16);
        probe("the run beside it", image, step.click.x() - 8, run);
        if (!step.fromRecording)
            probe("the recorded clip's mark", image, recordedX, recorded);

        // A click on the selected mark keeps its clip.
        world->model->setDeleteHovered(false);
        click(step.click + QPoint(1, 0));
        EXPECT_EQ(world->model->selection().clipId(), selected);
    }

    // A click elsewhere on the run moves the mark there.
    const QPoint elsewhere = onRun - QPoint(20, 0);
    click(elsewhere);
    image = grab();
    probe("the new mark", image, elsewhere.x(), TimelinePalette::orange(), 16);
    probe("the recorded clip's mark, no longer selected", image, recordedX, recorded);
}

// The speeds of a clip and "Remove Zoom" come from the blocks' context menus.
TEST_F(TimelineLanesTest, ContextMenusRetimeClipsAndRemoveZooms)
{
    open({ clip(0, 6), clip(6, 12) });
    ZoomSegment zoom;
    zoom.start = 2;
    zoom.end = 4;
    world->model->setZoomSegments({ zoom });
    const LaneBands bands = lanes->bands();

    std::unique_ptr<QMenu> menu = lanes->contextMenuAt(QPointF(9 * pps(), bands.clips + 10));
    ASSERT_TRUE(menu);
    QMenu* speeds = menu->actions().value(0)->menu();
    ASSERT_TRUE(speeds);
    QStringList titles;
    for (QAction* action : speeds->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList { "0.25×", "0.5×", "0.75×", "1×", "1.5×", "2×", "3×", "4×" }));
    speeds->actions()[5]->trigger();
    EXPECT_EQ(world->edits().cuts.segments[1].speed, 2);

    menu = lanes->contextMenuAt(QPointF(3 * pps(), bands.zoom + 10));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("Remove Zoom"));
    menu->actions()[0]->trigger();
    EXPECT_EQ(world->edits().removedZooms, (std::vector<RemovedZoom> { { 2, 4 } }));
    EXPECT_FALSE(lanes->contextMenuAt(QPointF(3 * pps(), bands.ruler + 5)));
}

TEST(ScrollScrubbing, WheelUseByDirectionAndModifiers)
{
    using Use = ScrollScrubbing::WheelUse;
    using K = Use::Kind;
    const struct {
        double dx;
        double dy;
        Qt::KeyboardModifiers modifiers;
        bool magnifies;
        Use expected;
    } cases[] = {
        { 3, 1, {}, true, { K::scroll, 3 } },
        { 0, 5, {}, true, {} },
        { 0.005, 0, {}, true, {} },
        { 2, -2, {}, true, {} },
        { -4, 0, {}, false, { K::scroll, -4 } },
        { 0, -15, Qt::ShiftModifier, true, { K::scroll, -15 } },
        { 0, 15, Qt::ControlModifier, true, { K::magnify, 0.1 } },
        { 0, 15, Qt::ControlModifier, false, {} },
    };
    for (const auto& row : cases)
        EXPECT_EQ(ScrollScrubbing::wheelUse(row.dx, row.dy, row.modifiers, row.magnifies), row.expected)
            << row.dx << ", " << row.dy;
}

// Synthesized events while the pointer is over the lanes: a mostly horizontal scroll scrubs by dx ÷ P and stops
// there; anything else reaches the window; a pinch zooms about the pointer; after Leave nothing is taken.
TEST_F(TimelineLanesTest, ScrollingScrubsAndPinchingZoomsWhileHovered)
{
    open({ clip(0, 12) });
    world->preview->seek(5);
    enter(lanes);
    ASSERT_TRUE(lanes->scrollScrubbing().isMonitoring());

    const double scale = pps();
    wheel(QPoint(3, 1));
    EXPECT_DOUBLE_EQ(world->preview->currentTime(), 5 + 3 / scale);
    EXPECT_EQ(arrivals->count, 0);
    for (const QPoint delta : { QPoint(0, 5), QPoint(2, -2) }) {
        const double before = world->preview->currentTime();
        const int passed = arrivals->count;
        wheel(delta);
        EXPECT_EQ(world->preview->currentTime(), before);
        EXPECT_EQ(arrivals->count, passed + 1);
    }

    pinch(lanes, 1.0, QPointF(500, 10)); // window x 600
    EXPECT_EQ(lanes->viewport().zoom(), 2);
    EXPECT_EQ(lanes->viewport().offset(), 500);
    EXPECT_EQ(arrivals->count, 2);
    EXPECT_DOUBLE_EQ(lanes->metrics().pixelsPerSecond, 2 * scale);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(lanes, &leave);
    EXPECT_FALSE(lanes->scrollScrubbing().isMonitoring());
    const double before = world->preview->currentTime();
    wheel(QPoint(30, 0));
    pinch(lanes, 1.0, QPointF(500, 10));
    EXPECT_EQ(world->preview->currentTime(), before);
    EXPECT_EQ(lanes->viewport().zoom(), 2);
    EXPECT_EQ(arrivals->count, 4);

    // A view that does not zoom leaves pinches to the widgets below.
    QWidget plain(surround.get());
    plain.setGeometry(0, 0, kLeft, 50);
    plain.show();
    Arrivals reached(&plain);
    int scrolled = 0;
    ScrollScrubbing scrubbing(&plain, [&](double) { ++scrolled; });
    enter(&plain);
    pinch(&plain, 0.5, QPointF(10, 10));
    EXPECT_EQ(reached.count, 1);
    EXPECT_EQ(scrolled, 0);
}

// On the real server: the pointer over the lanes, a horizontal wheel click (button 6), Shift+wheel and Ctrl+wheel.
TEST_F(TimelineLanesTest, RealWheelClicksScrubAndZoom)
{
    open({ clip(0, 12) });
    world->preview->seek(6);
    const QPoint point = lanes->mapToGlobal(QPoint(500, 10));
    ASSERT_TRUE(kServer->xdotool({ "mousemove", QString::number(point.x()), QString::number(point.y()) }));
    ASSERT_TRUE(waitTurningEvents([&] { return lanes->scrollScrubbing().isMonitoring(); }));
    const double scale = pps();

    ASSERT_TRUE(kServer->xdotool({ "click", "6" }));
    ASSERT_TRUE(waitTurningEvents([&] { return world->preview->currentTime() != 6; }));
    EXPECT_DOUBLE_EQ(world->preview->currentTime(), 6 + 15 / scale) << "a notch is 15 points";

    ASSERT_TRUE(kServer->xdotool({ "keydown", "shift", "click", "5", "keyup", "shift" }));
    ASSERT_TRUE(waitTurningEvents([&] { return world->preview->currentTime() != 6 + 15 / scale; }));
    EXPECT_NEAR(world->preview->currentTime(), 6, 1e-9) << "Shift+wheel down goes back a notch";

    ASSERT_TRUE(kServer->xdotool({ "keydown", "ctrl", "click", "4", "keyup", "ctrl" }));
    ASSERT_TRUE(waitTurningEvents([&] { return lanes->viewport().zoom() != 1; }));
    EXPECT_DOUBLE_EQ(lanes->viewport().zoom(), 1.1);
    EXPECT_EQ(arrivals->count, 0);
}

// The view follows the playhead: the least scroll while seeking, a page at a time while playing; hiding the lanes
// stops the scrubbing monitor.
TEST_F(TimelineLanesTest, TheViewFollowsThePlayhead)
{
    open({ clip(0, 12) });
    TimelineViewport& viewport = lanes->viewport();
    viewport.setZoom(3); // 3000 points for 12 s: 250 points a second
    world->preview->seek(4.5); // x 1125, past the right margin
    EXPECT_EQ(viewport.offset(), 1125 - (kWidth - 24));
    world->preview->seek(0.2); // x 50
    EXPECT_EQ(viewport.offset(), 50 - 24);

    // Playing, the playhead runs out on the right (x 1002) and lands 24 points from the left edge: a whole page
    // turned, where seeking would have scrolled by a few points.
    world->preview->togglePlayback();
    ASSERT_TRUE(waitTurningEvents([&] { return viewport.offset() != 26; }, 20));
    world->preview->togglePlayback();
    EXPECT_GT(viewport.offset(), 1002 - 24 - 1);

    enter(lanes);
    ASSERT_TRUE(lanes->scrollScrubbing().isMonitoring());
    lanes->hide();
    EXPECT_FALSE(lanes->scrollScrubbing().isMonitoring());
}

// The lanes' height grows with the annotation rows, and the toolbar turns compact below 600 points.
TEST_F(TimelineLanesTest, HeightFollowsTheRowsAndWidthTheCompactToolbar)
{
    open({ clip(0, 12) });
    EXPECT_EQ(lanes->height(), 148);
    world->document->changeEdits(QStringLiteral("Add Text"), [](EditState& e) {
        e.annotations = { annotation(1, 3), annotation(2, 4), annotation(2.5, 5) };
    });
    EXPECT_EQ(lanes->height(), 206);

    int changes = 0;
    QObject::connect(lanes, &TimelineLanes::compactToolbarChanged, [&] { ++changes; });
    lanes->resize(600, lanes->height());
    EXPECT_FALSE(lanes->compactToolbar());
    lanes->resize(599, lanes->height());
    EXPECT_TRUE(lanes->compactToolbar());
    EXPECT_EQ(changes, 1);
}

// The whole timeline: the toolbar, then the gutter and the lanes, inset on the bar.
TEST_F(TimelineLanesTest, TheViewLaysOutTheGutterAndTheLanes)
{
    ClipSegment inserted = clip(1, 5, 0.5, QStringLiteral("b.mov"));
    inserted.label = QStringLiteral("Second screen");
    open({ clip(0, 6, 2), inserted }, { annotation(1, 3) });
    TimelineView view(world->model.get());
    view.resize(1044, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));
    EXPECT_EQ(QRect(view.toolbarRow()->mapTo(&view, QPoint()), view.toolbarRow()->size()), QRect(20, 12, 1004, 28));
    EXPECT_EQ(view.lanes()->geometry(), QRect(44, 50, 980, 148));
    EXPECT_EQ(view.gutter()->geometry(), QRect(20, 50, 16, 148));
    EXPECT_EQ(view.sizeHint().height(), 12 + 28 + 10 + 148 + 12);
    const QImage image = view.grab().toImage();
    keep(image, QStringLiteral("timeline-view.png"));
    EXPECT_TRUE(near(image.pixel(5, 5), TimelinePalette::bar()));
    EXPECT_TRUE(near(image.pixel(44 + 490, 50 + 21 + 3),
        over(TimelinePalette::orange(), 0.28, over(Qt::white, 0.18 * 0.35, TimelinePalette::bar()))));
}

// A ruler label reads the same with the playhead parked on its tick: by a click on the tick's mark, or where playback
// stopped on the tick's time, at the zooms of a 30 s recording that step the ruler by 5, 2 and 1 s. The click on a
// mark parked the head over the label's first digit.
TEST_F(TimelineLanesTest, RulerLabelsReadTheSameWithThePlayheadOnTheirTick)
{
    open({ clip(0, 30) });
    const LaneBands bands = lanes->bands();
    const int top = int(bands.ruler);
    const int bottom = int(bands.ruler + TimelineSizes::ruler - 4); // the marks stand below the labels
    const QColor bar = TimelinePalette::bar();
    for (const double zoom : { 1.0, 2.0, 4.5 }) {
        lanes->viewport().setZoom(zoom);
        world->preview->seek(0);
        const double step = TimelineLayout::rulerStep(30 / zoom);
        for (const int tick : { 0, 1, 2, 3 }) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", tick " << tick);
            const double time = step * tick;
            world->preview->seek(time + step / 2); // the head well away from the tick
            const QImage away = grab();
            ASSERT_EQ(lanes->scale().scroll, 0);
            const double x = time * pps();
            // The label's first digit: from its leftmost ink, 6 points.
            int ink = -1;
            for (int column = int(x); column < int(x) + 30 && ink < 0; ++column)
                for (int y = top; y < bottom; ++y)
                    if (!near(away.pixel(column, y), bar, 12)) {
                        ink = column;
                        break;
                    }
            ASSERT_GE(ink, 0) << "no label";
            const QRect digit(ink - 1, top, 7, bottom - top);

            const QPoint mark(int(std::floor(x + 2.5)), bottom + 2);
            QTest::mouseClick(lanes, Qt::LeftButton, {}, mark);
            EXPECT_NEAR(world->preview->currentTime() * pps(), mark.x(), 1) << "the click parks the playhead";
            const QImage clicked = grab();
            world->preview->seek(time);
            const QImage stopped = grab();
            for (const auto& [name, image] : { std::pair { "clicked on the mark", &clicked }, { "stopped", &stopped } })
                for (int y = digit.top(); y <= digit.bottom(); ++y)
                    for (int column = digit.left(); column <= digit.right(); ++column)
                        ASSERT_TRUE(near(image->pixel(column, y), QColor(away.pixel(column, y)), 2))
                            << name << ": at " << column << "," << y << " " << describe(image->pixel(column, y))
                            << " instead of " << describe(away.pixel(column, y));
            if (zoom == 1.0 && tick == 1)
                keep(clicked.copy(0, 0, 260, 24), QStringLiteral("timeline-lanes-ruler-playhead-on-tick.png"));
        }
    }
}
