#include "ScreenshotWindow/ImageLayerRow.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QContextMenuEvent>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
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

ImageLayerRow::ImageLayerRow(const CanvasImage& image, QString url, bool isSelected, QWidget* parent)
    : QWidget(parent)
    , m_image(image)
    , m_url(std::move(url))
    , m_selected(isSelected)
    , m_eye(new QToolButton(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_eye->setAutoRaise(true);
    m_eye->setFixedSize(kEyeSize, kEyeSize);
    m_eye->setIcon(QIcon(Icons::tinted(eyeSymbol(), Palette::current().secondaryText, 14, devicePixelRatioF())));
    m_eye->setToolTip(m_image.isHidden ? QStringLiteral("Show on the canvas") : QStringLiteral("Hide from the canvas"));
    connect(m_eye, &QToolButton::clicked, this, &ImageLayerRow::toggleVisibility);
}

QString ImageLayerRow::detailText(const CanvasImage& image)
{
    const auto visible = [](double pixels, double share) { return QString::number(qint64(pixels * share)); };
    return visible(image.pixelSize.width(), image.crop.width()) + QStringLiteral(" \u00D7 ")
        + visible(image.pixelSize.height(), image.crop.height()) + QStringLiteral(" \u00B7 ") + toString(image.source);
}

QString ImageLayerRow::eyeSymbol() const
{
    return m_image.isHidden ? QStringLiteral("eye.slash") : QStringLiteral("eye");
}

QSize ImageLayerRow::sizeHint() const
{
    return { 240, kThumbnailSize.height() + 2 * kPaddingY };
}

QMenu* ImageLayerRow::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    connect(menu->addAction(QStringLiteral("Bring to Front")), &QAction::triggered, this, &ImageLayerRow::bringToFront);
    connect(menu->addAction(QStringLiteral("Send to Back")), &QAction::triggered, this, &ImageLayerRow::sendToBack);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Remove from Canvas")), &QAction::triggered, this, &ImageLayerRow::remove);
    return menu;
}

QImage ImageLayerRow::thumbnail()
{
    // Read once, scaled as it is read to fill the thumbnail's frame at the screen's density.
    if (!m_thumbnailRead) {
        m_thumbnailRead = true;
        QImageReader reader(m_url);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        const double ratio = devicePixelRatioF();
        if (full.width() > 0 && full.height() > 0) {
            const QSizeF frame = QSizeF(kThumbnailSize) * ratio;
            const double scale = std::max(frame.width() / full.width(), frame.height() / full.height());
            reader.setScaledSize(QSize(std::max(1, int(std::ceil(full.width() * scale))),
                std::max(1, int(std::ceil(full.height() * scale)))));
        }
        m_thumbnail = reader.read();
    }
    return m_thumbnail;
}

void ImageLayerRow::paintEvent(QPaintEvent*)
{
    const Palette palette = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        QColor lit = palette.accent;
        lit.setAlphaF(0.22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(lit);
        painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    }

    // The thumbnail fills its frame, cut to it, in rounded corners.
    const QRectF frame(kPaddingX, (height() - kThumbnailSize.height()) / 2.0, kThumbnailSize.width(),
        kThumbnailSize.height());
    QPainterPath clip;
    clip.addRoundedRect(frame, kThumbnailRadius, kThumbnailRadius);
    painter.save();
    painter.setClipPath(clip);
    painter.setOpacity(thumbnailOpacity());
    const QImage picture = thumbnail();
    if (picture.isNull()) {
        painter.fillRect(frame, palette.separator);
    } else {
        const QSizeF shown = QSizeF(picture.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(frame.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), picture);
    }
    painter.restore();

    // The name over its details, between the thumbnail and the eye button.
    const double textLeft = frame.right() + kSpacing;
    const double textWidth = std::max(0.0, m_eye->x() - 4 - textLeft);
    const QFont nameFont = lookFont(12, QFont::DemiBold);
    const QFont detailFont = lookFont(10.5);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF detailMetrics(detailFont);
    const double top = (height() - (nameMetrics.height() + 1 + detailMetrics.height())) / 2;
    painter.setFont(nameFont);
    painter.setPen(palette.text);
    painter.drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(m_image.name, Qt::ElideRight, textWidth));
    painter.setFont(detailFont);
    painter.setPen(palette.secondaryText);
    painter.drawText(QRectF(textLeft, top + nameMetrics.height() + 1, textWidth, detailMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detailText(m_image), Qt::ElideRight, textWidth));
}

void ImageLayerRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_eye->move(width() - kPaddingX - kEyeSize, (height() - kEyeSize) / 2);
}

void ImageLayerRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mousePressEvent(event);
}

void ImageLayerRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace tavrin
