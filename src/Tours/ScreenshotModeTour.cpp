#include "Tours/ScreenshotModeTour.h"

#include "Controls/ApplicationLook.h"
#include "Controls/LibraryThumbnail.h"
#include "Controls/ModeSwitch.h"
#include "Library/RecentLibrary.h"
#include "MenuPanel/MenuBarPanel.h"
#include "Project/Autosave.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingThumbnails.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/ImageLayerRow.h"
#include "ScreenshotWindow/LibraryGrid.h"
#include "ScreenshotWindow/LibrarySidebar.h"
#include "ScreenshotWindow/RecentCanvases.h"
#include "ScreenshotWindow/ScreenshotClearPopover.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Screenshots/ThumbnailCache.h"
#include "SelfTest/PreviewWriter.h"
#include "SelfTest/SelfTest.h"
#include "Settings/PermissionChecklist.h"
#include "Shell/AppModel.h"
#include "Shell/AppPaths.h"
#include "Shell/Preferences.h"
#include "Support/Error.h"
#include "Tours/DemoRecording.h"
#include "Tours/TourError.h"
#include "Tours/TourLog.h"
#include "Tours/TourScratch.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>

namespace tavrin::ScreenshotModeTour {

namespace {

// The scratch folder of the tour in progress, and its path for an interrupt's clean-up; none while there is none.
std::unique_ptr<TourScratch> s_scratch;
QString s_runningScratch;

QString makeScratch()
{
    s_scratch = std::make_unique<TourScratch>(QLatin1String(scratchPrefix));
    s_runningScratch = s_scratch->path();
    return s_runningScratch;
}

void awaitThumbnail(const QString& path, int pixelSize)
{
    awaited(ThumbnailCache::shared().image(path, pixelSize));
}

// The thumbnails of the library's items and of the canvas's pictures at the sizes the screenshots window asks for
// (the library's tiles, the inspector's rows), so that its first drawing finds them made.
void warmThumbnails(const ScreenshotWorkspace& workspace)
{
    const ScreenshotLibrary& library = workspace.library();
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const int tileSize = LibraryGrid::thumbnailPixelSize(
        ScreenshotEditorView::kLibraryWidth - 2 * LibrarySidebar::kContentMargin, ratio);
    for (const ScreenshotItem& item : library.raw())
        awaitThumbnail(library.filePath(item), tileSize);
    const QDir assets(
        QDir(library.canvasDirectory(workspace.canvas().id)).filePath(QLatin1String(CanvasStore::assetsName)));
    for (const CanvasImage& image : workspace.canvas().images)
        awaitThumbnail(assets.filePath(image.asset),
            LibraryThumbnail::pixelSizeFor(
                ImageLayerRow::kThumbnailSize, ratio, LibraryThumbnail::ContentMode::fill, image.pixelSize));
}

QString assetsOf(const ScreenshotWorkspace& workspace)
{
    return QDir(workspace.library().canvasDirectory(workspace.canvas().id))
        .filePath(QLatin1String(CanvasStore::assetsName));
}

// The screenshots window's content over the workspace, showing the snapshot, written 1500 x 900 and opaque.
void editorPicture(ScreenshotWorkspace& workspace, const std::shared_ptr<Compositor>& compositor,
    const ScreenshotSnapshot& snapshot, const QString& path)
{
    ScreenshotEditorModel model(workspace, compositor, snapshot, Preferences::shared());
    // The window's owner gives the real window its area capture, so there Capture Area is on; a picture takes no
    // click, so its capture picks nothing, and the button shows as the window has it.
    model.areaCapture = [](QWidget*, const std::function<void(QUuid)>&) {};
    render(new ScreenshotEditorView(&model), QSize(1500, 900), false, path);
}

PreviewHost windowHost(int padding = 0)
{
    PreviewHost host;
    host.padding = padding;
    host.background = PreviewHost::Background::window;
    host.palette = widgetPalette(Palette::dark_());
    return host;
}

// Two mode switches side by side, 30 points apart: Recordings current, then Screenshots current.
QWidget* modeSwitches()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(30);
    layout->addWidget(new ModeSwitch(WorkspaceMode::recordings, false, {}), 0, Qt::AlignVCenter);
    layout->addWidget(new ModeSwitch(WorkspaceMode::screenshots, false, {}), 0, Qt::AlignVCenter);
    return row;
}

// Two demo projects in the scratch folder, noted in the tour's own recent list, newest last.
void makeDemoProjects(const QString& scratch, const QString& recentFile)
{
    {
        QSettings suite(recentFile, QSettings::IniFormat);
        suite.clear();
        suite.sync();
        if (suite.status() != QSettings::NoError || !suite.isWritable())
            throw TourError(QStringLiteral("could not open the tour's recent projects in ") + recentFile);
    }
    const RecentProjects recent(recentFile);
    for (const char* name : { "Acme Analytics – Onboarding.tavrin", "Acme Analytics – Export walkthrough.tavrin" }) {
        const QString bundle = QDir(scratch).filePath(QString::fromUtf8(name));
        DemoRecording::make(bundle);
        recent.add(bundle);
        // Its poster is made before the capture bar and the panel show it.
        awaited(RecordingThumbnails::shared().image(bundle));
    }
}

void tour(const QString& folder, const std::function<void(const QString&)>& isolate, TourLog& log)
{
    const QString scratch = makeScratch();
    isolate(scratch);
    if (!QDir().mkpath(folder))
        throw TourError(QStringLiteral("could not create ") + folder);
    log = TourLog(QDir(folder).filePath(QLatin1String(logName)));
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    if (!compositor)
        throw TourError(QStringLiteral("no GPU device"));
    const auto file = [&](const char* name) { return QDir(folder).filePath(QLatin1String(name)); };

    // The library has no settings file: its auto-clear switch is never stored.
    ScreenshotLibrary library(scratch);
    ScreenshotWorkspace workspace(library, compositor);
    ThumbnailSource::install(&ThumbnailCache::shared());
    stage(workspace);
    warmThumbnails(workspace);

    // The window as someone who works with the library sees it: the library sidebar shows.
    Preferences::shared().setShowsLibrary(true);
    const std::optional<QUuid> selected
        = workspace.canvas().images.empty() ? std::nullopt : std::optional<QUuid>(workspace.canvas().images.back().id);
    editorPicture(workspace, compositor,
        { canvasImage(workspace.canvas(), compositor, assetsOf(workspace)), selected, std::nullopt },
        file("screenshots-editor.png"));
    log.note(QStringLiteral("  ✓ screenshots-editor"));
    editorPicture(workspace, compositor,
        { canvasImage(workspace.canvas(), compositor, assetsOf(workspace), selected), selected, ScreenshotTool::crop },
        file("screenshots-crop.png"));
    log.note(QStringLiteral("  ✓ screenshots-crop"));

    writePreview(new ScreenshotClearPopover(library), file("screenshots-clear.png"), windowHost());
    writePreview(modeSwitches(), file("mode-switch.png"), windowHost(20));
    log.note(QStringLiteral("  ✓ screenshots-clear, mode-switch"));

    const QString recentFile = QDir(scratch).filePath(QLatin1String(recentSuiteName));
    makeDemoProjects(scratch, recentFile);
    Preferences& preferences = Preferences::shared();
    // The bar and the panel as a set-up Tavrin shows them, without the first launch's permission checklist.
    QSettings(preferences.fileName(), QSettings::IniFormat)
        .setValue(QLatin1String(PermissionChecklist::setupKey), true);
    AppModel app(preferences, recentFile, Autosave::directoryIn(AppPaths::support()), nullptr);
    app.refreshRecentProjects();
    captureBar(app, preferences, folder);
    {
        RecentLibrary::Hooks hooks;
        hooks.canvases = [&library] { return RecentCanvases::items(library); };
        RecentLibrary recents(app, preferences, recentFile, hooks);
        auto* panel = new MenuBarPanel(app, preferences, recents, preferences.fileName(), {});
        panel->appear();
        render(panel, QSize(392, 900), true, file("menu-bar-panel.png"));
    }
    log.note(QStringLiteral("  ✓ recorder-bar-video, recorder-bar-screenshot, recorder-bar-library, menu-bar-panel"));

    if (!workspace.replace(ScreenshotCanvas()))
        throw TourError(QStringLiteral("could not start an empty canvas"));
    editorPicture(workspace, compositor,
        { canvasImage(workspace.canvas(), compositor, assetsOf(workspace)), std::nullopt, std::nullopt },
        file("screenshots-empty.png"));
    log.note(QStringLiteral("  ✓ screenshots-empty"));
    log.note(QStringLiteral("✅ ") + folder);
}

} // namespace

int run(const QString& folder, const std::function<void(const QString& scratch)>& isolate)
{
    TourLog log; // prints only, until the folder exists
    const auto cleanUp = qScopeGuard([] {
        if (s_runningScratch.isEmpty())
            return;
        // What the windows queued on the render thread is drawn before the folder its pictures come from goes.
        RenderEngine::finishQueuedWork();
        s_scratch.reset();
        s_runningScratch.clear();
    });
    try {
        tour(folder, isolate, log);
    } catch (const Error& error) {
        log.note(QStringLiteral("❌ ") + error.message());
        return 1;
    } catch (const std::exception& error) {
        log.note(QStringLiteral("❌ ") + QString::fromLocal8Bit(error.what()));
        return 1;
    }
    return 0;
}

void removeRunningScratch()
{
    if (!s_runningScratch.isEmpty())
        TourScratch::removeMarked(s_runningScratch);
}

} // namespace tavrin::ScreenshotModeTour
