// The screenshot flow on an X server of its own with openbox: the real selection overlays driven by xdotool, the
// real countdown panel and toast, a real library and workspace in a temporary folder; the countdown's and the
// settle's timers fire when the test says.
#include "ScreenshotWindow/ScreenshotCaptureFlow.h"

#include "App/AppDelegate.h"
#include "App/Desktop/OwnFolders.h"
#include "CaptureBar/CaptureBarController.h"
#include "CaptureBar/CaptureBarView.h"
#include "Controls/Icons.h"
#include "Controls/Toast.h"
#include "Overlays/CountdownView.h"
#include "Overlays/RecordingHUD.h"
#include "Overlays/SelectionOverlay.h"
#include "Overlays/SelectionStageView.h"
#include "Platform/X11/Desktop.h"
#include "ScreenshotWindow/CanvasStage.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "ScreenshotWindow/ScreenshotWindowController.h"
#include "ScreenshotWindow/StagePanels.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotCapture.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/AppModel.h"
#include "Shell/AppPaths.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/ScreenGeometry.h"
#include "Shell/SingleInstance.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/ClipboardTakenElsewhere.h"
#include "TestSupport/ManualTimer.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/SmallDisk.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/WorkspaceWorld.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace tavrin;
using namespace tavrin::test;

namespace {

PrivateXServer* const kServer = serverForTheApplication();
const bool kManaged = kServer->startWindowManager();

// Every call the flow makes into the windows around it and every alert, in order, as one list.
class Calls : public AppStage, public Prompter {
public:
    Calls() { Prompter::install(this); }
    ~Calls() override { Prompter::install(nullptr); }

    void hideCaptureBar() override { log << "hide bar"; }
    void showCaptureBar(std::optional<CaptureTab> tab, bool focus) override
    {
        log << QStringLiteral("show bar%1%2").arg(tab ? " on a given tab" : "").arg(focus ? " focused" : "");
    }
    void bringBackEditors() override { log << "editors back"; }

    void alert(QWidget* parent, const Alert& alert, std::function<void(int)> answer) override
    {
        log << QStringLiteral("alert: %1 / %2").arg(alert.text, alert.detail);
        alerts.push_back(alert);
        // A window that is not on screen shows no alert over it.
        if (parent && !parent->isVisible())
            unseen << alert.text;
        answer(0);
    }
    void chooseFiles(QWidget*, const FilePanel&, std::function<void(std::optional<QStringList>)> answer) override
    {
        answer(std::nullopt);
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }

    QStringList log;
    std::vector<Alert> alerts;
    QStringList unseen; // alerts given a window that was not on screen
};

struct Grab {
    CaptureTarget target;
    bool showsCursor = false;
};

// The flow over a library of its own, grabbing with the still grab; breakGrab makes the grab give no picture, which
// cannot be stored.
class FlowWorld {
public:
    // storedOptions: the screenshot options the settings file holds before it is read; libraryRoot: where the
    // library is, when not in the world's own folder.
    explicit FlowWorld(
        const std::optional<QByteArray>& storedOptions = std::nullopt, const QString& libraryRoot = QString())
        : stored(store(dir.filePath(QStringLiteral("Tavrin.conf")), storedOptions))
        , preferences(dir.filePath(QStringLiteral("Tavrin.conf")))
        , model(preferences, dir.filePath(QStringLiteral("Tavrin.conf")), dir.filePath(QStringLiteral("Autosave")),
              &calls)
        , library(libraryRoot.isEmpty() ? dir.filePath(QStringLiteral("library")) : libraryRoot)
        , workspace(library, nullptr, [] { return std::make_unique<ManualTimer>(std::make_shared<TimerLog>()); })
    {
        Icons::install();
        ScreenshotCaptureHooks hooks;
        hooks.grab = [this](const CaptureTarget& target, bool showsCursor) { return grab(target, showsCursor); };
        hooks.showWindow = [this] { calls.log << "screenshots window"; };
        hooks.workspace = [this]() -> ScreenshotWorkspace& { return workspace; };
        hooks.makeTimer = [this] { return std::make_unique<ManualTimer>(timer); };
        flow = std::make_unique<ScreenshotCaptureFlow>(model, preferences, std::move(hooks));
    }
    ~FlowWorld()
    {
        SelectionOverlay::shared().dismiss();
        RecordingHUD::shared().hideCountdown();
    }

    void setOptions(int timer, bool hideCursor, ScreenshotOptions::AfterCapture after)
    {
        ScreenshotOptions options;
        options.timer = timer;
        options.hideCursor = hideCursor;
        options.afterCapture = after;
        preferences.setScreenshot(options);
    }

    QImage grab(const CaptureTarget& target, bool showsCursor)
    {
        grabs.push_back({ target, showsCursor });
        return breakGrab ? QImage() : ScreenshotCapture::grab(target, showsCursor, preferences.capture());
    }

    static bool store(const QString& file, const std::optional<QByteArray>& options)
    {
        if (options)
            QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("screenshotOptions"), *options);
        return options.has_value();
    }

    QTemporaryDir dir;
    Calls calls;
    bool stored = false;
    Preferences preferences;
    AppModel model;
    ScreenshotLibrary library;
    ScreenshotWorkspace workspace;
    std::shared_ptr<TimerLog> timer = std::make_shared<TimerLog>();
    std::unique_ptr<ScreenshotCaptureFlow> flow;
    std::vector<Grab> grabs;
    bool breakGrab = false;
};

bool xdotool(const QStringList& arguments)
{
    return kServer->xdotool(arguments);
}

// Every overlay window shown and holding the keyboard, so keys typed now reach it.
bool overlayReady()
{
    if (!waitTurningEvents([] { return !SelectionOverlay::shared().views().isEmpty(); }))
        return false;
    for (SelectionStageView* view : SelectionOverlay::shared().views())
        if (!QTest::qWaitForWindowExposed(view, 20000))
            return false;
    return waitTurningEvents([] { return QWidget::keyboardGrabber() != nullptr; });
}

// Drags out the area on the area picker; a screenshot's area is taken as soon as it is let go.
bool dragArea(const QRect& area)
{
    return overlayReady()
        && xdotool({ "mousemove", QString::number(area.left()), QString::number(area.top()), "mousedown", "1",
            "mousemove", QString::number(area.center().x()), QString::number(area.center().y()), "mousemove",
            QString::number(area.left() + area.width()), QString::number(area.top() + area.height()), "mouseup", "1" })
        && waitTurningEvents([] { return SelectionOverlay::shared().views().isEmpty(); });
}

// A frameless window shown, where the X server has it. Under load, Qt was seen to place a window just exposed at
// the screen's corner for a moment (likely a configure notice read before openbox had moved its frame into place);
// a point mapped from it then misses.
bool placedAsShown(QWidget& window)
{
    return QTest::qWaitForWindowExposed(&window, 20000) && waitTurningEvents([&] {
        return Desktop().windowFrame(uint32_t(window.winId())) == QRectF(window.geometry());
    });
}

int countdownShown()
{
    const auto* view = dynamic_cast<CountdownView*>(RecordingHUD::shared().countdown());
    return view ? view->value() : 0;
}

// A plain coloured window of the application's own.
std::unique_ptr<QWidget> window(const QString& title, const QRect& frame, Qt::WindowFlags flags = {})
{
    auto widget = std::make_unique<QWidget>(nullptr, flags);
    widget->setWindowTitle(title);
    widget->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 160, 90));
    widget->setPalette(palette);
    widget->setGeometry(frame);
    return widget;
}

// The application in folders of its own, its instance claimed, past the permission checklist; the test makes the
// delegate once its prompter is installed.
struct RunningApp {
    QTemporaryDir home;
    QTemporaryDir runtime;
    const OwnFolders folders { home };
    SingleInstance instance { QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance")) };
    Preferences preferences { home.filePath(QStringLiteral("settings.ini")) };
    bool claimed = instance.claim({ QStringLiteral("tavrin") }, home.path()) == SingleInstance::Role::running;
    std::unique_ptr<AppDelegate> app;

    RunningApp()
    {
        QSettings settings(preferences.fileName(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("shortcuts.takenNoticeShown"), true);
        settings.setValue(QStringLiteral("hasCompletedPermissionSetup"), true);
    }
};

class ScreenshotCaptureFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kServer->running() || !kManaged)
            GTEST_SKIP() << "needs Xvfb and openbox";
    }
};

} // namespace

// Without a timer the area dragged out is grabbed once the settle has passed, not before; the picture is stored as
// a captured item, opens on the canvas in the screenshots window and the editors come back; the bar stays away.
TEST_F(ScreenshotCaptureFlowTest, AnAreaIsGrabbedAfterTheSettleStoredAndOpened)
{
    FlowWorld world;
    world.setOptions(0, false, ScreenshotOptions::AfterCapture::openInEditor);
    const QRect area(300, 200, 240, 160);
    // Another program's window under the area: the picture shows it, not the overlay that dimmed it.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    TestWindow under(connection, 250, 150, 400, 300, 0x2080c0, QStringLiteral("Under the area"));
    ASSERT_TRUE(waitFor([&] { return Desktop().windowFrame(under.id).has_value(); }));
    world.flow->capture(ScreenshotKind::area, true);
    ASSERT_TRUE(dragArea(area));
    ASSERT_TRUE(waitTurningEvents([&] { return world.timer->pending != nullptr; }));
    EXPECT_EQ(world.timer->delay, ScreenshotCaptureFlow::settleDelay);
    EXPECT_TRUE(world.grabs.empty()) << "nothing is grabbed before the settle";
    EXPECT_FALSE(RecordingHUD::shared().countdown());

    ASSERT_TRUE(world.timer->fire());
    ASSERT_EQ(world.grabs.size(), 1u);
    const auto* region = world.grabs[0].target.as<CaptureTarget::Region>();
    ASSERT_TRUE(region);
    EXPECT_EQ(region->rect, QRectF(area));
    EXPECT_EQ(region->displayID, ScreenGeometry::displayID(QGuiApplication::primaryScreen()));
    EXPECT_TRUE(world.grabs[0].showsCursor);

    // The shot is on the canvas at once; the library lists it once its file is complete.
    EXPECT_EQ(world.workspace.canvas().images.size(), 1u);
    ASSERT_TRUE(waitTurningEvents([&] { return !world.library.raw().empty(); }));
    ASSERT_EQ(world.library.raw().size(), 1u);
    EXPECT_EQ(world.library.raw()[0].source, ImageSource::captured);
    EXPECT_EQ(world.library.raw()[0].pixelSize, QSizeF(area.size()));
    const QImage stored(world.library.filePath(world.library.raw()[0]));
    EXPECT_EQ(stored.pixelColor(20, 20), QColor(0x20, 0x80, 0xc0));
    EXPECT_EQ(stored.pixelColor(220, 140), QColor(0x20, 0x80, 0xc0));
    ASSERT_EQ(world.workspace.canvas().images.size(), 1u);
    EXPECT_EQ(world.workspace.canvas().images[0].libraryItem, world.library.raw()[0].id);
    EXPECT_EQ(world.calls.log, QStringList({ "hide bar", "editors back", "screenshots window" }));
    EXPECT_EQ(world.timer->pending, nullptr);
    under.destroy();
    xcb_disconnect(connection);
}

// A timer of 3 shows 3, 2 and 1 on the display's screen a second apart, closes the countdown, settles and grabs,
// without the pointer when it is hidden. Display shots start on the primary display when none is chosen.
TEST_F(ScreenshotCaptureFlowTest, ATimerCountsDownThenSettlesAndGrabs)
{
    FlowWorld world;
    world.setOptions(3, true, ScreenshotOptions::AfterCapture::saveOnly);
    world.flow->capture(ScreenshotKind::display, false);
    ASSERT_TRUE(overlayReady());
    ASSERT_TRUE(xdotool({ "key", "Return" }));
    ASSERT_TRUE(waitTurningEvents([&] { return world.timer->pending != nullptr; }));

    for (const int number : { 3, 2, 1 }) {
        EXPECT_EQ(countdownShown(), number);
        EXPECT_EQ(world.timer->delay, ScreenshotCaptureFlow::countdownStep);
        EXPECT_TRUE(world.grabs.empty());
        ASSERT_TRUE(world.timer->fire());
    }
    EXPECT_FALSE(RecordingHUD::shared().countdown()) << "the countdown is closed before the settle";
    EXPECT_EQ(world.timer->delay, ScreenshotCaptureFlow::settleDelay);
    EXPECT_TRUE(world.grabs.empty());
    ASSERT_TRUE(world.timer->fire());

    ASSERT_EQ(world.grabs.size(), 1u);
    const auto* display = world.grabs[0].target.as<CaptureTarget::Display>();
    ASSERT_TRUE(display);
    EXPECT_EQ(display->id, ScreenGeometry::displayID(QGuiApplication::primaryScreen()));
    EXPECT_FALSE(world.grabs[0].showsCursor);
    // The toast comes once the file is complete.
    ASSERT_TRUE(waitTurningEvents([&] { return !world.library.raw().empty() && Toast::current(); }));
    EXPECT_EQ(world.library.raw().size(), 1u);
    EXPECT_TRUE(world.workspace.canvas().images.empty()) << "saved only";
    ASSERT_TRUE(Toast::current());
    EXPECT_EQ(Toast::current()->accessibleName(), QStringLiteral("Saved to your screenshots"));
    EXPECT_EQ(world.calls.log, QStringList({ "hide bar", "editors back" }));
}

// Escape on any picker ends the flow with nothing stored: the bar comes back on its tab without focus when the flow
// started there, and nothing shows after a hot key or the tray panel.
TEST_F(ScreenshotCaptureFlowTest, EscapeBringsTheBarBackOnlyWhenStartedThere)
{
    const std::vector<std::pair<ScreenshotKind, const char*>> kinds { { ScreenshotKind::display, "display" },
        { ScreenshotKind::window, "window" }, { ScreenshotKind::area, "area" } };
    for (const auto& [kind, name] : kinds)
        for (const bool fromTheBar : { true, false }) {
            SCOPED_TRACE(
                QStringLiteral("%1 %2").arg(name, fromTheBar ? "from the bar" : "from a hot key").toStdString());
            FlowWorld world;
            world.flow->capture(kind, fromTheBar);
            ASSERT_TRUE(overlayReady());
            ASSERT_TRUE(xdotool({ "key", "Escape" }));
            ASSERT_TRUE(waitTurningEvents([] { return SelectionOverlay::shared().views().isEmpty(); }));
            QTest::qWait(50);
            EXPECT_EQ(
                world.calls.log, fromTheBar ? QStringList({ "hide bar", "show bar" }) : QStringList({ "hide bar" }));
            EXPECT_EQ(world.timer->pending, nullptr);
            EXPECT_TRUE(world.grabs.empty());
            EXPECT_TRUE(world.library.raw().empty());
        }
}

// Copying puts exactly the PNG on the clipboard, one type only, and says so, or says that it could not; the picture
// is in the library too.
TEST_F(ScreenshotCaptureFlowTest, ACopyPutsOnlyThePngOnTheClipboard)
{
    FlowWorld world;
    world.setOptions(0, false, ScreenshotOptions::AfterCapture::copyToClipboard);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    world.flow->capture(ScreenshotKind::area, false);
    ASSERT_TRUE(dragArea(QRect(100, 100, 64, 48)));
    ASSERT_TRUE(waitTurningEvents([&] { return world.timer->pending != nullptr; }));
    ASSERT_TRUE(world.timer->fire());

    // The copy and the toast come once the file is complete.
    ASSERT_TRUE(waitTurningEvents([&] {
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        return copied && copied->hasFormat(QStringLiteral("image/png")) && !world.library.raw().empty();
    }));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList({ "image/png" }));
    ASSERT_EQ(world.library.raw().size(), 1u);
    QFile stored(world.library.filePath(world.library.raw()[0]));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(data->data(QStringLiteral("image/png")), stored.readAll());
    EXPECT_EQ(QImage::fromData(data->data(QStringLiteral("image/png"))).size(), QSize(64, 48));
    ASSERT_TRUE(Toast::current());
    EXPECT_EQ(Toast::current()->accessibleName(), QStringLiteral("Copied to clipboard"));
    EXPECT_TRUE(world.workspace.canvas().images.empty());

    // A copy the clipboard does not take (another program took the clipboard just before) says so; the picture is
    // in the library all the same.
    world.flow->capture(ScreenshotKind::area, false);
    ASSERT_TRUE(dragArea(QRect(100, 100, 64, 48)));
    ASSERT_TRUE(waitTurningEvents([&] { return world.timer->pending != nullptr; }));
    {
        ClipboardTakenElsewhere other;
        ASSERT_TRUE(other.took());
        ASSERT_TRUE(world.timer->fire());
        // The copy is tried, and the toast given, once the file is complete.
        ASSERT_TRUE(waitTurningEvents([&] { return world.library.raw().size() == 2u; }));
        ASSERT_TRUE(waitTurningEvents([&] {
            return Toast::current() && Toast::current()->accessibleName() != QStringLiteral("Copied to clipboard");
        }));
    }
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));
    ASSERT_TRUE(Toast::current());
    EXPECT_EQ(Toast::current()->accessibleName(), QStringLiteral("Could not copy to the clipboard"));
}

// A window closed while the countdown runs: the alert carries the grab's own sentence, the bar comes back after it,
// nothing is stored and the editors stay aside. A picture that cannot be stored reads as such.
TEST_F(ScreenshotCaptureFlowTest, AFailedShotAlertsThenBringsTheBarBack)
{
    {
        FlowWorld world;
        world.setOptions(1, false, ScreenshotOptions::AfterCapture::copyToClipboard);
        QGuiApplication::clipboard()->clear();
        // Another program's window: the picker lists no window of Tavrin's own.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        auto target = std::make_unique<TestWindow>(connection, 400, 300, 500, 350, 0x2060c0,
            QStringLiteral("Closing soon"), QByteArray("closing\0Closing\0", 16));
        ASSERT_TRUE(waitFor([&] { return Desktop().windowFrame(target->id).has_value(); }));
        world.flow->capture(ScreenshotKind::window, true);
        ASSERT_TRUE(overlayReady());
        ASSERT_TRUE(xdotool({ "mousemove", "650", "475", "click", "1" }));
        QTest::qWait(100);
        ASSERT_TRUE(xdotool({ "key", "Return" }));
        ASSERT_TRUE(waitTurningEvents([&] { return world.timer->pending != nullptr; }));
        EXPECT_EQ(countdownShown(), 1);
        const uint32_t closed = target->id;
        target.reset();
        xcb_flush(connection);
        ASSERT_TRUE(waitFor([&] { return !Desktop().windowFrame(closed).has_value(); }));
        ASSERT_TRUE(world.timer->fire());
        ASSERT_TRUE(world.timer->fire());
        ASSERT_EQ(world.grabs.size(), 1u);
        const auto* picked = world.grabs[0].target.as<CaptureTarget::Window>();
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->id, closed);
        EXPECT_EQ(picked->title, QStringLiteral("Closing soon"));
        EXPECT_EQ(picked->app, QStringLiteral("Closing"));
        EXPECT_EQ(world.calls.log,
            QStringList(
                { "hide bar", "alert: The screenshot could not be taken. / That window has closed.", "show bar" }));
        EXPECT_TRUE(world.library.raw().empty());
        EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));
        xcb_disconnect(connection);
    }
    {
        FlowWorld world;
        world.breakGrab = true;
        world.flow->capture(ScreenshotKind::area, false);
        ASSERT_TRUE(dragArea(QRect(100, 100, 64, 48)));
        ASSERT_TRUE(waitTurningEvents([&] { return world.timer->pending != nullptr; }));
        ASSERT_TRUE(world.timer->fire());
        EXPECT_EQ(world.calls.log,
            QStringList({ "hide bar",
                "alert: The screenshot could not be taken. / " + ScreenshotCaptureFlow::storeFailure() }));
        EXPECT_TRUE(world.library.raw().empty());
        EXPECT_TRUE(world.workspace.canvas().images.empty());
    }
}

// A library on a read-only or a full disk cannot store the shot: the alert names the folder and the cause, whether
// its raw folder could not be made at all or the picture's file could not be written into it, and it is all that
// comes of the shot: no canvas opens on it, the screenshots window does not show, nothing is listed.
TEST_F(ScreenshotCaptureFlowTest, AShotTheLibraryCannotStoreSaysWhereAndWhy)
{
    enum class Disk { readOnlyBeforeRaw, readOnly, full };
    const struct {
        const char* name;
        Disk disk;
        QString cause;
    } cases[] = {
        { "the raw folder cannot be made", Disk::readOnlyBeforeRaw, QStringLiteral("Read-only file system.") },
        { "the file cannot be written", Disk::readOnly, QStringLiteral("Read-only file system.") },
        { "the disk is full", Disk::full, QString::fromLocal8Bit(std::strerror(ENOSPC)) + QLatin1Char('.') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk;
        ASSERT_TRUE(disk.mounted());
        if (c.disk == Disk::readOnlyBeforeRaw) {
            ASSERT_TRUE(disk.makeReadOnly());
        }
        FlowWorld world(std::nullopt, disk.path());
        world.setOptions(0, false, ScreenshotOptions::AfterCapture::openInEditor);
        if (c.disk != Disk::readOnlyBeforeRaw) {
            ASSERT_TRUE(QFileInfo(disk.filePath(QStringLiteral("raw"))).isDir());
            ASSERT_TRUE(c.disk == Disk::full ? disk.fill() : disk.makeReadOnly());
        }
        world.flow->capture(ScreenshotKind::area, false);
        ASSERT_TRUE(dragArea(QRect(100, 100, 64, 48)));
        ASSERT_TRUE(waitTurningEvents([&] { return world.timer->pending != nullptr; }));
        ASSERT_TRUE(world.timer->fire());
        ASSERT_TRUE(waitTurningEvents([&] { return world.calls.log.size() >= 2; }))
            << world.calls.log.join(QLatin1Char('\n')).toStdString();
        QTest::qWait(100);
        const QString alert = QStringLiteral("alert: The screenshot could not be taken. / Couldn't store the picture "
                                             "in \u201c%1\u201d: ")
                                  .arg(disk.filePath(QStringLiteral("raw")));
        ASSERT_EQ(world.calls.log.size(), 2) << world.calls.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(world.calls.log[0], QStringLiteral("hide bar"));
        EXPECT_TRUE(world.calls.log[1].startsWith(alert) && world.calls.log[1].endsWith(c.cause))
            << world.calls.log[1].toStdString();
        EXPECT_TRUE(world.library.raw().empty());
        EXPECT_TRUE(world.workspace.canvas().images.empty());
        if (c.disk == Disk::full && !world.calls.alerts.empty())
            ShownAlert::show(world.calls.alerts.back(), QStringLiteral("screenshot-on-a-full-disk-alert.png"));
    }
}

// On a disk with little room left the shot opens only once its file is whole, and then as it does anywhere: on the
// canvas, listed in the library, the screenshots window shown.
TEST_F(ScreenshotCaptureFlowTest, OnADiskWithLittleRoomTheShotOpensOnceItsFileIsWhole)
{
    SmallDisk disk;
    ASSERT_TRUE(disk.mounted());
    FlowWorld world(std::nullopt, disk.path());
    world.setOptions(0, false, ScreenshotOptions::AfterCapture::openInEditor);
    const QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(world.library.hasRoomFor(picture)) << "the disk is smaller than the margin";
    world.flow->capture(ScreenshotKind::area, false);
    ASSERT_TRUE(dragArea(QRect(100, 100, 64, 48)));
    ASSERT_TRUE(waitTurningEvents([&] { return world.timer->pending != nullptr; }));
    ASSERT_TRUE(world.timer->fire());
    ASSERT_TRUE(waitTurningEvents([&] { return world.calls.log.size() >= 3; }))
        << world.calls.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(world.calls.log, QStringList({ "hide bar", "editors back", "screenshots window" }));
    ASSERT_EQ(world.library.raw().size(), 1u);
    EXPECT_EQ(QImage(world.library.filePath(world.library.raw()[0])).size(), QSize(64, 48));
    ASSERT_EQ(world.workspace.canvas().images.size(), 1u);
    EXPECT_EQ(world.workspace.canvas().images[0].libraryItem, world.library.raw()[0].id);
}

// Capture Area from the screenshots window: ordinary windows step aside, floating panels stay; whether the user
// cancels, the shot fails or it lands on the canvas, the windows come back with the screenshots window active.
TEST_F(ScreenshotCaptureFlowTest, CaptureAreaEndsWithTheScreenshotsWindowActive)
{
    enum class Ending { cancel, failure, success };
    for (const Ending ending : { Ending::cancel, Ending::failure, Ending::success }) {
        SCOPED_TRACE(int(ending));
        FlowWorld world;
        world.setOptions(0, false, ScreenshotOptions::AfterCapture::copyToClipboard);
        world.breakGrab = ending == Ending::failure;
        QGuiApplication::clipboard()->clear();
        auto screenshots = window(QStringLiteral("Screenshots"), QRect(200, 150, 900, 600));
        auto editor = window(QStringLiteral("Editor"), QRect(1000, 400, 600, 400));
        auto panel = window(QStringLiteral("Panel"), QRect(50, 900, 300, 60), Qt::Tool);
        editor->show();
        panel->show();
        screenshots->show();
        screenshots->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(screenshots.get(), 20000));

        std::vector<QUuid> added;
        world.flow->addArea(screenshots.get(), [&](QUuid id) { added.push_back(id); });
        EXPECT_FALSE(screenshots->isVisible());
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(panel->isVisible());
        if (ending == Ending::cancel) {
            ASSERT_TRUE(overlayReady());
            ASSERT_TRUE(xdotool({ "key", "Escape" }));
        } else {
            ASSERT_TRUE(dragArea(QRect(300, 300, 120, 90)));
            ASSERT_TRUE(waitTurningEvents([&] { return world.timer->pending != nullptr; }));
            ASSERT_TRUE(world.timer->fire());
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(screenshots.get(), 20000));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(panel->isVisible());
        EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")))
            << "the after-capture option is not used";
        switch (ending) {
        case Ending::cancel:
            EXPECT_TRUE(world.calls.log.isEmpty());
            EXPECT_TRUE(world.library.raw().empty());
            break;
        case Ending::failure:
            EXPECT_EQ(world.calls.log,
                QStringList(
                    { "alert: The screenshot could not be taken. / " + ScreenshotCaptureFlow::storeFailure() }));
            EXPECT_TRUE(added.empty());
            break;
        case Ending::success:
            EXPECT_TRUE(world.calls.log.isEmpty()) << "neither the bar nor the editors are touched";
            ASSERT_EQ(added.size(), 1u);
            ASSERT_EQ(world.workspace.canvas().images.size(), 1u);
            EXPECT_EQ(world.workspace.canvas().images[0].id, added[0]);
            break;
        }
    }
}

// The stacking of these windows on the desktop, front to back, as indexes into them; windows not on screen are left
// out.
std::vector<int> stacking(const std::vector<QWidget*>& windows)
{
    std::vector<int> order;
    for (const WindowInfo& shown : Desktop().windowsFrontToBack())
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (shown.id == uint32_t(windows[i]->winId()) && shown.onScreen)
                order.push_back(int(i));
    return order;
}

// Capture Area brings the windows it hid back as they were stacked, front to back, whatever order the application
// keeps them in, with the screenshots window in front of them all and active. Every stacking of three of the
// application's windows overlapping under the screenshots window.
TEST_F(ScreenshotCaptureFlowTest, CaptureAreaBringsTheWindowsBackInTheirStackingOrder)
{
    FlowWorld world;
    world.setOptions(0, false, ScreenshotOptions::AfterCapture::openInEditor);
    auto screenshots = window(QStringLiteral("Screenshots"), QRect(100, 100, 700, 500));
    std::vector<std::unique_ptr<QWidget>> others;
    const QColor colours[] = { QColor(200, 60, 50), QColor(50, 90, 200), QColor(220, 190, 40) };
    for (int i = 0; i < 3; ++i) {
        others.push_back(window(QStringLiteral("Window %1").arg(i), QRect(500 + 60 * i, 300 + 50 * i, 600, 400)));
        QPalette palette = others.back()->palette();
        palette.setColor(QPalette::Window, colours[i]);
        others.back()->setPalette(palette);
    }
    std::vector<QWidget*> all { screenshots.get() };
    for (const auto& other : others) {
        other->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get(), 20000));
        all.push_back(other.get());
    }

    std::vector<int> frontToBack { 1, 2, 3 }; // indexes into all
    do {
        SCOPED_TRACE(::testing::PrintToString(frontToBack));
        for (auto i = frontToBack.crbegin(); i != frontToBack.crend(); ++i)
            all[std::size_t(*i)]->raise();
        screenshots->show();
        screenshots->raise();
        screenshots->activateWindow();
        std::vector<int> expected { 0 };
        expected.insert(expected.end(), frontToBack.begin(), frontToBack.end());
        ASSERT_TRUE(QTest::qWaitForWindowActive(screenshots.get(), 20000));
        ASSERT_TRUE(waitTurningEvents([&] { return stacking(all) == expected; }))
            << ::testing::PrintToString(stacking(all));

        world.flow->addArea(screenshots.get(), [](QUuid) {});
        ASSERT_TRUE(waitTurningEvents([&] { return stacking(all).empty(); }));
        ASSERT_TRUE(overlayReady());
        ASSERT_TRUE(xdotool({ "key", "Escape" }));
        ASSERT_TRUE(QTest::qWaitForWindowActive(screenshots.get(), 20000));
        // The window manager handles the requests in its own time: allowed a few seconds to stack them so.
        waitTurningEvents([&] { return stacking(all) == expected; }, 5);
        EXPECT_EQ(stacking(all), expected);
    } while (std::next_permutation(frontToBack.begin(), frontToBack.end()));
    // The last stacking, yellow in front of blue in front of red, under the screenshots window.
    keepGrab(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("capture-area-restored.png"));
}

// The running application: Area on the capture bar's screenshot tab, an area dragged out, and the picture of what
// lies there is in the screenshot library of the support folder and on the open canvas; the bar stays away.
TEST_F(ScreenshotCaptureFlowTest, AreaOnTheBarsScreenshotTabStoresThePictureAndOpensIt)
{
    RunningApp running;
    ASSERT_TRUE(running.claimed);
    Calls calls; // the prompter: no alert may come
    std::unique_ptr<AppDelegate>& app = running.app;
    app = std::make_unique<AppDelegate>(running.preferences, running.instance);
    const QRect area(700, 400, 320, 200);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    TestWindow under(connection, 650, 350, 420, 300, 0xc04020, QStringLiteral("Under the area"));
    ASSERT_TRUE(waitFor([&] { return Desktop().windowFrame(under.id).has_value(); }));

    CaptureBarController& bar = app->captureBar();
    bar.show(CaptureTab::screenshot, true);
    CaptureBarView* view = bar.view();
    ASSERT_TRUE(view);
    ASSERT_TRUE(placedAsShown(*view));
    const QPoint target = view->mapToGlobal(view->partRect({ CaptureBarView::Part::target, 2 }).center().toPoint());
    ASSERT_TRUE(xdotool({ "mousemove", QString::number(target.x()), QString::number(target.y()), "click", "1" }));
    ASSERT_TRUE(dragArea(area));

    ScreenshotLibrary& library = app->screenshots();
    ASSERT_TRUE(waitTurningEvents([&] { return !library.raw().empty(); }));
    EXPECT_EQ(QFileInfo(library.root()).absoluteFilePath(),
        running.home.filePath(QStringLiteral(".local/share/Tavrin/Library/Screenshots")));
    ASSERT_EQ(library.raw().size(), 1u);
    const QImage stored(library.filePath(library.raw()[0]));
    EXPECT_EQ(stored.size(), area.size());
    EXPECT_EQ(stored.pixelColor(160, 100), QColor(0xc0, 0x40, 0x20));
    const ScreenshotCanvas& canvas = app->screenshotWorkspace().canvas();
    ASSERT_EQ(canvas.images.size(), 1u);
    EXPECT_EQ(canvas.images[0].libraryItem, library.raw()[0].id);
    EXPECT_FALSE(bar.isShown());
    EXPECT_TRUE(calls.log.isEmpty()) << calls.log.join(QStringLiteral("; ")).toStdString();
    QWidget* window = app->screenshotWindow().window();
    ASSERT_TRUE(window) << "the screenshots window opens on it";
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Screenshots"));
    QTest::qWait(300);
    keepGrab(window->grab().toImage(), QStringLiteral("screenshot-from-the-bar.png"));

    app.reset();
    under.destroy();
    xcb_disconnect(connection);
}

// The last canvas read with a part left out (a picture that does not read, or more annotations than a canvas
// holds) is told of whichever comes first: the screenshots window shows it, or the first new screenshot from the bar
// takes its place and saves it without that part. Told once, under its own name, and its file as it was stays kept.
TEST_F(ScreenshotCaptureFlowTest, TheLastCanvasWithAPartLeftOutIsToldWhenShownOrSavedOver)
{
    const struct {
        const char* damage;
        int annotations;
        bool unreadablePicture;
        const char* said;
    } damages[] = {
        { "a picture that does not read", 0, true, "1 picture could not be read." },
        { "past the bounds", 505, false,
            "5 annotations were more than a canvas holds (100 pictures and 500 annotations)." },
    };
    const QString kept
        = QStringLiteral(" The file as it was is kept in the canvas folder as \u201Ccanvas.original.json\u201D.");
    for (const auto& damage : damages) {
        for (const bool shot : { false, true }) {
            SCOPED_TRACE(std::string(damage.damage) + (shot ? ", a new screenshot" : ", the window shown"));
            RunningApp running;
            ASSERT_TRUE(running.claimed);
            // The last canvas, as an earlier run left it.
            ScreenshotCanvas last;
            last.title = QStringLiteral("Damaged");
            last.isEdited = true;
            const QByteArray original
                = canvasFile(last, 2, damage.annotations, damage.unreadablePicture ? "images" : nullptr);
            // The support folder is worked out once per process: the first home's.
            const QString root = QDir(AppPaths::support()).filePath(QStringLiteral("Library/Screenshots"));
            QString folder;
            {
                ScreenshotLibrary library(root);
                folder = library.canvasDirectory(last.id);
            }
            CanvasStore::makeFolders(folder);
            const auto write = [](const QString& path, const QByteArray& bytes) {
                QFile file(path);
                return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
            };
            ASSERT_TRUE(write(QDir(folder).filePath(QStringLiteral("canvas.json")), original));
            ASSERT_TRUE(write(QDir(root).filePath(QString::fromLatin1(ScreenshotWorkspace::lastCanvasName)),
                last.id.toString(QUuid::WithoutBraces).toUpper().toLatin1()));

            Calls calls;
            std::unique_ptr<AppDelegate>& app = running.app;
            app = std::make_unique<AppDelegate>(running.preferences, running.instance);
            const QString told = QStringLiteral("alert: Part of \u201CDamaged\u201D was left out. / ")
                + QString::fromUtf8(damage.said) + kept;
            if (shot) {
                CaptureBarController& bar = app->captureBar();
                bar.show(CaptureTab::screenshot, true);
                CaptureBarView* view = bar.view();
                ASSERT_TRUE(view);
                ASSERT_TRUE(placedAsShown(*view));
                const QPoint target
                    = view->mapToGlobal(view->partRect({ CaptureBarView::Part::target, 2 }).center().toPoint());
                ASSERT_TRUE(
                    xdotool({ "mousemove", QString::number(target.x()), QString::number(target.y()), "click", "1" }));
                // The library is the process's one support folder's, shared by the cases.
                const size_t before = app->screenshots().raw().size();
                ASSERT_TRUE(dragArea(QRect(300, 300, 120, 90)));
                ASSERT_TRUE(waitTurningEvents([&] { return app->screenshots().raw().size() > before; }));
            } else {
                app->screenshotWindow().show();
            }
            QWidget* window = app->screenshotWindow().window();
            ASSERT_TRUE(window);
            ASSERT_TRUE(waitTurningEvents([&] { return calls.log.contains(told); }))
                << calls.log.join(QStringLiteral("; ")).toStdString();
            QTest::qWait(100); // nothing more comes
            EXPECT_EQ(calls.log.filter(QStringLiteral("alert:")), QStringList { told });
            EXPECT_TRUE(calls.unseen.isEmpty()) << "over the window on screen";

            const ScreenshotCanvas& open = app->screenshotWorkspace().canvas();
            EXPECT_EQ(open.id == last.id, !shot) << "a new screenshot takes the canvas's place";
            QFile copy(QDir(folder).filePath(QStringLiteral("canvas.original.json")));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), original) << "the file as it was stays kept";
            if (shot) {
                QFile saved(QDir(folder).filePath(QStringLiteral("canvas.json")));
                ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
                EXPECT_NE(saved.readAll(), original) << "saved over without the part left out";
            }
            app.reset();
            // The next case, and the next test, start with no library, as when the first home went.
            QDir(root).removeRecursively();
        }
    }
}

// The running application's screenshots window: Capture Area on its empty stage hides the window while the capture
// bar stays up; a cancelled pick, a dragged area and a picture the library cannot store all end with the window
// active again; the stored area's picture is on the canvas and selected, the failure told once.
TEST_F(ScreenshotCaptureFlowTest, CaptureAreaFromTheScreenshotsWindowLeavesTheBarUp)
{
    RunningApp running;
    ASSERT_TRUE(running.claimed);
    Calls calls;
    std::unique_ptr<AppDelegate>& app = running.app;
    app = std::make_unique<AppDelegate>(running.preferences, running.instance);
    app->captureBar().show(CaptureTab::screenshot, false);
    ASSERT_TRUE(app->captureBar().view());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->captureBar().view(), 20000));
    app->screenshotWindow().show();
    auto* window = qobject_cast<QMainWindow*>(app->screenshotWindow().window());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    auto* editor = qobject_cast<ScreenshotEditorView*>(window->centralWidget());
    ASSERT_TRUE(editor);
    QPushButton* capture = editor->stage()->emptyState()->captureButton();
    ASSERT_TRUE(capture->isEnabled());

    enum class Ending { cancel, success, failure };
    for (const Ending ending : { Ending::cancel, Ending::success, Ending::failure }) {
        SCOPED_TRACE(int(ending));
        // A plain file where the library keeps its raw pictures: the store fails.
        const QString raw = QDir(app->screenshots().root()).filePath(QStringLiteral("raw"));
        if (ending == Ending::failure) {
            ASSERT_TRUE(QDir().rename(raw, raw + QStringLiteral(".kept")));
            QFile blocker(raw);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        capture->click();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(app->captureBar().isShown());
        if (ending == Ending::cancel) {
            ASSERT_TRUE(overlayReady());
            ASSERT_TRUE(xdotool({ "key", "Escape" }));
        } else {
            ASSERT_TRUE(dragArea(QRect(200, 200, 300, 200)));
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
        EXPECT_TRUE(app->captureBar().isShown());
        // The stored shot's file is written on a pool thread after the window shows it; the next case replaces the
        // raw folder only once that write is done.
        if (ending == Ending::success) {
            ASSERT_TRUE(waitTurningEvents([&] { return app->screenshots().raw().size() == 1u; }));
        }
        if (ending == Ending::failure) {
            QFile::remove(raw);
            QDir().rename(raw + QStringLiteral(".kept"), raw);
        }
    }
    const ScreenshotCanvas& canvas = app->screenshotWorkspace().canvas();
    ASSERT_EQ(canvas.images.size(), 1u);
    EXPECT_EQ(editor->model()->selectedImage(), canvas.images[0].id);
    EXPECT_EQ(app->screenshots().raw().size(), 1u);
    EXPECT_EQ(calls.log,
        QStringList({ QStringLiteral("alert: The screenshot could not be taken. / Couldn't store the picture in "
                                     "\u201c%1\u201d: a file of that name is in its place.")
                          .arg(QDir(app->screenshots().root()).filePath(QStringLiteral("raw"))) }));
    app.reset();
}

// Every stored screenshot option with values the capture bar never offers: below 0, 0, the largest int, a timer just
// past the longest offered, and a value of the wrong type. The shot is taken after at most the longest countdown
// offered, and the picture stored opens.
TEST_F(ScreenshotCaptureFlowTest, StoredOptionsTheBarNeverOffersStillTakeAShotThatOpens)
{
    const QJsonObject defaults = ScreenshotOptions().toJson().toObject();
    std::map<QByteArray, QByteArray> storedFor; // options read -> a stored form that reads so
    for (const char* key : { "timer", "hideCursor", "afterCapture" }) {
        const QJsonValue wrongType = QString(key) == "timer" ? QJsonValue(QStringLiteral("3"))
            : QString(key) == "hideCursor"                   ? QJsonValue(QStringLiteral("true"))
                                                             : QJsonValue(true);
        std::vector<QJsonValue> values { -5, 0, 2147483647, wrongType };
        if (QString(key) == "timer")
            values.push_back(ScreenshotOptions::kMaxTimer + 1);
        for (const QJsonValue& value : values) {
            QJsonObject object = defaults;
            object.insert(key, value);
            const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
            QTemporaryDir scratch;
            const QString file = scratch.filePath(QStringLiteral("Tavrin.conf"));
            FlowWorld::store(file, bytes);
            storedFor.emplace(Preferences(file).screenshot().toBytes(), bytes);
        }
    }

    for (const auto& [read, stored] : storedFor) {
        SCOPED_TRACE(read.toStdString());
        FlowWorld world(stored);
        world.flow->capture(ScreenshotKind::display, false);
        ASSERT_TRUE(overlayReady());
        ASSERT_TRUE(xdotool({ "key", "Return" }));
        // The countdown's steps and the settle, up to the longest countdown offered.
        for (int step = 0; step <= ScreenshotOptions::kMaxTimer && world.grabs.empty(); ++step) {
            ASSERT_TRUE(waitTurningEvents([&] { return world.timer->pending != nullptr; }));
            ASSERT_TRUE(world.timer->fire());
        }
        ASSERT_EQ(world.grabs.size(), 1u);
        ASSERT_TRUE(waitTurningEvents([&] { return !world.library.raw().empty(); }));
        EXPECT_FALSE(QImage(world.library.filePath(world.library.raw()[0])).isNull());
    }
}
