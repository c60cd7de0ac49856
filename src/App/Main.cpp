#include "App/Main.h"

#include "App/AnnotationSelfTests.h"
#include "App/AppDelegate.h"
#include "App/AutomationIsolation.h"
#include "App/UIPreviewSections.h"
#include "App/TerminationSignals.h"
#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Editor/EditorModel.h"
#include "Export/PartialFile.h"
#include "Platform/Pulse/OwnPlaybackDiversion.h"
#include "Platform/X11/DesktopBackground.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Error.h"
#include "Project/RecentProjects.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/ScreenshotInspector.h"
#include "SelfTest/ArrangeCheck.h"
#include "SelfTest/CaptureTest.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"
#include "SelfTest/UIPreviewDump.h"
#include "Shell/AppPaths.h"
#include "Shell/Preferences.h"
#include "Shell/RecoveredRecordings.h"
#include "Shell/Prompter.h"
#include "Shell/SingleInstance.h"
#include "Support/BackgroundWork.h"
#include "Support/Error.h"
#include "Support/Log.h"
#include "Support/ProcessMemory.h"
#include "Support/StartupClock.h"
#include "Tours/ScreenshotModeTour.h"
#include "Tours/ScreenshotTour.h"
#include "Tours/TourScratch.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <cstdlib>

namespace tavrin {

namespace {

std::optional<QString> valueAfter(const QStringList& arguments, const QString& flag, const QString& workingDirectory)
{
    const qsizetype index = arguments.indexOf(flag);
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    const QString& value = arguments.at(index + 1);
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(value));
}

// Says in an alert what became of this launch, before the application's own start, and returns once it was
// dismissed.
void showStartAlert(const QString& text, const QString& detail, Prompter::Severity severity)
{
    Icons::install();
    applyApplicationLook();
    Prompter::current().alert(
        nullptr, { QStringLiteral("Tavrin"), text, detail, {}, severity }, [](int) { QApplication::quit(); });
    QApplication::exec();
}

// Says in an alert why this launch could not start, and returns once it was dismissed.
void showStartFailure(const QString& reason)
{
    showStartAlert(QStringLiteral("Tavrin could not start."), reason, Prompter::Severity::critical);
}

// The arrange check's inspector: the real one over the check's canvas, with nothing selected and no actions.
QWidget* arrangeInspector(SelfTest::ArrangeHolder& holder, QWidget* parent)
{
    ScreenshotInspectorHost host;
    host.canvas = [&holder]() -> const ScreenshotCanvas& { return holder.canvas(); };
    host.setCanvas = [&holder](const ScreenshotCanvas& canvas) { holder.setCanvas(canvas); };
    host.selectedImage = [] { return std::optional<QUuid>(); };
    host.setSelectedImage = [](const std::optional<QUuid>&) { };
    host.selectedAnnotation = [] { return std::optional<Annotation>(); };
    host.selectedCount = [] { return 0; };
    host.assetsDirectory = [] { return QDir::tempPath(); };
    auto* inspector = new ScreenshotInspector(std::move(host), parent);
    QObject::connect(&holder, &SelfTest::ArrangeHolder::canvasChanged, inspector, &ScreenshotInspector::refresh);
    return inspector;
}

// An automation that opens no window draws offscreen when there is no display at all, unless the environment names
// a platform.
void drawOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// An automation that draws the application's views offscreen (the UI dump, the screenshot-mode tour), in the
// application's look, on the main thread of its own application object: run() is its exit status. It never maps a
// window. SIGINT and SIGTERM print "❌ interrupted by signal N", removeScratch() and end the process with 128 + N;
// the pictures written so far stay. What the views queued on the render thread is done before the application goes.
int runPictureAutomation(int& argc, char** argv, void (*removeScratch)(), const std::function<int()>& run)
{
    drawOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    Icons::install();
    applyApplicationLook();
    const TerminationSignals interrupted([removeScratch](int signal) {
        SelfTest::printLine(QStringLiteral("❌ interrupted by signal %1").arg(signal));
        removeScratch();
        std::_Exit(128 + signal);
    });
    const int status = run();
    RenderEngine::finishQueuedWork();
    return status;
}

// `--screenshots <dir>`: the application made over the tour's scratch folder instead of the user's stores, never
// reaching a Tavrin that already runs in this session (no single-instance claim, nothing handed over), with the
// tour in place of the normal start. The scratch folder goes on every way out, an interrupt included.
int runScreenshotTour(const LaunchRequest& request)
{
    Icons::install();
    applyApplicationLook();
    std::unique_ptr<TourScratch> scratch;
    try {
        scratch = std::make_unique<TourScratch>(QLatin1String(ScreenshotTour::scratchPrefix));
        ScreenshotTour::isolate(scratch->path(), isolateAutomation);
    } catch (const Error& error) {
        std::fprintf(stdout, "❌ %s\n", qPrintable(error.message()));
        return 1;
    }
    const TerminationSignals interrupted([folder = scratch->path()](int signal) {
        TourScratch::removeMarked(folder);
        std::_Exit(128 + signal);
    });
    int status = 1;
    {
        SingleInstance unclaimed;
        AppDelegate delegate(Preferences::shared(), unclaimed, ScreenshotTour::recentsFile());
        status = delegate.finishLaunching(request, {}).value_or(0);
    }
    RenderEngine::finishQueuedWork();
    return status;
}

} // namespace

const QStringList& Main::valueFlags()
{
    static const QStringList flags
        = { QStringLiteral("--open"), QStringLiteral("--screenshots"), QStringLiteral("--screenshot-mode-tour") };
    return flags;
}

Main::Arguments Main::decodeArguments(const QList<QByteArray>& raw)
{
    Arguments arguments;
    bool isValue = false; // the argument before is a flag whose value this one is
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QString text = QString::fromLocal8Bit(raw.at(i));
        // Bytes that are not valid text decode to replacement characters and do not come back.
        if (i == 0 || text.toLocal8Bit() == raw.at(i)) {
            isValue = i > 0 && !isValue && valueFlags().contains(text);
            arguments.decoded << std::move(text);
            continue;
        }
        if (isValue)
            arguments.decoded.removeLast();
        isValue = false;
        arguments.skipped << std::move(text);
    }
    return arguments;
}

Main::Decision Main::decide(const QStringList& arguments, const QString& workingDirectory)
{
    Decision decision;
    if (arguments.contains(QStringLiteral("--selftest"))) {
        decision.mode = Mode::SelfTest;
        return decision;
    }
    if (arguments.contains(QStringLiteral("--uitest"))) {
        decision.mode = Mode::UiTest;
        return decision;
    }
    if (arguments.contains(QStringLiteral("--capturetest"))) {
        decision.mode = Mode::CaptureTest;
        return decision;
    }
    decision.mode = Mode::Application;
    decision.request.projectToOpen = valueAfter(arguments, QStringLiteral("--open"), workingDirectory);
    decision.request.screenshotsDirectory = valueAfter(arguments, QStringLiteral("--screenshots"), workingDirectory);
    decision.request.screenshotModeDirectory =
        valueAfter(arguments, QStringLiteral("--screenshot-mode-tour"), workingDirectory);
    return decision;
}

QString Main::handedOverSentence(const QStringList& files)
{
    if (files.isEmpty())
        return QStringLiteral("This launch was handed over to it; Tavrin comes forward when it answers.");
    if (files.size() == 1)
        return QStringLiteral("\u201c%1\u201d was handed over to it and opens when Tavrin answers.")
            .arg(QFileInfo(files.first()).fileName());
    return QStringLiteral("The %1 files of this launch were handed over to it and open when Tavrin answers.")
        .arg(files.size());
}

int Main::runJobWhileTurningEventLoop(const std::function<bool()>& job, int* slices)
{
    auto box = std::make_shared<CompletionBox>();
    QThreadPool::globalInstance()->start([box, job] {
        bool ok = false;
        try {
            ok = job();
        } catch (...) {
            ok = false;
        }
        box->failed.store(!ok, std::memory_order_release);
        box->done.store(true, std::memory_order_release);
    });

    int turned = 0;
    while (!box->done.load(std::memory_order_acquire)) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        ++turned;
    }
    if (slices)
        *slices = turned;
    return box->failed.load(std::memory_order_acquire) ? 1 : 0;
}

int Main::main(int argc, char** argv)
{
    StartupClock::mark("main");
    settleAllocator();
    QList<QByteArray> raw;
    raw.reserve(argc);
    for (int i = 0; i < argc; ++i)
        raw << QByteArray(argv[i]);
    const Arguments commandLine = decodeArguments(raw);
    const QStringList& arguments = commandLine.decoded;
    for (const QString& argument : commandLine.skipped)
        std::fprintf(stderr, "Tavrin skipped \u201c%s\u201d: that name is not valid UTF-8, so it cannot be opened.\n",
            qPrintable(argument));

    // Every folder Qt derives from the home (data, settings, desktop, movies) would otherwise lie at the root.
    if (!AppPaths::settleHome()) {
        std::fprintf(stderr, "Tavrin needs a home folder: HOME is not set to one and the account names none.\n");
        return 1;
    }

    const Decision decision = decide(arguments, QDir::currentPath());
    switch (decision.mode) {
    case Mode::SelfTest: {
        // The suite opens no window.
        drawOffscreenWithoutDisplay();
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Tavrin"));
        // An interrupted run still removes its workspace and ends with 128 + the signal's number, as a shell
        // reports a process that the signal ended. The run's threads may still be writing into the workspace, so
        // the process ends the moment it is gone, without waiting for them.
        const TerminationSignals interrupted([](int signal) {
            SelfTest::printLine(QString());
            SelfTest::closeReport(QStringLiteral("❌ interrupted by signal %1").arg(signal));
            SelfTest::removeRunningWorkspace();
            std::_Exit(128 + signal);
        });
        SelfTest::setAnnotationChecks({ AnnotationSelfTests::checkSelection,
            [](const QString& assets) { AnnotationSelfTests::checkClipboard(assets); } });
        SelfTest::setInspectorMaker(arrangeInspector);
        return runJobWhileTurningEventLoop([arguments] { return SelfTest::runReported(arguments); });
    }
    case Mode::UiTest:
        return runPictureAutomation(argc, argv, UIPreviewDump::removeRunningScratch, [&arguments] {
            // The sections' widgets and models go before the application does.
            const std::vector<UIPreviewDump::Section> sections = UIPreviewSections::all();
            return UIPreviewDump::run(arguments, sections, isolateAutomation);
        });
    case Mode::CaptureTest: {
        // Its still window must be a real window on the X display, whatever platform the environment names;
        // without a display the test reports that the screen cannot be recorded.
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Tavrin"));
        return CaptureTest::run(arguments, Preferences::shared().capture());
    }
    case Mode::Application:
        break;
    }

    // The screenshot-mode tour isolates itself before any shared store opens and stays out of the single-instance
    // hand-over: it neither forwards to a running Tavrin nor takes later launches.
    if (LaunchPlan::from(decision.request).tour == LaunchPlan::Tour::screenshotMode)
        return runPictureAutomation(argc, argv, ScreenshotModeTour::removeRunningScratch,
            [&decision] { return ScreenshotModeTour::run(*decision.request.screenshotModeDirectory, isolateAutomation); });

    // The application records and shows its windows on the X display: without one it says so in one line and ends,
    // before Qt's platform would abort or the background grab would start.
    if (!decision.request.screenshotsDirectory) {
        try {
            X11Connection::open();
        } catch (const X11Error& error) {
            std::fprintf(stderr, "%s (%s)\n", qPrintable(error.message()), qPrintable(error.detail()));
            return 1;
        }
    }

    LaunchRequest::setCurrent(decision.request);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setDesktopFileName(QStringLiteral("app.tavrin"));
    StartupClock::mark("application made");
    if (decision.request.screenshotsDirectory)
        return runScreenshotTour(decision.request);
    // One Tavrin per user: a later launch hands its documents and flags to the running one and ends.
    SingleInstance instance;
    switch (instance.claim(arguments, QDir::currentPath())) {
    case SingleInstance::Role::forwarded:
        return 0;
    case SingleInstance::Role::handedOver: {
        const QString waiting = Main::handedOverSentence(HandedFiles::ofLaunch(arguments, QDir::currentPath()));
        std::fprintf(stderr, "%s %s\n", qPrintable(instance.failure()), qPrintable(waiting));
        showStartAlert(instance.failure(), waiting, Prompter::Severity::warning);
        return 0;
    }
    case SingleInstance::Role::failed:
        std::fprintf(stderr, "Tavrin could not start: %s\n", qPrintable(instance.failure()));
        // A launch from a menu, a launcher or autostart has no terminal to read: the reason shows in a window.
        showStartFailure(instance.failure());
        return 1;
    case SingleInstance::Role::running:
        break;
    }
    StartupClock::mark("single instance claimed");
    // Logout and shutdown end the application with SIGTERM, its terminal with SIGINT: a recording under way is
    // finished and saved before the quit, not left to be recovered as after a crash. The handler is in place before
    // anything is read, recovered or shown: a signal that comes during the start waits in its pipe until the event
    // loop runs, so the start ends as a quit does (the settings kept aside go, a recording being completed is
    // whole), not half-way.
    QPointer<AppDelegate> started;
    bool signalledDuringStart = false;
    const TerminationSignals terminated([&started, &signalledDuringStart](int) {
        if (started)
            started->quitOnSignal();
        else
            signalledDuringStart = true;
    });
    // The desktop's picture, taken before any window shows, is grabbed beside the rest of the start; the delegate
    // waits for it before it shows the first one.
    DesktopBackground::shared().beginRemembering();
    // A project opened from the command line draws its first picture with the compositor: its GPU device starts
    // on the pool now, beside the rest of the start, rather than when the editor's window is built.
    // Its movie is opened and its first frame decoded on the pool as well (a movie named to be imported is not).
    // Once the compositor is made, the project's pipelines are built by drawing a small frame of it: on llvmpipe
    // that is most of the first frame's time, and the editor's window is still being made.
    // The project is read once for both.
    if (const std::optional<QString>& bundle = decision.request.projectToOpen) {
        std::optional<EditorModel::ProjectAhead> project;
        if (HandedFiles::sort({ *bundle }).movies.isEmpty())
            project = EditorModel::readAhead(*bundle);
        (void)QtConcurrent::run([project] {
            const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
            StartupClock::mark("compositor made (pool)");
            if (project) {
                EditorModel::drawPipelinesAhead(*project, compositor);
                StartupClock::mark("pipelines drawn ahead (pool)");
            }
        });
        if (project)
            EditorModel::openMovieAhead(*project);
    }
    Icons::install();
    applyApplicationLook();
    // The installed entry's icon (make run puts it in the user's data folder), else the record symbol.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("app.tavrin"), Icons::icon(QStringLiteral("record.circle"))));
    StartupClock::mark("look applied");
    const Preferences& preferences = Preferences::shared();
    StartupClock::mark("preferences read");
    // Exports killed in an earlier session left their partial files behind; none of this process runs yet.
    PartialFile::removeLeftovers(preferences.recordingsFolder());
    // The application lives in the tray and its floating panels; closing the last window never quits it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Recordings that a crash or a kill cut off are completed and kept for the interface to announce.
    RecoveredRecordings::shared().recover(
        preferences.recordingsFolder(), RecentProjects(preferences.fileName()).urls());
    // A private sink a killed recording left in the sound server goes too.
    (void)QtConcurrent::run([] { OwnPlaybackDiversion::removeAbandonedSinks(); });
    StartupClock::mark("recovered recordings");
    AppDelegate delegate(Preferences::shared(), instance);
    StartupClock::mark("delegate made");
    started = &delegate;
    if (signalledDuringStart)
        QTimer::singleShot(0, &delegate, [&delegate] { delegate.quitOnSignal(); });
    if (const std::optional<int> status
        = delegate.finishLaunching(decision.request, HandedFiles::inArguments(arguments, QDir::currentPath())))
        return *status;
    StartupClock::mark("launch finished");
    const int status = app.exec();
    // A screenshot just taken or a canvas just saved may still be on its way to disk, and listed once it is there.
    if (!finishBackgroundWork(std::chrono::seconds(5)))
        qCWarning(log::app) << "background work still running at the quit";
    // What the windows' previews queued on the render thread is done before they and the application go: a draw
    // still under way then would outlive what it reports to.
    RenderEngine::finishQueuedWork();
    delegate.relaunchIfAsked();
    return status;
}

} // namespace tavrin
