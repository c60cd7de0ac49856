// The screenshot-mode tour's two ways of drawing: a view offscreen at a fixed size, and a canvas through the
// compositor; and the capture bar's three pictures, drawn with the first.
#include "Tours/ScreenshotModeTour.h"

#include "CaptureBar/BarPlacement.h"
#include "CaptureBar/CaptureBarController.h"
#include "CaptureBar/CaptureBarModel.h"
#include "CaptureBar/CaptureBarView.h"
#include "CaptureBar/CaptureTabs.h"
#include "CaptureBar/StoredTabGuard.h"
#include "Controls/ApplicationLook.h"
#include "Platform/X11/ScreenCaptureAccess.h"
#include "Screenshots/CanvasRenderer.h"
#include "SelfTest/UIPreviewDump.h"
#include "Settings/PermissionChecklist.h"
#include "Shell/Preferences.h"
#include "Tours/TourError.h"
#include "Tours/TourLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QPainter>
#include <QScopeGuard>
#include <QSettings>

namespace tavrin::ScreenshotModeTour {

namespace {

// The frame a view is drawn in: the palette's window colour behind it when opaque, nothing when transparent.
class TourHost : public QWidget {
public:
    explicit TourHost(bool transparent)
        : m_transparent(transparent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_transparent)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
    }

private:
    bool m_transparent;
};

} // namespace

void render(QWidget* view, QSize size, bool transparent, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const auto host = std::make_unique<TourHost>(transparent);
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->setAttribute(Qt::WA_TranslucentBackground);
    host->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    host->setPalette(widgetPalette(Palette::dark_()));
    auto* layout = new QGridLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view, 0, 0);
    const QSize most = view->maximumSize();
    if (most.width() < size.width() || most.height() < size.height())
        layout->setAlignment(view, Qt::AlignCenter);
    host->setFixedSize(size);
    // Hidden again on every way out, before the host goes with the view.
    const auto hide = qScopeGuard([&] { host->hide(); });
    host->show(); // never mapped: laid out, polished and given its paint events only
    layout->activate();
    UIPreviewDump::turnEventLoop(settleSeconds);
    layout->activate();
    QCoreApplication::sendPostedEvents();
    for (QWidget* child : host->findChildren<QWidget*>()) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(child->graphicsEffect());
        if (fade && fade->opacity() >= 1)
            fade->setEnabled(false);
    }

    const qreal ratio = host->devicePixelRatioF();
    QImage image(QSize(qRound(size.width() * ratio), qRound(size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw TourError(QStringLiteral("could not render ") + name);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        host->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    TourLog::writePNG(image, path);
}

QImage awaited(const QFuture<QImage>& future)
{
    QFutureWatcher<QImage> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

QImage canvasImage(const ScreenshotCanvas& canvas, const std::shared_ptr<Compositor>& compositor,
    const QString& assetDirectory, std::optional<QUuid> shown)
{
    return awaited(CanvasRenderer::render(canvas, assetDirectory, compositor, canvasImageMaxSide, shown));
}

void captureBar(AppModel& app, Preferences& preferences, const QString& folder)
{
    const QString settingsFile = preferences.fileName();
    const StoredTabGuard putBack(settingsFile);

    // The bar is laid out for the frame it is drawn in, its shadow margin inside the frame on both sides: a bar laid
    // out for a wider screen would lose its right end (its rounded end and its last buttons) at the frame's edge.
    const QSize frame(1000, 220);
    const int width = frame.width() - 2 * int(BarPlacement::margin);
    const ScreenAccess access { PermissionChecklist::screenRecordingAtLaunch(),
        [] { return screenCaptureAccess().reason; } };
    CaptureBarController controller(app, preferences, {});
    for (const CaptureTab tab : CaptureTabs::all) {
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            CaptureTabs::store(settings, tab);
        }
        // The bar reads its tab from the settings file, as a bar that opens does.
        auto* model = new CaptureBarModel(app, preferences, access);
        auto* view = new CaptureBarView(*model, controller, width);
        model->setParent(view);
        view->setFixedSize(view->preferredSize());
        // The checklist has risen in (a new bar does not animate), so its rise effect would draw it unchanged;
        // QWidget::render() draws a child with an effect offset twice from its place, so the effect is left out.
        if (PermissionChecklist* checklist = view->checklist())
            checklist->graphicsEffect()->setEnabled(false);
        render(view, frame, true,
            QDir(folder).filePath(QStringLiteral("recorder-bar-%1.png").arg(toString(tab))));
    }
}

} // namespace tavrin::ScreenshotModeTour
