/*
 * Draws the timeline's lanes in one widget and turns mouse, scroll and file-drag input into calls
 * on the model. Signals of the model and the viewport lead to syncMeasurements or redrawBlocks,
 * which drop the cached picture; paintEvent rebuilds it and lays the playhead over it. Hit-testing
 * and painting take their geometry from the same scale, bands and layout helpers, so a change to
 * one needs the same change in the other. A press stores what it hit, moves may turn it into
 * scrubbing or an annotation drag, and the release acts as a click if it became neither.
 */
#include "Timeline/TimelineLanes.h"

#include "Audio/WaveformStore.h"
#include "Capture/NarrationRecorder.h"
#include "Controls/Look.h"
#include "Controls/UnsupportedDropOverlay.h"
#include "Export/ClipImport.h"
#include "Playback/PreviewController.h"
#include "Support/Continuation.h"
#include "Support/PlainText.h"
#include "Timeline/AudioLaneLayout.h"
#include "Timeline/ScrollScrubbing.h"
#include "Timeline/TimelineFonts.h"
#include "Timeline/TimelineModel.h"
#include "Timeline/TimelinePalette.h"
#include "Timeline/TimelineSymbols.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kClipRadius = 5;
constexpr double kBlockRadius = 4;
// Shared by the grip painted on a selected annotation and the zone hitAt takes as a handle, so
// that the two stay equally wide. hitAt does not ask for the selection: the zone is there on an
// unselected block too.
constexpr double kHandleWidth = 5;
// The room before a block's content. On an audio block hitAt adds kMuteSide to it, so the first 6
// + 18 = 24 points toggle the mute.
constexpr double kBlockInset = 6;
// A drag on a block's label moves it after this many points, one on a handle resizes after this many.
constexpr double kMoveThreshold = 2;
constexpr double kResizeThreshold = 1;
// A drag that starts on a clip or zoom block turns into scrubbing after this many points.
constexpr double kScrubThreshold = 3;
// paintRuler reckons with the head's width too, so a wider head moves the ruler's labels to the
// right.
constexpr double kPlayheadHead = 9;
constexpr double kPlayheadLine = 1.5;
constexpr double kPlayheadShadow = 1.5;
// A ruler tick's mark stands this far right of its time, and is this wide.
constexpr double kRulerMarkOffset = 2;
constexpr double kRulerMarkWidth = 1;
// The mute button at the leading edge of an audio block.
constexpr double kMuteSide = 18;

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A shape filled, then stroked inside its border.
void paintBlock(
    QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border, double borderWidth)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(rounded(rect, radius));
    if (border.alpha() > 0) {
        // A pen lies half on each side of its path, so the path moves in by half the width and its
        // radius shrinks with it. A 2-point border on a radius of 5 runs at a radius of 4, and its
        // outer edge meets the edge of the fill.
        const double half = borderWidth / 2;
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded(rect.adjusted(half, half, -half, -half), std::max(radius - half, 0.0)));
    }
}

} // namespace

TimelineLanes::TimelineLanes(TimelineModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // Without tracking, moves would arrive only while a button is held, and the cursor could not
    // change over an annotation's handles.
    setMouseTracking(true);
    // Promises Qt that paintEvent covers every pixel, so no background is drawn first. The picture
    // is filled with the bar's colour before the lanes are painted, which keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    // The first callback turns points into seconds at the scale syncMeasurements stored last, with
    // a floor so that a scale of zero does not divide. 50 points at 100 points a second scrub by
    // half a second.
    m_scrubbing = new ScrollScrubbing(
        this, [this](double dx) { m_model->scrubBy(dx / std::max(m_metrics.pixelsPerSecond, 0.0001)); },
        [this](double magnification, double windowX) {
            // Measured now: a layout may have moved the lanes in their window without moving them in their parent.
            m_viewport.setWindowMinX(mapTo(window(), QPointF(0, 0)).x());
            m_viewport.magnify(magnification, windowX);
        });

    // Signals that can change the scale, the duration or the lanes' height go to syncMeasurements,
    // which ends in redrawBlocks. Those that change just the look of the blocks go to redrawBlocks
    // directly. The playhead's time has a path of its own, which keeps the picture.
    connect(&m_viewport, &TimelineViewport::zoomChanged, this, [this] { syncMeasurements(); });
    connect(&m_viewport, &TimelineViewport::offsetChanged, this, &TimelineLanes::redrawBlocks);
    connect(model, &TimelineModel::editsChanged, this, [this] { syncMeasurements(); });
    connect(model, &TimelineModel::selectionChanged, this, &TimelineLanes::redrawBlocks);
    connect(model, &TimelineModel::zoomSegmentsChanged, this, &TimelineLanes::redrawBlocks);
    connect(model, &TimelineModel::deleteHoveredChanged, this, &TimelineLanes::redrawBlocks);
    connect(model, &TimelineModel::narrationChanged, this, [this] { syncMeasurements(); });
    connect(&WaveformStore::shared(), &WaveformStore::loaded, this, &TimelineLanes::redrawBlocks);
    // The model may have no controller; the lanes then get no playhead or duration signals from
    // one and are measured from the model alone.
    if (PreviewController* controller = model->controller()) {
        connect(controller, &PreviewController::currentTimeChanged, this, &TimelineLanes::followPlayhead);
        connect(controller, &PreviewController::durationChanged, this, [this] { syncMeasurements(); });
    }
    syncMeasurements();
}

TimelineLanes::~TimelineLanes() = default;

// Worked out anew on each call from the current width, zoom, offset and duration, so that painting
// and hit-testing do not run on an old scale. Take it once at the start of a method and use that
// copy throughout.
LaneScale TimelineLanes::scale() const
{
    return LaneScale::make(width(), m_viewport.zoom(), m_viewport.offset(), m_model->duration());
}

// The lanes' places and their total height follow from the number of annotation rows and audio
// rows, a running take and the fold. Whatever changes one of these must lead to syncMeasurements,
// or the widget keeps its old height.
LaneBands TimelineLanes::bands() const
{
    return TimelineLayout::bands(int(TimelineLayout::annotationRows(m_model->edits().annotations).size()),
        AudioLaneLayout::rowsHeight(
            int(m_model->audioRows().size()), m_model->takeRecording(), m_model->edits().audio.isCollapsed));
}

// The row may equal the number of rows: paintAudio puts the running take there, one place below
// the last row.
double TimelineLanes::audioRowTop(int row) const
{
    return bands().audio + TimelineSizes::audioHeader + TimelineSizes::laneGap
        + row * (TimelineSizes::audioRow + TimelineSizes::audioRowGap);
}

// Empty while a narration is in a phase other than idle. That both hides the button in paintAudio
// and takes it out of hit-testing, since an empty rectangle contains no point. Having no narration
// at all counts as idle.
QRectF TimelineLanes::recordButtonRect() const
{
    if (m_model->narration() && m_model->narration()->phase().kind != NarrationRecorder::PhaseKind::idle)
        return {};
    const QFontMetricsF metrics(TimelineFonts::sized(*this, 9.5, QFont::DemiBold));
    // Padding, dot, gap, text and padding: a text 80 points wide gives 104. paintAudio places the
    // dot at 7 and the text at 7 + 6 + 4 = 17 with the same font size and weight, so these numbers
    // must change in both places.
    const double capsule = 7 + 6 + 4 + std::ceil(metrics.horizontalAdvance(QStringLiteral("Record narration"))) + 7;
    const double top = bands().audio + (TimelineSizes::audioHeader - 16) / 2;
    return QRectF(width() - 8 - capsule, top, capsule, 16);
}

QSize TimelineLanes::sizeHint() const
{
    return QSize(800, int(std::ceil(bands().height)));
}

// A width of 1 lets a layout squeeze the lanes as far as it likes, while the height still fits all
// bands.
QSize TimelineLanes::minimumSizeHint() const
{
    return QSize(1, int(std::ceil(bands().height)));
}

// Brings the viewport, the stored scale, the compact state and the height in line with the model
// and the current width, in that order, because the later steps read what the earlier ones set. It
// may be called at any time, also when nothing has changed; the picture is then drawn again all
// the same.
void TimelineLanes::syncMeasurements()
{
    const double duration = m_model->duration();
    const double visibleWidth = std::max(double(width()), 1.0);
    // The new values are stored before the viewport is touched. Should one of the calls below emit
    // zoomChanged, its slot comes back to this method, finds both values unchanged and does not go
    // round again. The clamp comes last, once duration and width are both in.
    if (duration != m_lastDuration || visibleWidth != m_lastWidth) {
        m_lastDuration = duration;
        m_lastWidth = visibleWidth;
        m_viewport.setDuration(duration);
        m_viewport.setWidth(visibleWidth);
        m_viewport.clamp();
    }
    // Taken after the viewport has settled, since scale() reads its zoom and offset.
    m_metrics.pixelsPerSecond = scale().pixelsPerSecond;
    const bool compact = visibleWidth < TimelineSizes::compactBelowWidth;
    // The signal marks a crossing of the width limit, so a resize that stays on one side of it
    // emits nothing.
    if (compact != m_compactToolbar) {
        m_compactToolbar = compact;
        emit compactToolbarChanged(compact);
    }
    const int height = int(std::ceil(bands().height));
    // setFixedHeight sets both limits and can bring a resize, which leads back here. With both
    // limits already at this height the second pass leaves the layout alone.
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
    redrawBlocks();
}

// While the view stands still, update() is enough: the kept picture is drawn again with the
// playhead at its new place. Should reveal move the offset, offsetChanged drops the picture as
// well, since the blocks have then shifted.
void TimelineLanes::followPlayhead(double time)
{
    m_viewport.reveal(time * scale().pixelsPerSecond, m_model->isPlaying());
    update();
}

void TimelineLanes::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    syncMeasurements();
}

void TimelineLanes::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The lanes may have moved in their window while hidden, so their left edge is measured again
    // for magnifying around a window position.
    m_viewport.setWindowMinX(mapTo(window(), QPointF(0, 0)).x());
    syncMeasurements();
}

void TimelineLanes::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A drag cut short by hiding ends here: the preview must not stay marked as scrubbing.
    if (m_press && m_press->scrubbing)
        m_model->setScrubbing(false);
    // An annotation drag ends here as well; the changes it has already sent stay in the model.
    // With the press gone, a release that still arrives goes to QWidget and selects nothing.
    m_press.reset();
}

void TimelineLanes::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    m_viewport.setWindowMinX(mapTo(window(), QPointF(0, 0)).x());
}

// hitAt and paintClips both take the list from here, so that a click meets the clips in the layers
// they are drawn in. An id stands in it twice when the selected clip is also the doomed one, which
// does no harm as the list is just asked whether it contains an id.
QList<QUuid> TimelineLanes::shownAlone() const
{
    QList<QUuid> alone;
    if (const std::optional<QUuid> selected = m_model->selection().clipId())
        alone.append(*selected);
    if (const std::optional<TimelineModel::Doomed> doomed = m_model->doomed())
        alone.append(doomed->clip);
    return alone;
}

namespace {

// Which of the clip lane's three layers a piece is drawn in, bottom first: the runs of clips narrower than a pixel,
// the clips with pieces of their own, and the clips shown alone (the selected and the doomed one).
int clipLayer(const ClipPiece& piece, const QList<QUuid>& alone)
{
    if (alone.contains(piece.id))
        return 2;
    return piece.count > 1 ? 0 : 1;
}

} // namespace

// Hit-testing: the blocks drawn last are on top, so each lane is searched from its end.
TimelineLanes::Hit TimelineLanes::hitAt(QPointF position) const
{
    // The blocks are laid out in content points, so the scroll is added to x once here. The lanes
    // do not scroll vertically, so y is compared as it comes. The record button is fixed in the
    // view and is therefore tested with the unshifted position.
    const LaneScale lane = scale();
    const LaneBands band = bands();
    const double x = position.x() + lane.scroll; // content x
    const double y = position.y();
    const double pps = lane.pixelsPerSecond;
    const EditState& edits = m_model->edits();

    if (y >= band.clips && y < band.clips + TimelineSizes::clip) {
        // The pieces as they are drawn, met from the top: the selected and the doomed clip, then the clips with
        // pieces of their own, then the runs of clips narrower than a pixel; the later over the earlier. On a run
        // the click takes the clip whose own 2-point mark would start at the click, so that is where it then shows.
        const QList<QUuid> alone = shownAlone();
        // No insertion is passed, unlike in paintClips, since that one belongs to the preview of a
        // file drag. The pixel width and the list of clips shown alone must match the painting, or
        // clips would be gathered into other runs than those on screen.
        const std::vector<ClipPiece> pieces
            = TimelineLayout::clipPieces(edits.cuts, pps, std::nullopt, 1 / devicePixelRatioF(), alone);
        for (const int drawn : { 2, 1, 0 }) {
            for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
                if (clipLayer(*it, alone) != drawn || x < it->x || x >= it->x + it->width)
                    continue;
                if (it->count == 1)
                    return { Hit::Kind::clip, it->index, it->id };
                // The starts line up index for index with the segments. upper_bound finds the
                // first clip of the run that starts after the click, and the one before it is
                // taken: with starts at 10.00, 10.01 and 10.02, a click at 10.015 gives the
                // second. When the click lies before the first start, max holds the result at the
                // run's first clip.
                const std::vector<double> starts = edits.cuts.outputStarts();
                const auto first = starts.begin() + it->index;
                const auto after
                    = std::upper_bound(first, first + it->count, (x - TimelineSizes::clipSpacing / 2) / pps);
                const int index = int(std::max(after - 1, first) - starts.begin());
                return { Hit::Kind::clip, index, edits.cuts.segments[size_t(index)].id };
            }
        }
    } else if (y >= band.annotations && y < band.annotations + band.annotationsHeight) {
        const std::vector<std::vector<int>> rows = TimelineLayout::annotationRows(edits.annotations);
        for (size_t row = 0; row < rows.size(); ++row) {
            const double top = band.annotationRowTop(int(row));
            // The gap between two rows belongs to neither, so a press there counts as empty space
            // and scrubs.
            if (y < top || y >= top + TimelineSizes::annotationRow)
                continue;
            for (auto it = rows[row].rbegin(); it != rows[row].rend(); ++it) {
                const Annotation& annotation = edits.annotations[size_t(*it)];
                const double left = annotation.start * pps;
                const double width = TimelineLayout::annotationBlockWidth(annotation.start, annotation.end, pps);
                if (x < left || x >= left + width)
                    continue;
                Hit::Kind kind = Hit::Kind::annotation;
                // The leading handle is tested first and wins wherever the two zones would
                // overlap. A block 30 points wide resizes from 0 to 5 and from 25 to 30, and the
                // 20 points between move it.
                if (x < left + kHandleWidth)
                    kind = Hit::Kind::leadingHandle;
                else if (x >= left + width - kHandleWidth)
                    kind = Hit::Kind::trailingHandle;
                return { kind, *it, annotation.id };
            }
        }
    } else if (y >= band.audio && y < band.audio + TimelineSizes::audioHeader) {
        // The button lies inside the header, so it has to be tested first; the rest of the header
        // folds the lane.
        if (recordButtonRect().contains(position))
            return { Hit::Kind::recordNarration };
        return { Hit::Kind::audioHeader };
    } else if (y >= band.audio + TimelineSizes::audioHeader && !edits.audio.isCollapsed) {
        const std::vector<AudioRow> rows = m_model->audioRows();
        for (size_t row = 0; row < rows.size(); ++row) {
            const double top = audioRowTop(int(row));
            if (y < top || y >= top + TimelineSizes::audioRow)
                continue;
            const QRectF block = AudioLaneLayout::blockRect(rows[row].start, rows[row].duration, pps);
            // Each audio row holds one block, so once the row is found and its block missed, no
            // later row can match.
            if (x < block.left() || x >= block.right())
                break;
            const bool onMute = x < block.left() + kBlockInset + kMuteSide;
            // Audio rows are named by a string, so it goes into rowId and the hit's other id stays
            // empty. The index holds for the model's rows as they are now.
            return { onMute ? Hit::Kind::audioMute : Hit::Kind::audio, int(row), {}, rows[row].id };
        }
    } else if (y >= band.zoom && y < band.zoom + TimelineSizes::zoom) {
        const std::vector<ZoomSegment>& segments = m_model->zoomSegments();
        for (int i = int(segments.size()) - 1; i >= 0; --i) {
            const ZoomSegment& segment = segments[size_t(i)];
            const double left = segment.start * pps;
            if (x >= left && x < left + TimelineLayout::zoomBlockWidth(segment.start, segment.end, pps))
                return { Hit::Kind::zoom, i, segment.id };
        }
    }
    return {};
}

// Finds a pressed row again by its id, because the rows may have changed between press and release
// and an index could then name another one. If the row is gone, the click does nothing.
std::optional<AudioRow> TimelineLanes::audioRow(const QString& rowId) const
{
    for (const AudioRow& row : m_model->audioRows()) {
        if (row.id == rowId)
            return row;
    }
    return std::nullopt;
}

// Needs an open press. The first call of a press marks the model as scrubbing before it seeks, and
// later ones just seek. mouseReleaseEvent or hideEvent takes the mark off again, so whatever
// clears m_press must do the same.
void TimelineLanes::scrubTo(double viewX)
{
    if (!m_press->scrubbing) {
        m_press->scrubbing = true;
        m_model->setScrubbing(true);
    }
    m_model->seek(scale().timeAt(viewX));
}

void TimelineLanes::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press records what was hit and selects nothing yet, because the same press may still
    // become a scrub or a drag; the release decides. Empty space has no click of its own, so there
    // the playhead jumps at once.
    Press press;
    press.hit = hitAt(event->position());
    press.position = event->position();
    press.globalX = event->globalPosition().x();
    press.shift = event->modifiers() & Qt::ShiftModifier;
    m_press = press;
    if (press.hit.kind == Hit::Kind::empty)
        scrubTo(event->position().x());
}

void TimelineLanes::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press) {
        const Hit hover = hitAt(event->position());
        const bool onHandle = hover.kind == Hit::Kind::leadingHandle || hover.kind == Hit::Kind::trailingHandle;
        // The cursor belongs to the whole widget, so it has to be set back to the arrow as soon as
        // the pointer is off a handle.
        setCursor(onHandle ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    Press& press = *m_press;
    // Measured on the screen rather than in the widget, so that it stays the pointer's own travel
    // even if the lanes move under it during the drag.
    const double dx = event->globalPosition().x() - press.globalX;
    switch (press.hit.kind) {
    case Hit::Kind::empty:
        scrubTo(event->position().x());
        return;
    case Hit::Kind::clip:
    case Hit::Kind::zoom:
    case Hit::Kind::audio:
        // Once scrubbing has begun the threshold no longer counts, so a pointer that returns to
        // its start keeps seeking. After a press at 100, a move to 103 is still a click and one to
        // 104 scrubs.
        if (press.scrubbing || std::abs(event->position().x() - press.position.x()) > kScrubThreshold)
            scrubTo(event->position().x());
        return;
    // These act as buttons: moving does nothing, and the release acts on what was pressed,
    // wherever the pointer is by then.
    case Hit::Kind::audioMute:
    case Hit::Kind::audioHeader:
    case Hit::Kind::recordNarration:
        return;
    case Hit::Kind::annotation:
    case Hit::Kind::leadingHandle:
    case Hit::Kind::trailingHandle:
        break;
    }

    const bool resize = press.hit.kind != Hit::Kind::annotation;
    if (!press.dragging) {
        // Travel in both directions counts towards the threshold, and reaching it is enough:
        // exactly 1 point starts a resize, exactly 2 a move. Below that the press stays a click.
        const QPointF moved = event->position() - press.position;
        if (std::hypot(moved.x(), moved.y()) < (resize ? kResizeThreshold : kMoveThreshold))
            return;
        const std::vector<Annotation>& annotations = m_model->edits().annotations;
        const auto found = std::find_if(
            annotations.begin(), annotations.end(), [&](const Annotation& a) { return a.id == press.hit.id; });
        // The annotation may have gone since the press. The drag then does not begin, and the next
        // move looks again.
        if (found == annotations.end())
            return;
        press.dragging = true;
        // The span as it was when the drag began. Each move applies the whole travel to this span
        // instead of adding to the last result, so rounding and limits do not pile up, and a block
        // pushed against an end comes back with the pointer.
        press.origin = { found->start, found->end };
        // Asked for once per drag and handed to changeAnnotation with each step, so that all
        // changes of one drag carry the same key.
        press.gestureKey = m_model->engageAnnotation(press.hit.id);
    }
    const double pps = scale().pixelsPerSecond;
    const double limit = m_model->duration();
    const TimeSpan span = resize
        ? TimelineLayout::resized(press.origin,
            press.hit.kind == Hit::Kind::leadingHandle ? BlockEdge::leading : BlockEdge::trailing, dx, pps, limit)
        : TimelineLayout::moved(press.origin, dx, pps, limit);
    // Sent on every move, not at the release, so the lanes and whatever else listens to the model
    // follow the drag as it goes. The release of a drag therefore has nothing left to apply.
    m_model->changeAnnotation(press.hit.id, span, resize, press.gestureKey);
}

void TimelineLanes::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_press) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Copied and cleared before the model is called, because its signals may lead back into this
    // widget, where no press should be open any more.
    const Press press = *m_press;
    m_press.reset();
    if (press.scrubbing) {
        m_model->setScrubbing(false);
        return;
    }
    if (press.dragging)
        return;
    switch (press.hit.kind) {
    case Hit::Kind::clip:
        m_model->selectClip(press.hit.id);
        break;
    case Hit::Kind::zoom:
        m_model->selectZoom(press.hit.id);
        break;
    // A handle that was pressed but not dragged counts as a click on its annotation. The shift key
    // is taken as it was at the press, so letting go of it before the button makes no difference.
    case Hit::Kind::annotation:
    case Hit::Kind::leadingHandle:
    case Hit::Kind::trailingHandle:
        m_model->clickAnnotation(press.hit.id, press.shift);
        break;
    case Hit::Kind::audio:
        if (const std::optional<AudioRow> row = audioRow(press.hit.rowId))
            m_model->setSelection(TimelineSelection::audio(row->id));
        break;
    case Hit::Kind::audioMute:
        if (const std::optional<AudioRow> row = audioRow(press.hit.rowId))
            m_model->toggleAudioMute(*row);
        break;
    case Hit::Kind::audioHeader:
        m_model->setAudioCollapsed(!m_model->edits().audio.isCollapsed);
        break;
    case Hit::Kind::recordNarration:
        m_model->performAudio(AudioCommand::recordNarration);
        break;
    case Hit::Kind::empty:
        break;
    }
}

// Builds the menu for the block at a position without showing it. The caller owns the result,
// which is null over annotations, the audio header and empty space. The actions are connected with
// this widget as context, so they are cut off if the lanes go while a menu is open.
std::unique_ptr<QMenu> TimelineLanes::contextMenuAt(QPointF position)
{
    const Hit hit = hitAt(position);
    if (hit.kind == Hit::Kind::clip) {
        auto menu = std::make_unique<QMenu>();
        QMenu* speeds = menu->addMenu(QStringLiteral("Speed"));
        for (const double rate : ClipSegment::speedChoices) {
            speeds->addAction(TimelineLayout::speedTitle(rate), this,
                [this, rate, index = hit.index] { m_model->setSpeed(rate, index); });
        }
        return menu;
    }
    if (hit.kind == Hit::Kind::audio || hit.kind == Hit::Kind::audioMute) {
        auto menu = std::make_unique<QMenu>();
        // Copied, and captured by value below, because the menu stays open after this method
        // returns and the model's rows may change meanwhile. The zoom segment further down is
        // copied for the same reason.
        const AudioRow row = m_model->audioRows()[size_t(hit.index)];
        menu->addAction(row.isMuted ? QStringLiteral("Unmute") : QStringLiteral("Mute"), this,
            [this, row] { m_model->toggleAudioMute(row); });
        menu->addAction(QStringLiteral("Delete"), this, [this, row] { m_model->deleteAudio(row); });
        return menu;
    }
    if (hit.kind == Hit::Kind::zoom) {
        auto menu = std::make_unique<QMenu>();
        const ZoomSegment segment = m_model->zoomSegments()[size_t(hit.index)];
        menu->addAction(QStringLiteral("Remove Zoom"), this, [this, segment] { m_model->removeZoom(segment); });
        return menu;
    }
    return nullptr;
}

void TimelineLanes::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu = contextMenuAt(event->pos());
    if (!menu)
        return;
    // popup returns at once, so the menu has to outlive this function. The unique_ptr gives it up,
    // and Qt deletes it when it closes.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
}

bool TimelineLanes::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The hit is fresh, so its index can be used on the model's lists directly; a hit kept in
        // m_press must be looked up by id instead.
        const Hit hit = hitAt(help->pos());
        QString text;
        if (hit.kind == Hit::Kind::zoom)
            text = TimelineLayout::zoomHelp(m_model->zoomSegments()[size_t(hit.index)]);
        else if (hit.kind == Hit::Kind::audio)
            text = AudioLaneLayout::blockHelp(m_model->audioRows()[size_t(hit.index)]);
        else if (hit.kind == Hit::Kind::audioMute)
            text = AudioLaneLayout::muteHelp(m_model->audioRows()[size_t(hit.index)]);
        else if (hit.kind == Hit::Kind::audioHeader)
            text = AudioLaneLayout::foldHelp(m_model->edits().audio.isCollapsed);
        else if (hit.kind == Hit::Kind::recordNarration)
            text = QStringLiteral("Record narration over the video, from the playhead (Ctrl+Alt+R)");
        // Without a text the old tip is taken away, so that it does not linger after the pointer
        // has left its block.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), PlainText::toolTip(text), this); // may name an added track's file
        return true;
    }
    return QWidget::event(event);
}

// Takes view points; the scroll is added inside TimelineDrop::time. At 50 points a second,
// scrolled by 200, a pointer at 100 means (100 + 200) / 50 = 6 s, before it is held to the
// preview's duration and snapped to a clip's edge.
double TimelineLanes::dropTime(double viewX) const
{
    const LaneScale lane = scale();
    return TimelineDrop::time(viewX, lane.pixelsPerSecond, lane.scroll, m_model->previewDuration(),
        TimelineDrop::boundaries(m_model->edits().cuts));
}

std::optional<Insertion> TimelineLanes::insertion() const
{
    return TimelineDrop::insertion(m_incoming, scale().pixelsPerSecond);
}

void TimelineLanes::setIncoming(std::optional<IncomingClip> incoming)
{
    // The comparison covers the time as well. While the pointer moves within the reach of one
    // boundary the snapped time stays the same, and the picture is not drawn again on each of
    // those moves.
    if (incoming == m_incoming)
        return;
    m_incoming = std::move(incoming);
    redrawBlocks();
}

// Only drags that carry files reach the lanes; of those, kinds clip import does not take are held (so the
// refusal shows while they stay) but proposed no action.
void TimelineLanes::dragEnterEvent(QDragEnterEvent* event)
{
    const std::optional<QUrl> file = DroppedFile::url(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    // The number of this drag. Leaving and dropping advance it too, so a summary that arrives
    // after its drag has ended, or during a later one, finds another number and is ignored.
    const quint64 drag = ++m_dragCount;
    IncomingClip incoming { dropTime(event->position().x()), DropFeedback::of(event->mimeData()), {}, {} };
    const bool supported = incoming.feedback.kind == DropFeedback::Kind::supported;
    if (supported)
        incoming.name = file->fileName();
    setIncoming(incoming);
    if (m_model->onDropFeedback)
        m_model->onDropFeedback(incoming.feedback);
    if (supported) {
        event->acceptProposedAction();
        continueWith(ClipImport::summary(file->toLocalFile()), this,
            [this, drag](const ClipImport::Summary& summary) {
                if (drag != m_dragCount || !m_incoming)
                    return;
                // Starts from the state as it is now, not as it was on entry: the pointer may have
                // moved while the file was being read, and the newer time must be kept.
                IncomingClip known = *m_incoming;
                known.length = summary.duration;
                setIncoming(known);
            })
            // A file that cannot be summarised keeps the 3-second ghost with its name.
            .onFailed(this, [] {});
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void TimelineLanes::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_incoming) {
        // The time is the one part that follows the pointer. The classification and the name come
        // from the drag's entry, and the length may have been filled in since.
        IncomingClip moved = *m_incoming;
        moved.time = dropTime(event->position().x());
        setIncoming(moved);
    }
    if (m_incoming && m_incoming->feedback.kind == DropFeedback::Kind::supported)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TimelineLanes::dragLeaveEvent(QDragLeaveEvent* event)
{
    ++m_dragCount;
    setIncoming(std::nullopt);
    if (m_model->onDropFeedback)
        m_model->onDropFeedback(DropFeedback::none());
    event->accept();
}

void TimelineLanes::dropEvent(QDropEvent* event)
{
    ++m_dragCount;
    const bool supported = DropFeedback::of(event->mimeData()).kind == DropFeedback::Kind::supported;
    const std::optional<QUrl> file = DroppedFile::url(event->mimeData());
    // Worked out from the drop's own position, so it does not depend on the last move event. The
    // preview is cleared before the drop is judged, so it goes also when the drop is refused, and
    // the model receives the file last, when the lanes are back in their normal state.
    const double time = dropTime(event->position().x());
    setIncoming(std::nullopt);
    if (m_model->onDropFeedback)
        m_model->onDropFeedback(DropFeedback::none());
    if (!supported) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (file && m_model->onDropFile)
        m_model->onDropFile(*file, time);
}

// A null picture tells paintEvent to build a new one. Every change to what the blocks show has to
// come through here, because update() alone would draw the old picture again.
void TimelineLanes::redrawBlocks()
{
    m_blocks = QPixmap();
    update();
}

void TimelineLanes::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The lanes' fonts are derived from the widget's own while the picture is drawn, so a new font
    // needs a new picture.
    if (event->type() == QEvent::FontChange)
        redrawBlocks();
}

// Everything but the playhead is drawn once into a picture kept until something it shows changes, so that the
// playhead's moves (30 a second while playing) only draw the picture and the playhead again.
void TimelineLanes::paintEvent(QPaintEvent*)
{
    const LaneScale lane = scale();
    const LaneBands band = bands();
    const qreal ratio = devicePixelRatioF();
    // The size test catches a resize and a move to a screen with another pixel ratio. Lanes of 800
    // by 200 points at a ratio of 2 need a picture of 1600 by 400. Test and creation use the same
    // rounded product, so a fractional ratio does not cause a rebuild on each paint.
    if (m_blocks.isNull() || m_blocks.size() != size() * ratio) {
        m_blocks = QPixmap(size() * ratio);
        m_blocks.setDevicePixelRatio(ratio);
        m_blocks.fill(TimelinePalette::bar());
        QPainter painter(&m_blocks);
        painter.setRenderHint(QPainter::Antialiasing);
        // Later layers cover earlier ones: the ghost lies over the clips, and the drop overlay
        // comes last because its line and outline run across all lanes.
        paintRuler(painter, lane, band);
        paintClips(painter, lane, band);
        paintGhost(painter, lane, band);
        paintAnnotations(painter, lane, band);
        paintZooms(painter, lane, band);
        paintAudio(painter, lane, band);
        paintDropOverlay(painter, lane, band);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_blocks);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPlayhead(painter, lane, band);
}

namespace {

QFont sized(const QWidget& widget, double pixels, QFont::Weight weight, bool monospaced = false)
{
    return TimelineFonts::sized(widget, pixels, weight, monospaced);
}

// The symbols beside titles, at the titles' size.
constexpr int kSymbolSide = 11;
constexpr double kSymbolGap = 4;

// A block's label at the leading edge of rect: its symbol (when the theme has it) and the first of its forms that
// fits, else the last cut off with an ellipsis (or nothing, without cutsLast), so it needs no clip
// (TimelineLayout::blockTitle).
void paintTitle(QPainter& painter, const QRectF& rect, const QStringList& forms, const QColor& colour,
    const QString& symbol = {}, bool cutsLast = true)
{
    // Drawn at the pixel ratio of the device being painted on, which is the cached picture here,
    // so that the icon stays sharp. A null icon makes blockTitle measure without a symbol.
    const QPixmap icon = symbol.isEmpty()
        ? QPixmap()
        : TimelineSymbols::pixmap(symbol, kSymbolSide, painter.device()->devicePixelRatioF(), colour);
    // The fit is measured with the painter's current font, so callers must set it first.
    const BlockTitle title
        = TimelineLayout::blockTitle(forms, QFontMetricsF(painter.font()), rect.width(), !icon.isNull(), cutsLast);
    if (title.text.isEmpty())
        return;
    QRectF textRect = rect;
    if (title.symbol) {
        painter.drawPixmap(QPointF(rect.left(), rect.center().y() - kSymbolSide / 2.0), icon);
        textRect.setLeft(rect.left() + kSymbolSide + kSymbolGap);
    }
    painter.setPen(colour);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title.text);
}

} // namespace

void TimelineLanes::paintRuler(QPainter& painter, const LaneScale& lane, const LaneBands& band) const
{
    painter.setFont(sized(*this, 9, QFont::Normal, true));
    const double markTop = band.ruler + TimelineSizes::ruler - 4;
    for (const RulerTick& tick :
        TimelineLayout::rulerTicks(lane.contentWidth, lane.scroll, lane.visibleWidth, m_model->duration())) {
        // A tick at 100 has its mark at 102. Its label begins 1 + 4.5 + 1.5 + 1 = 8 points further
        // on, at 110.
        const double x = tick.contentX - lane.scroll + kRulerMarkOffset;
        // The label starts clear of the playhead's head and its shadow wherever on the tick's mark the playhead
        // stands: a click on the mark parks it there, up to 3 points right of the tick's time.
        const double labelX = x + kRulerMarkWidth + kPlayheadHead / 2 + kPlayheadShadow + 1;
        painter.setPen(TimelinePalette::tertiary());
        painter.drawText(
            QRectF(labelX, band.ruler, 80, markTop - band.ruler), Qt::AlignLeft | Qt::AlignBottom, tick.label);
        painter.fillRect(QRectF(x, markTop, kRulerMarkWidth, 4), TimelinePalette::quaternary());
    }
}

void TimelineLanes::paintClips(QPainter& painter, const LaneScale& lane, const LaneBands& band) const
{
    const EditState& edits = m_model->edits();
    // The track is as wide as the content and moves with the scroll, so its rounded ends show
    // where the timeline begins and ends, not at the edges of the view.
    const QRectF track(-lane.scroll, band.clips, lane.contentWidth, TimelineSizes::clip);
    paintBlock(painter, track, kClipRadius, TimelinePalette::withAlpha(TimelinePalette::quaternary(), 0.35),
        Qt::transparent, 0);
    if (edits.cuts.segments.empty()) {
        painter.setPen(QPen(TimelinePalette::withAlpha(TimelinePalette::secondary(), 0.5), 1, Qt::CustomDashLine));
        QPen pen = painter.pen();
        pen.setDashPattern({ 5, 4 });
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded(track.adjusted(0.5, 0.5, -0.5, -0.5), kClipRadius));
        painter.setFont(sized(*this, 10, QFont::Normal));
        painter.setPen(TimelinePalette::secondary());
        painter.drawText(track, Qt::AlignCenter, QStringLiteral("Drop a video here"));
        return;
    }

    const std::optional<TimelineModel::Doomed> doomed = m_model->doomed();
    const QFont labelFont = sized(*this, 10.5, QFont::Medium);
    const QFont badgeFont = sized(*this, 10, QFont::DemiBold);
    // Clips narrower than a pixel come as one mark per run: thousands of rounded blocks on one pixel would cost
    // seconds a frame and, their fills piling up, show as a solid bar.
    // A piece is never narrower than 2 points, so a short clip's piece lies partly over the run after it. The runs
    // are drawn first, then the clips of their own (an imported one amid recorded ones shows its colour), and the
    // selected and the doomed clip last, over everything beside them.
    const double pixel = 1 / painter.device()->devicePixelRatioF();
    const QList<QUuid> alone = shownAlone();
    const std::vector<ClipPiece> pieces
        = TimelineLayout::clipPieces(edits.cuts, lane.pixelsPerSecond, insertion(), pixel, alone);
    // These point into pieces, which must therefore not change from here on. Within a layer the
    // order of the pieces is kept, so a later one covers an earlier one; hitAt searches backwards
    // to match.
    std::vector<const ClipPiece*> order;
    order.reserve(pieces.size());
    for (const int drawn : { 0, 1, 2 })
        for (const ClipPiece& piece : pieces)
            if (clipLayer(piece, alone) == drawn)
                order.push_back(&piece);
    // A piece over the run beside it first hides the run, so its own colour shows as on the bare track.
    const QColor trackFill = TimelinePalette::withAlpha(TimelinePalette::quaternary(), 0.35);
    // The track's translucent fill laid over the bar, channel by channel: fill × alpha + bar × (1
    // − alpha). With an alpha of 0.35, a fill of 1.0 over a bar of 0.2 gives 0.48. The result is
    // opaque, which is what lets it cover a run.
    const QColor bareTrack = QColor::fromRgbF(
        float(trackFill.redF() * trackFill.alphaF() + TimelinePalette::bar().redF() * (1 - trackFill.alphaF())),
        float(trackFill.greenF() * trackFill.alphaF() + TimelinePalette::bar().greenF() * (1 - trackFill.alphaF())),
        float(trackFill.blueF() * trackFill.alphaF() + TimelinePalette::bar().blueF() * (1 - trackFill.alphaF())));
    for (const ClipPiece* const placed : order) {
        const ClipPiece& piece = *placed;
        const QRectF block(piece.x - lane.scroll, band.clips, piece.width, TimelineSizes::clip);
        if (block.right() < 0 || block.left() > lane.visibleWidth)
            continue;
        const ClipSegment& clip = edits.cuts.segments[size_t(piece.index)];
        const QColor colour = TimelineLayout::clipColour(clip, doomed && doomed->clip == clip.id);
        // A run is a plain mark in the colour of its first clip. It needs no selected look, since
        // a selected clip is drawn as a piece of its own.
        if (piece.count > 1) {
            paintBlock(painter, block, kClipRadius, TimelinePalette::withAlpha(colour, 0.28), Qt::transparent, 0);
            continue;
        }
        if (piece.width <= TimelineSizes::clipSpacing)
            paintBlock(painter, block, kClipRadius, bareTrack, Qt::transparent, 0);
        const bool selected = m_model->selection() == TimelineSelection::clip(clip.id);
        paintBlock(painter, block, kClipRadius, TimelinePalette::withAlpha(colour, selected ? 0.45 : 0.28),
            selected ? colour : Qt::transparent, 2);

        // The badge is not measured against the block, so on a short clip it can be wider than the
        // room left. The clip path cuts it off at the rounded edge, and restore lifts the path
        // before the next piece.
        painter.save();
        painter.setClipPath(rounded(block, kClipRadius));
        double x = block.left() + kBlockInset;
        if (clip.label) {
            painter.setFont(labelFont);
            // Rounded up, so that eliding to the whole width keeps the whole text.
            const double textWidth
                = kSymbolSide + kSymbolGap + std::ceil(QFontMetricsF(labelFont).horizontalAdvance(*clip.label)) + 1;
            const QRectF text(x, block.top(), std::min(textWidth, block.right() - kBlockInset - x), block.height());
            paintTitle(painter, text, { *clip.label }, TimelinePalette::withAlpha(Qt::white, 0.9), QStringLiteral("film"));
            x += text.width() + 5;
        }
        const QString badge = TimelineLayout::speedBadge(clip.speed);
        if (!badge.isEmpty()) {
            painter.setFont(badgeFont);
            const QFontMetricsF metrics(badgeFont);
            // The badge follows the label, or stands at the inset when there is none. Its width
            // and height come from the text, with 5 points added at each side and 2 above and
            // below.
            const QRectF capsule(x, block.center().y() - (metrics.height() + 4) / 2,
                metrics.horizontalAdvance(badge) + 10, metrics.height() + 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, int(0.35 * 255)));
            painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
            painter.setPen(Qt::white);
            painter.drawText(capsule, Qt::AlignCenter, badge);
        }
        painter.restore();
    }
}

void TimelineLanes::paintGhost(QPainter& painter, const LaneScale& lane, const LaneBands& band) const
{
    const std::optional<Insertion> shown = insertion();
    if (!shown)
        return;
    const QColor accent = TimelinePalette::accent();
    const QRectF ghost = TimelineDrop::ghostRect(*shown, lane.pixelsPerSecond, TimelineSizes::clip)
                             .translated(-lane.scroll, band.clips);
    paintBlock(painter, ghost, kClipRadius, TimelinePalette::withAlpha(accent, 0.14), Qt::transparent, 0);
    constexpr double kDashWidth = 1.5;
    QPen dashes(accent, kDashWidth);
    // Qt counts dash lengths in pen widths, so both are divided by the width of 1.5 to give 5
    // points drawn and 4 left blank, the same as on the empty track with its pen of 1.
    dashes.setDashPattern({ 5 / kDashWidth, 4 / kDashWidth });
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    const double half = kDashWidth / 2;
    painter.drawPath(rounded(ghost.adjusted(half, half, -half, -half), kClipRadius - half));
    painter.setFont(sized(*this, 10.5, QFont::DemiBold));
    const QRectF label = ghost.adjusted(kBlockInset, 0, -kBlockInset, 0);
    // m_incoming can be read without a test here, because insertion() has a value only while a
    // file is held over the lanes.
    const QString text = TimelineDrop::ghostLabel(*m_incoming);
    // paintTitle leaves out the symbol when it has no text, so the plus on its own is drawn
    // directly.
    if (text.isEmpty()) {
        const QPixmap plus = TimelineSymbols::pixmap(
            QStringLiteral("plus"), kSymbolSide, painter.device()->devicePixelRatioF(), accent);
        painter.drawPixmap(QPointF(label.left(), label.center().y() - kSymbolSide / 2.0), plus);
    } else {
        paintTitle(painter, label, { text }, accent, QStringLiteral("plus"));
    }
}

void TimelineLanes::paintDropOverlay(QPainter& painter, const LaneScale& lane, const LaneBands& band) const
{
    if (!m_incoming)
        return;
    const QRectF visible(0, 0, lane.visibleWidth, band.height);
    // A refused file gets the overlay alone. It has no insertion, so neither the line nor the time
    // label would have a place.
    if (m_incoming->feedback.kind == DropFeedback::Kind::unsupported) {
        UnsupportedDropOverlay::paint(painter, *this, visible, m_incoming->feedback.typeName, true);
        return;
    }
    const std::optional<Insertion> shown = insertion();
    if (!shown)
        return;
    const QColor accent = TimelinePalette::accent();
    // The line is 2 points wide and starts 1 point early, which centres it on the insertion's
    // time.
    const double lineX = lane.viewX(shown->time) - 1;
    painter.fillRect(QRectF(lineX, 0, 2, band.height), accent);
    const QFont font = sized(*this, 10, QFont::DemiBold);
    const QString text = TimelineDrop::insertLabel(shown->time);
    // The label is as wide as its text needs, which may be more than the lanes have. The upper
    // limit of its position is then held at 0, so that the clamp's limits stay in order and the
    // label begins at the left edge.
    const QFontMetricsF metrics(font);
    // At the lanes' top edge, never above it: the lanes clip what lies outside them.
    QRectF label(0, 0, std::ceil(metrics.horizontalAdvance(text)) + 12, std::ceil(metrics.height()) + 4);
    // Centred on the line, but kept inside the lanes so that it reads at either end.
    label.moveLeft(std::clamp(lineX + 1 - label.width() / 2, 0.0, std::max(lane.visibleWidth - label.width(), 0.0)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(label, 4, 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignCenter, text);

    constexpr double kOutline = 2;
    painter.setPen(QPen(accent, kOutline));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(
        rounded(visible.adjusted(kOutline / 2, kOutline / 2, -kOutline / 2, -kOutline / 2), 6 - kOutline / 2));
}

void TimelineLanes::paintAnnotations(QPainter& painter, const LaneScale& lane, const LaneBands& band) const
{
    const EditState& edits = m_model->edits();
    const std::optional<TimelineModel::Doomed> doomed = m_model->doomed();
    const TimelineSelection& selection = m_model->selection();
    painter.setFont(sized(*this, 10.5, QFont::Medium));
    // These must be the rows hitAt searches, or a click would take another block than the one
    // drawn under it.
    const std::vector<std::vector<int>> rows = TimelineLayout::annotationRows(edits.annotations);
    for (size_t row = 0; row < rows.size(); ++row) {
        const double top = band.annotationRowTop(int(row));
        for (const int index : rows[row]) {
            const Annotation& annotation = edits.annotations[size_t(index)];
            const double width
                = TimelineLayout::annotationBlockWidth(annotation.start, annotation.end, lane.pixelsPerSecond);
            const QRectF block(lane.viewX(annotation.start), top, width, TimelineSizes::annotationRow);
            if (block.right() < 0 || block.left() > lane.visibleWidth)
                continue;
            const bool selected = selection.holdsAnnotation(annotation.id);
            const bool isDoomed = doomed && doomed->annotations.contains(annotation.id);
            // Red for deletion replaces the annotation's own colour, while the selected look is
            // applied on top of either, so a block can show both states at once.
            const QColor colour = isDoomed ? TimelinePalette::red() : TimelineLayout::annotationColour(annotation);
            paintBlock(painter, block, kBlockRadius, TimelinePalette::withAlpha(colour, selected ? 0.9 : 0.62),
                selected ? TimelinePalette::withAlpha(Qt::white, 0.9) : Qt::transparent, 1.5);
            if (selected) {
                painter.save();
                // Keeps the square grips inside the block's rounded corners.
                painter.setClipPath(rounded(block, kBlockRadius));
                const QColor handle = TimelinePalette::withAlpha(Qt::white, 0.55);
                painter.fillRect(QRectF(block.left(), block.top(), kHandleWidth, block.height()), handle);
                painter.fillRect(
                    QRectF(block.right() - kHandleWidth, block.top(), kHandleWidth, block.height()), handle);
                painter.restore();
            }
            // The title is inset by the width of the handles, so it does not run under the grips
            // and does not shift when the block is selected.
            paintTitle(painter, block.adjusted(kHandleWidth, 0, -kHandleWidth, 0),
                { TimelineLayout::annotationTitle(annotation) }, Qt::white, TimelineLayout::annotationSymbol(annotation));
        }
    }
}

void TimelineLanes::paintZooms(QPainter& painter, const LaneScale& lane, const LaneBands& band) const
{
    const QRectF background(-lane.scroll, band.zoom, lane.contentWidth, TimelineSizes::zoom);
    paintBlock(painter, background, kBlockRadius, TimelinePalette::withAlpha(TimelinePalette::quaternary(), 0.2),
        Qt::transparent, 0);
    const std::optional<TimelineModel::Doomed> doomed = m_model->doomed();
    painter.setFont(sized(*this, 10.5, QFont::Medium));
    for (const ZoomSegment& segment : m_model->zoomSegments()) {
        const double width = TimelineLayout::zoomBlockWidth(segment.start, segment.end, lane.pixelsPerSecond);
        const QRectF block(lane.viewX(segment.start), band.zoom, width, TimelineSizes::zoom);
        if (block.right() < 0 || block.left() > lane.visibleWidth)
            continue;
        const bool selected = m_model->selection() == TimelineSelection::zoom(segment.id);
        // Zooms are judged by time, not by id: one turns red when its span overlaps the range
        // about to be deleted. Clips and annotations are looked up by id instead.
        const bool isDoomed = doomed && TimelineLayout::overlaps(segment.start, segment.end, doomed->range);
        const QColor colour = isDoomed ? TimelinePalette::red() : TimelinePalette::purple();
        paintBlock(painter, block, kBlockRadius, TimelinePalette::withAlpha(colour, selected ? 0.9 : 0.62),
            selected ? TimelinePalette::withAlpha(Qt::white, 0.9) : Qt::transparent, 1.5);
        // The last argument makes a block too narrow for its shortest title stay blank instead of
        // showing a cut-off one.
        paintTitle(painter, block.adjusted(kBlockInset, 0, -kBlockInset, 0), TimelineLayout::zoomTitles(segment), Qt::white,
            QStringLiteral("plus.magnifyingglass"), false);
    }
}

namespace {

// Bars of 2 points, 1 apart, centred vertically in the area, each at least 2 points high.
void paintWaveform(
    QPainter& painter, const QRectF& area, std::span<const float> peaks, const QColor& tint, bool pending)
{
    // The area is what a block has left after its icon and label, so on a short block its width
    // can be zero or negative.
    if (area.width() <= 0)
        return;
    painter.save();
    if (pending)
        painter.setOpacity(0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    const int count = AudioLaneLayout::barCount(area.width());
    for (int i = 0; i < count; ++i) {
        // In an area 30 points high a value of 0.5 gives a bar of 15, and silence the floor of 2,
        // so a quiet stretch shows as a dotted line and not as a gap. Bar i starts 3 × i points
        // from the left.
        const double height = std::max(area.height() * AudioLaneLayout::barValue(peaks, i, count), 2.0);
        painter.drawRoundedRect(QRectF(area.left() + i * 3, area.center().y() - height / 2, 2, height), 1, 1);
    }
    painter.restore();
}

} // namespace

void TimelineLanes::paintAudio(QPainter& painter, const LaneScale& lane, const LaneBands& band) const
{
    const std::vector<AudioRow> rows = m_model->audioRows();
    const bool collapsed = m_model->edits().audio.isCollapsed;

    // The header stays put while the rows scroll under it.
    const QRectF header(0, band.audio, lane.visibleWidth, TimelineSizes::audioHeader);
    paintBlock(painter, header, 5, TimelinePalette::withAlpha(TimelinePalette::green(), 0.1), Qt::transparent, 0);
    double x = header.left() + 8;
    const int chevronSide = 9;
    QPixmap chevron = TimelineSymbols::pixmap(
        QStringLiteral("chevron.down"), chevronSide, devicePixelRatioF(), TimelinePalette::green());
    if (!chevron.isNull()) {
        // A rotation turns about the painter's origin, so the origin is moved to the chevron's
        // centre first. Turned by −90 degrees, the downward chevron points right while the lane is
        // folded. restore puts the origin back for the rest of the header.
        painter.save();
        painter.translate(x + chevronSide / 2.0, header.center().y());
        if (collapsed)
            painter.rotate(-90);
        painter.drawPixmap(QPointF(-chevronSide / 2.0, -chevronSide / 2.0), chevron);
        painter.restore();
    }
    x += chevronSide + 6;
    QFont title = sized(*this, 9.5, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    painter.setFont(title);
    painter.setPen(TimelinePalette::green());
    const QString audio = QStringLiteral("AUDIO");
    painter.drawText(QRectF(x, header.top(), 60, header.height()), Qt::AlignLeft | Qt::AlignVCenter, audio);
    x += std::ceil(QFontMetricsF(title).horizontalAdvance(audio)) + 6;
    const QRectF record = recordButtonRect();
    painter.setFont(sized(*this, 10, QFont::Normal));
    painter.setPen(TimelinePalette::secondary());
    // The summary ends 6 points before the record button, or 8 points before the edge when the
    // button is hidden. On narrow lanes that can lie left of its start, hence the floor at zero
    // below.
    const double summaryRight = record.isEmpty() ? header.right() - 8 : record.left() - 6;
    painter.drawText(QRectF(x, header.top(), std::max(summaryRight - x, 0.0), header.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, AudioLaneLayout::summary(rows));
    if (!record.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(TimelinePalette::withAlpha(TimelinePalette::quaternary(), 0.5));
        painter.drawRoundedRect(record, record.height() / 2, record.height() / 2);
        painter.setBrush(TimelinePalette::red());
        painter.drawEllipse(QRectF(record.left() + 7, record.center().y() - 3, 6, 6));
        painter.setFont(sized(*this, 9.5, QFont::DemiBold));
        painter.setPen(TimelinePalette::foreground());
        painter.drawText(
            record.adjusted(7 + 6 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Record narration"));
    }
    // Folded, the lane is just its header: the rows and a running take both come after this point.
    if (collapsed)
        return;

    const TimelineSelection& selection = m_model->selection();
    for (size_t i = 0; i < rows.size(); ++i) {
        const AudioRow& row = rows[i];
        const QRectF block = AudioLaneLayout::blockRect(row.start, row.duration, lane.pixelsPerSecond)
                                 .translated(-lane.scroll, audioRowTop(int(i)));
        if (block.right() < 0 || block.left() > lane.visibleWidth)
            continue;
        const bool selected = selection == TimelineSelection::audio(row.id);
        const QColor tint = row.isMuted ? TimelinePalette::secondary() : TimelinePalette::green();
        paintBlock(painter, block, 5, TimelinePalette::withAlpha(tint, selected ? 0.4 : 0.24),
            selected ? tint : TimelinePalette::withAlpha(tint, 0.45), selected ? 2 : 1);
        painter.save();
        painter.setClipPath(rounded(block, 5));
        double left = block.left() + kBlockInset;
        // A muted row shows the crossed-out speaker in place of its own symbol. The icon is
        // centred in the zone hitAt takes as the mute button: 11 points in 18 leave 3.5 at either
        // side.
        const QString symbol = row.isMuted ? QStringLiteral("speaker.slash.fill") : row.symbol;
        const QPixmap icon = TimelineSymbols::pixmap(
            symbol, 11, devicePixelRatioF(), row.isMuted ? TimelinePalette::red() : TimelinePalette::foreground());
        if (!icon.isNull())
            painter.drawPixmap(QPointF(left + (kMuteSide - 11) / 2, block.center().y() - 5.5), icon);
        left += kMuteSide + 6;
        const QFont label = sized(*this, 10.5, QFont::Medium);
        painter.setFont(label);
        painter.setPen(TimelinePalette::withAlpha(Qt::white, row.isMuted ? 0.55 : 0.95));
        const double labelWidth = std::ceil(QFontMetricsF(label).horizontalAdvance(row.label)) + 1;
        painter.drawText(
            QRectF(left, block.top(), labelWidth, block.height()), Qt::AlignLeft | Qt::AlignVCenter, row.label);
        left += labelWidth + 6;
        // Empty peaks are treated as still loading and drawn faintly. When the store emits loaded,
        // redrawBlocks drops the picture and the next paint asks for the peaks again.
        const std::vector<float> peaks = WaveformStore::shared().waveform(row.file, row.fileTrack).peaks;
        paintWaveform(painter, QRectF(left, block.top() + 5, block.right() - kBlockInset - left, block.height() - 10),
            peaks, TimelinePalette::withAlpha(Qt::white, row.isMuted ? 0.22 : 0.65), peaks.empty());
        painter.restore();
    }

    if (!m_model->takeRecording())
        return;
    // Relies on takeRecording() being true only while the model has a narration, as the pointer is
    // not tested again.
    const NarrationRecorder& take = *m_model->narration();
    // The take goes one row below the last finished one, in the room bands() asks for while a take
    // is running. Its width follows the elapsed time, so it grows as narrationChanged has the
    // picture drawn again.
    const QRectF block = AudioLaneLayout::takeRect(m_model->narrationStart(), take.elapsed(), lane.pixelsPerSecond)
                             .translated(-lane.scroll, audioRowTop(int(rows.size())));
    paintBlock(painter, block, 5, TimelinePalette::withAlpha(TimelinePalette::red(), 0.26), TimelinePalette::red(), 2);
    painter.save();
    painter.setClipPath(rounded(block, 5));
    double left = block.left() + kBlockInset;
    painter.setPen(Qt::NoPen);
    painter.setBrush(TimelinePalette::red());
    painter.drawEllipse(QRectF(left, block.center().y() - 3.5, 7, 7));
    left += 7 + 6;
    const QFont clock = sized(*this, 10.5, QFont::DemiBold, true);
    const QString elapsed = ClipImport::shortClock(take.elapsed());
    painter.setFont(clock);
    painter.setPen(Qt::white);
    const double clockWidth = std::ceil(QFontMetricsF(clock).horizontalAdvance(elapsed)) + 1;
    painter.drawText(QRectF(left, block.top(), clockWidth, block.height()), Qt::AlignLeft | Qt::AlignVCenter, elapsed);
    left += clockWidth + 6;
    // A view of the recorder's own list, not a copy; the span made from it below is used for this
    // one call and must not be kept.
    const QList<float>& peaks = take.peaks();
    paintWaveform(painter, QRectF(left, block.top() + 5, block.right() - kBlockInset - left, block.height() - 10),
        std::span<const float>(peaks.constData(), size_t(peaks.size())), TimelinePalette::withAlpha(Qt::white, 0.8),
        false);
    painter.restore();
}

void TimelineLanes::paintPlayhead(QPainter& painter, const LaneScale& lane, const LaneBands& band) const
{
    // Drawn on the widget itself at each paint and not into the picture, so its work should stay
    // as small as it is. The time is read from the model now, which also puts the playhead right
    // after a scroll or a zoom.
    const double x = lane.viewX(m_model->currentTime());
    const QRectF head(x - kPlayheadHead / 2, band.ruler, kPlayheadHead, kPlayheadHead);
    const QRectF line(x - kPlayheadLine / 2, head.bottom(), kPlayheadLine, band.height - head.bottom());
    // A soft shadow of black at a third, 1.5 points around the head and the line.
    painter.setPen(Qt::NoPen);
    // The shadow goes down before the white shapes, so that these cover its middle. Around the
    // head of 9 points it is 12 wide, around the line of 1.5 it is 4.5.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(head.adjusted(-kPlayheadShadow, -kPlayheadShadow, kPlayheadShadow, kPlayheadShadow));
    painter.drawRect(line.adjusted(-kPlayheadShadow, 0, kPlayheadShadow, 0));
    painter.setBrush(Qt::white);
    painter.drawEllipse(head);
    painter.drawRect(line);
}

} // namespace tavrin
