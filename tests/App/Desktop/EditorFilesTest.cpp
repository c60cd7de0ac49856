#include "App/AppDelegate.h"
#include "CaptureBar/CaptureBarController.h"
#include "CaptureBar/CaptureBarView.h"
#include "CaptureBar/CaptureTabs.h"
#include "Composition/VideoDecoderAhead.h"
#include "OwnFolders.h"

#include "DropDialogs/DropChoiceDialog.h"
#include "Editor/EditorDrops.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Library/RecentLibrary.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Playback/PreviewController.h"
#include "Playback/PreviewReader.h"
#include "Playback/PreviewView.h"
#include "Project/ProjectDocument.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/ScreenshotWindowController.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Settings/SettingsWindow.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/AppModel.h"
#include "Shell/AppPaths.h"
#include "Shell/FileMenu.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/ScreenshotWindows.h"
#include "Shell/SingleInstance.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/ContainerMovies.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/RecentlyUsedLists.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Chooses the files the test gives and keeps the alerts shown.
class ChoosingPrompter : public Prompter {
public:
    ChoosingPrompter() { Prompter::install(this); }
    ~ChoosingPrompter() override { Prompter::install(nullptr); }

    void alert(QWidget*, const Alert& alert, std::function<void(int)> answer) override
    {
        alerts.push_back(alert);
        answer(-1);
    }
    void chooseFiles(QWidget*, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer) override
    {
        panels.push_back(panel);
        answer(chosen);
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }

    std::optional<QStringList> chosen;
    std::vector<Alert> alerts;
    std::vector<FilePanel> panels;
};

// The running application in folders of the test's own, its instance claimed, with the prompter the test reads.
class AppEditorFiles : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        ASSERT_EQ(instance.claim({ QStringLiteral("tavrin") }, home.path()), SingleInstance::Role::running);
        // These tests run in parallel on the test environment's one X server, where another test's application may
        // hold the global hot keys already: the once-only notice of taken keys is not what they look at.
        QSettings(preferences.fileName(), QSettings::IniFormat)
            .setValue(QStringLiteral("shortcuts.takenNoticeShown"), true);
        app = std::make_unique<AppDelegate>(preferences, instance);
    }

    QTemporaryDir home;
    QTemporaryDir runtime;
    const OwnFolders folders { home };
    SingleInstance instance { QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance")) };
    Preferences preferences { home.filePath(QStringLiteral("settings.ini")) };
    ChoosingPrompter prompter;
    std::unique_ptr<AppDelegate> app;
};

} // namespace

// Open with two bundles, one unreadable: the other opens and the failure is told. A movie dropped on that editor
// and opened as new becomes a project of its own in a second editor, a picture opened as new a canvas in the
// screenshots window; the first project stays as it was. Quitting writes the open canvas.
TEST_F(AppEditorFiles, OpenBundlesAndFilesOpenedAsNew)
{
    AppDelegate& delegate = *app;
    EditorWindowController& editors = delegate.editors();

    RecordingProject good = indexedProject(home.filePath(QStringLiteral("Good.tavrin")), { .frameCount = 20, .fps = 10 });
    good.saveManifest();
    const QString bad = home.filePath(QStringLiteral("Bad.tavrin"));
    ASSERT_TRUE(QDir().mkpath(bad));
    prompter.chosen = QStringList { bad, good.url };
    editors.openWithPanel();
    ASSERT_EQ(prompter.panels.size(), 1u);
    EXPECT_EQ(prompter.panels[0].title, QStringLiteral("Choose a Tavrin recording to open."));
    EXPECT_TRUE(prompter.panels[0].chooseFolders);
    EXPECT_TRUE(prompter.panels[0].multiple);
    EXPECT_TRUE(prompter.panels[0].filters.join(' ').contains(QStringLiteral("*.orvel")));
    ASSERT_EQ(editors.windows().size(), 1u);
    ASSERT_TRUE(delegate.model().errorMessage());
    EXPECT_TRUE(delegate.model().errorMessage()->startsWith(QStringLiteral("Could not open that recording: ")));
    EXPECT_EQ(prompter.alerts.size(), 1u);

    EditorWindow* first = editors.windows().front();
    ASSERT_TRUE(waitTurningEvents([&] { return !first->model()->isPreparing(); }, 30));
    ASSERT_TRUE(editors.dropOpeners().openVideo) << "a dropped movie can open as new";
    const EditState before = first->document()->project().edits;
    const QString movie = home.filePath(QStringLiteral("Talk.mov"));
    writeMovie(movie, { .frameCount = 20, .fps = 10 });
    PendingDrop drop;
    drop.url = QUrl::fromLocalFile(movie);
    drop.summary.kind = ClipImport::Kind::video;
    first->drops()->resolve(drop, DropChoice::openNew);
    ASSERT_TRUE(waitTurningEvents([&] { return editors.windows().size() == 2; }, 60));
    EXPECT_NE(editors.windows().back()->document()->filePath(), first->document()->filePath());
    EXPECT_EQ(editors.windows().back()->document()->project().edits.cuts.segments.size(), 1u);
    EXPECT_EQ(first->document()->project().edits, before);
    EXPECT_FALSE(first->document()->isDirty());

    // A picture opened as new goes onto a canvas in the screenshots window; the editor keeps its project.
    ASSERT_TRUE(editors.dropOpeners().openImage) << "a dropped picture can open as new";
    const QString picture = home.filePath(QStringLiteral("Diagram.png"));
    QImage pixels(120, 80, QImage::Format_RGB32);
    pixels.fill(QColor(200, 60, 40));
    ASSERT_TRUE(pixels.save(picture));
    drop.url = QUrl::fromLocalFile(picture);
    drop.summary.kind = ClipImport::Kind::image;
    first->drops()->resolve(drop, DropChoice::openNew);
    ASSERT_TRUE(ScreenshotWindows::current());
    ASSERT_TRUE(waitTurningEvents([&] {
        QWidget* window = ScreenshotWindows::current()->window();
        return window && window->isVisible();
    }, 20));
    const ScreenshotCanvas& canvas = delegate.screenshotWorkspace().canvas();
    ASSERT_EQ(canvas.images.size(), 1u);
    EXPECT_EQ(canvas.images.front().pixelSize, QSizeF(120, 80));
    EXPECT_EQ(first->document()->project().edits, before);

    // Quitting writes the open canvas as it is, without waiting for its debounced save.
    ScreenshotCanvas edited = canvas;
    edited.title = QStringLiteral("Written at quit");
    delegate.screenshotWorkspace().setCanvas(edited);
    const QString document = QDir(delegate.screenshots().canvasDirectory(edited.id)).filePath(QStringLiteral("canvas.json"));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    QFile written(document);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Written at quit"));
}

// A movie named after --open is imported as a movie handed to Tavrin is: an editor opens on a project made of it, as
// long as the movie (a second), and no failure shows. The movies are an MPEG program stream of odd height, converted,
// and a transport stream stamped from 601 s as a broadcast capture is, copied.
class AppOpensMovies : public AppEditorFiles, public testing::WithParamInterface<ContainerMovie> { };

namespace tavrin::test {
void PrintTo(const ContainerMovie& movie, std::ostream* out)
{
    *out << movie.fileName;
}
} // namespace tavrin::test

TEST_P(AppOpensMovies, AMovieAfterOpenIsImportedAtItsLength)
{
    const QString movie = home.filePath(QString::fromLatin1(GetParam().fileName));
    ASSERT_TRUE(writeContainerMovie(movie, GetParam(), QSize(720, 405)));
    LaunchRequest request;
    request.projectToOpen = movie;
    ASSERT_EQ(app->finishLaunching(request, {}), std::nullopt);
    EditorWindowController& editors = app->editors();
    ASSERT_TRUE(waitTurningEvents([&] { return !editors.windows().empty() || !prompter.alerts.empty(); }, 120));
    for (const Prompter::Alert& alert : prompter.alerts)
        ADD_FAILURE() << alert.text.toStdString() << " " << alert.detail.toStdString();
    ASSERT_EQ(editors.windows().size(), 1u);
    EditorWindow* window = editors.windows().front();
    const RecordingProject& project = window->document()->project();
    EXPECT_EQ(project.metadata.importedFrom, QFileInfo(movie).absoluteFilePath());
    EXPECT_NEAR(project.metadata.duration, 1, 1.0 / 25 + 1e-3);
    EXPECT_FALSE(app->model().errorMessage());
    // The preview shows the movie's first frame.
    ASSERT_TRUE(waitTurningEvents([&] { return !window->model()->isPreparing(); }, 60));
    PreviewController* preview = window->model()->controller();
    ASSERT_TRUE(preview);
    PreviewView* view = window->view()->stage()->previewView();
    EXPECT_TRUE(waitTurningEvents([&] {
        const auto frame = preview->videoFrame();
        return !preview->screenReader().busy() && frame && view->lastFrameSerial() == frame->serial;
    }));
    keepGrab(window->grab().toImage(),
        QStringLiteral("editor-opened-%1.png").arg(QString::fromLatin1(GetParam().fileName).replace('.', '-')));
}

const ContainerMovie kOpenedMovies[] = {
    containerMovies().front(),
    { "broadcast.ts", { "-c:v", "libx264", "-c:a", "aac", "-output_ts_offset", "600", "-f", "mpegts" }, "mpegts" },
};

INSTANTIATE_TEST_SUITE_P(Movies, AppOpensMovies, testing::ValuesIn(kOpenedMovies),
    [](const testing::TestParamInfo<ContainerMovie>& info) {
        return QString::fromLatin1(info.param.fileName).replace('.', '_').toStdString();
    });

// The movie of the project named after --open, opened ahead while the application starts, is taken by the editor's
// preview; a project that then opens no editor (its manifest broken after the movie was opened) lets it go. Either
// way nothing opened ahead stays held once the launch is over.
TEST_F(AppEditorFiles, AMovieOpenedAheadIsTakenOrLetGo)
{
    struct Case {
        const char* name;
        bool breakManifest;
    };
    const std::vector<Case> cases { { "the project opens", false }, { "the project no longer reads", true } };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        prompter.alerts.clear();
        app.reset();
        app = std::make_unique<AppDelegate>(preferences, instance);
        RecordingProject project = indexedProject(
            home.filePath(QStringLiteral("%1.tavrin").arg(row.breakManifest ? "Broken" : "Fine")),
            { .frameCount = 20, .fps = 10 });
        project.saveManifest();
        EditorModel::openMovieAhead(EditorModel::readAhead(project.url));
        ASSERT_TRUE(waitTurningEvents([] { return VideoDecoderAhead::held() == 1; }, 60)) << "opened ahead";
        if (row.breakManifest)
            writeFile(project.path(RecordingProject::manifestFile), QByteArray("{ not a manifest"));
        LaunchRequest request;
        request.projectToOpen = project.url;
        ASSERT_EQ(app->finishLaunching(request, {}), std::nullopt);
        EditorWindowController& editors = app->editors();
        if (row.breakManifest) {
            EXPECT_TRUE(editors.windows().empty());
            EXPECT_EQ(prompter.alerts.size(), 1u);
        } else {
            ASSERT_EQ(editors.windows().size(), 1u);
            EditorWindow* window = editors.windows().front();
            ASSERT_TRUE(waitTurningEvents([&] { return !window->model()->isPreparing(); }, 60));
            EXPECT_TRUE(window->model()->controller());
        }
        EXPECT_TRUE(waitTurningEvents([] { return VideoDecoderAhead::held() == 0; }, 30))
            << VideoDecoderAhead::held() << " still held";
    }
}

// A project whose first scene takes long to draw (a picture, then strokes of 4000 points zig-zagging across the
// whole frame) is opened in the running instance by a later launch. Once that scene is being drawn (the picture
// was opened, the strokes follow), a second launch is answered before the project has finished opening.
TEST_F(AppEditorFiles, ASecondLaunchIsAnsweredWhileAHeavyProjectOpens)
{
    RecordingProject heavy
        = indexedProject(home.filePath(QStringLiteral("Heavy.tavrin")), { .frameCount = 20, .fps = 10 });
    QImage still(64, 48, QImage::Format_RGB32);
    still.fill(Qt::darkCyan);
    const QString picture = QDir(heavy.path(RecordingProject::assetsFolder)).filePath(QStringLiteral("still.png"));
    writeFile(picture, encodedPicture(still, "png"));
    Annotation image;
    image.kind = AnnotationKind::image;
    image.imageAsset = QStringLiteral("still.png");
    image.from = { 0.1, 0.1 };
    image.to = { 0.3, 0.3 };
    image.end = 2;
    heavy.edits.annotations = { image };
    std::vector<QPointF> zigzag;
    for (int i = 0; i < 4000; ++i)
        zigzag.emplace_back(i % 2 ? 1.0 : 0.0, i / 3999.0);
    for (int i = 0; i < 24; ++i) {
        Annotation stroke;
        stroke.kind = AnnotationKind::freehand;
        stroke.from = { 0, 0 };
        stroke.to = { 1, 1 };
        stroke.size = 0.01;
        stroke.points = zigzag;
        stroke.end = 2;
        heavy.edits.annotations.push_back(stroke);
    }
    heavy.saveManifest();

    // The picture's opening tells that the scene is being drawn.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(picture).constData(), IN_OPEN), 0);
    // Set on the main thread when the editor's preview is ready, read by the second launch when it is answered.
    std::atomic<bool> opened = false;
    std::atomic<bool> openedWhenAnswered = false;
    const QString socket = instance.path();
    QFuture<bool> launches = QtConcurrent::run([&] {
        SingleInstance first(socket);
        if (first.claim({ QStringLiteral("tavrin"), QStringLiteral("--open"), heavy.url }, home.path())
            != SingleInstance::Role::forwarded)
            return false;
        pollfd drawing { watch, POLLIN, 0 };
        if (poll(&drawing, 1, 120000) != 1)
            return false;
        SingleInstance second(socket);
        const bool answered = second.claim({ QStringLiteral("tavrin"), QStringLiteral("--open"), heavy.url },
                                  home.path())
            == SingleInstance::Role::forwarded;
        openedWhenAnswered = opened.load();
        return answered;
    });
    EditorWindowController& editors = app->editors();
    const QObject scope; // ends the connection below with the test
    bool followed = false;
    ASSERT_TRUE(waitTurningEvents(
        [&] {
            if (!followed && !editors.windows().empty()) {
                EditorModel* model = editors.windows().front()->model();
                QObject::connect(model, &EditorModel::controllerChanged, &scope, [&] { opened = true; });
                opened = opened || !model->isPreparing();
                followed = true;
            }
            return launches.isFinished();
        },
        120));
    ::close(watch);
    EXPECT_TRUE(launches.result()) << "both launches were answered";
    EXPECT_FALSE(openedWhenAnswered) << "the second launch waited for the project to open";
    ASSERT_EQ(editors.windows().size(), 1u) << "the second launch of the same project shows its editor";
    EXPECT_TRUE(waitTurningEvents([&] { return opened.load(); }, 120));
    EXPECT_EQ(editors.windows().front()->model()->controller()->scene().annotations.size(), 25u);
}

// The application's screenshot library lives in the support folder and keeps its auto-clear switch in the
// preferences' file, where the next start reads it. The support folder is worked out once per process, under the
// home of whichever test asked first, so the library is looked for there.
TEST_F(AppEditorFiles, TheScreenshotLibraryLivesInTheSupportFolder)
{
    ScreenshotLibrary& library = app->screenshots();
    const QString root = QDir(AppPaths::support()).filePath(QStringLiteral("Library/Screenshots"));
    EXPECT_EQ(QFileInfo(library.root()).absoluteFilePath(), root);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/raw")).isDir());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/canvases")).isDir());
    EXPECT_TRUE(library.autoClear());

    library.setAutoClear(false);
    app.reset();
    app = std::make_unique<AppDelegate>(preferences, instance);
    EXPECT_FALSE(app->screenshots().autoClear());
}

// The application offers its screenshots window to the areas below it while it runs: pictures handed over go into
// the library and onto the open canvas, and the window shows them; the window keeps its place in the preferences'
// file when it closes. Once the application is gone nothing is offered.
TEST_F(AppEditorFiles, TheScreenshotsWindowIsOfferedWhileTheApplicationRuns)
{
    ScreenshotWindows* windows = ScreenshotWindows::current();
    ASSERT_EQ(windows, &app->screenshotWindow());
    const QString picture = home.filePath(QStringLiteral("shot.png"));
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));

    EXPECT_FALSE(windows->openPictures({ home.filePath(QStringLiteral("missing.png")) }));
    EXPECT_FALSE(windows->window()) << "nothing read, nothing shown";
    ASSERT_TRUE(windows->openPictures({ picture }));
    ASSERT_TRUE(windows->window());
    EXPECT_TRUE(windows->window()->isVisible());
    EXPECT_EQ(app->screenshots().raw().size(), 1u);
    EXPECT_EQ(app->screenshotWorkspace().canvas().images.size(), 1u);

    windows->window()->close();
    EXPECT_FALSE(windows->window());
    EXPECT_TRUE(QSettings(preferences.fileName(), QSettings::IniFormat).contains(QStringLiteral("TavrinScreenshots")));
    app.reset();
    EXPECT_EQ(ScreenshotWindows::current(), nullptr);
    // What the window's canvas preview queued on the render thread ends before the test does (llvmpipe aborts when
    // the process exits in the middle of compiling).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (const std::shared_ptr<Compositor> compositor = RenderEngine::shared())
        compositor->device().run([] { });
}

// File ▸ New Screenshot (and New Screen Recording) from the application's menus: the editor and the screenshots
// window on screen step aside, the capture bar opens on the chosen tab, and the next capture opens in a window.
// Brought back, they show again.
TEST_F(AppEditorFiles, ANewCaptureFromTheFileMenuStepsTheWindowsAside)
{
    RecordingProject project = indexedProject(home.filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 20, .fps = 10 });
    project.saveManifest();
    app->openFiles({ project.url });
    ASSERT_EQ(app->editors().windows().size(), 1u);
    EditorWindow* editor = app->editors().windows().front();
    ASSERT_TRUE(waitTurningEvents([&] { return editor->isVisible(); }, 20));
    const QString picture = home.filePath(QStringLiteral("shot.png"));
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    ASSERT_TRUE(app->screenshotWindow().openPictures({ picture }));
    QWidget* screenshots = app->screenshotWindow().window();
    ASSERT_TRUE(screenshots && screenshots->isVisible());

    const FileMenuHooks menu = app->fileMenuHooks();
    for (const auto& [command, tab] : { std::pair { FileCommand::newScreenshot, "screenshot" },
             std::pair { FileCommand::newScreenRecording, "video" } }) {
        SCOPED_TRACE(tab);
        menu.run(command);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_FALSE(screenshots->isVisible());
        EXPECT_TRUE(app->model().opensEditorNext());
        EXPECT_TRUE(app->captureBar().isShown());
        EXPECT_EQ(QSettings(preferences.fileName(), QSettings::IniFormat).value(QLatin1String(CaptureTabs::key)).toString(),
            QString::fromLatin1(tab));
        app->editors().bringBackEditors();
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(screenshots->isVisible());
        app->captureBar().hide();
    }
}

namespace {

// The names a file panel's filter lists, as the panel matches them: the patterns between its parentheses.
QStringList filterPatterns(const QString& filter)
{
    return filter.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A 120 × 80 picture of one colour.
QString writePicture(const QString& path, QColor colour)
{
    QImage pixels(120, 80, QImage::Format_RGB32);
    pixels.fill(colour);
    EXPECT_TRUE(pixels.save(path));
    return path;
}

// Waits for the editor a movie's import opens: the only one, on a project made of the movie, no failure told.
void expectOneEditorImportedFrom(const EditorWindowController& editors, const ChoosingPrompter& prompter,
    const QString& movie)
{
    ASSERT_TRUE(waitTurningEvents([&] { return !editors.windows().empty() || !prompter.alerts.empty(); }, 120));
    for (const Prompter::Alert& alert : prompter.alerts)
        ADD_FAILURE() << alert.text.toStdString() << " " << alert.detail.toStdString();
    ASSERT_EQ(editors.windows().size(), 1u);
    EXPECT_EQ(editors.windows().front()->document()->project().metadata.importedFrom, QFileInfo(movie).absoluteFilePath());
}

} // namespace

// The capture bar's Ctrl+O (on any tab) and its Import file… button run the import the tray panel runs: one panel
// whose first filter lists projects, movies and pictures alike; a chosen movie becomes a project of its own in an
// editor, a chosen picture goes into the screenshot library and onto a canvas in the screenshots window, and the bar
// goes.
TEST_F(AppEditorFiles, TheCaptureBarImportsMoviesAndPictures)
{
    const QString movie = home.filePath(QStringLiteral("Talk.mov"));
    writeMovie(movie, { .frameCount = 20, .fps = 10 });
    const QString picture = writePicture(home.filePath(QStringLiteral("Diagram.png")), QColor(200, 60, 40));
    // The library lives under the home of the process's first test: earlier tests may have put pictures there.
    const size_t pictures = app->screenshots().raw().size();
    CaptureBarController& bar = app->captureBar();
    bar.show(CaptureTab::recording, true);
    ASSERT_TRUE(bar.view());
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar.view(), 20000));
    prompter.chosen = QStringList { movie, picture };
    QTest::keyClick(bar.view(), Qt::Key_O, Qt::ControlModifier);

    ASSERT_EQ(prompter.panels.size(), 1u);
    EXPECT_EQ(prompter.panels[0].title, RecentLibrary::openPanelMessage());
    ASSERT_FALSE(prompter.panels[0].filters.isEmpty());
    const QStringList patterns = filterPatterns(prompter.panels[0].filters.front());
    for (const char* name : { "Demo.tavrin", "Talk.mov", "Talk.mp4", "Diagram.png", "Photo.jpg", "Photo.heic", "Loop.gif" })
        EXPECT_TRUE(QDir::match(patterns, QString::fromLatin1(name))) << name << " is listed by the first filter";
    EXPECT_FALSE(bar.isShown());

    ASSERT_TRUE(ScreenshotWindows::current());
    QWidget* screenshots = ScreenshotWindows::current()->window();
    ASSERT_TRUE(screenshots && screenshots->isVisible()) << "the picture opens in the screenshots window";
    ASSERT_EQ(app->screenshotWorkspace().canvas().images.size(), 1u);
    EXPECT_EQ(app->screenshotWorkspace().canvas().images.front().pixelSize, QSizeF(120, 80));
    EXPECT_EQ(app->screenshots().raw().size(), pictures + 1);
    EditorWindowController& editors = app->editors();
    expectOneEditorImportedFrom(editors, prompter, movie);

    // The library tab's button goes the same way.
    const QString second = writePicture(home.filePath(QStringLiteral("Second.png")), QColor(40, 60, 200));
    bar.show(CaptureTab::library, true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar.view(), 20000));
    prompter.chosen = QStringList { second };
    QTest::mouseClick(bar.view(), Qt::LeftButton, {},
        bar.view()->partRect({ CaptureBarView::Part::importFile, 0 }).center().toPoint());
    ASSERT_EQ(prompter.panels.size(), 2u);
    EXPECT_EQ(prompter.panels[1], prompter.panels[0]);
    EXPECT_FALSE(bar.isShown());
    EXPECT_EQ(app->screenshots().raw().size(), pictures + 2);
    EXPECT_EQ(editors.windows().size(), 1u);
}

// The capture bar's Ctrl+O with pictures that cannot be taken (too large, cut short, damaged): one alert names them,
// a few and a count of the rest, with the reasons of those named; nothing of them reaches the library or a canvas.
// The picture chosen with them opens as usual; chosen alone, a refused picture opens no window.
TEST_F(AppEditorFiles, TheCaptureBarsImportTellsThePicturesItRefuses)
{
    const QStringList refused = writeRefusedPictures(home.path());
    const QString good = writePicture(home.filePath(QStringLiteral("Good.png")), QColor(40, 160, 90));
    const size_t pictures = app->screenshots().raw().size();
    CaptureBarController& bar = app->captureBar();
    const auto importWithCtrlO = [&](const QStringList& chosen) {
        bar.show(CaptureTab::screenshot, true);
        ASSERT_TRUE(bar.view());
        ASSERT_TRUE(QTest::qWaitForWindowActive(bar.view(), 20000));
        prompter.chosen = chosen;
        QTest::keyClick(bar.view(), Qt::Key_O, Qt::ControlModifier);
    };

    importWithCtrlO({ refused[0] });
    ASSERT_EQ(prompter.alerts.size(), 1u);
    EXPECT_EQ(prompter.alerts[0].text, QStringLiteral("\u201chuge.png\u201d could not be imported."));
    EXPECT_EQ(prompter.alerts[0].detail,
        QStringLiteral("\u201chuge.png\u201d is 30000 \u00d7 30000 pixels; a picture can have at most 64 megapixels."));
    EXPECT_EQ(app->screenshots().raw().size(), pictures);
    EXPECT_FALSE(ScreenshotWindows::current()->window()) << "nothing to show";

    importWithCtrlO(QStringList(refused) << good);
    ASSERT_EQ(prompter.alerts.size(), 2u);
    const Prompter::Alert& alert = prompter.alerts[1];
    EXPECT_EQ(alert.text,
        QStringLiteral(
            "\u201chuge.png\u201d, \u201chalf.heic\u201d, \u201ccut.png\u201d and 1 more could not be imported."));
    const QStringList reasons = alert.detail.split(QLatin1Char('\n'));
    ASSERT_EQ(reasons.size(), 3) << alert.detail.toStdString();
    EXPECT_TRUE(reasons[0].contains(QStringLiteral("64 megapixels")));
    EXPECT_EQ(reasons[1], QStringLiteral("\u201chalf.heic\u201d cannot be read: it is damaged or cut short."));
    EXPECT_EQ(reasons[2], QStringLiteral("\u201ccut.png\u201d cannot be read: it is damaged or cut short."));
    EXPECT_EQ(app->screenshots().raw().size(), pictures + 1);
    const ScreenshotCanvas& canvas = app->screenshotWorkspace().canvas();
    ASSERT_EQ(canvas.images.size(), 1u);
    EXPECT_EQ(canvas.images.front().pixelSize, QSizeF(120, 80));
    QWidget* screenshots = ScreenshotWindows::current()->window();
    ASSERT_TRUE(screenshots && screenshots->isVisible());

    // As a person sees it: the whole alert and its button on the screen.
    const ShownAlert shown = ShownAlert::show(alert, QStringLiteral("import-refused-pictures-alert.png"));
    ASSERT_FALSE(shown.grab.isNull());
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(shown.frame)) << shown.frame.height();
    EXPECT_TRUE(shown.frame.contains(shown.button));
}

// File ▸ Import… with no editor open: the chosen movies become projects as before, the pictures go into the
// screenshot library and onto one canvas in the screenshots window; a file of neither kind is passed over.
TEST_F(AppEditorFiles, ImportWithoutAnEditorPutsPicturesOnACanvas)
{
    const QString first = writePicture(home.filePath(QStringLiteral("First.png")), QColor(200, 60, 40));
    const QString notes = home.filePath(QStringLiteral("Notes.txt"));
    writeFile(notes, QByteArray("not a picture"));
    const QString second = writePicture(home.filePath(QStringLiteral("Second.png")), QColor(40, 60, 200));
    const QString movie = home.filePath(QStringLiteral("Talk.mov"));
    writeMovie(movie, { .frameCount = 20, .fps = 10 });
    ASSERT_TRUE(app->editors().windows().empty());
    const size_t pictures = app->screenshots().raw().size();
    prompter.chosen = QStringList { first, notes, movie, second };

    // The File menu as the tray's menu shows it with no editor open.
    QMenu menu;
    attachFileMenu(&menu, app->fileMenuHooks(), FileMenuPlace::shell);
    QAction* import = nullptr;
    for (QAction* action : menu.actions())
        if (action->data() == int(FileCommand::importFiles))
            import = action;
    ASSERT_TRUE(import);
    import->trigger();

    ASSERT_EQ(prompter.panels.size(), 1u);
    EXPECT_EQ(prompter.panels[0].title, QStringLiteral("Choose a video to open as a project, or images to edit."));
    ASSERT_TRUE(ScreenshotWindows::current());
    QWidget* screenshots = ScreenshotWindows::current()->window();
    ASSERT_TRUE(screenshots && screenshots->isVisible()) << "the pictures open in the screenshots window";
    const ScreenshotCanvas& canvas = app->screenshotWorkspace().canvas();
    ASSERT_EQ(canvas.images.size(), 2u);
    EXPECT_EQ(app->screenshots().raw().size(), pictures + 2);
    EditorWindowController& editors = app->editors();
    expectOneEditorImportedFrom(editors, prompter, movie);
    ASSERT_FALSE(editors.windows().empty());
    ASSERT_TRUE(waitTurningEvents([&] { return !editors.windows().front()->model()->isPreparing(); }, 60));
    keepGrab(screenshots->grab().toImage(), QStringLiteral("screenshots-window-imported-pictures.png"));
}

// Settings… with Ctrl+, leads the menu bar of the editor and of the screenshots window, and the key opens the settings
// window from either.
TEST_F(AppEditorFiles, CtrlCommaOpensSettingsFromEveryWindowWithAMenu)
{
    RecordingProject project = indexedProject(home.filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 20, .fps = 10 });
    project.saveManifest();
    app->openFiles({ project.url });
    ASSERT_EQ(app->editors().windows().size(), 1u);
    EditorWindow* editor = app->editors().windows().front();
    ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
    const QString picture = writePicture(home.filePath(QStringLiteral("shot.png")), Qt::darkCyan);

    struct Case {
        const char* name;
        std::function<QMainWindow*()> show;
    };
    const std::vector<Case> cases {
        { "editor",
            [&]() -> QMainWindow* {
                editor->raise();
                editor->activateWindow();
                return editor;
            } },
        { "screenshots",
            [&]() -> QMainWindow* {
                if (!app->screenshotWindow().openPictures({ picture }))
                    return nullptr;
                return qobject_cast<QMainWindow*>(app->screenshotWindow().window());
            } },
    };
    SettingsWindowController& settings = SettingsWindowController::shared();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QMainWindow* window = row.show();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
        const QList<QAction*> menus = window->menuBar()->actions();
        ASSERT_FALSE(menus.isEmpty());
        EXPECT_EQ(menus.front()->text(), QStringLiteral("&Tavrin"));
        ASSERT_TRUE(menus.front()->menu());
        const QList<QAction*> items = menus.front()->menu()->actions();
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(items.front()->text(), QStringLiteral("Settings…"));
        EXPECT_EQ(items.front()->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
        keepGrab(window->grab().toImage(), QStringLiteral("application-menu-%1.png").arg(QLatin1String(row.name)));

        ASSERT_FALSE(settings.window());
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        ASSERT_TRUE(waitTurningEvents([&] { return settings.window() && settings.window()->isVisible(); }, 20));
        settings.window()->close();
        ASSERT_TRUE(waitTurningEvents([&] { return !settings.window(); }, 20));
    }
}

// Opening and saving a project note it in the desktop's recently used list, beside another program's entry; Clear
// Menu in the editor's File ▸ Open Recent takes Tavrin's entries out of that list too, and only those.
TEST_F(AppEditorFiles, TheDesktopsRecentlyUsedListFollowsOpenSaveAndClearMenu)
{
    const QString list = home.filePath(QStringLiteral(".local/share/recently-used.xbel"));
    writeFile(list, kOtherProgramsRecentlyUsed);
    const auto listed = [&] {
        QFile file(list);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList files;
        const QByteArray bytes = file.readAll();
        for (qsizetype at = bytes.indexOf("href=\""); at >= 0; at = bytes.indexOf("href=\"", at + 1)) {
            const qsizetype end = bytes.indexOf('"', at + 6);
            files << QUrl::fromEncoded(bytes.mid(at + 6, end - at - 6)).toLocalFile();
        }
        return files;
    };
    RecordingProject project = indexedProject(home.filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 20, .fps = 10 });
    project.saveManifest();
    app->openFiles({ project.url });
    ASSERT_EQ(app->editors().windows().size(), 1u);
    // The desktop's list is written on the ordered-writes thread: the open does not wait for it.
    const auto listedBecomes = [&](const QStringList& expected) {
        return waitTurningEvents([&] { return listed() == expected; }, 20);
    };
    EXPECT_TRUE(listedBecomes({ QString::fromUtf8(kOtherProgramsFile), project.url })) << listed().join(", ").toStdString();

    EditorWindow* editor = app->editors().windows().front();
    const QString copy = home.filePath(QStringLiteral("Copy 50%.tavrin"));
    editor->document()->save(copy);
    EXPECT_TRUE(listedBecomes({ QString::fromUtf8(kOtherProgramsFile), project.url, copy }))
        << listed().join(", ").toStdString();

    QMenu* file = nullptr;
    for (QAction* action : editor->menuBar()->actions())
        if (action->menu() && action->text() == QStringLiteral("&File"))
            file = action->menu();
    ASSERT_TRUE(file) << "the editor has a File menu";
    emit file->aboutToShow();
    QMenu* recent = nullptr;
    for (QAction* action : file->actions())
        if (action->menu() && action->text() == QStringLiteral("Open Recent"))
            recent = action->menu();
    ASSERT_TRUE(recent);
    emit recent->aboutToShow();
    QAction* clear = nullptr;
    for (QAction* action : recent->actions())
        if (action->text() == QStringLiteral("Clear Menu"))
            clear = action;
    ASSERT_TRUE(clear && clear->isEnabled());
    clear->trigger();
    EXPECT_TRUE(listedBecomes({ QString::fromUtf8(kOtherProgramsFile) })) << listed().join(", ").toStdString();
}
