#include "Tours/TourCamera.h"

#include "Capture/Permissions.h"
#include "Platform/X11/Desktop.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Shell/WindowLevel.h"
#include "Tours/TourError.h"
#include "Tours/TourLog.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace tavrin {

namespace {

// The transparent margin around the windows, in points.
constexpr double kMargin = 36;

// Windows this narrow are no picture's subject (a toolkit's helper windows).
constexpr int kNarrowest = 40;

struct Shot {
    QImage image;
    QRectF rect; // global points of Qt
};

// The windows' pictures, bottom first, on a transparent picture of `area` (global points) at `ratio`.
QImage composed(const QList<Shot>& shots, const QRectF& area, double ratio)
{
    QImage picture(int(area.width() * ratio), int(area.height() * ratio), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const Shot& shot : shots)
        painter.drawImage(((shot.rect.topLeft() - area.topLeft()) * ratio).toPoint(), shot.image);
    return picture;
}

// How many windows the window stands on: a popover, sheet or dialog over the window it belongs to.
int windowsBelow(const QWidget* window)
{
    int count = 0;
    for (const QWidget* parent = window->parentWidget(); parent; parent = parent->window()->parentWidget())
        ++count;
    return count;
}

// The window as Qt draws it (no window-manager frame); null when it draws nothing.
QImage drawnWindow(QWidget* window)
{
    QImage image = window->grab().toImage();
    if (image.isNull())
        return image;
    // A window cut to a shape (a floating panel where no compositing manager makes it translucent) is drawn with
    // its background outside the shape, where it shows nothing.
    const QRegion shape = window->mask();
    if (!shape.isEmpty()) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const qreal ratio = image.devicePixelRatio();
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setClipRegion(QRegion(window->rect()) - shape);
        painter.fillRect(QRectF(QPointF(), QSizeF(image.size()) / ratio), Qt::transparent);
    }
    return image;
}

} // namespace

TourCamera::TourCamera(QString folder, const TourLog& log, std::function<bool()> canCaptureScreen)
    : m_folder(std::move(folder))
    , m_log(log)
    , m_canCaptureScreen(std::move(canCaptureScreen))
{
    // Window ids are X window ids only on Qt's xcb platform; elsewhere (offscreen) one could name another
    // program's window, so the windows are drawn instead.
    if (!m_canCaptureScreen) {
        m_canCaptureScreen = [] {
            return QGuiApplication::platformName() == QLatin1String("xcb")
                && Permissions::reason(OrvelPermission::screenRecording).isEmpty();
        };
    }
}

void TourCamera::shoot(const QList<QWidget*>& windows, const QString& name) const
{
    if (windows.isEmpty())
        throw TourError(QStringLiteral("nothing on screen for ") + name);
    if (!capturesScreen())
        return drawn(windows, name);

    ScreenGrabber grabber;
    QList<uint32_t> ids;
    for (const QWidget* window : windows) {
        // A window Qt has not made on the server yet is not on screen.
        if (const WId id = window->internalWinId())
            ids.append(uint32_t(id));
    }
    QScreen* screen = windows.first()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QString unseen = QStringLiteral("the screen capture cannot see the ") + name + QStringLiteral(" window");
    if (!screen)
        throw TourError(unseen);

    // The grabber speaks root pixels (through its points at the desktop's scale); Qt keeps each screen's origin
    // and scales what lies beyond it by the screen's pixel ratio.
    const double desktopScale = Desktop().scale();
    const double ratio = screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    const auto toPoints = [&](QPointF pixel) { return origin + (pixel - origin) / ratio; };
    QList<Shot> shots; // bottom first
    QRectF windowsRect;
    for (const uint32_t id : grabber.bottomToTop(ids)) {
        std::optional<CapturedFrame> frame = grabber.grabWindow(id);
        if (!frame)
            continue;
        const QPointF topLeft = toPoints(frame->rect.topLeft() * desktopScale);
        const QRectF rect(topLeft, QSizeF(frame->image.size()) / ratio);
        shots.append({ std::move(frame->image), rect });
        windowsRect = windowsRect.isNull() ? rect : windowsRect.united(rect);
    }
    if (shots.isEmpty())
        throw TourError(unseen);

    const QRectF area = windowsRect.adjusted(-kMargin, -kMargin, kMargin, kMargin).intersected(screen->geometry());
    write(composed(shots, area, ratio), name, false);
}

bool TourCamera::capturesScreen() const
{
    return m_canCaptureScreen();
}

void TourCamera::drawn(const QList<QWidget*>& windows, const QString& name) const
{
    QList<QWidget*> order = windows;
    std::stable_sort(order.begin(), order.end(),
        [](const QWidget* a, const QWidget* b) { return windowsBelow(a) < windowsBelow(b); });
    const double ratio = windows.isEmpty() || !windows.first() ? 1.0 : windows.first()->devicePixelRatioF();
    QList<Shot> shots; // bottom first
    QRectF windowsRect;
    for (QWidget* window : order) {
        QImage image = window ? drawnWindow(window) : QImage();
        if (image.isNull())
            continue;
        // Each window where Qt keeps it, at the first window's pixel ratio.
        if (image.devicePixelRatio() != ratio)
            image = image.scaled((QSizeF(image.size()) / image.devicePixelRatio() * ratio).toSize(),
                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QRectF rect(window->geometry().topLeft(), QSizeF(image.size()) / ratio);
        shots.append({ std::move(image), rect });
        windowsRect = windowsRect.isNull() ? rect : windowsRect.united(rect);
    }
    if (shots.isEmpty())
        throw TourError(QStringLiteral("cannot draw the ") + name + QStringLiteral(" window"));
    // Drawn windows stand on no screen, so nothing cuts the margin.
    write(composed(shots, windowsRect.adjusted(-kMargin, -kMargin, kMargin, kMargin), ratio), name, true);
}

QList<QWidget*> TourCamera::appWindows(std::optional<int> level, const QWidget* excluding)
{
    QList<QWidget*> listed;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window == excluding || window->width() <= kNarrowest)
            continue;
        if ((level && WindowLevel::of(window) != *level) || WindowLevel::isTray(window))
            continue;
        listed.append(window);
    }
    return listed;
}

void TourCamera::write(const QImage& image, const QString& name, bool drawn) const
{
    const QString file = name + QStringLiteral(".png");
    TourLog::writePNG(image, QDir(m_folder).filePath(file));
    m_log.note(QStringLiteral("  ✓ %1  %2x%3%4")
                   .arg(file)
                   .arg(image.width())
                   .arg(image.height())
                   .arg(drawn ? QStringLiteral(" (drawn)") : QString()));
}

} // namespace tavrin
