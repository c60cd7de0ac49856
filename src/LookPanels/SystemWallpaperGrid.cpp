/*
 * Lays out, paints and hit-tests a grid of wallpaper tiles whose thumbnails are decoded off the
 * main thread. Geometry runs from columns and rowHeight into tileRect, which painting, clicks and
 * tooltips share, so a tile is hit where it is drawn. requestThumbnails starts a decode for a key
 * that is neither cached nor pending, and the finished image goes into the process-wide cache
 * before the grid repaints. Painting only reads that cache. A click reports a choice through
 * chosen, but the mark moves only when setBackground is called.
 */
#include "LookPanels/SystemWallpaperGrid.h"

#include "Controls/Look.h"
#include "Render/BackgroundImageResolver.h"
#include "Support/Continuation.h"
#include "Support/PlainText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QToolTip>
#include <QtConcurrent>

#include <cmath>

namespace tavrin {

namespace {
constexpr double kCaptionSpacing = 6;
constexpr double kNameSpacing = 3;
constexpr double kCornerRadius = 7;

// Decoded thumbnails for the whole process, keyed by path and modification time so a replaced file is read again.
// A null image records a thumbnail that could not be read. Main thread only.
struct ThumbnailCache {
    QHash<QString, QImage> images;
    // Keys whose decode is still running, so that a second grid, or the same grid shown again,
    // does not start the same work twice.
    QSet<QString> pending;

    static ThumbnailCache& shared()
    {
        static ThumbnailCache cache;
        return cache;
    }
    static QString key(const QString& path)
    {
        // The file is looked at anew on each call, also while painting, so a replaced file changes
        // its key at once. Its tile then falls back to the plain fill until requestThumbnails has
        // run again and the new image is in.
        const QFileInfo info(path);
        return path + QLatin1Char('\n') + QString::number(info.lastModified().toMSecsSinceEpoch());
    }
};

QFont nameFont()
{
    return lookFont(10);
}

QFont captionFont()
{
    return lookFont(11);
}
} // namespace

SystemWallpaperGrid::SystemWallpaperGrid(QStringList folders, std::vector<SystemWallpaper> available, QWidget* parent)
    : QWidget(parent)
    , m_folders(std::move(folders))
    , m_available(std::move(available))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The decode size is fixed and does not depend on the tile width, so the work can start before
    // the widget has been laid out.
    requestThumbnails();
}

void SystemWallpaperGrid::setBackground(const BackgroundStyle& background)
{
    if (background == m_background)
        return;
    m_background = background;
    update();
}

bool SystemWallpaperGrid::tileMarked(const BackgroundStyle& background, const SystemWallpaper& wallpaper)
{
    // get_if gives null for the other kinds of background, so those mark no tile.
    const auto* system = std::get_if<BackgroundStyle::System>(&background.value);
    return system && system->id == wallpaper.id;
}

bool SystemWallpaperGrid::thumbnailsSettled() const
{
    const ThumbnailCache& cache = ThumbnailCache::shared();
    // An empty list counts as settled. The test is for the key and not the image, so an unreadable
    // thumbnail counts too, while a file modified after its decode makes the answer false again.
    return std::all_of(m_available.begin(), m_available.end(),
        [&](const SystemWallpaper& w) { return cache.images.contains(ThumbnailCache::key(w.thumbnailPath)); });
}

SystemWallpaperGrid::Columns SystemWallpaperGrid::columns(int width) const
{
    Columns result;
    // n columns need n * 72 + (n - 1) * 8 px, hence the one gap added on both sides. Width 312
    // gives 320 / 80 = 4 columns of 72 px; width 311 gives 3 columns of about 98.3 px. The floor
    // of one column also keeps the divisions here and in tileRect away from zero.
    result.count = std::max(1, (width + kSpacing) / (kMinColumnWidth + kSpacing));
    result.width = std::max(0.0, (width - double(kSpacing) * (result.count - 1)) / result.count);
    return result;
}

double SystemWallpaperGrid::captionHeight() const
{
    return QFontMetricsF(captionFont()).height();
}

double SystemWallpaperGrid::rowHeight() const
{
    return kThumbnailHeight + kNameSpacing + QFontMetricsF(nameFont()).height();
}

int SystemWallpaperGrid::heightForWidth(int width) const
{
    if (m_available.empty())
        return 0;
    // Division rounded up: 7 wallpapers in 4 columns give (7 + 3) / 4 = 2 rows.
    const int rows = int((m_available.size() + size_t(columns(width).count) - 1) / size_t(columns(width).count));
    // The list is not empty here, so rows is at least 1 and the gap count is not negative.
    // Rounding up keeps the last row of names from losing a fraction of a pixel.
    return int(std::ceil(captionHeight() + kCaptionSpacing + rows * rowHeight() + (rows - 1) * kSpacing));
}

QSize SystemWallpaperGrid::sizeHint() const
{
    if (m_available.empty())
        return { 0, 0 };
    // A widget narrower than one column still asks for the height that a full 72 px column needs.
    const int width = std::max(this->width(), kMinColumnWidth);
    return { width, heightForWidth(width) };
}

QRectF SystemWallpaperGrid::tileRect(int index) const
{
    const Columns cols = columns(width());
    // Tiles fill row by row: with 4 columns, index 5 lands in row 1, column 1. The column count
    // comes from the current width, so a rectangle is good only until the next resize.
    const int row = index / cols.count;
    const int column = index % cols.count;
    return { column * (cols.width + kSpacing), captionHeight() + kCaptionSpacing + row * (rowHeight() + kSpacing),
        cols.width, rowHeight() };
}

QRectF SystemWallpaperGrid::thumbnailRect(int index) const
{
    const QRectF tile = tileRect(index);
    return { tile.topLeft(), QSizeF(tile.width(), kThumbnailHeight) };
}

int SystemWallpaperGrid::tileAt(QPointF point) const
{
    // A point on the caption or in a gap between tiles lies in no rectangle and gives -1.
    for (int i = 0; i < int(m_available.size()); ++i) {
        if (tileRect(i).contains(point))
            return i;
    }
    return -1;
}

void SystemWallpaperGrid::requestThumbnails()
{
    ThumbnailCache& cache = ThumbnailCache::shared();
    for (const SystemWallpaper& wallpaper : m_available) {
        const QString path = wallpaper.thumbnailPath;
        const QString key = ThumbnailCache::key(path);
        // A null image is stored under its key as well, so an unreadable file is not tried again
        // until its modification time changes.
        if (cache.images.contains(key) || cache.pending.contains(key))
            continue;
        // Marked before the decode starts, so the same path further on in this loop is skipped.
        cache.pending.insert(key);
        // The pointer turns null when the grid is destroyed, so the result can go into the shared
        // cache without touching a dead widget. The worker gets its own copy of path and does not
        // use the grid.
        QPointer<SystemWallpaperGrid> self(this);
        continueWith(
            QtConcurrent::run([path] { return BackgroundImageResolver::loadPicture(path, kThumbnailDecodeSize); }),
            this, [self, key](QImage image) {
                ThumbnailCache& shared = ThumbnailCache::shared();
                shared.pending.remove(key);
                shared.images.insert(key, image);
                if (self)
                    self->update();
            });
    }
}

void SystemWallpaperGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An empty grid is not on screen, so it never looks again.
    if (m_available.empty())
        return;
    // Unchanged files keep their keys, so requestThumbnails decodes only pictures that are new,
    // replaced or not yet cached.
    m_available = SystemWallpaper::available(m_folders);
    requestThumbnails();
    // The new list may need a different number of rows, so the parent layout has to ask for the
    // height again.
    updateGeometry();
    update();
}

void SystemWallpaperGrid::paintEvent(QPaintEvent*)
{
    if (m_available.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Palette palette = Palette::current();
    painter.setFont(captionFont());
    painter.setPen(palette.secondaryText);
    painter.drawText(
        QRectF(0, 0, width(), captionHeight()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("System"));

    const ThumbnailCache& cache = ThumbnailCache::shared();
    for (int i = 0; i < int(m_available.size()); ++i) {
        const SystemWallpaper& wallpaper = m_available[size_t(i)];
        const QRectF thumb = thumbnailRect(i);
        QPainterPath shape;
        shape.addRoundedRect(thumb, kCornerRadius, kCornerRadius);
        // value returns a null image for a key that is missing as well as for one that failed, so
        // a pending and an unreadable thumbnail look the same.
        const QImage image = cache.images.value(ThumbnailCache::key(wallpaper.thumbnailPath));
        if (image.isNull()) {
            QColor fill = palette.secondaryText;
            fill.setAlphaF(0.18f);
            painter.fillPath(shape, fill);
        } else {
            // Scaled to fill: the middle of the picture at the thumbnail's shape.
            const QSizeF filled = QSizeF(image.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
            // Maps the centred crop back into image pixels. A 256 x 160 picture in a 72 x 42 tile
            // is scaled to 72 x 45, so 1.5 px are cut above and below, and the source becomes y =
            // 1.5 * 160 / 45 = 5.33 with height 149.33 at the full width of 256.
            const QRectF source((filled.width() - thumb.width()) / 2 * image.width() / filled.width(),
                (filled.height() - thumb.height()) / 2 * image.height() / filled.height(),
                thumb.width() * image.width() / filled.width(), thumb.height() * image.height() / filled.height());
            // The clip must end with this picture, or the name below and the tiles after it would
            // be cut off.
            painter.save();
            painter.setClipPath(shape);
            painter.drawImage(thumb, image, source);
            painter.restore();
        }
        if (tileMarked(m_background, wallpaper)) {
            painter.setPen(QPen(Qt::white, 2.5));
            painter.setBrush(Qt::NoBrush);
            // Inset by half the 2.5 px pen so that the whole stroke stays inside the thumbnail;
            // the radius shrinks by the same amount to follow the corner.
            painter.drawRoundedRect(
                thumb.adjusted(1.25, 1.25, -1.25, -1.25), kCornerRadius - 1.25, kCornerRadius - 1.25);
        }
        // Font and pen are set for each tile because the painter still holds the caption's font
        // and, after a marked tile, the white border pen.
        painter.setFont(nameFont());
        painter.setPen(palette.secondaryText);
        const QRectF nameRect(
            thumb.left(), thumb.bottom() + kNameSpacing, thumb.width(), QFontMetricsF(nameFont()).height());
        painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop,
            QFontMetricsF(nameFont()).elidedText(PlainText::oneLine(wallpaper.name), Qt::ElideRight, nameRect.width()));
    }
}

void SystemWallpaperGrid::mousePressEvent(QMouseEvent* event)
{
    // Taken, so the release that chooses comes here.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void SystemWallpaperGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The tile under the pointer at release decides, not the one that was pressed. A release in a
    // gap or on the caption chooses nothing.
    const int index = tileAt(event->position());
    if (index >= 0)
        emit chosen(BackgroundStyle::System { m_available[size_t(index)].id });
}

bool SystemWallpaperGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Moving from a tile to a gap hides the tip, so a name does not linger where there is no
        // tile.
        const int index = tileAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), PlainText::toolTip(m_available[size_t(index)].name), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace tavrin
