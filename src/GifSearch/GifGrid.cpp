/*
 * Lays out search results as a grid of equal-height cells, paints their animated previews and
 * passes clicks and paging requests to the model. A change in the model leads to modelChanged,
 * which prunes the thumbnails, sets the height, places the spinners and ends in refreshVisibility.
 * That step fetches previews for the cells in view, runs or pauses their animations and may ask
 * the model for more. Bytes arriving later come back through the watcher in fetchThumbnail, which
 * builds the movie and refreshes again. Painting, hit testing and spinner placement all take their
 * geometry from cellRect and gridHeight, so these must agree. Thumbnails are keyed by preview URL,
 * while hover is kept as an index into the results.
 */
#include "GifSearch/GifGrid.h"

#include "Controls/Look.h"
#include "GifSearch/GifPickerModel.h"
#include "GifSearch/GifThumbnailCache.h"
#include "GifSearch/ProgressSpinner.h"
#include "GifService/FutureEnding.h"
#include "Support/PlainText.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace tavrin {

namespace {

constexpr int kSmallSpinner = 16;
// Space above and below the small progress indicator under the grid.
constexpr int kSpinnerMargin = 8;

} // namespace

// One preview URL's thumbnail: asked for once, and once its bytes came, their animation.
struct GifGrid::Thumbnail {
    // Set before the fetch and not reset when it fails, so a failed preview is not asked for again
    // while its entry stays listed.
    bool requested = false;
    QByteArray bytes;
    std::unique_ptr<QBuffer> buffer;
    // Reads from the buffer, so it is declared after it: members are destroyed in reverse order
    // and the movie goes first.
    std::unique_ptr<QMovie> movie;
};

// The most columns that fit at the minimum width, counting one gap fewer than cells. A width of
// exactly three minimum cells and two gaps gives 3; one pixel less gives 2. A narrower widget
// still gets one column, which also keeps cellRect and gridHeight from dividing by zero.
int GifGrid::columns(int width)
{
    return std::max(1, (width + kSpacing) / (kMinimumCellWidth + kSpacing));
}

QRect GifGrid::cellRect(int index, int width)
{
    const int count = columns(width);
    const double cellWidth = double(width - kSpacing * (count - 1)) / count;
    const int column = index % count;
    const int row = index / count;
    // Both edges are rounded from the exact position instead of adding a rounded width, so errors
    // do not build up across a row and the last column ends at the widget's width. Cells in a row
    // may therefore differ by a pixel.
    const int left = qRound(column * (cellWidth + kSpacing));
    const int right = qRound(column * (cellWidth + kSpacing) + cellWidth);
    return QRect(left, row * (kCellHeight + kSpacing), right - left, kCellHeight);
}

int GifGrid::gridHeight(int count, int width, bool loadingMore)
{
    // Rounds up: 7 entries in 3 columns give (7 + 2) / 3 = 3 rows, and no entries give 0 rows and
    // no height.
    const int rows = (count + columns(width) - 1) / columns(width);
    int height = rows > 0 ? rows * kCellHeight + (rows - 1) * kSpacing : 0;
    // Makes room for the small spinner, 8 + 16 + 8 = 32 pixels, which placeSpinners puts there
    // under the same condition.
    if (loadingMore && count > 0)
        height += 2 * kSpinnerMargin + kSmallSpinner;
    return height;
}

GifGrid::GifGrid(GifPickerModel* model, GifSearch* client, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_client(client)
    , m_busy(new ProgressSpinner(kSmallSpinner, this))
    , m_more(new ProgressSpinner(kSmallSpinner, this))
{
    // Without tracking, moves would arrive only while a button is held and the hover ring would
    // not follow the pointer.
    setMouseTracking(true);
    // The scroll area asks the size policy, not hasHeightForWidth(), whether the height follows the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_busy->setColor(Qt::white); // on the dark veil of the cell being inserted
    m_busy->hide();
    m_more->hide();
    connect(model, &GifPickerModel::changed, this, &GifGrid::modelChanged);
}

// Defined here, where Thumbnail is complete, because destroying the map's unique pointers needs
// the whole type.
GifGrid::~GifGrid() = default;

int GifGrid::heightForWidth(int width) const
{
    return gridHeight(int(m_model->results().size()), width, m_model->isLoadingMore());
}

QSize GifGrid::sizeHint() const
{
    return QSize(3 * kMinimumCellWidth + 2 * kSpacing, heightForWidth(width()));
}

// The index of the cell under the point, or -1 in a gap, beside a short last row or below the
// grid.
int GifGrid::cellAt(QPoint point) const
{
    for (int i = 0; i < int(m_model->results().size()); ++i) {
        if (cellRect(i, width()).contains(point))
            return i;
    }
    return -1;
}

GifGrid::Thumbnail* GifGrid::thumbnail(int index) const
{
    if (index < 0 || index >= int(m_model->results().size()))
        return nullptr;
    const auto found = m_thumbnails.find(m_model->results()[size_t(index)].previewURL);
    return found == m_thumbnails.end() ? nullptr : found->second.get();
}

// True once bytes have arrived and a movie was made from them, even if no frame has been decoded
// yet.
bool GifGrid::hasThumbnail(int index) const
{
    const Thumbnail* shown = thumbnail(index);
    return shown && shown->movie;
}

bool GifGrid::isAnimating(int index) const
{
    const Thumbnail* shown = thumbnail(index);
    return shown && shown->movie && shown->movie->state() == QMovie::Running;
}

void GifGrid::modelChanged()
{
    // Thumbnails of entries no longer listed go; the cache keeps their bytes.
    std::map<QUrl, std::unique_ptr<Thumbnail>> kept;
    // Results may share a preview URL; the second insert finds the key already present and leaves
    // the kept thumbnail alone.
    for (const GifResult& result : m_model->results()) {
        if (auto found = m_thumbnails.find(result.previewURL); found != m_thumbnails.end())
            kept.insert(std::move(*found));
    }
    m_thumbnails = std::move(kept);
    if (m_hovered >= int(m_model->results().size()))
        m_hovered = -1;
    updateGeometry();
    // The scroll area sizes the grid in a later turn; the new height is set here, so what shows is known now.
    resize(width(), heightForWidth(width()));
    // Called here as well as in resizeEvent, because new results may leave the size unchanged and
    // then no resize event comes.
    placeSpinners();
    refreshVisibility();
    update();
}

// The part of the grid its parent shows, in the grid's own coordinates: scrolled down by 300
// pixels, pos() is -300 and the area starts at 300. It is empty while the grid is hidden, so
// nothing is fetched then and running animations pause.
QRect GifGrid::visibleArea() const
{
    const QWidget* viewport = parentWidget();
    if (!viewport || !isVisible())
        return {};
    return QRect(-pos(), viewport->size()).intersected(rect());
}

// Scrolling moves the grid without resizing it, so this has to be called after a scroll too.
void GifGrid::refreshVisibility()
{
    const QRect shown = visibleArea();
    const std::vector<GifResult>& results = m_model->results();
    std::map<const Thumbnail*, bool> inView;
    for (int i = 0; i < int(results.size()); ++i) {
        if (!cellRect(i, width()).intersects(shown))
            continue;
        const QUrl& url = results[size_t(i)].previewURL;
        fetchThumbnail(url);
        inView[m_thumbnails[url].get()] = true;
    }
    for (const auto& [url, shownThumbnail] : m_thumbnails) {
        if (!shownThumbnail->movie)
            continue;
        // A movie not yet started is started only in view; one already started is paused and
        // resumed, so it goes on from the frame it had reached.
        const bool running = inView.count(shownThumbnail.get()) > 0;
        if (running && shownThumbnail->movie->state() == QMovie::NotRunning)
            shownThumbnail->movie->start();
        else if (shownThumbnail->movie->state() != QMovie::NotRunning)
            shownThumbnail->movie->setPaused(!running);
    }

    // The last cell asks for more each time it comes into view (an entry appended makes a new last cell).
    if (results.empty())
        return;
    const bool lastInView = cellRect(int(results.size()) - 1, width()).intersects(shown);
    // The id is remembered only if loadMore accepted the request, so a refused one is tried again
    // at the next refresh. Clearing it out of view lets the same last cell ask again when it
    // returns.
    if (!lastInView)
        m_askedMoreAfter.clear();
    else if (m_askedMoreAfter != results.back().id && m_model->loadMore())
        m_askedMoreAfter = results.back().id;
}

void GifGrid::fetchThumbnail(const QUrl& url)
{
    std::unique_ptr<Thumbnail>& slot = m_thumbnails[url];
    if (!slot)
        slot = std::make_unique<Thumbnail>();
    if (slot->requested)
        return;
    slot->requested = true;
    auto* watcher = new QFutureWatcher<QByteArray>(this);
    // Connected before setFuture below, so that the end of a future already finished is not
    // missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, url] {
        watcher->deleteLater();
        // Looked up again by URL, since modelChanged may have dropped the entry during the fetch.
        const auto found = m_thumbnails.find(url);
        const FutureEnding<QByteArray> ending = endingOf(watcher->future());
        // A failed thumbnail leaves the cell's plain background.
        if (found == m_thumbnails.end() || !ending.value)
            return;
        Thumbnail& arrived = *found->second;
        arrived.bytes = *ending.value;
        arrived.buffer = std::make_unique<QBuffer>();
        arrived.buffer->setData(arrived.bytes);
        arrived.buffer->open(QIODevice::ReadOnly);
        arrived.movie = std::make_unique<QMovie>(arrived.buffer.get());
        // Each loop decodes its frames afresh: only the frame shown is held, however many frames the picture has.
        arrived.movie->setCacheMode(QMovie::CacheNone);
        connect(arrived.movie.get(), &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
        // The new movie is not running yet; this starts it if its cell is in view.
        refreshVisibility();
        update();
    });
    watcher->setFuture(GifThumbnailCache::shared().fetch(url, *m_client));
}

void GifGrid::placeSpinners()
{
    const std::vector<GifResult>& results = m_model->results();
    int busyIndex = -1;
    if (const std::optional<QString>& inserting = m_model->inserting()) {
        for (int i = 0; i < int(results.size()); ++i) {
            if (results[size_t(i)].id == *inserting)
                busyIndex = i;
        }
    }
    if (busyIndex >= 0) {
        m_busy->move(cellRect(busyIndex, width()).center() - QPoint(kSmallSpinner / 2, kSmallSpinner / 2));
        m_busy->show();
    } else {
        m_busy->setColor(Qt::white); // on the dark veil of the cell being inserted
        m_busy->hide();
    }
    if (m_model->isLoadingMore() && !results.empty()) {
        // Measured without the loading space, so the spinner starts one margin below the last row.
        const int top = gridHeight(int(results.size()), width(), false) + kSpinnerMargin;
        m_more->move((width() - kSmallSpinner) / 2, top);
        m_more->show();
    } else {
        m_more->hide();
    }
}

void GifGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Palette palette = Palette::current();
    const bool stickers = m_model->kind() == GifKind::stickers;
    const std::vector<GifResult>& results = m_model->results();
    for (int i = 0; i < int(results.size()); ++i) {
        const QRect cell = cellRect(i, width());
        if (!cell.intersects(event->rect()))
            continue;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(cell), kCornerRadius, kCornerRadius);
        // The placeholder: a faint fill of the text colour, lighter behind stickers, which are often transparent.
        QColor fill = palette.text;
        fill.setAlphaF(stickers ? 0.04 : 0.08);
        painter.fillPath(shape, fill);
        const bool busy = m_model->inserting() && results[size_t(i)].id == *m_model->inserting();
        painter.save();
        painter.setClipPath(shape);
        if (const Thumbnail* shown = thumbnail(i); shown && shown->movie) {
            const QPixmap frame = shown->movie->currentPixmap();
            if (!frame.isNull()) {
                // Fits the whole frame into the cell without cropping: a 200 by 100 frame in a 150
                // by 150 cell would become 150 by 75, centred, with the placeholder showing above
                // and below.
                QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(cell.size()), Qt::KeepAspectRatio);
                QRectF target(QPointF(), fitted);
                target.moveCenter(QRectF(cell).center());
                painter.drawPixmap(target, frame, QRectF(frame.rect()));
            }
        }
        if (busy)
            painter.fillPath(shape, QColor(0, 0, 0, 102));
        else if (m_model->inserting())
            painter.fillPath(shape,
                QColor(palette.background.red(), palette.background.green(), palette.background.blue(),
                    110)); // every cell is disabled meanwhile
        // Ends the clip to the cell's shape before the hover ring is drawn.
        painter.restore();
        if (i == m_hovered && !m_model->inserting()) {
            QPainterPath inner;
            // Inset by one pixel, so the two-pixel pen covers the outermost two pixels inside the
            // cell and does not spill into the gap.
            inner.addRoundedRect(QRectF(cell).adjusted(1, 1, -1, -1), kCornerRadius - 1, kCornerRadius - 1);
            painter.strokePath(inner, QPen(palette.accent, 2));
        }
    }
}

void GifGrid::resizeEvent(QResizeEvent*)
{
    placeSpinners();
    refreshVisibility();
}

void GifGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int hovered = cellAt(event->position().toPoint());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void GifGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // While one entry is being inserted, clicks choose nothing, matching the veils painted over
    // the cells.
    if (event->button() != Qt::LeftButton || m_model->inserting())
        return;
    const int index = cellAt(event->position().toPoint());
    if (index >= 0)
        m_model->choose(m_model->results()[size_t(index)]);
}

// No move event follows once the pointer is outside, so the ring is removed here.
void GifGrid::leaveEvent(QEvent*)
{
    if (m_hovered >= 0) {
        m_hovered = -1;
        update();
    }
}

bool GifGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = cellAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const QString& title = m_model->results()[size_t(index)].title;
        // Passing the cell's rectangle makes the tooltip go away once the pointer leaves that
        // cell.
        QToolTip::showText(help->globalPos(),
            title.isEmpty() ? QStringLiteral("Add at the playhead") : PlainText::toolTip(title), this,
            cellRect(index, width()));
        return true;
    }
    return QWidget::event(event);
}

} // namespace tavrin
