/*
 * Owns the bar's window from show to hide and keeps its saved place and the camera bubble in step
 * with it. show() builds a model and a view, restores the position and then brings up the bubble;
 * hide() saves the position, takes the bubble down and leaves the view to the event loop for
 * deletion. m_view is the shared sign that a bar is up: the geometry, drag and bubble methods do
 * nothing visible without it.
 */
#include "CaptureBar/CaptureBarController.h"

#include "CaptureBar/BarPlacement.h"
#include "CaptureBar/CameraBubble.h"
#include "CaptureBar/CaptureBarModel.h"
#include "CaptureBar/CaptureBarView.h"
#include "CaptureBar/CaptureTabs.h"
#include "Capture/MicrophoneLevelMonitor.h"
#include "Platform/X11/ScreenCaptureAccess.h"
#include "Settings/PermissionChecklist.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "Shell/ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

namespace tavrin {

CaptureBarController::CaptureBarController(
    AppModel& app, Preferences& preferences, CaptureBarHooks hooks, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_preferences(preferences)
    , m_hooks(std::move(hooks))
{
}

CaptureBarController::~CaptureBarController()
{
    // The bubble is a top-level window without a parent, so it has to be deleted by hand.
    delete m_bubble;
    delete m_view;
    for (const QPointer<CaptureBarView>& view : m_leaving)
        delete view.data(); // null once the loop deleted it
}

PermissionAccess CaptureBarController::permissions() const
{
    return m_hooks.permissions ? *m_hooks.permissions : PermissionAccess::system(m_preferences.fileName());
}

bool CaptureBarController::isShown() const
{
    return m_view;
}

CaptureBarView* CaptureBarController::view() const
{
    return m_view;
}

bool CaptureBarController::isActive() const
{
    return m_view && m_view->isActiveWindow();
}

void CaptureBarController::show(std::optional<CaptureTab> tab, bool focus)
{
    // The tab is written before the model is built because the model's constructor reads its first
    // tab from this same settings file.
    QSettings settings(m_preferences.fileName(), QSettings::IniFormat);
    if (tab)
        CaptureTabs::store(settings, *tab);
    if (m_view) {
        if (tab)
            m_view->model().setTab(*tab);
        m_view->raise();
        if (focus)
            m_view->activateWindow();
        return;
    }

    const QScreen* main = QGuiApplication::primaryScreen();
    const std::optional<double> visibleWidth
        = main ? std::optional<double>(main->availableGeometry().width()) : std::nullopt;
    const ScreenAccess screen = m_hooks.screen.value_or(
        ScreenAccess { PermissionChecklist::screenRecordingAtLaunch(), [] { return screenCaptureAccess().reason; } });
    // The view needs a finished model, so the model starts without a parent and is handed to the
    // view afterwards. As a child it is deleted after the view's own destructor body has run, so
    // the view can still use it there.
    auto* model = new CaptureBarModel(m_app, m_preferences, screen);
    model->setCanvases(m_hooks.canvases, m_hooks.openCanvas);
    m_view = new CaptureBarView(*model, *this, BarPlacement::barWidth(visibleWidth));
    model->setParent(m_view);
    // hide() does neither of the two steps that follow it here; they belong to a close the user
    // asked for, not to each time the bar goes away.
    connect(m_view, &CaptureBarView::closeRequested, this, [this] {
        hide();
        m_app.setOpensEditorNext(false);
        m_app.stage().bringBackEditors();
    });
    connect(m_view, &CaptureBarView::openEditorRequested, this, [this] {
        if (m_hooks.openEditor)
            m_hooks.openEditor();
    });
    connect(m_view, &CaptureBarView::importRequested, this, [this] {
        if (m_hooks.importFile)
            m_hooks.importFile();
    });

    const QSize size = m_view->preferredSize();
    QList<QRectF> workAreas;
    for (const QScreen* screen : QGuiApplication::screens())
        workAreas << QRectF(screen->availableGeometry());
    const QVariant saved = settings.value(QLatin1String(originKey));
    // The final argument is where the window goes when there is no main screen and no saved frame
    // meets a work area.
    const QPointF topLeft = BarPlacement::restoredTopLeft(
        saved.isValid() ? std::optional<QString>(saved.toString()) : std::nullopt, size, workAreas,
        main ? std::optional<QRectF>(main->availableGeometry()) : std::nullopt, ScreenGeometry::primaryHeight(),
        QPointF(0, 0));
    m_view->setGeometry(QRect(topLeft.toPoint(), size));
    m_view->show();
    if (focus) {
        m_view->raise();
        m_view->activateWindow();
    }
    // An anchor that arrived while m_view was still null was stored without making a bubble.
    // Sending the same anchor again would not help, as setCameraAnchor returns early on an equal
    // value, so the update is called directly.
    updateCameraBubble(); // the view found its anchor before it was the bar's
    emit shownChanged();
    m_app.refreshShareableContent();
}

void CaptureBarController::hide()
{
    if (!m_view)
        return;
    // This has to run while m_view is still set, since it reads the window's geometry.
    rememberPosition();
    m_dragAnchor.reset();
    // Clearing the anchor also deletes the bubble, through updateCameraBubble.
    setCameraAnchor(std::nullopt);
    MicrophoneLevelMonitor::shared().removeClient(QStringLiteral("bar"));
    // The hide may come from inside one of the view's own handlers (its close button, a target).
    CaptureBarView* view = m_view;
    // Cleared before the view is hidden, so calls the view makes back while it goes down find no
    // bar, and a show() before the deletion builds a new one.
    m_view = nullptr;
    view->hide();
    view->deleteLater();
    // Views the event loop has already deleted read as null; dropping them keeps the list from
    // growing with each hide.
    m_leaving.removeAll(nullptr);
    m_leaving << view;
    emit shownChanged();
}

void CaptureBarController::fitToContent(bool growsDownward)
{
    if (!m_view)
        return;
    const QRectF current = m_view->geometry();
    const QRectF wanted(current.topLeft(), QSizeF(m_view->preferredSize()));
    // anchored() picks the position itself when the size differs. For an unchanged size it returns
    // the request as it is, which is why the request carries the current top-left corner.
    m_view->setGeometry(BarPlacement::anchored(wanted, current, true, growsDownward).toRect());
    positionCameraBubble();
}

void CaptureBarController::beginDrag(QPoint globalPointer)
{
    if (m_view)
        m_dragAnchor = std::pair(globalPointer, m_view->pos());
}

void CaptureBarController::drag(QPoint globalPointer)
{
    if (m_view && m_dragAnchor) {
        // Measured from the drag's start, not from the last event, so skipped events leave no
        // error: a pointer going from (500, 900) to (520, 890) takes a window from (300, 850) to
        // (320, 840).
        m_view->move(m_dragAnchor->second + (globalPointer - m_dragAnchor->first));
        positionCameraBubble();
    }
}

CameraBubble* CaptureBarController::cameraBubble() const
{
    return m_bubble;
}

void CaptureBarController::setCameraAnchor(const std::optional<QRectF>& anchor)
{
    if (anchor == m_cameraAnchor)
        return;
    m_cameraAnchor = anchor;
    updateCameraBubble();
}

void CaptureBarController::updateCameraBubble()
{
    const std::optional<QString>& camera = m_preferences.capture().cameraDeviceID;
    if (m_view && m_cameraAnchor && camera) {
        // m_bubble becomes null by itself when the bubble is deleted, so the next anchor makes a
        // new one.
        if (!m_bubble)
            m_bubble = new CameraBubble(*camera, m_preferences);
        else
            m_bubble->setDeviceID(*camera);
        positionCameraBubble();
        m_bubble->show();
        return;
    }
    // Deleting the bubble hides its badge, which lets the camera go.
    delete m_bubble;
}

void CaptureBarController::positionCameraBubble()
{
    if (m_view && m_bubble && m_cameraAnchor)
        m_bubble->move(
            CameraBubble::topLeftFor(QRectF(m_view->geometry()), *m_cameraAnchor, QSizeF(m_bubble->size())).toPoint());
}

void CaptureBarController::endDrag()
{
    m_dragAnchor.reset();
    if (m_view)
        rememberPosition();
}

void CaptureBarController::rememberPosition()
{
    QSettings settings(m_preferences.fileName(), QSettings::IniFormat);
    // Saving the lower-left corner means a bar that reopens at another height stands on the same
    // bottom edge.
    settings.setValue(QLatin1String(originKey),
        BarPlacement::originText(BarPlacement::originOf(QRectF(m_view->geometry()), ScreenGeometry::primaryHeight())));
    settings.sync();
}

} // namespace tavrin
