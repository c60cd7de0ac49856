/*
 * Lays out, paints and handles input for a two-column grid of library tiles. A library change, a
 * new search or a new day runs rebuild(), which copies the matching items, picks the message and
 * has layoutFor() compute the rectangles that painting and hit testing read. Tiles refer to items
 * by index into those copies, so items and layout must be replaced together. Thumbnail slots are
 * keyed by item id instead, which lets them survive a rebuild; updateLoading() then keeps slots
 * for the tiles near the visible region and drops the others.
 */
#include "ScreenshotWindow/LibraryGrid.h"

#include "Controls/FittedText.h"
#include "Controls/Icons.h"
#include "Controls/LibraryThumbnail.h"
#include "Controls/Look.h"
#include "Controls/ThumbnailSlot.h"
#include "Controls/Toast.h"
#include "Render/ImageFileLimits.h"
#include "ScreenshotWindow/LibraryDays.h"
#include "ScreenshotWindow/ScreenshotSidebarModel.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/FileManagerReveal.h"
#include "Support/ClipboardWrite.h"
#include "Support/PlainText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>
#include <QUrl>

#include <cmath>
#include <set>

namespace tavrin {

namespace {

constexpr double kBoxRadius = 8;
constexpr double kBorderWidth = 2.5;
// Used where the picture is drawn and where its pixel size is worked out; the two must agree, or
// pictures are asked at a size they are not shown at.
constexpr int kThumbnailInset = 4;
// Counted in the tile height by layoutFor() and again when paintTile() places the caption.
constexpr int kCaptionGap = 4;
constexpr int kMessageTop = 14;
constexpr int kHeadingTop = 10;
constexpr int kSmallestSummaryPixels = 9;

// Layout measures with this font and painting draws with it, so both go through this one function;
// a change here moves the tile height along with the text.
QFont captionFont()
{
    return lookFont(10.5);
}

QFont headingFont()
{
    QFont font = lookFont(10.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

QFont messageFont()
{
    return lookFont(11);
}

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with a factor
// of 0.1 ends at 0.05.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

QPainterPath boxShape(const QRectF& box)
{
    QPainterPath shape;
    shape.addRoundedRect(box, kBoxRadius, kBoxRadius);
    return shape;
}

// The raw items the open canvas shows, hidden pictures included.
std::set<QUuid> onCanvas(const ScreenshotWorkspace& workspace)
{
    // A set, so an item placed on the canvas twice counts once; images with no library item behind
    // them add nothing.
    std::set<QUuid> ids;
    for (const CanvasImage& image : workspace.canvas().images)
        if (image.libraryItem)
            ids.insert(*image.libraryItem);
    return ids;
}

} // namespace

LibraryGrid::LibraryGrid(Kind kind, ScreenshotWorkspace& workspace, ThumbnailSource& thumbnails, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_workspace(workspace)
    , m_library(workspace.library())
    , m_thumbnails(thumbnails)
{
    // Its height follows its width, by heightForWidth(): the way a scroll area, directly or through layouts, sizes it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Only the list this kind shows causes a rebuild; a change in the other list leaves the grid
    // alone.
    connect(&m_library, kind == Kind::raw ? &ScreenshotLibrary::rawChanged : &ScreenshotLibrary::canvasesChanged, this,
        &LibraryGrid::rebuild);
    // The marks follow the open canvas: a picture added or removed, another canvas opened.
    connect(&m_workspace, &ScreenshotWorkspace::canvasChanged, this, qOverload<>(&QWidget::update));
    // The signals report later changes only, so the first fill is done here.
    rebuild();
}

// Defined here because the header only forward-declares ThumbnailSlot, and destroying the
// unique_ptrs in m_slots needs the complete type.
LibraryGrid::~LibraryGrid() = default;

// The predicates decide what is shown and the query decides the message, so they belong together:
// a predicate that matches nothing, given with an empty query, would show the line meant for an
// empty library.
void LibraryGrid::setSearch(const QString& query, std::function<bool(const ScreenshotItem&)> rawMatch,
    std::function<bool(const CanvasEntry&)> exportMatch)
{
    m_query = query;
    m_rawMatch = std::move(rawMatch);
    m_exportMatch = std::move(exportMatch);
    rebuild();
}

// The order matters. The message must be settled before applyLayout(), which reserves room for it,
// and the slots are sorted out afterwards, because tileCount() and tileId() read the new tiles.
void LibraryGrid::rebuild()
{
    m_raw.clear();
    m_exports.clear();
    if (m_kind == Kind::raw) {
        for (const ScreenshotItem& item : m_library.raw())
            if (!m_rawMatch || m_rawMatch(item))
                m_raw.push_back(item);
    } else {
        for (const CanvasEntry& entry : m_library.canvases())
            if (!m_exportMatch || m_exportMatch(entry))
                m_exports.push_back(entry);
    }
    const bool empty = m_kind == Kind::raw ? m_raw.empty() : m_exports.empty();
    if (!empty)
        m_message.clear();
    else if (!m_query.isEmpty())
        m_message = QStringLiteral("Nothing matches \u201C") + m_query + QStringLiteral("\u201D.");
    else if (m_kind == Kind::raw)
        m_message = QStringLiteral("Screenshots you paste, drop or import land here.");
    else
        m_message = QStringLiteral("Canvases you edit, copy or export are kept here.");

    // Taken before the headings are made: should midnight fall in between, the next paint sees a
    // different date and rebuilds once more.
    m_laidOutOn = QDate::currentDate();
    // The cached heights belong to the previous items and message, so they go before a layout can
    // ask again.
    m_heights.clear();
    applyLayout();
    // The height the new tiles take at a width is asked again (heightForWidth); the holding layout, and the scroll
    // area around it, then give the grid its height. The grid never sets its own size: in a scroll area whose bar
    // comes and goes, a height set from the width would narrow or widen the grid and ask for another height.
    updateGeometry();

    // Slots of items still shown follow their file (a canvas's preview written again); the others go.
    std::map<QUuid, std::unique_ptr<ThumbnailSlot>> kept;
    for (int index = 0; index < tileCount(); ++index) {
        auto found = m_slots.find(tileId(index));
        if (found == m_slots.end())
            continue;
        // The slot object itself is kept, so the tile need not start over with a new one; it is
        // only told the current path and version.
        found->second->setFile(thumbnailPath(index), thumbnailVersion(index));
        kept.emplace(found->first, std::move(found->second));
    }
    m_slots = std::move(kept);
    update();
    // Last, so that new tiles near the view get slots and kept ones that moved out of it are
    // dropped.
    updateLoading();
}

void LibraryGrid::applyLayout()
{
    Layout layout = layoutFor(width());
    m_messageRect = layout.message;
    m_headings = std::move(layout.headings);
    m_tiles = std::move(layout.tiles);
}

// Works out a complete layout without touching the shown one. applyLayout() and heightForWidth()
// both use it, so the height reported for a width is the height the tiles take there.
LibraryGrid::Layout LibraryGrid::layoutFor(int width) const
{
    Layout layout;
    int y = 0;
    bool first = true;
    // Puts the stack spacing between rows but not above the first, whether that is the message or
    // a heading.
    const auto nextRow = [&] {
        if (!first)
            y += kStackSpacing;
        first = false;
    };
    if (!m_message.isEmpty()) {
        nextRow();
        y += kMessageTop;
        // The rectangle is far taller than the text needs, so that width alone decides the
        // wrapping; the floor of 1 keeps a grid of no width from measuring in an empty rectangle.
        const QRect text = QFontMetrics(messageFont())
                               .boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap, m_message);
        layout.message = QRect(0, y, width, text.height());
        y += text.height();
    }

    // At the hint width of 228 a column is (228 - 10) / 2 = 109 and its box round(109 / 1.55) = 70
    // high. Widths below the column spacing give a column of 0, not a negative one.
    const double column = std::max(0.0, (width - kColumnSpacing) / 2.0);
    const int boxHeight = int(std::round(column / kBoxRatio));
    // An export tile's summary ("JPEG · saved · copied") is wider than a column beside its time: it has a line of
    // its own under the time.
    const int captionLines = m_kind == Kind::exports ? 2 : 1;
    const int tileHeight = boxHeight + kCaptionGap + captionLines * QFontMetrics(captionFont()).height();
    const int headingHeight = QFontMetrics(headingFont()).height();

    // Positions are grouped rather than items, so each tile can record which entry of m_raw or
    // m_exports it shows.
    std::vector<int> indices(m_kind == Kind::raw ? m_raw.size() : m_exports.size());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = int(i);
    const auto dateOf = [this](int index) {
        return m_kind == Kind::raw ? m_raw[size_t(index)].created : m_exports[size_t(index)].modified;
    };
    // The headings depend on the current time as well as on the items, which is why a layout goes
    // stale at midnight.
    for (const LibraryDay<int>& day : LibraryDays::group(indices, dateOf, QDateTime::currentDateTime())) {
        nextRow();
        y += kHeadingTop;
        layout.headings.push_back({ day.title, QRect(0, y, width, headingHeight) });
        y += headingHeight;
        nextRow();
        for (size_t i = 0; i < day.items.size(); ++i) {
            // Tiles fill left to right, then down: the fourth item of a day (i = 3) lands in row
            // 1, right column, at x = 119 when a column is 109 wide.
            const int row = int(i / 2);
            const int x = i % 2 == 0 ? 0 : int(std::round(column + kColumnSpacing));
            const int top = y + row * (tileHeight + kRowSpacing);
            layout.tiles.push_back({ day.items[i], QRect(x, top, int(std::round(column)), tileHeight) });
        }
        // Rounds up for a last row with a single tile: 5 items make 3 rows with 2 gaps between
        // them. A day group holds at least one item, so the gap count does not go negative.
        const int rows = int((day.items.size() + 1) / 2);
        y += rows * tileHeight + (rows - 1) * kRowSpacing;
    }
    layout.height = y;
    return layout;
}

int LibraryGrid::heightForWidth(int width) const
{
    // The scroll area asks several widths in a row while it decides on its bar; each is laid out once.
    auto known = m_heights.find(width);
    if (known == m_heights.end())
        known = m_heights.emplace(width, layoutFor(width).height).first;
    return known->second;
}

QSize LibraryGrid::sizeHint() const
{
    return { kHintWidth, heightForWidth(kHintWidth) };
}

QStringList LibraryGrid::headings() const
{
    QStringList titles;
    for (const Heading& heading : m_headings)
        titles << heading.title;
    return titles;
}

// An index without a tile gives a null rectangle, which boxRect() tests for.
QRect LibraryGrid::tileRect(int index) const
{
    return index >= 0 && index < tileCount() ? m_tiles[size_t(index)].rect : QRect();
}

QRect LibraryGrid::boxRect(int index) const
{
    const QRect tile = tileRect(index);
    if (tile.isNull())
        return {};
    // The box is the top part of the tile at its full width, and its height comes from that width
    // by the ratio; the rest of the tile is the gap and the caption.
    return QRect(tile.topLeft(), QSize(tile.width(), int(std::round(tile.width() / kBoxRatio))));
}

// Column gaps, row gaps and headings belong to no tile, so a point there gives -1. The caption
// does belong to its tile and reacts like the box.
int LibraryGrid::tileAt(QPoint point) const
{
    for (int index = 0; index < tileCount(); ++index)
        if (m_tiles[size_t(index)].rect.contains(point))
            return index;
    return -1;
}

QUuid LibraryGrid::tileId(int index) const
{
    if (index < 0 || index >= tileCount())
        return {};
    // Two steps: the tile's index leads to an item index, and that to the entry in the list of
    // this kind. The item index holds only until the next rebuild.
    const int item = m_tiles[size_t(index)].item;
    return m_kind == Kind::raw ? m_raw[size_t(item)].id : m_exports[size_t(item)].id;
}

QString LibraryGrid::toolTip(int index) const
{
    if (index < 0 || index >= tileCount())
        return {};
    const size_t item = size_t(m_tiles[size_t(index)].item);
    return m_kind == Kind::raw ? LibraryDays::rawToolTip(m_raw[item]) : LibraryDays::exportToolTip(m_exports[item]);
}

QRectF LibraryGrid::badgeRect(int index) const
{
    if (m_kind != Kind::raw || index < 0 || index >= tileCount())
        return {};
    const QRectF box = boxRect(index);
    // An 18-unit square, 5 in from the box's left and bottom edges: in a box 70 high at the top of
    // the grid it starts at y = 70 - 5 - 18 = 47.
    return { box.left() + 5, box.bottom() - 5 - 18, 18, 18 };
}

QString LibraryGrid::toolTipAt(QPoint point) const
{
    const int index = tileAt(point);
    if (index < 0)
        return {};
    // A canvas tile has an empty badge rectangle, which contains no point, so m_raw is read for
    // raw tiles only.
    if (badgeRect(index).contains(point))
        return ScreenshotSidebarModel::sourceTitle(m_raw[size_t(m_tiles[size_t(index)].item)].source);
    return toolTip(index);
}

bool LibraryGrid::isMarked(int index) const
{
    if (index < 0 || index >= tileCount())
        return false;
    // Walks the canvas's images on each call, which suits a single question; paintEvent() builds
    // the set once for its whole loop instead.
    if (m_kind == Kind::raw)
        return onCanvas(m_workspace).count(tileId(index)) > 0;
    return tileId(index) == m_workspace.canvas().id;
}

std::pair<QString, QString> LibraryGrid::caption(int index) const
{
    if (index < 0 || index >= tileCount())
        return {};
    const size_t item = size_t(m_tiles[size_t(index)].item);
    const ReferenceDate date = m_kind == Kind::raw ? m_raw[item].created : m_exports[item].modified;
    // Painting one tile asks for its caption more than once, so the formatted time is kept under
    // the date's seconds, across rebuilds too.
    auto time = m_times.find(date.seconds);
    if (time == m_times.end())
        time = m_times.emplace(date.seconds, LibraryDays::time(date)).first;
    if (m_kind == Kind::exports)
        return { time->second, m_exports[item].summary };
    const ScreenshotItem& raw = m_raw[item];
    // Only imported items name a file type; for the other sources the trailing end stays empty.
    return { time->second, raw.source == ImageSource::imported ? raw.fileType : QString() };
}

// The index must name a tile, here and in thumbnailVersion(); callers take it from a loop over the
// tiles or from tileAt().
QString LibraryGrid::thumbnailPath(int index) const
{
    const size_t item = size_t(m_tiles[size_t(index)].item);
    return m_kind == Kind::raw ? m_library.filePath(m_raw[item]) : m_exports[item].previewPath;
}

std::optional<double> LibraryGrid::thumbnailVersion(int index) const
{
    if (m_kind == Kind::raw)
        return std::nullopt;
    // The preview's date serves as the version, so a slot can be told of a newer preview even when
    // the path is the same.
    const std::optional<ReferenceDate>& date = m_exports[size_t(m_tiles[size_t(index)].item)].previewDate;
    return date ? std::optional<double>(date->seconds) : std::nullopt;
}

std::vector<QUuid> LibraryGrid::loadedTiles() const
{
    std::vector<QUuid> ids;
    for (const auto& [id, slot] : m_slots)
        ids.push_back(id);
    return ids;
}

const QImage* LibraryGrid::thumbnail(int index) const
{
    const auto found = m_slots.find(tileId(index));
    // The pointer leads into the slot's own image. Use it at once: the next updateLoading(),
    // rebuild or hide may destroy the slot.
    return found == m_slots.end() ? nullptr : &found->second->image();
}

int LibraryGrid::thumbnailPixelSize(int width, qreal devicePixelRatio)
{
    // The box is wider than high (kBoxRatio): its width is the longer side.
    const double column = std::max(0.0, (width - kColumnSpacing) / 2.0);
    // At width 228 and a ratio of 2 this asks for (109 - 8) * 2 = 202 pixels, before ThumbnailSlot
    // applies its steps. Ratios below 1 count as 1.
    return ThumbnailSlot::pixelSizeFor((column - 2 * kThumbnailInset) * std::max(devicePixelRatio, 1.0));
}

// Builds a new map of the slots wanted now: those already there are moved across with their
// pictures, absent ones are made, and what stays behind in the old map is destroyed when the new
// one replaces it. It reads the tile rectangles, so the layout must be current.
void LibraryGrid::updateLoading()
{
    const QRect visible = isVisible() ? visibleRegion().boundingRect() : QRect();
    // A grid that is hidden or wholly scrolled out of view keeps no slots.
    if (visible.isEmpty()) {
        m_slots.clear();
        return;
    }
    // Widened sideways by the full width, so only the vertical distance counts: with y 300 to 900
    // visible, tiles touching about 180 to 1020 load.
    const QRect near = visible.adjusted(-width(), -kNearMargin, width(), kNearMargin);
    const int pixelSize = thumbnailPixelSize(width(), devicePixelRatioF());
    std::map<QUuid, std::unique_ptr<ThumbnailSlot>> nearTiles;
    for (int index = 0; index < tileCount(); ++index) {
        if (!m_tiles[size_t(index)].rect.intersects(near))
            continue;
        const QUuid id = tileId(index);
        auto found = m_slots.find(id);
        if (found != m_slots.end()) {
            // A kept slot may date from another grid width or from a screen with another pixel
            // ratio.
            found->second->setPixelSize(pixelSize);
            nearTiles.emplace(id, std::move(found->second));
            continue;
        }
        // Made now, the slot starts with what the cache holds, so a tile scrolled back shows it in this frame.
        auto slot
            = std::make_unique<ThumbnailSlot>(m_thumbnails, thumbnailPath(index), thumbnailVersion(index), pixelSize);
        // Connected before setShown(), so that a picture announced from then on repaints the grid.
        connect(slot.get(), &ThumbnailSlot::imageChanged, this, qOverload<>(&QWidget::update));
        slot->setShown(true);
        nearTiles.emplace(id, std::move(slot));
    }
    m_slots = std::move(nearTiles);
}

std::unique_ptr<QMimeData> LibraryGrid::dragData(const QString& path)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({ QUrl::fromLocalFile(path) });
    return data;
}

std::unique_ptr<QMimeData> LibraryGrid::copyData(const QString& path)
{
    std::unique_ptr<QMimeData> data = dragData(path);
    // A file that does not read as an image is still copied, as its URL alone.
    const QImage image = ImageFileLimits::readImage(path, 0);
    if (!image.isNull())
        data->setImageData(image);
    return data;
}

std::unique_ptr<QMenu> LibraryGrid::menu(int index, QWidget* parent)
{
    if (index < 0 || index >= tileCount())
        return nullptr;
    auto menu = std::make_unique<QMenu>(parent ? parent : this);
    // The actions capture the workspace, the library and copies of the item, path or id, but
    // neither the grid nor the index, so a rebuild while the menu is open cannot turn them to
    // another item.
    ScreenshotWorkspace* workspace = &m_workspace;
    ScreenshotLibrary* library = &m_library;
    // Read once, when the menu is made; the enabled state of Delete does not follow later changes
    // of the canvas.
    const bool marked = isMarked(index);
    const size_t item = size_t(m_tiles[size_t(index)].item);
    if (m_kind == Kind::raw) {
        const ScreenshotItem raw = m_raw[item];
        const QString path = m_library.filePath(raw);
        menu->addAction(QStringLiteral("Open as New Canvas"), [workspace, raw] { workspace->open(raw); });
        // A failed copy into the canvas adds nothing and says nothing.
        menu->addAction(QStringLiteral("Add to This Canvas"), [workspace, raw] { workspace->add(raw); });
        menu->addSeparator();
        // Says nothing when the clipboard took it, as a copy anywhere else on the desktop.
        menu->addAction(QStringLiteral("Copy"), [path] {
            // The file is read when Copy is chosen, not when the menu is built, so opening the
            // menu costs no image decoding.
            if (!writeClipboard(*QApplication::clipboard(), copyData(path).release(), QStringLiteral("text/uri-list")))
                Toast::show(
                    QStringLiteral("Could not copy to the clipboard"), QStringLiteral("exclamationmark.triangle"));
        });
        menu->addAction(QStringLiteral("Show in File Manager"),
            [path, window = QPointer(window())] { revealInFileManager(path, window.data()); });
        menu->addSeparator();
        QAction* remove
            = menu->addAction(QStringLiteral("Delete"), [library, id = raw.id] { library->deleteRaw({ id }); });
        remove->setEnabled(!marked);
    } else {
        const QUuid id = m_exports[item].id;
        menu->addAction(QStringLiteral("Open"), [workspace, id] { workspace->open(id); });
        QAction* remove = menu->addAction(QStringLiteral("Delete"), [library, id] { library->deleteCanvas(id); });
        remove->setEnabled(!marked);
    }
    return menu;
}

void LibraryGrid::open(int index)
{
    if (index < 0 || index >= tileCount())
        return;
    const size_t item = size_t(m_tiles[size_t(index)].item);
    if (m_kind == Kind::raw) {
        // A copy, because a library change during open() would run rebuild() and replace the
        // vector the item sits in. The id below is copied for the same reason.
        const ScreenshotItem raw = m_raw[item];
        m_workspace.open(raw);
    } else if (m_exports[item].id != m_workspace.canvas().id) {
        const QUuid id = m_exports[item].id;
        m_workspace.open(id);
    }
}

bool LibraryGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tileAt(help->pos());
        if (index < 0) {
            // Over a gap or heading, a tip left from a tile is taken down.
            QToolTip::hideText();
            event->ignore();
        } else {
            // The badge's text holds while the pointer stays on the badge, the tile's while it stays off it.
            const QRectF badge = badgeRect(index);
            const bool onBadge = badge.contains(help->pos());
            QToolTip::showText(help->globalPos(), PlainText::toolTip(toolTipAt(help->pos())), this,
                onBadge ? badge.toAlignedRect() : tileRect(index));
        }
        return true;
    }
    return QWidget::event(event);
}

void LibraryGrid::resizeEvent(QResizeEvent*)
{
    // Before updateLoading(), which compares the tile rectangles with the visible region. The
    // height is not requested here, as it follows from the width.
    applyLayout();
    updateLoading();
}

void LibraryGrid::moveEvent(QMoveEvent*)
{
    // A scroll area scrolls by moving its widget, so a scroll arrives here when the grid is that
    // widget.
    updateLoading();
}

void LibraryGrid::showEvent(QShowEvent*)
{
    updateLoading();
}

void LibraryGrid::hideEvent(QHideEvent*)
{
    // Dropped directly instead of through updateLoading(); showEvent() makes them again.
    m_slots.clear();
}

// Only remembers the tile. Whether the press becomes a click or a drag is decided by
// mouseMoveEvent() and mouseReleaseEvent(), and a press outside the tiles leaves nothing for them
// to act on.
void LibraryGrid::mousePressEvent(QMouseEvent* event)
{
    m_pressed.reset();
    if (event->button() != Qt::LeftButton)
        return;
    const int index = tileAt(event->position().toPoint());
    if (index >= 0) {
        m_pressed = index;
        m_pressPoint = event->position().toPoint();
    }
}

void LibraryGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) || m_kind != Kind::raw)
        return;
    // Small jitter keeps the press a click; the press stays remembered until the platform's drag
    // distance is reached.
    if ((event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    const int index = *m_pressed;
    // Forgotten before the drag begins, so that no release after it can also open the tile.
    m_pressed.reset();
    auto* drag = new QDrag(this);
    // A tile whose thumbnail has not arrived drags without a picture.
    if (const QImage* image = thumbnail(index); image && !image->isNull())
        drag->setPixmap(QPixmap::fromImage(image->scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    drag->setMimeData(dragData(thumbnailPath(index)).release());
    // Only copying is offered, so a target is not invited to move the file out of the library.
    // Events are still handled until the drop, and the grid may be rebuilt meanwhile, so neither
    // the index nor the image is used after this.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void LibraryGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared whatever follows, so one press opens at most one tile. It counts as a click only if
    // the button is released over the tile it went down on.
    const std::optional<int> pressed = std::exchange(m_pressed, std::nullopt);
    if (pressed && event->button() == Qt::LeftButton && tileAt(event->position().toPoint()) == *pressed)
        open(*pressed);
}

void LibraryGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = tileAt(event->pos());
    if (index < 0)
        return;
    const std::unique_ptr<QMenu> shown = menu(index);
    // Blocks until the menu closes, so the menu's owner in this scope outlives its use.
    shown->exec(event->globalPos());
}

void LibraryGrid::paintEvent(QPaintEvent* event)
{
    // The headings are made against today: past midnight TODAY becomes YESTERDAY.
    if (QDate::currentDate() != m_laidOutOn)
        rebuild();
    // Before the tiles are painted, so slots made here take part in this frame. It also catches
    // changes of the visible region that bring the grid no move or resize, as when a scroll area
    // moves a parent of it.
    updateLoading();
    const Palette palette = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_message.isEmpty()) {
        painter.setFont(messageFont());
        painter.setPen(palette.secondaryText);
        painter.drawText(m_messageRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_message);
    }
    painter.setFont(headingFont());
    painter.setPen(palette.secondaryText);
    for (const Heading& heading : m_headings)
        if (heading.rect.intersects(event->rect()))
            painter.drawText(heading.rect, Qt::AlignLeft | Qt::AlignVCenter, heading.title);
    // One look-up set a redraw, not one walk of the canvas's pictures a tile.
    const std::set<QUuid> shown = m_kind == Kind::raw ? onCanvas(m_workspace) : std::set<QUuid>();
    for (int index = 0; index < tileCount(); ++index) {
        if (!m_tiles[size_t(index)].rect.intersects(event->rect()))
            continue;
        const QUuid id = tileId(index);
        paintTile(painter, index, m_kind == Kind::raw ? shown.count(id) > 0 : id == m_workspace.canvas().id);
    }
}

const QImage& LibraryGrid::ground(const QSize& size, const QColor& colour) const
{
    const qreal ratio = devicePixelRatioF();
    // The size is compared after rounding because a fractional ratio does not divide back exactly:
    // 109 units at 1.25 are stored as 136 pixels and read back as 108.8. One cached image is
    // enough, as the boxes of a layout share one size.
    if (m_ground.isNull() || m_ground.deviceIndependentSize().toSize() != size || m_ground.devicePixelRatio() != ratio
        || m_groundColour != colour.rgba()) {
        m_ground = QImage((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_ground.setDevicePixelRatio(ratio);
        // A new image's pixels are undefined, and the corners outside the rounded shape must stay
        // clear.
        m_ground.fill(Qt::transparent);
        QPainter painter(&m_ground);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(boxShape(QRectF(QPointF(), QSizeF(size))), colour);
        m_groundColour = colour.rgba();
    }
    return m_ground;
}

void LibraryGrid::paintTile(QPainter& painter, int index, bool marked) const
{
    const Palette palette = Palette::current();
    const QRectF box = boxRect(index);
    painter.drawImage(box.topLeft(), ground(box.size().toSize(), withAlpha(palette.text, 0.07)));
    const QImage* image = thumbnail(index);
    // A tile with no slot and one whose picture is still on its way both pass a null image.
    LibraryThumbnail::paint(painter, box.adjusted(kThumbnailInset, kThumbnailInset, -kThumbnailInset, -kThumbnailInset),
        image ? *image : QImage(), LibraryThumbnail::ContentMode::fit, withAlpha(palette.text, 0.10));

    const size_t item = size_t(m_tiles[size_t(index)].item);
    if (m_kind == Kind::raw) {
        // The source badge, bottom left.
        const QRectF badge = badgeRect(index);
        QPainterPath square;
        square.addRoundedRect(badge, 5, 5);
        painter.fillPath(square, CaptureStyle::black(0.6));
        const QPixmap symbol = Icons::tinted(
            ScreenshotSidebarModel::sourceSymbol(m_raw[item].source), Qt::white, 9, devicePixelRatioF());
        // The symbol is measured in device pixels; dividing by its ratio gives the units to centre
        // it with, so 18 pixels at a ratio of 2 take up 9.
        const QSizeF symbolSize = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        painter.drawPixmap(
            QRectF(badge.center() - QPointF(symbolSize.width() / 2, symbolSize.height() / 2), symbolSize), symbol,
            QRectF(symbol.rect()));
        if (marked) {
            // A white check on an accent disc, top right.
            const QRectF disc(box.right() - 4 - 15, box.top() + 4, 15, 15);
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.accent);
            painter.drawEllipse(disc);
            QPainterPath check;
            check.moveTo(disc.left() + 4.2, disc.center().y() + 0.3);
            check.lineTo(disc.left() + 6.6, disc.center().y() + 2.7);
            check.lineTo(disc.right() - 3.8, disc.top() + 4.6);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(check);
        }
    } else if (marked) {
        // "EDITING" on an accent capsule, top left.
        const QFont font = lookFont(8.5, QFont::Bold);
        const QFontMetricsF metrics(font);
        const QString word = QStringLiteral("EDITING");
        // The 10 extra units leave 5 on either side of the word, and a corner radius of half the
        // height rounds the ends fully.
        const QRectF capsule(box.left() + 5, box.top() + 5, metrics.horizontalAdvance(word) + 10, metrics.height() + 4);
        QPainterPath path;
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.fillPath(path, palette.accent);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, word);
    }
    if (marked) {
        // Stroked inside the box's edge, so the box keeps its size.
        const double half = kBorderWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette.accent, kBorderWidth));
        // With half at 1.25 the middle of the line runs at radius 6.75, which puts its outer edge
        // on the box's own corner of radius 8.
        painter.drawRoundedRect(box.adjusted(half, half, -half, -half), kBoxRadius - half, kBoxRadius - half);
    }

    // The caption: the time, then the file type at the trailing end, or the summary on the line below.
    const auto [time, trailing] = caption(index);
    const QFont font = captionFont();
    const QFontMetrics metrics(font);
    // Starts where layoutFor() reserved the room: box, gap, then lines of the caption font's
    // height.
    const QRect line(int(box.left()), int(box.bottom()) + kCaptionGap, int(box.width()), metrics.height());
    painter.setFont(font);
    painter.setPen(palette.secondaryText);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, time);
    const QString shown = shownTrailing(index);
    if (m_kind == Kind::exports) {
        painter.setFont(trailingFont(index));
        // The second of the two caption lines layoutFor() counts for an export tile.
        painter.drawText(line.translated(0, line.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    } else if (!shown.isEmpty())
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, shown);
}

QString LibraryGrid::shownTrailing(int index) const
{
    const auto [time, trailing] = caption(index);
    if (trailing.isEmpty())
        return {};
    // Measured in the font the text will be drawn in, which for an export may be smaller than the
    // caption's.
    const QFontMetricsF metrics(trailingFont(index));
    const int width = boxRect(index).width();
    // The summary's parts ("PNG · saved · copied") are what tell the exports apart: where even its smaller type has
    // no room for it, its middle goes, so the format and the last state stay.
    if (m_kind == Kind::exports)
        return fittedText(metrics, { trailing }, width);
    // Beside a time 45 wide in a box of 109, the file type has 109 - 45 - 6 = 58 units and loses
    // its end when that is too little.
    return fittedText(metrics, { trailing }, width - metrics.horizontalAdvance(time) - 6, Qt::ElideRight);
}

QFont LibraryGrid::trailingFont(int index) const
{
    QFont font = captionFont();
    if (m_kind != Kind::exports)
        return font;
    // An export's summary keeps the spaces around its dots, as every summary reads: in a column too narrow for it,
    // its type steps down a pixel at a time, to 9 pixels at the smallest, before anything is cut.
    const QString summary = caption(index).second;
    const int width = boxRect(index).width();
    // The font must be sized in pixels for this to work: pixelSize() is -1 for one sized in
    // points, and the loop would not run. A summary still too wide at the smallest size is left
    // for shownTrailing() to cut.
    while (font.pixelSize() > kSmallestSummaryPixels && QFontMetricsF(font).horizontalAdvance(summary) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

} // namespace tavrin
