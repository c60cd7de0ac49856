/*
 * Draws a logo or its placeholder over a checkerboard and reports a left click. setPath reads the
 * picture into m_image, so painting touches no file, and paintEvent chooses between picture and
 * symbol by whether that image is null.
 */
#include "LookPanels/LogoWell.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Render/BackgroundImageResolver.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin {

namespace {
constexpr double kRadius = 7;
constexpr double kInset = 6;
constexpr int kSymbolSize = 18;
// The logo is shown small: a picture larger than this is read scaled down.
constexpr int kReadSize = 512;
} // namespace

LogoWell::LogoWell(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Logo"));
}

void LogoWell::setPath(const std::optional<QString>& path)
{
    // An unchanged path costs neither a file read nor a repaint.
    if (path == m_path)
        return;
    m_path = path;
    m_image = path ? BackgroundImageResolver::loadPicture(*path, kReadSize) : QImage();
    update();
}

void LogoWell::paintCheckerboard(QPainter& painter, const QRectF& area)
{
    const auto grey = [](double level) { return QColor::fromRgbF(float(level), float(level), float(level)); };
    painter.fillRect(area, grey(kDark));
    // Rounded up so that the squares reach the far edges: 96 / 7 gives 14 columns, the last cut by
    // intersected to 5 px, and 56 / 7 gives exactly 8 rows.
    const int rows = int(std::ceil(area.height() / kSquare));
    const int columns = int(std::ceil(area.width() / kSquare));
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            if ((i + j) % 2 == 0)
                painter.fillRect(
                    QRectF(area.left() + kSquare * j, area.top() + kSquare * i, kSquare, kSquare).intersected(area),
                    grey(kLight));
        }
    }
}

void LogoWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    QPainterPath shape;
    shape.addRoundedRect(area, kRadius, kRadius);
    painter.setClipPath(shape);
    paintCheckerboard(painter, area);
    const Palette palette = Palette::current();
    if (!m_image.isNull()) {
        const QRectF room = area.adjusted(kInset, kInset, -kInset, -kInset);
        // Scales up as well as down to fit the 84 × 44 room: a 512 × 256 picture becomes 84 × 42,
        // a 20 × 20 one 44 × 44.
        QSizeF fitted = QSizeF(m_image.size()).scaled(room.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_image);
    } else {
        const QPixmap symbol = Icons::tinted(
            QStringLiteral("photo.badge.plus"), palette.secondaryText, kSymbolSize, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - kSymbolSize) / 2.0, (height() - kSymbolSize) / 2.0), symbol);
    }
    // The border is drawn unclipped, or the rounded clip would cut into its smoothed outer edge.
    painter.setClipping(false);
    QColor border = palette.secondaryText;
    border.setAlphaF(0.3f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen is centred on its path, so half a pixel of inset keeps the whole line inside the
    // widget; the radius shrinks by the same half to stay parallel to the corner.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
}

void LogoWell::mousePressEvent(QMouseEvent* event)
{
    // Taken, so the release that chooses comes here.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void LogoWell::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the well and released outside chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace tavrin
