#include "Controls/LibraryThumbnail.h"

#include <QPainter>

namespace tavrin {

LibraryThumbnail::LibraryThumbnail(ThumbnailSource& source, const QString& path, ContentMode mode,
    std::optional<double> version, QWidget* parent)
    : QWidget(parent)
    , m_slot(source, path, version)
    , m_mode(mode)
{
    connect(&m_slot, &ThumbnailSlot::imageChanged, this, qOverload<>(&QWidget::update));
}

void LibraryThumbnail::paint(QPainter& painter, const QRectF& rect, const QImage& image, ContentMode mode,
    const QColor& placeholder)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        painter.fillRect(rect, placeholder);
        return;
    }
    const QSizeF size = QSizeF(image.size())
                            .scaled(rect.size(), mode == ContentMode::fit ? Qt::KeepAspectRatio
                                                                          : Qt::KeepAspectRatioByExpanding);
    const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

QColor LibraryThumbnail::placeholderColour(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.10f);
    return colour;
}

void LibraryThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), m_slot.image(), m_mode, placeholderColour(palette()));
}

void LibraryThumbnail::showEvent(QShowEvent*)
{
    m_slot.setShown(true);
}

void LibraryThumbnail::hideEvent(QHideEvent*)
{
    m_slot.setShown(false);
}

} // namespace tavrin
