#include "App/AppDelegate.h"

#include "App/Main.h"
#include "Capture/CameraPreviewSession.h"
#include "CaptureBar/CaptureBarController.h"
#include "Composition/VideoDecoderAhead.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Export/VideoImport.h"
#include "ExportDialog/QuickExportController.h"
#include "Library/RecentLibrary.h"
#include "MenuPanel/MenuBarPanel.h"
#include "MenuPanel/RecoveryBanner.h"
#include "Overlays/CameraPreview.h"
#include "Overlays/RecordingHUD.h"
#include "Overlays/RecordingOverlay.h"
#include "Overlays/SelectionOverlay.h"
#include "Platform/X11/DesktopBackground.h"
#include "Playback/PreviewController.h"
#include "Playback/PreviewView.h"
#include "Project/Autosave.h"
#include "Project/OpenDocuments.h"
#include "Project/ProjectDocument.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingLibrary.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/RecentCanvases.h"
#include "ScreenshotWindow/ScreenshotCaptureFlow.h"
#include "ScreenshotWindow/ScreenshotWindowController.h"
#include "Screenshots/ScreenshotCapture.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Screenshots/ThumbnailCache.h"
#include "Settings/SettingsWindow.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/AppActivation.h"
#include "Shell/AppHooks.h"
#include "Shell/AppModel.h"
#include "Shell/AppPaths.h"
#include "Shell/AppStage.h"
#include "Shell/FileMenu.h"
#include "Shell/GlobalHotKeys.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/RecoveredRecordings.h"
#include "Shell/ScreenGeometry.h"
#include "Shell/ScreenshotWindows.h"
#include "Shell/ShortcutActions.h"
#include "Shell/SingleInstance.h"
#include "Shell/TrayIcon.h"
#include "Support/Log.h"
#include "Support/NameList.h"
#include "Support/SaveTrouble.h"
#include "Support/StartupClock.h"
#include "Support/ThumbnailSource.h"
#include "Tours/ScreenshotTour.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTimer>

namespace tavrin {

LaunchPlan LaunchPlan::from(const LaunchRequest& request)
{
    LaunchPlan plan;
    if (request.screenshotsDirectory) {
        plan.tour = Tour::screenshots;
        plan.tourFolder = request.screenshotsDirectory;
    } else if (request.screenshotModeDirectory) {
        plan.tour = Tour::screenshotMode;
        plan.tourFolder = request.screenshotModeDirectory;
    } else {
        plan.claimRecovery = true;
        plan.projectToOpen = request.projectToOpen;
        plan.showCaptureBar = !request.projectToOpen;
    }
    return plan;
}

HandedFiles HandedFiles::sort(const QStringList& paths)
{
    HandedFiles files;
    const QMimeDatabase types;
    for (const QString& path : paths)
        if (QFileInfo(path).suffix() == QLatin1String("tavrin"))
            files.projects << path;
    for (const QString& path : paths) {
        if (QFileInfo(path).suffix() == QLatin1String("tavrin"))
            continue;
        if (QFileInfo(path).isFile()
            && types.mimeTypeForFile(path, QMimeDatabase::MatchContent).name().startsWith(QLatin1String("video/")))
            files.movies << path;
        else
            files.others << path;
    }
    return files;
}

QStringList HandedFiles::inArguments(const QStringList& arguments, const QString& workingDirectory)
{
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (Main::valueFlags().contains(argument))
            ++i;
        else if (!argument.startsWith(QLatin1String("--")))
            files << QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument));
    }
    return files;
}

QStringList HandedFiles::ofLaunch(const QStringList& arguments, const QString& workingDirectory)
{
    QStringList files = inArguments(arguments, workingDirectory);
    if (const std::optional<QString> project = Main::decide(arguments, workingDirectory).request.projectToOpen)
        files.prepend(*project);
    return files;
}

// The windows the state drives: the capture bar; the overlays that pick displays, windows and areas and show the
// shade, the countdown, the pill and the camera bubble; failures as alerts; the screenshot flow; projects in editor
// windows; and the quick-export widget after a recording.
class AppDelegate::Stage : public AppStage {
public:
    explicit Stage(AppDelegate& delegate)
        : m_delegate(delegate)
    {
    }

    // Before each window that recordings leave out maps, the desktop's background is read where it shows, so that a
    // recording can rebuild what such a window covers on a desktop without a wallpaper pixmap.
    void showCaptureBar(std::optional<CaptureTab> tab, bool focus) override
    {
        DesktopBackground::shared().remember();
        m_delegate.m_bar->show(tab, focus);
    }
    void hideCaptureBar() override { m_delegate.m_bar->hide(); }
    bool captureBarIsActive() const override { return m_delegate.m_bar->isActive(); }
    void confirmDisplay(
        uint32_t initial, std::function<void(uint32_t)> onSelect, std::function<void()> onCancel) override
    {
        DesktopBackground::shared().remember();
        SelectionOverlay::shared().confirmDisplay(initial, SelectionAction::record, std::move(onSelect), std::move(onCancel));
    }
    void pickWindow(const QList<WindowInfo>& candidates, std::function<void(const WindowInfo&)> onSelect,
        std::function<void()> onCancel) override
    {
        DesktopBackground::shared().remember();
        SelectionOverlay::shared().pickWindow(candidates, SelectionAction::record, std::move(onSelect), std::move(onCancel));
    }
    void pickRegion(std::function<void(uint32_t, QRectF)> onSelect, std::function<void()> onCancel) override
    {
        DesktopBackground::shared().remember();
        SelectionOverlay::shared().pickRegion(SelectionAction::record,
            [onSelect](uint32_t display, const QRectF& area) { onSelect(display, area); }, std::move(onCancel));
    }
    void showShade(const CaptureTarget& target) override
    {
        DesktopBackground::shared().remember();
        RecordingOverlay::shared().show(target);
    }
    void hideShade() override
    {
        RecordingOverlay::shared().hide();
        CameraPreview::shared().hide();
    }
    void showCountdown(int seconds, std::optional<uint32_t> displayID) override
    {
        DesktopBackground::shared().remember();
        RecordingHUD::shared().showCountdown(seconds, displayID ? ScreenGeometry::screen(*displayID) : nullptr);
    }
    void hideCountdown() override { RecordingHUD::shared().hideCountdown(); }
    // The recording runs: the pill, whose Stop and Discard end it, and, whenever the session records a camera,
    // its bubble over the target the shade shows (in the default look's camera settings, whether or not that look
    // shows the camera in the picture); nothing else of Tavrin's is on screen.
    void showRecordingPill(bool recordsCamera) override
    {
        DesktopBackground::shared().remember();
        RecordingHUD::shared().show(*m_delegate.m_model);
        const Preferences& preferences = m_delegate.m_preferences;
        const std::optional<QRectF> target = RecordingOverlay::shared().capturedRect();
        if (recordsCamera && preferences.capture().cameraDeviceID && target)
            CameraPreview::shared().show(CameraPreviewSession::shared(), *preferences.capture().cameraDeviceID, *target,
                preferences.render().camera);
    }
    void hideRecordingPill() override
    {
        RecordingHUD::shared().hide();
        CameraPreview::shared().hide();
    }
    void takeScreenshot(ScreenshotKind kind, bool returnToBar) override
    {
        m_delegate.screenshotCapture().capture(kind, returnToBar);
    }
    void openNewestInEditor() override { m_delegate.openNewestRecording(); }
    void presentEditor(const RecordingProject& project, bool unsaved) override
    {
        m_delegate.m_editors->present(project, unsaved);
    }
    void presentRecovered(const AutosaveRecord& record, const RecordingProject& project) override
    {
        m_delegate.m_editors->present(
            std::make_unique<ProjectDocument>(record, project, m_delegate.documentServices()));
    }
    void bringBackEditors() override { m_delegate.m_editors->bringBackEditors(); }
    void presentQuickExport(const RecordingProject& project) override
    {
        if (!m_quickExport) {
            QuickExportHooks hooks;
            hooks.compositor = [] { return RenderEngine::shared(); };
            hooks.openEditor = [this](const RecordingProject& opened) { presentEditor(opened, false); };
            hooks.showSettings = [this] { m_delegate.showSettings(); };
            hooks.inUse = m_delegate.m_openDocuments.get();
            m_quickExport = std::make_unique<QuickExportController>(m_delegate.m_preferences, std::move(hooks));
        }
        m_quickExport->present(project);
    }
    void dismissQuickExport() override
    {
        if (m_quickExport)
            m_quickExport->dismiss();
    }
    void showRecoveryBanner(const AutosaveRecord& record) override { m_delegate.m_recoveryBanner->show(record); }
    void closeRecoveryBanner() override { m_delegate.m_recoveryBanner->hide(); }
    void presentError(const QString& message, const QString& detail, std::function<void()> answered) override
    {
        const Prompter::Alert alert { QStringLiteral("Tavrin"), message, detail, {}, Prompter::Severity::critical };
        if (m_delegate.m_heldRefusals)
            m_delegate.m_heldRefusals->push_back({ alert, std::move(answered) });
        else
            Prompter::current().alert(m_delegate.shownWindow(), alert, [answered = std::move(answered)](int) {
                if (answered)
                    answered();
            });
    }

private:
    AppDelegate& m_delegate;
    std::unique_ptr<QuickExportController> m_quickExport;
};

AppDelegate::AppDelegate(
    Preferences& preferences, SingleInstance& instance, std::optional<QString> recentsFile, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_instance(instance)
    , m_recentsFile(recentsFile.value_or(preferences.fileName()))
    , m_stage(std::make_unique<Stage>(*this))
    , m_model(std::make_unique<AppModel>(
          preferences, m_recentsFile, Autosave::directoryIn(AppPaths::support()), m_stage.get()))
    , m_openDocuments(std::make_unique<OpenDocuments>())
    , m_recordings(std::make_unique<RecordingLibrary>(
          preferences.fileName(), RecentProjects(m_recentsFile),
          [&preferences] { return preferences.recordingsFolder(); }, *m_openDocuments))
{
    StartupClock::mark("delegate: model and library made");
    m_model->followTrash(*m_recordings);
    m_recordings->setDesktopRecents(documentServices().desktopRecents);
    m_model->setDesktopRecents(documentServices().desktopRecents);
    EditorServices editors(preferences, documentServices());
    editors.appModel = m_model.get();
    editors.library = m_recordings.get();
    editors.importVideos
        = [this](const QStringList& videos, std::function<void()> then) { openFiles(videos, std::move(then)); };
    editors.openProjects = [this](const QStringList& bundles) { openTogether(bundles, {}, {}, {}); };
    editors.showCaptureBar = [this](CaptureTab tab) { showCaptureBar(tab); };
    editors.fileMenu = fileMenuHooks();
    editors.quit = [this] { quit(); };
    editors.showSettings = [this] { showSettings(); };
    m_editors = std::make_unique<EditorWindowController>(std::move(editors));

    connect(&instance, &SingleInstance::received, this, &AppDelegate::handleForwarded);
    // What a window of Tavrin's just hid may still show for a moment: it is not taken for the desktop's background.
    DesktopBackground::followHiddenWindows();
    // The tray panel's canvas cards show their previews from the screenshot library's thumbnails.
    ThumbnailSource::install(&ThumbnailCache::shared());
    // A save of the settings or of a list that fails or must wait says so in a window of its own: it happens apart
    // from what the user is doing in any window.
    SaveTrouble::setTeller([](const QString& sentence) {
        Prompter::current().alert(
            nullptr, { QStringLiteral("Tavrin"), sentence, {}, {}, Prompter::Severity::warning }, [](int) {});
    });
    // The open screenshot canvas is written as it is when it changed since its last save (the quit asked about it
    // when that failed); a pending save or preview is not waited for.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_screenshotWorkspace && m_screenshotWorkspace->hasUnsavedChanges())
            m_screenshotWorkspace->saveNow();
    });

    // The tray icon turns red while a recording runs.
    connect(m_model.get(), &AppModel::phaseChanged, this, [this] {
        if (m_tray)
            m_tray->setRecording(m_model->phase().kind == RecorderPhase::Kind::recording);
    });

    CaptureBarHooks bar;
    bar.settings.perform = [this](ShortcutAction action) { ShortcutActions::perform(action, *m_model); };
    bar.settings.openFolder = [](const QUrl& folder) {
        if (AppHooks::openUrl())
            AppHooks::openUrl()(folder);
    };
    bar.settings.quit = [this] { quit(); };
    bar.settings.editShortcuts = [this] { showSettings(SettingsPane::shortcuts); };
    bar.settings.showSettings = [this] { showSettings(); };
    // The bar imports as the tray panel does: projects, movies and pictures, each its own way.
    bar.importFile = [this] { m_recent->importFile(); };
    bar.openEditor = [this] { openNewestRecording(); };
    // The saved canvases join the recordings on the bar's library tab, as on every recent list.
    bar.canvases = [this] {
        QList<RecentStripCard> cards;
        for (const RecentItem& item : RecentCanvases::items(screenshots()))
            cards << RecentStripCard { {}, item.canvasID, item.name, item.date, 0, item.previewURL.value_or(QString()),
                item.previewDate.value_or(QDateTime()) };
        return cards;
    };
    bar.openCanvas = [this](const QUuid& id) {
        RecentItem item;
        item.kind = RecentItem::Kind::screenshot;
        item.canvasID = id;
        RecentCanvases::open(item, screenshotWorkspace(), *m_screenshotWindow);
    };
    m_bar = std::make_unique<CaptureBarController>(*m_model, m_preferences, std::move(bar));
    StartupClock::mark("delegate: editors and capture bar made");

    RecentLibrary::Hooks recent;
    recent.hideCaptureBar = [this] { m_bar->hide(); };
    recent.showScreenshots = [this] { m_screenshotWindow->show(); };
    recent.canvases = [this] { return RecentCanvases::items(screenshots()); };
    recent.openCanvas
        = [this](const RecentItem& item) { RecentCanvases::open(item, screenshotWorkspace(), *m_screenshotWindow); };
    recent.importImages = [this](const QStringList& images) { m_screenshotWindow->openPictures(images); };
    recent.openTogether = [this](const QStringList& projects, const QStringList& videos, std::function<void()> then) {
        openTogether(projects, videos, {}, std::move(then));
    };
    m_recent = std::make_unique<RecentLibrary>(*m_model, m_preferences, m_preferences.fileName(), std::move(recent));
    MenuBarPanel::Hooks panel;
    panel.showCaptureBar = [this] { showCaptureBar(); };
    panel.showSettings = [this] { showSettings(); };
    panel.quit = [this] { quit(); };
    m_menuPanel = std::make_unique<MenuBarPanel>(
        *m_model, m_preferences, *m_recent, m_preferences.fileName(), std::move(panel));
    m_recoveryBanner = std::make_unique<RecoveryBannerController>(*m_model);
    StartupClock::mark("delegate: recent library and menu panel made");

    ScreenshotWindowHooks screenshots;
    screenshots.frontmostEditor = [this] { return m_editors->frontmostWindow(); };
    screenshots.recentProjects = [this] {
        m_model->refreshRecentProjects();
        return m_model->recentProjects();
    };
    screenshots.openProject = [this](const QString& bundle) { m_model->openProject(bundle); };
    screenshots.showCaptureBar = [this] {
        DesktopBackground::shared().remember();
        m_bar->show(std::nullopt, false);
    };
    screenshots.clearActiveDocument = [this] { m_editors->forgetActiveDocument(); };
    screenshots.newCapture = [this](CaptureTab tab) { m_editors->startNewCapture(tab); };
    screenshots.captureArea = [this](QWidget* window, std::function<void(QUuid)> added) {
        screenshotCapture().addArea(window, std::move(added));
    };
    screenshots.quit = [this] { quit(); };
    screenshots.showSettings = [this] { showSettings(); };
    screenshots.fileMenu = fileMenuHooks();
    m_screenshotWindow = std::make_unique<ScreenshotWindowController>(
        [this]() -> ScreenshotWorkspace& { return screenshotWorkspace(); }, m_preferences, m_preferences.fileName(),
        std::move(screenshots));
    ScreenshotWindows::install(m_screenshotWindow.get());
    // A question asked over no window while another program's is active stands over Tavrin's window in front.
    WindowPrompter::setWindowInFront([this] { return shownWindow(); });
}

AppDelegate::~AppDelegate()
{
    if (ScreenshotWindows::current() == m_screenshotWindow.get())
        ScreenshotWindows::install(nullptr);
    // The hot keys and the hooks outlive the delegate; nothing may reach it once it is gone.
    GlobalHotKeys::shared().handler = nullptr;
    GlobalHotKeys::shared().unregisterAll();
    AppHooks::relaunch() = nullptr;
    AppHooks::quit() = nullptr;
    SaveTrouble::setTeller({});
    WindowPrompter::setWindowInFront({});
}

AppModel& AppDelegate::model()
{
    return *m_model;
}

CaptureBarController& AppDelegate::captureBar()
{
    return *m_bar;
}

EditorWindowController& AppDelegate::editors()
{
    return *m_editors;
}

ScreenshotLibrary& AppDelegate::screenshots()
{
    if (!m_screenshots)
        m_screenshots = std::make_unique<ScreenshotLibrary>(
            QDir(AppPaths::support()).filePath(QStringLiteral("Library/Screenshots")), m_preferences.fileName());
    return *m_screenshots;
}

ScreenshotWindowController& AppDelegate::screenshotWindow()
{
    return *m_screenshotWindow;
}

ScreenshotWorkspace& AppDelegate::screenshotWorkspace()
{
    if (!m_screenshotWorkspace)
        m_screenshotWorkspace = std::make_unique<ScreenshotWorkspace>(screenshots(), RenderEngine::shared());
    return *m_screenshotWorkspace;
}

ScreenshotCaptureFlow& AppDelegate::screenshotCapture()
{
    if (!m_screenshotCapture) {
        ScreenshotCaptureHooks hooks;
        hooks.grab = [this](const CaptureTarget& target, bool showsCursor) {
            return ScreenshotCapture::grab(target, showsCursor, m_preferences.capture());
        };
        hooks.workspace = [this]() -> ScreenshotWorkspace& { return screenshotWorkspace(); };
        hooks.showWindow = [this] { m_screenshotWindow->show(); };
        hooks.library = [this]() -> ScreenshotLibrary& { return screenshots(); };
        hooks.prepare = [this](bool opensWindow) {
            screenshots();
            if (opensWindow)
                m_screenshotWindow->prepare();
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                ScreenshotCapture::warmUp(screen->geometry());
        };
        m_screenshotCapture = std::make_unique<ScreenshotCaptureFlow>(*m_model, m_preferences, std::move(hooks));
    }
    return *m_screenshotCapture;
}

DocumentServices AppDelegate::documentServices() const
{
    // A tour keeps its recent projects apart, and out of the desktop's list too.
    const bool ownRecents = m_recentsFile == m_preferences.fileName();
    return { Autosave(Autosave::directoryIn(AppPaths::support())), RecentProjects(m_recentsFile), {},
        m_openDocuments.get(), ownRecents ? std::optional(DesktopRecents()) : std::nullopt };
}

std::optional<int> AppDelegate::finishLaunching(const LaunchRequest& request, const QStringList& files)
{
    AppHooks::openUrl() = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    AppHooks::relaunch() = [this] {
        m_relaunch = true;
        quit();
    };
    AppHooks::quit() = [this] { quit(); };
    const LaunchPlan plan = LaunchPlan::from(request);
    // A tour takes the place of the whole start: no hot keys, no tray icon, no recovery offer, no first window.
    if (plan.tour == LaunchPlan::Tour::screenshots)
        return ScreenshotTour::run(*plan.tourFolder, { *m_model, m_preferences, m_editors.get(), &screenshotWindow() });

    AppActivation::shared().setShowInDock(m_preferences.showInDock());
    connect(&m_preferences, &Preferences::showInDockAssigned, this,
        [this] { AppActivation::shared().setShowInDock(m_preferences.showInDock()); });

    GlobalHotKeys& hotKeys = GlobalHotKeys::shared();
    hotKeys.handler = [this](ShortcutAction action) { ShortcutActions::perform(action, *m_model); };
    hotKeys.apply(m_preferences.shortcuts());
    // A hot key another program holds does nothing for Tavrin: the first launch that finds any names them once.
    if (const std::optional<QString> notice = hotKeys.firstTakenNotice(m_preferences)) {
        Prompter::current().alert(
            nullptr, { QStringLiteral("Shortcuts in use"), *notice, {}, {}, Prompter::Severity::warning }, [](int) {});
    }
    connect(&m_preferences, &Preferences::shortcutsAssigned, this, [this] {
        if (!GlobalHotKeys::shared().suspended())
            GlobalHotKeys::shared().apply(m_preferences.shortcuts());
    });
    StartupClock::mark("launch: hot keys registered");

    // The File menu in the tray's menu reads the state each time it shows.
    if (TrayIcon::available()) {
        m_tray = std::make_unique<TrayIcon>(fileMenuHooks());
        connect(m_tray.get(), &TrayIcon::panelRequested, this, [this](const QRect& icon) { m_menuPanel->toggleAt(icon); });
        connect(m_tray.get(), &TrayIcon::quitRequested, this, &AppDelegate::quit);
        m_tray->setRecording(m_model->phase().kind == RecorderPhase::Kind::recording);
        m_tray->show();
    }

    // The desktop as it is before any window of Tavrin's shows: its background is what recordings rebuild beneath
    // them. The process entry may have begun the grab beside the start.
    StartupClock::mark("launch: tray icon shown");
    DesktopBackground::shared().finishRemembering();
    StartupClock::mark("launch: desktop background remembered");
    // The hot keys record at once, from the displays listed now.
    m_model->refreshShareableContent();

    // The screenshot-mode tour runs from the process entry in an application of its own and never gets here.
    if (plan.tour != LaunchPlan::Tour::none)
        return 1;
    if (plan.claimRecovery) {
        m_model->checkForRecovery();
        // Recordings cut off by a crash or a kill, completed at the start or by a library scan since, join the
        // recent list and are offered after the auto-saved work.
        RecoveredRecordings& recovered = RecoveredRecordings::shared();
        connect(&recovered, &RecoveredRecordings::recovered, this, &AppDelegate::offerRecoveredRecordings);
        connect(m_recordings.get(), &RecordingLibrary::interruptedRecordingsRecovered, &recovered,
            &RecoveredRecordings::add);
        offerRecoveredRecordings();
        // A movie dragged out during the last run stays linked until now, for a drop target still copying it.
        RecordingLibrary::releaseDragLinks();
    }
    StartupClock::mark("launch: recovery checked");
    QStringList handed = files;
    // A project named after --open that cannot be read is told with the files handed beside it, once their movies'
    // editors are open.
    m_heldRefusals.emplace();
    if (plan.projectToOpen) {
        // A movie named after --open is imported, as a movie handed over is; anything else opens as a project.
        if (HandedFiles::sort({ *plan.projectToOpen }).movies.isEmpty()) {
            m_model->openProject(*plan.projectToOpen);
            // The process entry opened the project's movie ahead for this editor's preview; when the project made
            // no editor (it could not be read, or there is no GPU device), nothing will take it.
            if (!m_editors->windowFor(*plan.projectToOpen))
                VideoDecoderAhead::release();
            else
                // The capture devices are listed once the editor shows its first frame, not in its way.
                connect(&FirstPreviewFrames::shared(), &FirstPreviewFrames::drawn, this,
                    [this] { m_model->watchDevices(); }, Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        } else
            handed.prepend(*plan.projectToOpen);
    }
    // The desktop was remembered above and nothing of Tavrin's has mapped since: the bar shows without a new grab.
    if (plan.showCaptureBar && handed.isEmpty())
        m_bar->show(std::nullopt, true);
    openFiles(handed);
    // Without a project to open, the capture devices are listed as the application starts; the bar lists them once
    // it has painted.
    if (!plan.projectToOpen && !m_bar->isShown())
        QTimer::singleShot(0, this, [this] { m_model->watchDevices(); });
    return std::nullopt;
}

FileMenuHooks AppDelegate::fileMenuHooks()
{
    FileMenuHooks fileMenu;
    fileMenu.state = [this] {
        const ProjectDocument* document = m_editors->activeDocument();
        return FileMenuState { document != nullptr, document && !document->project().edits.cuts.segments.empty(),
            m_model->pendingRecovery().has_value(), !m_tray, true };
    };
    fileMenu.run = [this](FileCommand command) {
        switch (command) {
        // The open editors and the screenshots window step aside for the new capture.
        case FileCommand::newScreenRecording:
            m_editors->startNewCapture(CaptureTab::recording);
            break;
        case FileCommand::newScreenshot:
            m_editors->startNewCapture(CaptureTab::screenshot);
            break;
        case FileCommand::open:
            m_editors->openWithPanel();
            break;
        case FileCommand::importFiles:
            m_editors->importIntoActive();
            break;
        case FileCommand::rename:
            m_editors->renameActive();
            break;
        case FileCommand::showInFileManager:
            m_editors->showActiveInFileManager();
            break;
        case FileCommand::saveOrExport:
            m_editors->saveOrExportActive();
            break;
        case FileCommand::saveProject:
            m_editors->saveActive();
            break;
        case FileCommand::saveAs:
            m_editors->saveActiveAs();
            break;
        case FileCommand::exportMovie:
            if (ProjectDocument* document = m_editors->activeDocument())
                document->requestExport();
            break;
        case FileCommand::openAutosaved:
            m_model->recoverAutosave();
            break;
        case FileCommand::menuPanel:
            m_menuPanel->popUpAt({});
            break;
        case FileCommand::screenshots:
            m_screenshotWindow->show();
            break;
        default:
            break; // the editor's commands come with its window
        }
    };
    fileMenu.recentProjects = [this] {
        m_model->refreshRecentProjects();
        return m_model->recentProjects();
    };
    fileMenu.openRecent = [this](const QString& bundle) { m_model->openProject(bundle); };
    fileMenu.clearRecent = [this] {
        RecentProjects(m_preferences.fileName()).clear();
        DesktopRecents().forgetOwnLater();
        m_model->refreshRecentProjects();
    };
    return fileMenu;
}

void AppDelegate::offerRecoveredRecordings()
{
    const QStringList bundles = RecoveredRecordings::shared().takeUnannounced();
    if (bundles.isEmpty())
        return;
    const RecentProjects recents(m_preferences.fileName());
    for (const QString& bundle : bundles)
        recents.add(bundle);
    m_model->refreshRecentProjects();
    for (const QString& bundle : bundles)
        m_recoveryBanner->offerRecording(bundle);
}

void AppDelegate::openFiles(const QStringList& paths, std::function<void()> afterMovies)
{
    const HandedFiles files = HandedFiles::sort(paths);
    std::vector<HeldRefusal> refusals;
    if (!files.others.isEmpty()) {
        // A few names and a count of the rest: an alert naming a thousand files would reach past the screen.
        const QString names = NameList::ofFiles(files.others);
        const QString text = files.others.size() == 1
            ? QStringLiteral("%1 is neither a Tavrin project nor a movie.").arg(names)
            : QStringLiteral("%1 are neither Tavrin projects nor movies.").arg(names);
        qCWarning(log::app).noquote() << "Handed files Tavrin cannot open:" << files.others.join(QStringLiteral(", "));
        refusals.push_back({ { QStringLiteral("Cannot Open"), text,
                                 QStringLiteral("Tavrin opens its projects (folders ending in \u201c.tavrin\u201d) and "
                                                "imports movies."),
                                 {}, Prompter::Severity::warning },
            [this] {
                if (!shownWindow())
                    showCaptureBar();
            } });
    }
    openTogether(files.projects, files.movies, std::move(refusals), std::move(afterMovies));
}

void AppDelegate::openTogether(const QStringList& projects, const QStringList& movies,
    std::vector<HeldRefusal> refusals, std::function<void()> afterMovies)
{
    // The refusals wait for the movies' editors, as the pictures of an import do: said at once, they would end up
    // behind the editors that open after them, where the user never sees them.
    if (!m_heldRefusals)
        m_heldRefusals.emplace();
    for (const QString& project : projects)
        m_model->openProject(project);
    std::vector<HeldRefusal> held = *std::exchange(m_heldRefusals, std::nullopt);
    held.insert(held.end(), std::make_move_iterator(refusals.begin()), std::make_move_iterator(refusals.end()));
    m_recent->importVideos(movies, [this, held = std::move(held), afterMovies = std::move(afterMovies)] {
        if (afterMovies)
            afterMovies();
        tellRefusals(held);
    });
}

void AppDelegate::tellRefusals(std::vector<HeldRefusal> refusals)
{
    if (refusals.empty())
        return;
    // Over the window in front (the editor just opened), so that the window manager keeps it above that window; one
    // after another, the next once the last is answered.
    const HeldRefusal refusal = refusals.front();
    refusals.erase(refusals.begin());
    Prompter::current().alert(shownWindow(), refusal.alert, [this, refusal, refusals = std::move(refusals)](int) {
        if (refusal.answered)
            refusal.answered();
        tellRefusals(refusals);
    });
}

QWidget* AppDelegate::shownWindow() const
{
    const auto onScreen = [](QWidget* window) { return window && window->isVisible() && !window->isMinimized(); };
    if (QWidget* editor = m_editors->frontmostWindow(); onScreen(editor))
        return editor;
    for (QWidget* editor : m_editors->windows())
        if (onScreen(editor))
            return editor;
    for (QWidget* window :
        { m_screenshotWindow->window(), static_cast<QWidget*>(SettingsWindowController::shared().window()) })
        if (onScreen(window))
            return window;
    return nullptr;
}

void AppDelegate::handleForwarded(const QStringList& arguments, const QString& workingDirectory)
{
    const QStringList files = HandedFiles::ofLaunch(arguments, workingDirectory);
    qCInfo(log::app).noquote() << "A later launch handed over" << files.size() << "file(s)";
    if (!files.isEmpty()) {
        openFiles(files);
        return;
    }
    // Launching Tavrin again is the way back to it: to the window already on screen, else to the capture bar.
    if (QWidget* window = shownWindow()) {
        window->raise();
        window->activateWindow();
        qCInfo(log::app).noquote() << "A later launch brought forward"
                                   << QStringLiteral("\"%1\"").arg(window->windowTitle().remove(QStringLiteral("[*]")));
    } else {
        qCInfo(log::app).noquote() << "A later launch shows the capture bar";
        showCaptureBar();
    }
}

void AppDelegate::showCaptureBar(std::optional<CaptureTab> tab)
{
    DesktopBackground::shared().remember();
    m_bar->show(tab, true);
}

void AppDelegate::showSettings(std::optional<SettingsPane> pane)
{
    // The bar (with its first-run checklist) steps aside so that it covers nothing of Settings, and comes back, without
    // the keyboard, once Settings closes, where the user left it.
    const bool barWasShown = m_bar && m_bar->isShown();
    if (barWasShown)
        m_bar->hide();
    SettingsWindowController& settings = SettingsWindowController::shared();
    settings.show(pane);
    if (barWasShown && settings.window()) {
        connect(settings.window(), &SettingsWindow::closing, this, [this] {
            if (m_model->phase().isIdle())
                m_bar->show(std::nullopt, false);
        }, Qt::SingleShotConnection);
    }
}

// The newest recent item opens (the capture bar goes); until there is one, a toast says so.
void AppDelegate::openNewestRecording()
{
    m_model->refreshRecentProjects();
    m_recent->openEditor();
}

void AppDelegate::quit()
{
    // Unsaved work is asked about first; a Cancel keeps the application running.
    if (m_askingToQuit)
        return;
    m_askingToQuit = true;
    const auto answered = [this](bool quits) {
        m_askingToQuit = false;
        if (quits)
            afterRecording([] { QApplication::quit(); });
        else
            m_relaunch = false; // a relaunch that asked for this quit goes with it
    };
    // The editors' documents first, then the screenshot canvas when one was opened.
    m_editors->resolveAllUnsavedChanges([this, answered](bool quits) {
        if (!quits || !m_screenshotWorkspace)
            answered(quits);
        else
            m_screenshotWindow->resolveUnsavedCanvas(*m_screenshotWorkspace, answered);
    });
}

void AppDelegate::quitOnSignal()
{
    // The recording is kept whatever is answered about the edits: a logout may not wait for the answer.
    if (!m_askingToQuit && !m_editors->isAskingAboutUnsavedChanges()) {
        afterRecording([this] { quit(); });
        return;
    }
    // A question about unsaved changes is open and nobody answers it (the logout goes on, a second signal came):
    // the program ends without the answer, as a quit does once answered. The edits stay in the autosave, offered at
    // the next start, and nothing is saved half-way. The event loop ends without closing the windows, since the
    // open question would refuse its close and so cancel the quit.
    m_editors->keepUnsavedChangesForRecovery();
    afterRecording([] { QCoreApplication::exit(0); });
}

void AppDelegate::afterRecording(std::function<void()> then)
{
    if (!m_model->phase().isIdle()) {
        if (m_model->phase().kind == RecorderPhase::Kind::recording)
            m_model->stopRecording();
        else
            m_model->cancelRecording();
    }
    if (m_model->phase().isIdle()) {
        then();
        return;
    }
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(m_model.get(), &AppModel::phaseChanged, this, [this, waiting, then = std::move(then)] {
        if (!m_model->phase().isIdle())
            return;
        disconnect(*waiting);
        then();
    });
}

QString AppDelegate::ownProgram()
{
    const QFileInfo program(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    // The `tavrin` command beside the program starts it as it was started.
    const QFileInfo command(program.dir().filePath(QStringLiteral("tavrin")));
    return command.isExecutable() && command.isFile() ? command.filePath() : program.filePath();
}

void AppDelegate::relaunchIfAsked(const QString& program)
{
    if (!m_relaunch)
        return;
    // The socket goes first, or the new process would hand its launch back to this one.
    m_instance.release();
    if (!QProcess::startDetached(program, {}))
        qCWarning(log::app).noquote() << "Could not start Tavrin again from" << program;
}

} // namespace tavrin
