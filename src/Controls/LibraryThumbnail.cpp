/*
 * Paints an image file's thumbnail, taken from a ThumbnailSlot, scaled to fit or fill the widget.
 * Show and hide events switch the slot on and off, and its imageChanged repaints. Showing,
 * resizing, painting and a new picture size all recompute the pixel size that the slot is given.
 */
#include "Controls/LibraryThumbnail.h"

#include <QPainter>

#include <algorithm>

namespace tavrin {

LibraryThumbnail::LibraryThumbnail(
    ThumbnailSource& source, const QString& path, ContentMode mode, std::optional<double> version, QWidget* parent)
    : QWidget(parent)
    , m_slot(source, path, version)
    , m_mode(mode)
{
    connect(&m_slot, &ThumbnailSlot::imageChanged, this, qOverload<>(&QWidget::update));
}

void LibraryThumbnail::paint(
    QPainter& painter, const QRectF& rect, const QImage& image, ContentMode mode, const QColor& placeholder)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        painter.fillRect(rect, placeholder);
        return;
    }
    // A 400 × 200 image in a 100 × 100 rect becomes 100 × 50 when fitted and 200 × 100 when
    // filled; the clip below cuts off the surplus.
    const QSizeF size
        = QSizeF(image.size())
              .scaled(rect.size(), mode == ContentMode::fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.save();
    // Intersecting keeps a clip the caller has already set on its painter.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

void LibraryThumbnail::setPictureSize(const QSizeF& pixels)
{
    // A size with a side of zero or less counts as unknown, which also keeps it out of the
    // divisions in pixelSizeFor().
    if (pixels.isEmpty())
        m_pictureSize.reset();
    else
        m_pictureSize = pixels;
    updatePixelSize();
}

int LibraryThumbnail::pixelSizeFor(
    const QSizeF& widget, qreal devicePixelRatio, ContentMode mode, const std::optional<QSizeF>& picture)
{
    const QSizeF box = widget * std::max(devicePixelRatio, 1.0);
    double shown = std::max(box.width(), box.height());
    if (mode == ContentMode::fill) {
        if (!picture || picture->isEmpty())
            return ThumbnailSlot::kPixelSize;
        // Scaled to cover the box, the picture's longer side reaches past it.
        const double scale = std::max(box.width() / picture->width(), box.height() / picture->height());
        // A 1600 × 800 picture over a 200 × 200 box scales by max(0.125, 0.25) = 0.25, so its
        // longer side shows 400 pixels.
        shown = std::max(picture->width(), picture->height()) * scale;
    }
    return std::min(ThumbnailSlot::pixelSizeFor(shown), ThumbnailSlot::kPixelSize);
}

void LibraryThumbnail::updatePixelSize()
{
    // An empty widget has no useful size to ask for, so the slot keeps the one it has.
    if (!size().isEmpty())
        m_slot.setPixelSize(pixelSizeFor(size(), devicePixelRatioF(), m_mode, m_pictureSize));
}

QColor LibraryThumbnail::placeholderColour(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.10f);
    return colour;
}

void LibraryThumbnail::paintEvent(QPaintEvent*)
{
    // A move to a screen of another ratio repaints: the size follows it.
    updatePixelSize();
    QPainter painter(this);
    paint(painter, rect(), m_slot.image(), m_mode, placeholderColour(palette()));
}

void LibraryThumbnail::resizeEvent(QResizeEvent*)
{
    updatePixelSize();
}

void LibraryThumbnail::showEvent(QShowEvent*)
{
    // The size goes first, so the slot has it by the time it is told that it is shown.
    updatePixelSize();
    m_slot.setShown(true);
}

void LibraryThumbnail::hideEvent(QHideEvent*)
{
    m_slot.setShown(false);
}

} // namespace tavrin
