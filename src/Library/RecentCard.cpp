/*
 * Paints a recent recording or screenshot as one clickable card without child widgets. The
 * constructor fixes the size and the date line, then takes the picture from a cache or requests it
 * and lets it arrive later through setPoster(). Selection, hover and the poster are plain state
 * read by paintEvent(), so a change to them ends in update(). The height is computed from the same
 * fonts the painting uses, which keeps the caption inside the card.
 */
#include "Library/RecentCard.h"

#include "Controls/FittedText.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Library/LibraryText.h"
#include "Project/RecordingThumbnails.h"
#include "Support/Continuation.h"
#include "Support/ThumbnailSource.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin {

namespace {

// The longer side a canvas preview is decoded at for a card.
constexpr int kPosterPixels = 480;

constexpr double kCornerRadius = 7;
constexpr int kSpacing = 4;
constexpr int kBadgeSide = 17;
constexpr int kBadgeInset = 4;
constexpr int kDurationHeight = 15;

} // namespace

// The date line is read from m_item, not from the parameter, which has been moved from by then;
// this relies on m_item being declared before m_dateLine. The fixed size follows from m_width, so
// the width has to be set before sizeHint() is called.
RecentCard::RecentCard(RecentItem item, int width, QWidget* parent, QDateTime now)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_width(width)
    , m_dateLine(LibraryText::recentDate(m_item.date, now))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    const QString tip = m_item.kind == RecentItem::Kind::screenshot
        ? QStringLiteral("Open this screenshot in the editor")
        : QStringLiteral("Open this recording in the editor");
    setToolTip(tip);
    setAccessibleName(m_item.name);
    setAccessibleDescription(tip);
    if (m_item.kind == RecentItem::Kind::screenshot) {
        // A canvas shows its preview picture, from the application's thumbnails.
        ThumbnailSource* thumbnails = ThumbnailSource::shared();
        // Without a thumbnail source or a preview path the card keeps its faint rectangle. The
        // returns in this branch also keep a screenshot from reaching the lookup by bundle below.
        if (!thumbnails || !m_item.previewURL || m_item.previewURL->isEmpty())
            return;
        const QString path = *m_item.previewURL;
        if (const QImage cached = thumbnails->cachedImage(path, kPosterPixels); !cached.isNull()) {
            setPoster(cached);
            return;
        }
        continueWith(thumbnails->image(path, kPosterPixels), this, [this](const QImage& poster) { setPoster(poster); });
        return;
    }
    if (std::optional<QImage> cached = RecordingThumbnails::shared().cached(m_item.bundle)) {
        setPoster(*cached);
        return;
    }
    continueWith(
        RecordingThumbnails::shared().image(m_item.bundle), this, [this](const QImage& poster) { setPoster(poster); });
}

void RecentCard::setPoster(const QImage& poster)
{
    // A null image changes nothing: an earlier picture or the faint rectangle stays, and
    // posterShown() is not emitted.
    if (poster.isNull())
        return;
    m_poster = poster;
    update();
    emit posterShown();
}

void RecentCard::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QRect RecentCard::thumbnailRect() const
{
    // Rounded to the nearest pixel: a width of 240 gives a height of 135, a width of 200 gives
    // 112.5 and so 113.
    return QRect(0, 0, m_width, int(std::lround(m_width * 9.0 / 16.0)));
}

QSize RecentCard::sizeHint() const
{
    // These must stay the fonts paintEvent() draws the name and the date with, or the caption no
    // longer fits the fixed height.
    const int caption = QFontMetrics(lookFont(11, QFont::DemiBold)).height() + QFontMetrics(lookFont(10)).height();
    return QSize(m_width, thumbnailRect().height() + kSpacing + caption);
}

void RecentCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF thumb = thumbnailRect();

    QPainterPath clip;
    clip.addRoundedRect(thumb, kCornerRadius, kCornerRadius);
    // The matching restore() removes the clip again; left in place it would cut off the caption,
    // which lies below the thumbnail.
    painter.save();
    painter.setClipPath(clip);
    painter.fillRect(thumb, CaptureStyle::white(0.08));
    if (!m_poster.isNull()) {
        // Fill the frame, keeping the poster's proportions; what overflows is cut off.
        const QSizeF size = QSizeF(m_poster.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
        // Centred, so both sides lose the same amount: a 1000 × 500 poster in a 240 × 135 frame is
        // scaled to 270 × 135 and starts at x = -15, which cuts 15 pixels left and right.
        const QRectF target(
            thumb.center().x() - size.width() / 2, thumb.center().y() - size.height() / 2, size.width(), size.height());
        painter.drawImage(target, m_poster);
    }
    painter.restore();

    // The kind badge.
    const QRectF badge(kBadgeInset, kBadgeInset, kBadgeSide, kBadgeSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CaptureStyle::black(0.62));
    painter.drawRoundedRect(badge, 5, 5);
    const QString symbol
        = m_item.kind == RecentItem::Kind::screenshot ? QStringLiteral("camera.viewfinder") : QStringLiteral("video");
    const int symbolSide = 10;
    painter.drawPixmap(
        QRectF(badge.center().x() - symbolSide / 2.0, badge.center().y() - symbolSide / 2.0, symbolSide, symbolSide),
        Icons::tinted(symbol, Qt::white, symbolSide, devicePixelRatioF()), QRectF());

    // The duration badge.
    if (m_item.duration) {
        const QFont font = lookFont(9.5, QFont::Bold); // the look font's digits are all one width
        const QString text = shortDuration(*m_item.duration);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text);
        const QRectF box(thumb.right() + 1 - kBadgeInset - textWidth - 8,
            thumb.bottom() + 1 - kBadgeInset - kDurationHeight, textWidth + 8, kDurationHeight);
        painter.setBrush(CaptureStyle::black(0.7));
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, text);
    }

    // The outline.
    const double line = m_selected ? 2 : 1;
    // Selection wins over hover: a selected card looks the same with or without the pointer on it.
    const double opacity = m_selected ? 0.9 : (m_hovered ? 0.45 : 0.12);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(CaptureStyle::white(opacity), line));
    // A stroke is centred on its path, so the path moves in by half the line width to keep the
    // whole stroke inside the thumbnail. The radius shrinks with it: a line of 2 gives an inset of
    // 1 and a radius of 6.
    painter.drawRoundedRect(
        thumb.adjusted(line / 2, line / 2, -line / 2, -line / 2), kCornerRadius - line / 2, kCornerRadius - line / 2);

    // The caption.
    const QFont nameFont = lookFont(11, QFont::DemiBold);
    const QFont dateFont = lookFont(10);
    const int nameHeight = QFontMetrics(nameFont).height();
    // Right under the thumbnail (a QRectF's bottom is its lower edge), so that both lines fit the height the card
    // has for them and the date's descenders are not cut off.
    const double top = thumb.bottom() + kSpacing;
    painter.setFont(nameFont);
    painter.setPen(CaptureStyle::primary());
    painter.drawText(QRectF(0, top, m_width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, shownName());
    painter.setFont(dateFont);
    painter.setPen(CaptureStyle::tertiary());
    painter.drawText(QRectF(0, top + nameHeight, m_width, QFontMetrics(dateFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(dateFont).elidedText(m_dateLine, Qt::ElideRight, m_width));
}

QString RecentCard::shownName() const
{
    return fittedText(QFontMetricsF(lookFont(11, QFont::DemiBold)), { m_item.name }, m_width);
}

void RecentCard::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void RecentCard::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void RecentCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed, even when the pointer has left it, so
    // the position is tested: letting go outside the card is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace tavrin
