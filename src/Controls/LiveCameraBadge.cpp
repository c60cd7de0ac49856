/*
 * Draws a round camera picture with a status dot and ties a preview session client to the widget's
 * visibility. Showing the badge registers the client, hiding or destroying it removes the client,
 * and m_registered keeps the two calls paired. The session's frame and running signals only
 * trigger repaints; paintEvent() reads the session's current state each time and falls back to a
 * placeholder when the picture is not this camera's.
 */
#include "Controls/LiveCameraBadge.h"

#include "Capture/CameraPreviewSession.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin {

namespace {

constexpr double kRingWidth = 1.5;
const QColor kRing = QColor::fromRgbF(0.106f, 0.106f, 0.133f);
// The placeholder: a grey disc with a person in faint white, inset from the circle's edge.
const QColor kPlaceholder = QColor::fromRgbF(0.22f, 0.22f, 0.22f);
const QColor kPerson = QColor::fromRgbF(1, 1, 1, 0.35f);
constexpr double kPersonInset = 6;

} // namespace

LiveCameraBadge::LiveCameraBadge(
    QString deviceID, QString client, double size, double dot, CameraPreviewSession& preview, QWidget* parent)
    : QWidget(parent)
    , m_preview(preview)
    , m_deviceID(std::move(deviceID))
    , m_client(std::move(client))
    , m_size(size)
    , m_dot(dot)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounded up to whole pixels so that the ring is not cut off at the right and bottom.
    const int side = int(std::ceil(extent(m_size, m_dot)));
    setFixedSize(side, side);
    connect(&m_preview, &CameraPreviewSession::frameChanged, this, qOverload<>(&QWidget::update));
    connect(&m_preview, &CameraPreviewSession::runningChanged, this, qOverload<>(&QWidget::update));
}

LiveCameraBadge::LiveCameraBadge(QString deviceID, QString client, double size, double dot, QWidget* parent)
    : LiveCameraBadge(std::move(deviceID), std::move(client), size, dot, CameraPreviewSession::shared(), parent)
{
}

LiveCameraBadge::~LiveCameraBadge()
{
    // When the QWidget destructor runs, hideEvent() no longer reaches this class, so a badge
    // destroyed while shown has to remove its client here.
    releaseClient();
}

void LiveCameraBadge::setDeviceID(const QString& deviceID)
{
    if (deviceID == m_deviceID)
        return;
    m_deviceID = deviceID;
    // While hidden the new camera is only stored; registerClient() hands it over at the next show.
    if (m_registered)
        m_preview.setClient(m_client, m_deviceID);
    update();
}

void LiveCameraBadge::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    update();
}

QRectF LiveCameraBadge::dotRect(double size, double dot)
{
    // With size 40 and dot 10 the corner is 40 - 10 + 1.5 = 31.5, so the dot ends at 41.5.
    const double corner = size - dot + dot * 0.15;
    return { corner, corner, dot, dot };
}

double LiveCameraBadge::extent(double size, double dot)
{
    // The pen is centred on the dot's edge, so half the ring lies outside it: 41.5 + 0.75 = 42.25
    // in that example, which makes the widget 43 pixels wide. The circle's own size is the lower
    // limit.
    return std::max(size, dotRect(size, dot).right() + kRingWidth / 2);
}

QSize LiveCameraBadge::sizeHint() const
{
    return size();
}

void LiveCameraBadge::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    registerClient();
}

void LiveCameraBadge::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    releaseClient();
}

void LiveCameraBadge::registerClient()
{
    // A repeated show event must not register the client a second time.
    if (m_registered)
        return;
    m_registered = true;
    m_preview.setClient(m_client, m_deviceID);
}

void LiveCameraBadge::releaseClient()
{
    if (!m_registered)
        return;
    m_registered = false;
    m_preview.removeClient(m_client);
}

void LiveCameraBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, m_size, m_size);
    QPainterPath round;
    round.addEllipse(circle);

    const QImage& picture = m_preview.frame();
    // The session is shared between clients, so its frame may come from another camera; both
    // conditions must hold before it is drawn.
    if (m_preview.runningDevice() == m_deviceID && !picture.isNull()) {
        // Cropped to fill the circle, as a round video preview shows a wide camera.
        const QSizeF drawn = QSizeF(picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // A 1280 × 720 picture over a 36 pixel circle is drawn 64 × 36 from x = 18 - 32 = -14, and
        // the clip path removes both sides.
        const QRectF target(circle.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
        painter.save();
        painter.setClipPath(round);
        if (m_mirrored) {
            // Flipped about the circle's vertical axis, where the picture is centred.
            painter.translate(circle.width(), 0);
            // Together with the translation this maps x to width - x, so the centred target still
            // covers the same area.
            painter.scale(-1, 1);
        }
        painter.drawImage(target, picture);
        painter.restore();
    } else {
        painter.fillPath(round, kPlaceholder);
        const QRectF person = circle.adjusted(kPersonInset, kPersonInset, -kPersonInset, -kPersonInset);
        const int side = int(std::floor(std::min(person.width(), person.height())));
        // A circle of 12 pixels or less leaves no room inside the insets and shows the bare disc.
        if (side > 0) {
            const QPixmap symbol = Icons::tinted(QStringLiteral("person.fill"), kPerson, side, devicePixelRatioF());
            painter.drawPixmap(QRectF(person.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)),
                symbol, QRectF(symbol.rect()));
        }
    }

    // Drawn last, and outside the saved clip, so that the dot and its ring lie over the picture
    // and may reach past the circle.
    painter.setPen(QPen(kRing, kRingWidth));
    painter.setBrush(CaptureStyle::green());
    painter.drawEllipse(dotRect(m_size, m_dot));
}

} // namespace tavrin
