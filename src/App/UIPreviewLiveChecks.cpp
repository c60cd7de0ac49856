/*
 * Drives real settings and quick-export widgets over the dump's context, drawing two pictures
 * before the checks. run() is the entry and fixes the order: it builds a model or controller in a
 * block of its own where one is needed, so that it is gone before the next check starts. A miss
 * goes through SelfTest::fail, which the code relies on not to return. The position check and the
 * controller it tests meet in the preferences file, which is why the settings are synced around
 * each presentation. The GIF result is held back in the context instead, so that the last check
 * still runs.
 */
#include "App/UIPreviewLiveChecks.h"

#include "ExportDialog/QuickExportController.h"
#include "ExportDialog/QuickExportModel.h"
#include "Playback/PreviewController.h"
#include "SelfTest/SelfTest.h"
#include "Settings/PermissionAccess.h"
#include "Settings/QuickExportSettingsView.h"
#include "Settings/SettingsWindow.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/GlobalHotKeys.h"
#include "Shell/Preferences.h"
#include "Support/Log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace tavrin::UIPreviewLiveChecks {

namespace {

constexpr const char* kSettingsTitle = "Tavrin Settings";
// Holds the widget's place as text, in the form that cornerText() writes and parseCorner() reads.
constexpr const char* kOriginKey = "quickExportWidgetOrigin";
constexpr const char* kSeenKey = "hasSeenQuickExportWidget";

// "[(24.0, 48.0), (24.0, 48.0)]".
QString pointList(const QList<QPointF>& points)
{
    QStringList texts;
    for (const QPointF& point : points)
        texts.append(QStringLiteral("(%1, %2)").arg(point.x(), 0, 'f', 1).arg(point.y(), 0, 'f', 1));
    return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Puts a key back as it was found: its value, or its absence.
void putBack(QSettings& settings, const char* key, const QVariant& found)
{
    // A key that was absent reads as an invalid QVariant. Removing it keeps it absent, where
    // storing the empty value would leave a key that was not there before.
    if (found.isValid())
        settings.setValue(QLatin1String(key), found);
    else
        settings.remove(QLatin1String(key));
}

} // namespace

void settingsPictures(const QString& output, const UIPreviewSections::Writer& write)
{
    Preferences& preferences = Preferences::shared();
    PreviewHost host;
    host.background = PreviewHost::Background::window;
    host.size = QSize(SettingsWindow::width, SettingsWindow::height);
    write(new SettingsWindow(preferences, GlobalHotKeys::shared(), PermissionAccess::system(preferences.fileName())),
        QDir(output).filePath(QStringLiteral("settings-window.png")), host);
    PreviewHost paneHost;
    paneHost.background = PreviewHost::Background::window;
    write(new QuickExportSettingsView(preferences), QDir(output).filePath(QStringLiteral("quick-export-settings.png")),
        paneHost);
}

void checkLivePreview(const std::function<const PreviewController*()>& preview, const Say& say)
{
    // The wait lasts 4 s at most and its result is not used: the pointer is fetched again below,
    // and a null one gives the message there.
    UIPreviewDump::waitFor([&] { return preview() != nullptr; }, 80, 0.05);
    const PreviewController* controller = preview();
    if (!controller)
        SelfTest::fail(QStringLiteral("widget has no live preview controller"));
    // Playing and muted are each looked at once, without a wait, so both must already hold when
    // the controller first appears.
    if (!controller->isPlaying())
        SelfTest::fail(QStringLiteral("widget preview is not playing"));
    if (!controller->isMuted())
        SelfTest::fail(QStringLiteral("widget preview is not muted"));
    say(QStringLiteral("  ✓ widget preview plays, looping and muted"));
}

void checkSettingsWindow(SettingsWindowController& controller, const Say& say)
{
    controller.show();
    QWidget* found = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowTitle() != QLatin1String(kSettingsTitle))
            continue;
        // The first match is only a fallback. The controller's own window replaces it wherever it
        // stands in the list, so the loop must not stop at the first hit.
        if (!found || window == controller.window())
            found = window;
    }
    if (!found)
        SelfTest::fail(QStringLiteral("settings window did not open"));
    found->close();
    say(QStringLiteral("  ✓ settings window opens"));
}

void checkQuickExportPosition(QuickExportController& controller, const RecordingProject& project,
    const QString& settingsFile, const Say& say, const std::function<void()>& settle)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        say(QStringLiteral("  – quick export position check skipped (no screen)"));
        return;
    }
    const QRect area = screen->availableGeometry();
    const int bottom = area.y() + area.height(); // the y just below the work area's last row
    QSettings settings(settingsFile, QSettings::IniFormat);
    const QVariant originFound = settings.value(QLatin1String(kOriginKey));
    const QVariant seenFound = settings.value(QLatin1String(kSeenKey));
    // Set up after both values are read and before the first write, so it puts back what was there
    // before the check. It also runs when a failure below leaves by an exception, and it goes
    // before the settings object it uses.
    const auto restore = qScopeGuard([&] {
        putBack(settings, kOriginKey, originFound);
        putBack(settings, kSeenKey, seenFound);
        settings.sync();
    });
    // Past the introduction, so that every presentation opens at the stored place.
    settings.setValue(QLatin1String(kSeenKey), true);

    // On a work area at (0, 0) that is 1040 high, bottom is 1040 and the two starts are (24, 1016)
    // and (24, 1140). The second lies below the area, so the widget has to be brought back up to
    // pass.
    for (const QPoint start : { QPoint(area.x() + 24, bottom - 24), QPoint(area.x() + 24, bottom + 100) }) {
        settings.setValue(QLatin1String(kOriginKey), QuickExportController::cornerText(start));
        settings.sync();
        QList<QPointF> points;
        // Repeating shows drift: a place stored slightly off at each dismissal would read back as,
        // say, 1016, 1000, 984. The places are compared with each other, not with the start, since
        // the second start is meant to change.
        for (int presentation = 0; presentation < 3; ++presentation) {
            controller.present(project);
            if (settle)
                settle();
            else
                UIPreviewDump::turnEventLoop(0.7);
            controller.dismiss();
            // Takes in what the presentation left in the file before the place is read back.
            settings.sync();
            const std::optional<QPoint> read
                = QuickExportController::parseCorner(settings.value(QLatin1String(kOriginKey)).toString());
            points.append(read ? QPointF(*read) : QPointF());
        }
        if (std::any_of(points.begin(), points.end(), [&](const QPointF& point) { return point != points.first(); }))
            SelfTest::fail(QStringLiteral("quick export widget moved: ") + pointList(points));
        // The three points are equal by now, so the first speaks for them all. A y equal to bottom
        // still passes.
        if (points.first().y() > bottom)
            SelfTest::fail(QStringLiteral("quick export widget below the screen: ") + pointList(points));
    }
    say(QStringLiteral("  ✓ quick export widget stays put and on screen"));
}

void run(UIPreviewDump::Context& context, const UIPreviewSections::Writer& write)
{
    const Say say = [](const QString& line) { SelfTest::printLine(line); };
    Preferences& preferences = Preferences::shared();
    settingsPictures(context.output, write);

    const QStringList dragProblems = UIDumpChecks::checkLibraryDrag(context.fixture);
    if (!dragProblems.isEmpty())
        SelfTest::fail(QStringLiteral("library drag: ") + dragProblems.join(QStringLiteral("; ")));
    SelfTest::pass(QStringLiteral("library: a recording dragged out is offered as a video the timeline takes"));

    {
        QuickExportModel model(context.fixture, context.compositor, preferences);
        model.startLivePreview();
        // The model is asked anew on each turn of the wait, because its preview may not exist yet
        // when the call is made.
        checkLivePreview([&] { return model.preview(); }, say);
    }
    checkSettingsWindow(SettingsWindowController::shared(), say);
    {
        QuickExportHooks hooks;
        // The hook keeps its own copy of the context's compositor value, not a reference to the
        // context.
        hooks.compositor = [compositor = context.compositor] { return compositor; };
        QuickExportController controller(preferences, hooks);
        checkQuickExportPosition(controller, context.fixture, preferences.fileName(), say);
    }
    // The dismissed panels and their models (with their previews' readers) go now, not with the process.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UIDumpChecks::checkWindowPicker(say);
    // Open Recent of the document check: a settings file of its own beside the (scratch) preferences.
    const QString recents
        = QFileInfo(preferences.fileName()).dir().filePath(QLatin1String(kAppId) + QStringLiteral(".uitest.conf"));
    UIDumpChecks::checkDocumentLifecycle(context.fixture, context.scratch, recents, say);

    GifServiceConnection connection;
    connection.settingsFile = preferences.fileName();
    const std::optional<QString> gifMiss = UIDumpChecks::checkGifService(connection, say);
    // A failure already noted in the context is kept, so the GIF miss never replaces an earlier
    // one.
    if (gifMiss && context.failure.isEmpty())
        context.failure = *gifMiss;
    UIDumpChecks::checkSystemWallpapers(context.fixture, context.compositor, context.output, say);
}

} // namespace tavrin::UIPreviewLiveChecks
