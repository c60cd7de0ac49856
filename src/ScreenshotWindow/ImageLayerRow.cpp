/*
 * Draws one layer entry from the copy of the picture it was built with, and reports clicks and
 * menu choices as signals without changing the canvas or its own state. The constructor fixes the
 * sizes and looks of the two child widgets, resizeEvent places them at either end, and paintEvent
 * reads their positions back to fit the text in between. A change of child placement therefore
 * moves the text as well.
 */
#include "ScreenshotWindow/ImageLayerRow.h"

#include "Controls/Icons.h"
#include "Controls/LibraryThumbnail.h"
#include "Controls/Look.h"
#include "Support/PlainText.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolButton>

#include <cmath>

namespace tavrin {

namespace {

constexpr int kSpacing = 10;
constexpr int kPaddingX = 6;
constexpr int kPaddingY = 3;
constexpr int kEyeSize = 22;
constexpr double kCornerRadius = 7;
constexpr double kThumbnailRadius = 4;

} // namespace

ImageLayerRow::ImageLayerRow(
    const CanvasImage& image, const QString& url, bool isSelected, ThumbnailSource& thumbnails, QWidget* parent)
    : QWidget(parent)
    , m_image(image)
    , m_selected(isSelected)
    , m_thumbnail(new LibraryThumbnail(thumbnails, url, LibraryThumbnail::ContentMode::fill, std::nullopt, this))
    , m_eye(new QToolButton(this))
{
    // The row takes what width the list gives it, while its height stays at the one sizeHint
    // returns.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The thumbnail fills its frame in rounded corners, faded while the picture is hidden; a click on it is the
    // row's.
    m_thumbnail->setPictureSize(m_image.pixelSize);
    m_thumbnail->setFixedSize(kThumbnailSize);
    m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The mask is in the thumbnail's own coordinates and covers its fixed size, so it needs no
    // update when the row is resized.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(kThumbnailSize)), kThumbnailRadius, kThumbnailRadius);
    m_thumbnail->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    auto* fade = new QGraphicsOpacityEffect(m_thumbnail);
    fade->setOpacity(thumbnailOpacity());
    m_thumbnail->setGraphicsEffect(fade);
    m_eye->setAutoRaise(true);
    m_eye->setFixedSize(kEyeSize, kEyeSize);
    m_eye->setIcon(QIcon(Icons::tinted(eyeSymbol(), Palette::current().secondaryText, 14, devicePixelRatioF())));
    m_eye->setToolTip(m_image.isHidden ? QStringLiteral("Show on the canvas") : QStringLiteral("Hide from the canvas"));
    connect(m_eye, &QToolButton::clicked, this, &ImageLayerRow::toggleVisibility);
}

// The crop's width and height are shares of the picture: 1000 by 333 pixels cropped to 0.5 each
// way reads 500 × 167, as 166.5 rounds away from zero.
QString ImageLayerRow::detailText(const CanvasImage& image)
{
    // Rounded as the stage's size chip rounds the frame, so that a cropped picture reads one size in both places.
    const auto visible = [](double pixels, double share) { return QString::number(std::llround(pixels * share)); };
    return visible(image.pixelSize.width(), image.crop.width()) + QStringLiteral(" \u00D7 ")
        + visible(image.pixelSize.height(), image.crop.height()) + QStringLiteral(" \u00B7 ") + toString(image.source);
}

QString ImageLayerRow::eyeSymbol() const
{
    return m_image.isHidden ? QStringLiteral("eye.slash") : QStringLiteral("eye");
}

QSize ImageLayerRow::sizeHint() const
{
    // With a thumbnail 32 high and 3 of padding above and below, the row is 38 high.
    return { 240, kThumbnailSize.height() + 2 * kPaddingY };
}

QMenu* ImageLayerRow::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The row is the receiver of each connection, so a menu that outlives it no longer emits
    // anything through it.
    connect(menu->addAction(QStringLiteral("Bring to Front")), &QAction::triggered, this, &ImageLayerRow::bringToFront);
    connect(menu->addAction(QStringLiteral("Send to Back")), &QAction::triggered, this, &ImageLayerRow::sendToBack);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Remove from Canvas")), &QAction::triggered, this, &ImageLayerRow::remove);
    return menu;
}

void ImageLayerRow::paintEvent(QPaintEvent*)
{
    const Palette palette = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        QColor lit = palette.accent;
        // Mostly transparent, so the accent only tints what lies behind the row.
        lit.setAlphaF(0.22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(lit);
        painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    }

    const QRectF frame(m_thumbnail->geometry());

    // The name over its details, between the thumbnail and the eye button.
    const double textLeft = frame.right() + kSpacing;
    // Leaves 4 points before the eye button. In a row 240 wide the text starts at 6 + 44 + 10 = 60
    // and the button at 212, which gives 148. A row too narrow for text gets 0 instead of a
    // negative width.
    const double textWidth = std::max(0.0, m_eye->x() - 4 - textLeft);
    const QFont nameFont = lookFont(12, QFont::DemiBold);
    const QFont detailFont = lookFont(10.5);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF detailMetrics(detailFont);
    // Centres both lines as one block, counting the 1 point gap between them.
    const double top = (height() - (nameMetrics.height() + 1 + detailMetrics.height())) / 2;
    painter.setFont(nameFont);
    painter.setPen(palette.text);
    painter.drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(PlainText::oneLine(m_image.name), Qt::ElideRight, textWidth));
    painter.setFont(detailFont);
    painter.setPen(palette.secondaryText);
    painter.drawText(QRectF(textLeft, top + nameMetrics.height() + 1, textWidth, detailMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detailText(m_image), Qt::ElideRight, textWidth));
}

void ImageLayerRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The children have no layout, so this is what places them; at the hinted height of 38 the
    // thumbnail sits at y 3 and the button at y 8.
    m_thumbnail->move(kPaddingX, (height() - kThumbnailSize.height()) / 2);
    m_eye->move(width() - kPaddingX - kEyeSize, (height() - kEyeSize) / 2);
}

void ImageLayerRow::mousePressEvent(QMouseEvent* event)
{
    // Selection happens on the press, not the release, and a right press opens the menu without
    // selecting. The row is still used after the signal, so a receiver must not delete it before
    // this handler returns.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mousePressEvent(event);
}

void ImageLayerRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu(this);
    // popup returns at once, so the menu has to live on the heap and delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace tavrin
