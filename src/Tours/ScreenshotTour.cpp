#include "Tours/ScreenshotTour.h"

#include "Controls/ApplicationLook.h"
#include "Project/ProjectDocument.h"
#include "Render/RenderEngine.h"
#include "Shell/AppPaths.h"
#include "Shell/Preferences.h"
#include "Support/Log.h"
#include "Tours/DemoRecording.h"
#include "Tours/TourCamera.h"
#include "Tours/TourComponents.h"
#include "Tours/TourError.h"
#include "Tours/TourLiveWindows.h"
#include "Tours/TourStills.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace tavrin::ScreenshotTour {

namespace {

QString& isolatedScratch()
{
    static QString folder;
    return folder;
}

void capture(Run& run)
{
    const QString demo = TourStaging::demoFolder();
    if (!QDir().mkpath(demo))
        throw TourError(QStringLiteral("could not create ") + demo);
    run.log.note(QStringLiteral("  … generating demo recording"));
    run.project = DemoRecording::make(QDir(demo).filePath(QString::fromUtf8(TourStaging::bundleName)));
    const QString logo = TourStaging::writeLogo(QDir(demo).filePath(QLatin1String(TourStaging::logoName)));
    run.staged = TourStaging::stage(run.project, logo);

    run.compositor = RenderEngine::shared();
    if (!run.compositor)
        throw TourError(QStringLiteral("no GPU device"));

    TourStills::outputStills(run);
    TourStills::editorShots(run);
    // Under an automation the service key comes only from the environment: the settings file is the run's own.
    TourComponents::write(run, GifServiceConnection { run.app.preferences.fileName(), std::nullopt });

    // The live windows are drawn from their views wherever the camera cannot read them off the screen: a desktop
    // that cannot be recorded, or a platform that keeps the windows off the X server (offscreen).
    if (!TourCamera(run.output, run.log).capturesScreen())
        run.log.note(QStringLiteral("  – no screen capture on this desktop: windows drawn from their views"));

    liveWindows(run);
}

} // namespace

QString Run::file(const QString& name) const
{
    return QDir(output).filePath(name);
}

QString recentsFile()
{
    return QFileInfo(Preferences::defaultFile()).dir().filePath(QLatin1String(kAppId) + QStringLiteral(".screenshots.conf"));
}

DocumentServices documentServices()
{
    return { Autosave(Autosave::directoryIn(AppPaths::support())), RecentProjects(recentsFile()), {}, {} };
}

void isolate(const QString& scratch, const std::function<void(const QString& scratch)>& isolateStores)
{
    isolateStores(scratch);
    Preferences::setPersists(false);
    isolatedScratch() = scratch;
}

QString scratchFolder()
{
    return isolatedScratch();
}

int run(const QString& output, const Application& app)
{
    Run run { QDir::cleanPath(output), TourLog(QDir(output).filePath(QStringLiteral("tour.log"))), app, {}, {}, {} };
    // A folder that cannot be made takes the log with it: the line reaches the console only.
    if (!QDir().mkpath(run.output)) {
        run.log.note(QStringLiteral("❌ could not create ") + run.output);
        return 1;
    }
    try {
        capture(run);
    } catch (const Error& error) {
        run.log.note(QStringLiteral("❌ ") + error.message());
        return 1;
    } catch (const std::exception& error) {
        run.log.note(QStringLiteral("❌ ") + QString::fromLocal8Bit(error.what()));
        return 1;
    }
    run.log.note(QStringLiteral("✅ screenshots in ") + run.output);
    return 0;
}

void render(QWidget* view, const QString& stem, bool floating, const QString& output, PreviewHost host)
{
    host.palette = widgetPalette(Palette::dark_());
    host.background = floating ? PreviewHost::Background::none : PreviewHost::Background::window;
    writePreview(view, QDir(output).filePath(stem + QStringLiteral(".png")), host);
}

void liveWindows(Run& run)
{
    // The drop copy goes with the run's scratch folder; without one (stores not isolated) into a private folder
    // of its own, never a fixed name in the shared temporary folder.
    if (!run.app.editors || !run.app.screenshots)
        throw TourError(QStringLiteral("the editor did not open"));
    std::optional<QTemporaryDir> own;
    QString scratch = scratchFolder();
    if (scratch.isEmpty()) {
        own.emplace(QDir(QDir::tempPath()).filePath(QLatin1String(scratchPrefix) + QStringLiteral("XXXXXX")));
        if (!own->isValid())
            throw TourError(QStringLiteral("could not create ") + own->path());
        scratch = own->path();
    }
    const TourCamera camera(run.output, run.log);
    TourLiveWindows stage({ run.app.model, *run.app.editors, *run.app.screenshots, {} }, camera, run.log, scratch);
    stage.run(run.project, run.staged.arrow);
}

} // namespace tavrin::ScreenshotTour
