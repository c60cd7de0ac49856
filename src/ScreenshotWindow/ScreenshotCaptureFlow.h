#pragma once

#include "Project/CaptureTarget.h"
#include "Project/OneShotTimer.h"
#include "Project/ScreenshotOptions.h"
#include "Screenshots/ScreenshotItem.h"
#include "Shell/AppStage.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class AppModel;
class Preferences;
class ScreenshotLibrary;
class ScreenshotWorkspace;

// What the screenshot flow reaches outside itself.
struct ScreenshotCaptureHooks {
    // The still of a target, the pointer drawn in when showsCursor. Throws Error, whose message() is the
    // sentence the user reads ("That window has closed.").
    std::function<QImage(const CaptureTarget&, bool showsCursor)> grab;
    // Shows the screenshots window on the open canvas, in front and active.
    std::function<void()> showWindow;
    // The screenshot workspace, made by its owner on first use.
    std::function<ScreenshotWorkspace&()> workspace;
    // The library the shots are stored in; the workspace's when empty. A shot copied or only saved needs no
    // workspace, whose compositor a first shot would otherwise wait for.
    std::function<ScreenshotLibrary&()> library;
    // The countdown's and the settle's timers (OneShotTimer::make when empty).
    std::function<std::unique_ptr<OneShotTimer>()> makeTimer;
    // Readies, while the user picks, what the shot will need (the screenshots window too when opensWindow); returns
    // at once. Nothing is readied ahead when empty.
    std::function<void(bool opensWindow)> prepare;
};

// One screenshot from the user's choice of target to the stored picture and the after-capture action. The
// capture bar goes; the selection overlay confirms a display, picks a window or takes a dragged area; with the
// screenshot timer set the countdown shows timer, …, 1 a second each; after a short settle (so nothing of the
// overlay or the countdown is left on screen) the still is grabbed and stored in the library as a captured item;
// then it opens in the screenshots window at once, its PNG encoded and written on a pool thread meanwhile
// (ScreenshotLibrary::addPicture), or goes to the clipboard with a toast, or only stays in the library with a
// toast, these two once the file is complete. When the library's disk may lack the room for the file
// (ScreenshotLibrary::hasRoomFor) the shot goes on only once its file is complete: a write that fails then is its
// alert alone, as a failed grab is, and no canvas or window opens on a picture that was never stored. The options are
// read once, when the flow starts. As the picker or the confirmation opens, what the shot will need is readied
// (hooks.prepare): the user takes a moment to pick.
//
// A cancelled pick writes nothing and shows the bar again on its tab, without focus, only when the flow started
// from the bar (returnToBar). A failed grab, or a picture the library refuses, shows an alert with the failure's
// own sentence, then the bar when returnToBar; an encode or write that fails after the shot was shown shows the
// store failure's alert. The editors stepped aside come back only after a successful shot.
// Main thread only.
class ScreenshotCaptureFlow : public QObject {
    Q_OBJECT

public:
    // After the overlay or the countdown went, time for a compositing manager to draw the screen without them.
    // Before the grab the application's own windows beneath have had their exposures handled too.
    static constexpr std::chrono::milliseconds settleDelay { 120 };
    static constexpr std::chrono::milliseconds countdownStep { 1000 };

    // model: the displays, the windows and the stage (the bar, the editors); all must outlive the flow.
    ScreenshotCaptureFlow(
        AppModel& model, const Preferences& preferences, ScreenshotCaptureHooks hooks, QObject* parent = nullptr);
    ~ScreenshotCaptureFlow() override;

    // Starts a screenshot of that kind; returns at once.
    void capture(ScreenshotKind kind, bool returnToBar);
    // The screenshots window's Capture Area: hides window and the application's other ordinary windows (the
    // floating panels such as the capture bar stay), lets the user drag an area and puts the shot on the open
    // canvas, calling added with the new image's id. The after-capture option is not used. However it ends
    // (cancel, failure, success) the hidden windows come back and window is active again.
    void addArea(QWidget* window, std::function<void(QUuid)> added);

    // The alert's sentence for a picture that could not be encoded or stored.
    static QString storeFailure();

private:
    struct Shot;
    struct Stored {
        ScreenshotItem item;
        QFuture<QByteArray> png; // the stored file's bytes once it is complete
        QImage picture; // as grabbed
    };

    // Counts down, settles, grabs and stores: stored gets the new picture; a failure is reported with the
    // alert and afterFailure runs once it is answered.
    void shoot(const CaptureTarget& target, const ScreenshotOptions& options, std::function<void()> afterFailure,
        std::function<void(const Stored&)> stored);
    void step(const std::shared_ptr<Shot>& shot);
    void grabAndStore(const std::shared_ptr<Shot>& shot);
    void fail(const QString& sentence, const std::function<void()>& afterFailure);
    void take(const CaptureTarget& target, const ScreenshotOptions& options, bool returnToBar);
    void afterCapture(const Stored& stored, ScreenshotOptions::AfterCapture action);
    std::function<void()> cancelAction(bool returnToBar);
    // A picker that shows no window (no screen shows a known display) never answers: the flow ends as cancelled.
    static void cancelWhenNothingShows(const std::function<void()>& cancel);

    AppModel& m_model;
    const Preferences& m_preferences;
    ScreenshotCaptureHooks m_hooks;
    std::vector<std::shared_ptr<Shot>> m_shots; // under way: counting down or settling
};

} // namespace tavrin
