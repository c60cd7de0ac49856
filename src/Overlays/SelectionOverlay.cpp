#include "Overlays/SelectionOverlay.h"

#include "Overlays/DisplayConfirmView.h"
#include "Overlays/RegionSelectionView.h"
#include "Overlays/WindowPickerView.h"
#include "Platform/X11/DesktopBackground.h"
#include "Platform/X11/PendingEvents.h"
#include "Platform/X11/ShellHints.h"
#include "Shell/ScreenGeometry.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace tavrin {

namespace {

// The longest the overlay waits for the application's own windows to redraw before it takes its picture. The wait
// normally ends within a millisecond; this only bounds it when the X server does not answer.
constexpr std::chrono::milliseconds kSettleBound(2000);

} // namespace

SelectionOverlay& SelectionOverlay::shared()
{
    static SelectionOverlay* overlay = new SelectionOverlay;
    return *overlay;
}

QList<SelectionStageView*> SelectionOverlay::views() const
{
    QList<SelectionStageView*> result;
    for (const QPointer<SelectionStageView>& view : m_windows)
        if (view)
            result.append(view.data());
    return result;
}

void SelectionOverlay::present(std::function<void()> onCancel, const MakeView& makeView)
{
    // Translucent windows only blend where a compositing manager runs; elsewhere each view paints the picture
    // of its screen as it was before the overlay came.
    const bool translucent = compositingManagerRuns();
    if (!translucent && !m_settling && !DesktopBackground::shared().settling().isEmpty()) {
        // A window of Tavrin's that went just before (the capture bar) leaves its last picture on the windows of
        // Tavrin's it covered until they handle their exposure: every exposure the server has sent is handled
        // first (no input), and those windows redraw, so the picture shows them. Turning the event loop once is
        // not enough: the exposure may not have been read off the connection yet.
        m_settling = true;
        handlePendingWindowEvents(kSettleBound);
        m_settling = false;
    }
    dismiss();
    m_onCancel = std::move(onCancel);
    for (QScreen* screen : QGuiApplication::screens()) {
        const std::optional<uint32_t> id = ScreenGeometry::displayID(screen);
        if (!id)
            continue;
        const QPixmap backdrop = translucent ? QPixmap() : screen->grabWindow(0);
        SelectionStageView* view = makeView(screen, *id);
        view->setAttribute(Qt::WA_TranslucentBackground, translucent);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setBackdrop(backdrop);
        view->setGeometry(screen->geometry());
        view->onCancel = [this] {
            std::function<void()> cancel = std::move(m_onCancel);
            dismiss();
            if (cancel)
                cancel();
        };
        view->show();
        view->raise();
        m_windows.append(view);
    }
    // The keys go to the last window shown until a Start bar takes them.
    if (!m_windows.isEmpty())
        m_windows.last()->takeKeyboard();
}

void SelectionOverlay::dismiss()
{
    if (m_windows.isEmpty())
        return;
    const QList<QPointer<SelectionStageView>> windows = std::move(m_windows);
    m_windows.clear();
    for (const QPointer<SelectionStageView>& view : windows) {
        if (!view)
            continue;
        if (QWidget::keyboardGrabber() == view)
            view->releaseKeyboard();
        view->close(); // deleted later: this may run inside one of the view's own handlers
    }
    m_onCancel = nullptr;
}

void SelectionOverlay::confirmDisplay(uint32_t initial, SelectionAction action,
    std::function<void(uint32_t)> onSelect, std::function<void()> onCancel)
{
    present(std::move(onCancel), [this, action, onSelect](QScreen*, uint32_t id) {
        auto* view = new DisplayConfirmView(action, id);
        view->onChoose = [this](uint32_t chosen) { chooseDisplay(chosen); };
        view->onStart = [this, onSelect](uint32_t chosen) {
            dismiss();
            onSelect(chosen);
        };
        return view;
    });
    const QList<DisplayConfirmView*> shown = views<DisplayConfirmView>();
    if (shown.isEmpty())
        return;
    bool known = false;
    for (const DisplayConfirmView* view : shown)
        known = known || view->displayID() == initial;
    chooseDisplay(known ? initial : shown.first()->displayID());
}

void SelectionOverlay::chooseDisplay(uint32_t displayID)
{
    const bool several = QGuiApplication::screens().size() >= 2;
    for (DisplayConfirmView* view : views<DisplayConfirmView>()) {
        view->selected = displayID;
        view->update();
        if (view->displayID() != displayID) {
            view->hideStartBar();
            continue;
        }
        QString detail = QStringLiteral("Entire display  \u00b7  ") + view->pixelSizeText(QRectF(view->rect()));
        if (several)
            detail += QStringLiteral("  \u00b7  Click another screen to switch");
        QPointer<DisplayConfirmView> weak(view);
        view->showStartBar(detail, OverlayGeometry::Placement::centered(QRectF(view->rect())), [weak] {
            if (weak && weak->selected && weak->onStart)
                weak->onStart(*weak->selected);
        });
    }
}

void SelectionOverlay::pickWindow(const QList<WindowInfo>& candidates, SelectionAction action,
    std::function<void(const WindowInfo&)> onSelect, std::function<void()> onCancel)
{
    present(std::move(onCancel), [this, action, candidates, onSelect](QScreen*, uint32_t id) {
        auto* view = new WindowPickerView(action, id, candidates);
        view->onChoose = [this](const WindowInfo& window) { chooseWindow(window); };
        view->onStart = [this, onSelect](const WindowInfo& window) {
            dismiss();
            onSelect(window);
        };
        return view;
    });
}

void SelectionOverlay::chooseWindow(const WindowInfo& window)
{
    for (WindowPickerView* view : views<WindowPickerView>()) {
        view->chosen = window;
        view->update();
        const QRectF local = view->localRect(window);
        if (!QRectF(view->rect()).contains(local.center())) {
            view->hideStartBar();
            continue;
        }
        QPointer<WindowPickerView> weak(view);
        view->showStartBar(WindowPickerView::title(window) + QStringLiteral("  \u00b7  Click another window to switch"),
            OverlayGeometry::Placement::centered(local.intersected(QRectF(view->rect()))), [weak] {
                if (weak && weak->chosen && weak->onStart)
                    weak->onStart(*weak->chosen);
            });
    }
}

void SelectionOverlay::pickRegion(
    SelectionAction action, std::function<void(uint32_t, const QRectF&)> onSelect, std::function<void()> onCancel)
{
    present(std::move(onCancel), [this, action, onSelect](QScreen* screen, uint32_t id) {
        auto* view = new RegionSelectionView(action, id, screen->geometry().size());
        QPointer<RegionSelectionView> weak(view);
        view->onBegin = [this, weak] {
            for (RegionSelectionView* other : views<RegionSelectionView>())
                if (other != weak)
                    other->clearSelection();
        };
        view->onStart = [this, id, onSelect](const QRectF& area) {
            dismiss();
            onSelect(id, area);
        };
        return view;
    });
}

namespace {

// One press, drag and release, as the pointer would make them.
void gesture(QWidget* view, const QPointF& from, const QPointF& to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
}

QString describe(const std::optional<QRectF>& rect)
{
    if (!rect)
        return QStringLiteral("nothing");
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(rect->x())
        .arg(rect->y())
        .arg(rect->width())
        .arg(rect->height());
}

} // namespace

QStringList SelectionOverlay::checkRegionAdjusting()
{
    constexpr double height = 700;
    // The rules are written with y growing upwards from the bottom edge; the view's y grows downwards.
    const auto flip = [](const QPointF& p) { return QPointF(p.x(), height - p.y()); };
    const auto flipRect = [](const QRectF& r) { return QRectF(r.x(), height - r.y() - r.height(), r.width(), r.height()); };
    struct Step {
        const char* name;
        QPointF press;
        QPointF release;
        QRectF expected;
    };
    const Step steps[] = {
        { "draw", { 100, 100 }, { 500, 400 }, { 100, 100, 400, 300 } },
        { "top-right corner", { 500, 400 }, { 600, 450 }, { 100, 100, 500, 350 } },
        { "left edge", { 100, 250 }, { 150, 300 }, { 150, 100, 450, 350 } },
        { "move", { 300, 300 }, { 350, 250 }, { 200, 50, 450, 350 } },
        { "move clamps to the screen", { 400, 200 }, { 2000, 2000 }, { 550, 350, 450, 350 } },
        { "a stray click keeps the selection", { 20, 20 }, { 22, 22 }, { 550, 350, 450, 350 } },
        { "corner can't invert the area", { 550, 350 }, { 990, 690 }, { 984, 684, 16, 16 } },
        { "drawing outside starts over", { 50, 50 }, { 250, 150 }, { 50, 50, 200, 100 } },
    };
    QStringList failures;
    RegionSelectionView record(SelectionAction::record, 0, QSize(1000, int(height)));
    for (const Step& step : steps) {
        gesture(&record, flip(step.press), flip(step.release));
        const std::optional<QRectF> got
            = record.region().selection() ? std::optional(flipRect(*record.region().selection())) : std::nullopt;
        if (got != step.expected)
            failures << QString::fromUtf8(step.name) + QStringLiteral(": expected ") + describe(step.expected)
                    + QStringLiteral(", got ") + describe(got);
    }

    RegionSelectionView screenshot(SelectionAction::screenshot, 0, QSize(1000, int(height)));
    int taken = 0;
    screenshot.onStart = [&taken](const QRectF&) { ++taken; };
    // Starting asks for a window on screen; this check's view has none, so it counts through its own window.
    screenshot.setAttribute(Qt::WA_DontShowOnScreen);
    screenshot.show();
    gesture(&screenshot, flip({ 20, 20 }), flip({ 22, 22 }));
    if (taken != 0)
        failures << QStringLiteral("screenshot: a stray click took one");
    gesture(&screenshot, flip({ 100, 100 }), flip({ 400, 300 }));
    if (taken != 1)
        failures << QStringLiteral("screenshot: letting go of an area took %1, not 1").arg(taken);
    return failures;
}

QImage SelectionOverlay::regionPreview(const QSize& size, const QRectF& selection)
{
    RegionSelectionView view(SelectionAction::record, 0, size);
    view.setAttribute(Qt::WA_TranslucentBackground); // transparent beneath the shade
    gesture(&view, selection.topLeft(), selection.bottomRight());
    return view.grab().toImage();
}

} // namespace tavrin
