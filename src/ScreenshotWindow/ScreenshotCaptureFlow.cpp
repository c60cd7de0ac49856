#include "ScreenshotWindow/ScreenshotCaptureFlow.h"

#include "Capture/WindowOrder.h"
#include "Controls/Toast.h"
#include "Overlays/RecordingHUD.h"
#include "Overlays/SelectionOverlay.h"
#include "Platform/X11/DesktopBackground.h"
#include "Platform/X11/PendingEvents.h"
#include "Render/Compositor.h"
#include "Screenshots/CanvasSceneBuilder.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/ScreenGeometry.h"
#include "Support/ClipboardWrite.h"
#include "Support/Continuation.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>

#include <algorithm>

namespace tavrin {

// One shot between the pick and the stored picture.
struct ScreenshotCaptureFlow::Shot {
    CaptureTarget target;
    ScreenshotOptions options;
    std::function<void()> afterFailure;
    std::function<void(const Stored&)> stored;
    std::unique_ptr<OneShotTimer> timer;
    int nextNumber = 0; // the countdown's next number; 0 once 1 was shown (or without a countdown)
    bool counting = false; // the countdown panel shows
    QPointer<QScreen> screen; // where the countdown shows; null: the primary screen
};

namespace {

// The longest the grab waits for the application's own windows to redraw what the overlay covered.
constexpr std::chrono::milliseconds kExposuresBound { 100 };

// The floating panels (the capture bar, the HUD, toasts, popups) stay on screen while an area is picked for the
// open canvas; ordinary windows step aside.
bool isPanel(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen
        || window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
}

// The application's ordinary windows on screen other than except, hidden; returned front to back as the desktop
// stacked them (windows the desktop does not list go behind the others, in the order they were found).
QList<QPointer<QWidget>> stepAside(const QWidget* except)
{
    QList<QWidget*> shown;
    for (QWidget* candidate : QApplication::topLevelWidgets())
        // A question over a window steps aside with that window and comes back over it by itself.
        if (candidate != except && candidate->isVisible() && !isPanel(candidate)
            && !(qobject_cast<const QDialog*>(candidate) && candidate->parentWidget()))
            shown << candidate;
    const QHash<uint32_t, int> ranks = WindowOrder::ranks();
    const auto rank = [&ranks](QWidget* window) { return ranks.value(uint32_t(window->winId()), ranks.size()); };
    std::stable_sort(shown.begin(), shown.end(), [&rank](QWidget* a, QWidget* b) { return rank(a) < rank(b); });
    QList<QPointer<QWidget>> hidden;
    for (QWidget* window : shown) {
        hidden << window;
        window->hide();
    }
    return hidden;
}

} // namespace

ScreenshotCaptureFlow::ScreenshotCaptureFlow(
    AppModel& model, const Preferences& preferences, ScreenshotCaptureHooks hooks, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_preferences(preferences)
    , m_hooks(std::move(hooks))
{
}

ScreenshotCaptureFlow::~ScreenshotCaptureFlow()
{
    if (!m_shots.empty())
        RecordingHUD::shared().hideCountdown();
}

QString ScreenshotCaptureFlow::storeFailure()
{
    return QStringLiteral("The screenshot could not be stored in the library.");
}

std::function<void()> ScreenshotCaptureFlow::cancelAction(bool returnToBar)
{
    const QPointer<ScreenshotCaptureFlow> self(this);
    return [self, returnToBar] {
        if (self && returnToBar)
            self->m_model.stage().showCaptureBar(std::nullopt, false);
    };
}

void ScreenshotCaptureFlow::cancelWhenNothingShows(const std::function<void()>& cancel)
{
    if (SelectionOverlay::shared().views().isEmpty()) {
        qCWarning(log::screenshots) << "No screen shows a known display; the screenshot is cancelled";
        cancel();
    }
}

void ScreenshotCaptureFlow::capture(ScreenshotKind kind, bool returnToBar)
{
    const ScreenshotOptions options = m_preferences.screenshot();
    m_model.stage().hideCaptureBar();
    const std::function<void()> cancel = cancelAction(returnToBar);
    const QPointer<ScreenshotCaptureFlow> self(this);
    SelectionOverlay& overlay = SelectionOverlay::shared();
    DesktopBackground::shared().remember();
    switch (kind) {
    case ScreenshotKind::display: {
        const uint32_t initial = m_model.selectedDisplayID().value_or(
            ScreenGeometry::displayID(QGuiApplication::primaryScreen()).value_or(0));
        overlay.confirmDisplay(
            initial, SelectionAction::screenshot,
            [self, options, returnToBar](uint32_t id) {
                if (self)
                    self->take(CaptureTarget::Display { id }, options, returnToBar);
            },
            cancel);
        cancelWhenNothingShows(cancel);
        break;
    }
    case ScreenshotKind::window:
        // The windows are listed afresh: the one wanted may have opened since.
        continueWith(m_model.refreshShareableContent(), this, [self, options, returnToBar, cancel] {
            if (!self)
                return;
            SelectionOverlay::shared().pickWindow(
                self->m_model.availableWindows(), SelectionAction::screenshot,
                [self, options, returnToBar](const WindowInfo& window) {
                    if (self)
                        self->take(CaptureTarget::Window { window.id, window.title, window.applicationName }, options,
                            returnToBar);
                },
                cancel);
            cancelWhenNothingShows(cancel);
        });
        break;
    case ScreenshotKind::area:
        overlay.pickRegion(
            SelectionAction::screenshot,
            [self, options, returnToBar](uint32_t displayID, const QRectF& rect) {
                if (self)
                    self->take(CaptureTarget::Region { displayID, rect }, options, returnToBar);
            },
            cancel);
        cancelWhenNothingShows(cancel);
        break;
    }
    // The first shot of a process would otherwise load the GPU's libraries, build the canvas programs and make the
    // window while the user waits for it.
    if (m_hooks.prepare)
        m_hooks.prepare(options.afterCapture == ScreenshotOptions::AfterCapture::openInEditor);
}

void ScreenshotCaptureFlow::take(const CaptureTarget& target, const ScreenshotOptions& options, bool returnToBar)
{
    const QPointer<ScreenshotCaptureFlow> self(this);
    const ScreenshotOptions::AfterCapture action = options.afterCapture;
    shoot(target, options, cancelAction(returnToBar), [self, action](const Stored& stored) {
        if (!self)
            return;
        // After a shot the bar stays away, whatever the flow started from.
        self->m_model.stage().bringBackEditors();
        self->afterCapture(stored, action);
    });
}

void ScreenshotCaptureFlow::afterCapture(const Stored& stored, ScreenshotOptions::AfterCapture action)
{
    switch (action) {
    case ScreenshotOptions::AfterCapture::openInEditor: {
        // The picture goes to the GPU while the canvas is made and the window shown.
        ScreenshotWorkspace& workspace = m_hooks.workspace();
        if (const std::shared_ptr<Compositor>& compositor = workspace.compositor())
            CanvasSceneBuilder::uploadAhead(stored.picture, compositor->sharedDevice());
        workspace.open(stored.item);
        if (m_hooks.showWindow)
            m_hooks.showWindow();
        break;
    }
    case ScreenshotOptions::AfterCapture::copyToClipboard:
        continueWith(stored.png, this, [](const QByteArray& png) {
            // PNG only: a receiver that wants another format converts it itself.
            // The shot is in the library either way; the toast says whether the clipboard took it.
            auto* data = new QMimeData;
            data->setData(QStringLiteral("image/png"), png);
            if (writeClipboard(*QGuiApplication::clipboard(), data, QStringLiteral("image/png")))
                Toast::show(QStringLiteral("Copied to clipboard"), QStringLiteral("doc.on.clipboard"));
            else
                Toast::show(
                    QStringLiteral("Could not copy to the clipboard"), QStringLiteral("exclamationmark.triangle"));
        });
        break;
    case ScreenshotOptions::AfterCapture::saveOnly:
        continueWith(stored.png, this, [](const QByteArray&) {
            Toast::show(QStringLiteral("Saved to your screenshots"), QStringLiteral("checkmark.circle"));
        });
        break;
    }
}

void ScreenshotCaptureFlow::shoot(const CaptureTarget& target, const ScreenshotOptions& options,
    std::function<void()> afterFailure, std::function<void(const Stored&)> stored)
{
    auto shot = std::make_shared<Shot>();
    shot->target = target;
    shot->options = options;
    shot->afterFailure = std::move(afterFailure);
    shot->stored = std::move(stored);
    // On time: a coarse timer could end the settle 6 ms early, before the overlay has left the screen, or 6 ms late.
    shot->timer = m_hooks.makeTimer ? m_hooks.makeTimer() : OneShotTimer::make(OneShotTimer::Precision::precise);
    shot->nextNumber = options.checked().timer;
    // A window's countdown shows on the primary screen; a display's or an area's on that display's screen.
    if (const auto* display = target.as<CaptureTarget::Display>())
        shot->screen = ScreenGeometry::screen(display->id);
    else if (const auto* region = target.as<CaptureTarget::Region>())
        shot->screen = ScreenGeometry::screen(region->displayID);
    m_shots.push_back(shot);
    step(shot);
}

void ScreenshotCaptureFlow::step(const std::shared_ptr<Shot>& shot)
{
    const QPointer<ScreenshotCaptureFlow> self(this);
    const std::weak_ptr<Shot> weak = shot;
    if (shot->nextNumber >= 1) {
        RecordingHUD::shared().showCountdown(shot->nextNumber, shot->screen);
        shot->counting = true;
        --shot->nextNumber;
        shot->timer->start(countdownStep, [self, weak] {
            if (const std::shared_ptr<Shot> live = weak.lock(); live && self)
                self->step(live);
        });
        return;
    }
    if (shot->counting) {
        RecordingHUD::shared().hideCountdown();
        shot->counting = false;
    }
    // The settle lets the overlay and the countdown leave the screen before it is grabbed.
    shot->timer->start(settleDelay, [self, weak] {
        if (const std::shared_ptr<Shot> live = weak.lock(); live && self)
            self->grabAndStore(live);
    });
}

void ScreenshotCaptureFlow::grabAndStore(const std::shared_ptr<Shot>& shot)
{
    std::erase(m_shots, shot);
    // The windows of the application's the overlay covered have redrawn before the screen is read.
    handlePendingWindowEvents(kExposuresBound);
    QImage image;
    try {
        image = m_hooks.grab(shot->target, !shot->options.hideCursor);
    } catch (const Error& error) {
        fail(error.message(), shot->afterFailure);
        return;
    } catch (const std::exception& error) {
        fail(QString::fromLocal8Bit(error.what()), shot->afterFailure);
        return;
    }
    // The shot is shown before its PNG is encoded and written, which happens on a pool thread.
    ScreenshotLibrary& library = m_hooks.library ? m_hooks.library() : m_hooks.workspace().library();
    QString why;
    const std::optional<ScreenshotLibrary::Adding> adding = library.addPicture(image, ImageSource::captured, &why);
    if (!adding) {
        fail(why.isEmpty() ? storeFailure() : why, shot->afterFailure);
        return;
    }
    const QPointer<ScreenshotCaptureFlow> self(this);
    const Stored stored { adding->item, adding->png, image };
    // With room for the file for sure the shot goes on at once; else it goes on only once its file is complete, so
    // that a disk that turns out full shows the alert alone, with no canvas opened on a picture that never was.
    const bool sure = library.hasRoomFor(image);
    continueWith(adding->png, this, [self, shot, stored, sure](QFuture<QByteArray> written) {
        try {
            written.waitForFinished();
        } catch (const Error& error) {
            if (self)
                self->fail(error.message(), sure ? std::function<void()>() : shot->afterFailure);
            return;
        } catch (...) {
            if (self)
                self->fail(storeFailure(), sure ? std::function<void()>() : shot->afterFailure);
            return;
        }
        if (!sure && self)
            shot->stored(stored);
    });
    if (sure)
        shot->stored(stored);
}

void ScreenshotCaptureFlow::fail(const QString& sentence, const std::function<void()>& afterFailure)
{
    qCWarning(log::screenshots).noquote() << "screenshot failed:" << sentence;
    Prompter::current().alert(nullptr,
        { QStringLiteral("Tavrin"), QStringLiteral("The screenshot could not be taken."), sentence, {},
            Prompter::Severity::critical },
        [afterFailure](int) {
            if (afterFailure)
                afterFailure();
        });
}

void ScreenshotCaptureFlow::addArea(QWidget* window, std::function<void(QUuid)> added)
{
    const ScreenshotOptions options = m_preferences.screenshot();
    const QList<QPointer<QWidget>> hidden = stepAside(window);
    if (window)
        window->hide();
    const QPointer<QWidget> keyWindow(window);
    const std::function<void()> restore = [hidden, keyWindow] {
        // Back-most first, each raised over the ones before it, so they stand as they stood.
        for (auto other = hidden.crbegin(); other != hidden.crend(); ++other)
            if (*other && *other != keyWindow) {
                (*other)->show();
                (*other)->raise();
            }
        if (keyWindow) {
            keyWindow->show();
            keyWindow->raise();
            keyWindow->activateWindow();
        }
    };
    const QPointer<ScreenshotCaptureFlow> self(this);
    DesktopBackground::shared().remember();
    SelectionOverlay::shared().pickRegion(
        SelectionAction::screenshot,
        [self, options, restore, added](uint32_t displayID, const QRectF& rect) {
            if (!self) {
                restore();
                return;
            }
            self->shoot(CaptureTarget::Region { displayID, rect }, options, restore,
                [self, restore, added](const Stored& stored) {
                    if (self)
                        if (const std::optional<QUuid> id = self->m_hooks.workspace().add(stored.item); id && added)
                            added(*id);
                    restore();
                });
        },
        restore);
    cancelWhenNothingShows(restore);
}

} // namespace tavrin
