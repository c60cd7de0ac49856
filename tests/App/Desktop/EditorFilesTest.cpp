#include "App/AppDelegate.h"
#include "CaptureBar/CaptureBarController.h"
#include "CaptureBar/CaptureBarView.h"
#include "CaptureBar/CaptureTabs.h"
#include "Composition/VideoDecoderAhead.h"
#include "Controls/DocumentTitle.h"
#include "Controls/ToggleSwitch.h"
#include "OwnFolders.h"

#include "DropDialogs/DropChoiceDialog.h"
#include "Editor/EditorDrops.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorNoticeView.h"
#include "Editor/EditorNotices.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorTitleBar.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Library/LibraryItem.h"
#include "Library/LibrarySidebarModel.h"
#include "Library/RecentCard.h"
#include "Library/RecentLibrary.h"
#include "Library/RecordingClearPopover.h"
#include "Library/RecordingsSidebar.h"
#include "Library/ScrubbingThumbnail.h"
#include "MenuPanel/MenuBarPanel.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Playback/PreviewController.h"
#include "Playback/PreviewReader.h"
#include "Playback/PreviewView.h"
#include "Project/BundleFiles.h"
#include "Project/ProjectDocument.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingLibrary.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/LibraryGrid.h"
#include "ScreenshotWindow/LibrarySidebar.h"
#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "ScreenshotWindow/ScreenshotWindowController.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Settings/SettingsWindow.h"
#include "Settings/PermissionChecklist.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/AppModel.h"
#include "Shell/AppPaths.h"
#include "Shell/FileMenu.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/ScreenshotWindows.h"
#include "Shell/SingleInstance.h"
#include "Shell/TrayIcon.h"
#include "Support/FileNames.h"
#include "Support/LocaleDates.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/ContainerMovies.h"
#include "TestSupport/FilePanels.h"
#include "TestSupport/HostileNames.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/LogRecorder.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/RecentlyUsedLists.h"
#include "TestSupport/ScrollBarBand.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"
#include "ToolStrip/ToolButton.h"
#include "ToolStrip/ToolStrip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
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

// The submenu titled title of a menu, or of a menu bar's actions.
QMenu* submenu(const QList<QAction*>& actions, const QString& title)
{
    for (QAction* action : actions)
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

// The tray panel, as File ▸ Menu Panel of window opens it where no tray host runs; null when it does not show.
MenuBarPanel* openedMenuPanel(QMainWindow* window)
{
    QMenu* file = submenu(window->menuBar()->actions(), QStringLiteral("&File"));
    if (!file)
        return nullptr;
    emit file->aboutToShow();
    for (QAction* action : file->actions())
        if (action->text() == QStringLiteral("Menu Panel"))
            action->trigger();
    MenuBarPanel* panel = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<MenuBarPanel*>(widget); shown && shown->isVisible())
            panel = shown;
    return panel && QTest::qWaitForWindowExposed(panel, 20000) ? panel : nullptr;
}

// The files the desktop's recently used list at path names, in its order.
QStringList recentlyUsedFiles(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList files;
    const QByteArray bytes = file.readAll();
    for (qsizetype at = bytes.indexOf("href=\""); at >= 0; at = bytes.indexOf("href=\"", at + 1)) {
        const qsizetype end = bytes.indexOf('"', at + 6);
        files << QUrl::fromEncoded(bytes.mid(at + 6, end - at - 6)).toLocalFile();
    }
    return files;
}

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

    // A saved project "<name>.tavrin" of 20 frames in folder (made when missing), trimmed to end at trimmedTo seconds
    // when given, opened in an editor of its own and ready; null when none opened.
    EditorWindow* openNewProject(const QString& folder, const QString& name, std::optional<double> trimmedTo = {})
    {
        if (!QDir().mkpath(folder))
            return nullptr;
        RecordingProject project = indexedProject(
            QDir(folder).filePath(name + QStringLiteral(".tavrin")), { .frameCount = 20, .fps = 10 });
        if (trimmedTo)
            project.edits.cuts.segments[0].end = *trimmedTo;
        project.saveManifest();
        const size_t open = app->editors().windows().size();
        app->openFiles({ project.url });
        if (app->editors().windows().size() != open + 1)
            return nullptr;
        EditorWindow* editor = app->editors().windows().back();
        return waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60) ? editor : nullptr;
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

// Open with two bundles, one unreadable: the other opens and the failure is told, the tray panel's line saying it
// until its alert is answered. A movie dropped on that editor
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
    QStringList said;
    QObject::connect(&delegate.model(), &AppModel::errorMessageChanged, [&] {
        if (const std::optional<QString>& message = delegate.model().errorMessage())
            said << *message;
    });
    editors.openWithPanel();
    ASSERT_EQ(prompter.panels.size(), 1u);
    EXPECT_EQ(prompter.panels[0].title, QStringLiteral("Open"));
    EXPECT_EQ(prompter.panels[0].message, QStringLiteral("Choose a Tavrin recording to open."));
    EXPECT_TRUE(prompter.panels[0].chooseFolders);
    EXPECT_TRUE(prompter.panels[0].multiple);
    EXPECT_TRUE(prompter.panels[0].filters.join(' ').contains(QStringLiteral("*.orvel")));
    ASSERT_EQ(editors.windows().size(), 1u);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Could not open that recording: ")));
    EXPECT_EQ(prompter.alerts.size(), 1u);
    EXPECT_FALSE(delegate.model().errorMessage()) << "the alert is answered";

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
// editor, then a chosen picture goes into the screenshot library and onto a canvas in the screenshots window, and the
// bar goes.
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
    EXPECT_EQ(prompter.panels[0].title, QStringLiteral("Import File"));
    EXPECT_EQ(prompter.panels[0].message, RecentLibrary::openPanelMessage());
    ASSERT_FALSE(prompter.panels[0].filters.isEmpty());
    const QStringList patterns = filterPatterns(prompter.panels[0].filters.front());
    for (const char* name : { "Demo.tavrin", "Talk.mov", "Talk.mp4", "Diagram.png", "Photo.jpg", "Photo.heic", "Loop.gif" })
        EXPECT_TRUE(QDir::match(patterns, QString::fromLatin1(name))) << name << " is listed by the first filter";
    EXPECT_FALSE(bar.isShown());

    EditorWindowController& editors = app->editors();
    expectOneEditorImportedFrom(editors, prompter, movie);
    // The picture opens once the movie's editor has, in front of it.
    ASSERT_TRUE(ScreenshotWindows::current());
    ASSERT_TRUE(waitTurningEvents(
        [&] { return ScreenshotWindows::current()->window() && ScreenshotWindows::current()->window()->isVisible(); },
        60))
        << "the picture opens in the screenshots window";
    ASSERT_EQ(app->screenshotWorkspace().canvas().images.size(), 1u);
    EXPECT_EQ(app->screenshotWorkspace().canvas().images.front().pixelSize, QSizeF(120, 80));
    EXPECT_EQ(app->screenshots().raw().size(), pictures + 1);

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
            "\u201chuge.png\u201d, \u201chalf.heic\u201d, \u201ccut.png\u201d and \u201ccut.jpg\u201d could not be "
            "imported."));
    const QStringList reasons = alert.detail.split(QLatin1Char('\n'));
    ASSERT_EQ(reasons.size(), 4) << alert.detail.toStdString();
    EXPECT_TRUE(reasons[0].contains(QStringLiteral("64 megapixels")));
    EXPECT_EQ(reasons[1], QStringLiteral("\u201chalf.heic\u201d cannot be read: it is damaged or cut short."));
    EXPECT_EQ(reasons[2], QStringLiteral("\u201ccut.png\u201d cannot be read: it is damaged or cut short."));
    EXPECT_TRUE(reasons[3].startsWith(QStringLiteral("\u201ccut.jpg\u201d "))) << reasons[3].toStdString();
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

// File ▸ Import… with no editor open: the chosen movies become projects as before, then the pictures go into the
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
    attachFileMenu(&menu, app->fileMenuHooks());
    QAction* import = nullptr;
    for (QAction* action : menu.actions())
        if (action->data() == int(FileCommand::importFiles))
            import = action;
    ASSERT_TRUE(import);
    import->trigger();

    ASSERT_EQ(prompter.panels.size(), 1u);
    EXPECT_EQ(prompter.panels[0].title, QStringLiteral("Import")) << "its own title, not Open…'s";
    EXPECT_EQ(prompter.panels[0].message, QStringLiteral("Choose a video to open as a project, or images to edit."));
    ASSERT_TRUE(ScreenshotWindows::current());
    // The pictures open once the movie's editor has.
    ASSERT_TRUE(waitTurningEvents(
        [&] { return ScreenshotWindows::current()->window() && ScreenshotWindows::current()->window()->isVisible(); },
        60))
        << "the pictures open in the screenshots window";
    QWidget* screenshots = ScreenshotWindows::current()->window();
    EXPECT_FALSE(app->editors().windows().empty()) << "after the movie's editor";
    const ScreenshotCanvas& canvas = app->screenshotWorkspace().canvas();
    ASSERT_EQ(canvas.images.size(), 2u);
    EXPECT_EQ(app->screenshots().raw().size(), pictures + 2);
    EditorWindowController& editors = app->editors();
    expectOneEditorImportedFrom(editors, prompter, movie);
    ASSERT_FALSE(editors.windows().empty());
    ASSERT_TRUE(waitTurningEvents([&] { return !editors.windows().front()->model()->isPreparing(); }, 60));
    keepGrab(screenshots->grab().toImage(), QStringLiteral("screenshots-window-imported-pictures.png"));
}

// Clear history into a Trash that cannot take the clip, with three editors open (each with its library pane, all
// showing the one library): the failure is said in one alert, not once for each window, and the clip stays.
TEST_F(AppEditorFiles, OneRefusedClearIsOneAlertHoweverManyEditorsShowTheLibrary)
{
    preferences.setShowsLibrary(true);
    QStringList projects;
    for (const QString& name : { QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third") }) {
        RecordingProject project = indexedProject(home.filePath(name + QStringLiteral(".tavrin")), { .frameCount = 20, .fps = 10 });
        project.saveManifest();
        projects << project.url;
    }
    RecordingProject clip = indexedProject(
        QDir(preferences.recordingsFolder()).filePath(QStringLiteral("Old take.tavrin")), { .frameCount = 20, .fps = 10 });
    clip.saveManifest();
    // A plain file where the Trash folder belongs: the Trash takes nothing.
    const QString trash = home.filePath(QStringLiteral(".local/share/Trash"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(trash).absolutePath()));
    writeFile(trash, QByteArray("not a folder"));

    app->openFiles(projects);
    EditorWindowController& editors = app->editors();
    ASSERT_EQ(editors.windows().size(), 3u);
    EditorWindow* editor = editors.windows().back();
    auto* sidebar = editor->view()->libraryPane()->findChild<RecordingsSidebar*>();
    ASSERT_TRUE(sidebar);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 20000));
    RecordingLibrary& library = sidebar->model().library();
    ASSERT_TRUE(waitTurningEvents([&] { return !library.isLoading() && !library.clearable().empty(); }, 30));
    const size_t alertsBefore = prompter.alerts.size();

    QTest::mouseClick(sidebar->clearButton(), Qt::LeftButton);
    RecordingClearPopover* popover = sidebar->clearPopover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(waitTurningEvents([&] { return popover->isVisible() && popover->canClear(); }));
    QTest::mouseClick(popover->clearButton(), Qt::LeftButton);

    // The library says its failure as it happens, within the click.
    ASSERT_EQ(prompter.alerts.size(), alertsBefore + 1);
    EXPECT_EQ(prompter.alerts.back().text, QStringLiteral("1 recording could not be moved to the Trash."));
    EXPECT_TRUE(prompter.alerts.back().detail.contains(clip.url)) << prompter.alerts.back().detail.toStdString();
    EXPECT_TRUE(QFileInfo::exists(clip.path(RecordingProject::manifestFile)));
}

// Files handed over whose names hold 125 line breaks each: the "Cannot Open" alert keeps the names as typed, fits the
// screen with its OK button in view, and its words scroll to the last line; Return, the next key, dismisses it.
TEST_F(AppEditorFiles, NamesWithManyLineBreaksMakeAnAlertThatFitsTheScreen)
{
    QStringList files;
    for (int i = 1; i <= 3; ++i) {
        // 255 bytes, as much as a file's name may take.
        const QString name = QString::number(i) + QStringLiteral("\nx").repeated(125) + QStringLiteral(".txt");
        files << home.filePath(name);
        writeFile(files.back(), "a shopping list");
    }
    const size_t before = prompter.alerts.size();
    app->openFiles(files);
    ASSERT_EQ(prompter.alerts.size(), before + 1);
    const Prompter::Alert alert = prompter.alerts.back();
    EXPECT_EQ(alert.title, QStringLiteral("Cannot Open"));
    EXPECT_EQ(alert.text.count(QLatin1Char('\n')), 375) << "the names as typed";

    Prompter::install(nullptr);
    bool answered = false;
    Prompter::current().alert(nullptr, alert, [&](int) { answered = true; });
    QMessageBox* box = ShownAlert::showing();
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 20000));
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->width() << " \u00d7 " << box->height();
    QAbstractButton* ok = box->buttons().value(0);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()))) << "the OK button is on the screen";
    auto* words = box->findChild<QScrollArea*>();
    ASSERT_TRUE(words) << "the words scroll";
    QLabel* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), alert.text);
    EXPECT_TRUE(words->isAncestorOf(text));
    QTest::qWait(200); // drawn
    keepGrab(box->grab().toImage(), QStringLiteral("cannot-open-names-with-line-breaks.png"));
    QScrollBar* bar = words->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    const QPoint last = text->mapTo(words->viewport(), QPoint(0, text->height() - 1));
    EXPECT_TRUE(words->viewport()->rect().contains(QPoint(0, last.y()))) << "the last line scrolls into view";
    QTest::qWait(100);
    keepGrab(box->grab().toImage(), QStringLiteral("cannot-open-names-with-line-breaks-scrolled.png"));
    box->activateWindow();
    ASSERT_TRUE(waitTurningEvents([&] { return box->isActiveWindow(); }));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(waitTurningEvents([&] { return answered; }));
    Prompter::install(&prompter);
}

// Auto-clear over the limit into a Trash that cannot take the oldest clip, as editors open one after another (each
// library pane rescans as it shows, and auto-clear tries again): the failure is said once, in an alert titled after
// auto-clear, that says in words what is wrong with the Trash and where.
TEST_F(AppEditorFiles, OneRefusedAutoClearIsOneAlertHoweverManyEditorsOpen)
{
    preferences.setShowsLibrary(true);
    const QString recordings = preferences.recordingsFolder();
    RecordingProject clip
        = indexedProject(QDir(recordings).filePath(QStringLiteral("Old take.tavrin")), { .frameCount = 20, .fps = 10 });
    clip.saveManifest();
    RecordingProject big = indexedProject(
        QDir(recordings).filePath(QStringLiteral("Big project.tavrin")), { .frameCount = 20, .fps = 10 });
    big.saveManifest();
    RecordingLibrary::noteExport(big.url, QStringLiteral("MP4")); // exported: a project, never cleared
    if (!allocateFile(big.path("filler.bin"), RecordingLibrary::limitBytes))
        GTEST_SKIP() << "this file system cannot allocate the space without writing it";
    QStringList projects;
    for (const QString& name : { QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third") }) {
        RecordingProject project
            = indexedProject(home.filePath(name + QStringLiteral(".tavrin")), { .frameCount = 20, .fps = 10 });
        project.saveManifest();
        projects << project.url;
    }
    // The Trash and its files folder are fine; its info folder is a plain file.
    const QString trash = home.filePath(QStringLiteral(".local/share/Trash"));
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/files")));
    writeFile(trash + QStringLiteral("/info"), QByteArray("not a folder"));

    EditorWindowController& editors = app->editors();
    RecordingLibrary* library = nullptr;
    const size_t alertsBefore = prompter.alerts.size();
    for (const QString& project : projects) {
        SCOPED_TRACE(project.toStdString());
        app->openFiles({ project });
        EditorWindow* editor = editors.windows().back();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 20000));
        auto* sidebar = editor->view()->libraryPane()->findChild<RecordingsSidebar*>();
        ASSERT_TRUE(sidebar);
        library = &sidebar->model().library();
        ASSERT_TRUE(waitTurningEvents([&] { return !library->isLoading(); }, 30));
        if (!library->autoClear()) {
            sidebar->autoClearSwitch()->click();
            ASSERT_TRUE(library->autoClear());
        }
        QTest::qWait(100); // the alert of a rescan is asked for once its rows are in
    }
    ASSERT_EQ(editors.windows().size(), 3u);
    ASSERT_GT(library->totalBytes(), RecordingLibrary::limitBytes);
    EXPECT_TRUE(QFileInfo::exists(clip.path(RecordingProject::manifestFile)));

    QStringList told;
    for (size_t i = alertsBefore; i < prompter.alerts.size(); ++i)
        told << prompter.alerts[i].title + QStringLiteral(": ") + prompter.alerts[i].text;
    ASSERT_EQ(prompter.alerts.size(), alertsBefore + 1) << told.join(QLatin1Char('|')).toStdString();
    const Prompter::Alert& alert = prompter.alerts.back();
    EXPECT_EQ(alert.title, QStringLiteral("Auto-clear history"));
    EXPECT_EQ(alert.text, QStringLiteral("1 recording could not be moved to the Trash."));
    EXPECT_EQ(alert.detail,
        QStringLiteral(
            "The Trash at %1 could not take \u201c%2\u201d: %1/info is not a folder.\nNothing was deleted: the "
            "recording stays where it was.")
            .arg(trash, clip.url));
    const ShownAlert shown = ShownAlert::show(alert, QStringLiteral("auto-clear-refused-alert.png"));
    ASSERT_FALSE(shown.grab.isNull());
}

// Settings… with Ctrl+, leads the menu bar of the editor and of the screenshots window, and the key opens the settings
// window from either. The same menu ends with Quit Tavrin on Ctrl+Q, after a line.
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
        ASSERT_EQ(items.size(), 3);
        EXPECT_TRUE(items[1]->isSeparator());
        EXPECT_EQ(items.last()->text(), QStringLiteral("Quit Tavrin"));
        EXPECT_EQ(items.last()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        keepGrab(window->grab().toImage(), QStringLiteral("application-menu-%1.png").arg(QLatin1String(row.name)));
        QMenu* menu = menus.front()->menu();
        menu->popup(window->mapToGlobal(QPoint(0, window->menuBar()->height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, 20000));
        keepGrab(menu->grab().toImage(), QStringLiteral("application-menu-%1-open.png").arg(QLatin1String(row.name)));
        menu->hide();

        ASSERT_FALSE(settings.window());
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        ASSERT_TRUE(waitTurningEvents([&] { return settings.window() && settings.window()->isVisible(); }, 20));
        settings.window()->close();
        ASSERT_TRUE(waitTurningEvents([&] { return !settings.window(); }, 20));
    }
}

// At first launch the capture bar floats its "Set up Tavrin" checklist above every window. Settings… from the bar's
// menu brings the settings window with nothing of Tavrin's over its "Save to": the bar and its checklist step aside,
// and come back once Settings closes.
TEST_F(AppEditorFiles, SettingsFromTheBarIsNotCoveredByItsChecklist)
{
    QSettings(preferences.fileName(), QSettings::IniFormat)
        .setValue(QLatin1String(PermissionChecklist::setupKey), false);
    CaptureBarController& bar = app->captureBar();
    bar.show(CaptureTab::recording, true);
    ASSERT_TRUE(bar.view());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.view(), 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return bar.view() && bar.view()->checklist(); }));
    QMenu* menu = bar.view()->settingsMenu();
    emit menu->aboutToShow();
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Settings…"))
            item = action;
    ASSERT_TRUE(item);
    item->trigger();

    SettingsWindowController& settings = SettingsWindowController::shared();
    ASSERT_TRUE(waitTurningEvents([&] { return settings.window() && settings.window()->isVisible(); }, 20));
    QWidget* window = settings.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    EXPECT_FALSE(bar.isShown()) << "the bar and its checklist stayed";
    QLabel* saveTo = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == QStringLiteral("Save to"))
            saveTo = label;
    ASSERT_TRUE(saveTo);
    const QRect row(saveTo->mapToGlobal(QPoint()), saveTo->size());
    QCoreApplication::processEvents();
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible())
            EXPECT_FALSE(other->frameGeometry().intersects(row)) << other->metaObject()->className();
    keepGrab(window->grab().toImage(), QStringLiteral("settings-at-first-launch.png"));
    window->close();
    ASSERT_TRUE(waitTurningEvents([&] { return !settings.window(); }, 20));
    EXPECT_TRUE(waitTurningEvents([&] { return bar.isShown() && bar.view()->checklist(); }, 20))
        << "the bar and its checklist come back once Settings closes";
}

// The screenshots window's File menu does what its keys do there: with a picture on the canvas, Save or Export…
// saves it into the screenshots folder (and closes the window) as Ctrl+S does, and Export… opens the export panel as
// Ctrl+Shift+E does, the keys themselves working beside the menu; with the pictures hidden, when the keys do nothing,
// both are dimmed.
TEST_F(AppEditorFiles, TheScreenshotsFileMenuSavesAndExportsAsItsKeysDo)
{
    const QString shots = home.filePath(QStringLiteral("Shots"));
    preferences.setScreenshotsDirectory(shots);
    const QString picture = writePicture(home.filePath(QStringLiteral("shot.png")), Qt::darkCyan);
    // The window with the picture on its canvas, active.
    const auto shownWindow = [&]() -> QMainWindow* {
        if (!app->screenshotWindow().openPictures({ picture }))
            return nullptr;
        auto* window = qobject_cast<QMainWindow*>(app->screenshotWindow().window());
        return window && QTest::qWaitForWindowActive(window, 20000) ? window : nullptr;
    };
    struct Items {
        QAction* save = nullptr;
        QAction* exportImage = nullptr;
    };
    // The File menu as it shows, its items made anew for the state of the moment.
    const auto shownItems = [&](QMainWindow* window, const QString& grabName) {
        Items items;
        QMenu* file = nullptr;
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == QStringLiteral("&File"))
                file = menu->menu();
        if (!file)
            return items;
        file->popup(window->mapToGlobal(QPoint(0, window->menuBar()->height())));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(file, 20000));
        for (QAction* action : file->actions()) {
            if (action->text() == QStringLiteral("Save or Export\u2026"))
                items.save = action;
            if (action->text() == QStringLiteral("Export\u2026"))
                items.exportImage = action;
        }
        keepGrab(file->grab().toImage(), grabName);
        file->hide();
        return items;
    };
    const auto saved = [&] { return QDir(shots).entryList({ QStringLiteral("*.png") }, QDir::Files).size(); };
    const auto closed = [&] { return waitTurningEvents([&] { return !app->screenshotWindow().window(); }, 30); };

    QMainWindow* window = shownWindow();
    ASSERT_TRUE(window);
    const Items withPicture = shownItems(window, QStringLiteral("screenshots-file-menu.png"));
    ASSERT_TRUE(withPicture.save && withPicture.exportImage);
    EXPECT_TRUE(withPicture.save->isEnabled());
    EXPECT_TRUE(withPicture.exportImage->isEnabled());
    EXPECT_EQ(withPicture.save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(withPicture.exportImage->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    withPicture.exportImage->trigger();
    ASSERT_EQ(prompter.panels.size(), 1u) << "the menu item exports";
    EXPECT_EQ(prompter.panels[0].title, QStringLiteral("Export"));
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(prompter.panels.size(), 2u) << "Ctrl+Shift+E still exports";
    withPicture.save->trigger();
    ASSERT_TRUE(waitTurningEvents([&] { return saved() == 1; }, 30)) << "the menu item saves";
    ASSERT_TRUE(closed());

    window = shownWindow();
    ASSERT_TRUE(window);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitTurningEvents([&] { return saved() == 2; }, 30)) << "Ctrl+S still saves";
    ASSERT_TRUE(closed());

    window = shownWindow();
    ASSERT_TRUE(window);
    ScreenshotCanvas canvas = app->screenshotWorkspace().canvas();
    ASSERT_FALSE(canvas.images.empty());
    for (CanvasImage& image : canvas.images)
        image.isHidden = true;
    app->screenshotWorkspace().setCanvas(canvas);
    const Items hidden = shownItems(window, QStringLiteral("screenshots-file-menu-hidden.png"));
    ASSERT_TRUE(hidden.save && hidden.exportImage);
    EXPECT_FALSE(hidden.save->isEnabled());
    EXPECT_FALSE(hidden.exportImage->isEnabled());
}

// Opening and saving a project note it in the desktop's recently used list, beside another program's entry; Clear
// Menu in the editor's File ▸ Open Recent takes Tavrin's entries out of that list too, and only those.
TEST_F(AppEditorFiles, TheDesktopsRecentlyUsedListFollowsOpenSaveAndClearMenu)
{
    const QString list = home.filePath(QStringLiteral(".local/share/recently-used.xbel"));
    writeFile(list, kOtherProgramsRecentlyUsed);
    const auto listed = [&] { return recentlyUsedFiles(list); };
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

namespace {

// The application's own dialogs, as a person sees them: the real file panel and the real alerts, which the test fills
// in and clicks. Keeps the alerts asked; the prompter in force before comes back at the end.
class ShownPrompter : public WindowPrompter {
public:
    ShownPrompter()
        : m_previous(&Prompter::current())
    {
        Prompter::install(this);
    }
    ~ShownPrompter() override { Prompter::install(m_previous); }

    void alert(QWidget* parent, const Alert& alert, std::function<void(int)> answer) override
    {
        alerts.push_back(alert);
        WindowPrompter::alert(parent, alert, std::move(answer));
    }

    // Files chosen for a file panel instead of showing it, when set.
    void chooseFiles(
        QWidget* parent, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer) override
    {
        if (chosen)
            answer(chosen);
        else
            WindowPrompter::chooseFiles(parent, panel, std::move(answer));
    }

    std::vector<Alert> alerts;
    std::optional<QStringList> chosen;

private:
    Prompter* m_previous;
};

// The dialog of that kind showing over window (not one on its way out), or none.
template <typename Dialog> Dialog* shownOver(QWidget* window)
{
    Dialog* shown = nullptr;
    waitTurningEvents([&] {
        for (Dialog* dialog : window->findChildren<Dialog*>())
            if (dialog->isVisible())
                shown = dialog;
        return shown != nullptr;
    });
    return shown;
}

// Ctrl+Shift+S in the editor, and the Save As panel it shows.
QFileDialog* pressSaveAs(EditorWindow* editor)
{
    editor->raise();
    editor->activateWindow();
    if (!QTest::qWaitForWindowActive(editor, 20000))
        return nullptr;
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    return shownOver<QFileDialog>(editor);
}

void clickButton(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == title) {
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << title.toStdString();
}

// Each file of the folder (hidden ones too) by its path inside, with a checksum of its bytes.
std::map<QString, QByteArray> checksums(const QString& folder)
{
    std::map<QString, QByteArray> sums;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        sums[QDir(folder).relativeFilePath(path)]
            = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return sums;
}

QStringList hiddenEntries(const QString& folder)
{
    QStringList hidden;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.startsWith(QLatin1Char('.')))
            hidden << name;
    return hidden;
}

// A plain name of exactly that many bytes.
QString nameOfBytes(qsizetype bytes)
{
    QString name;
    while (name.size() < bytes)
        name += QStringLiteral("Quarterly-review-");
    return name.left(bytes);
}

// 248 bytes in characters of four, three and two bytes: with ".tavrin", a bundle name of 255 bytes.
const QString kWideStem = QStringLiteral("\U0001F3AC") + QString(80, QChar(0x65E5)) + QStringLiteral("\u00e9\u00e9");

struct NameCase {
    const char* label;
    QString name;
};

} // namespace

// Save As with the real panel (Ctrl+Shift+S, the name typed, Return) takes every name a bundle can have, up to
// 255 bytes however many characters that is: the name typed (".tavrin" added) or the bundle's whole name. The
// copy reopens with the editor's edit and nothing is left beside it. A name that would make a longer bundle name is
// refused with the reason, and nothing is written.
TEST_F(AppEditorFiles, SaveAsTakesEveryNameABundleCanHave)
{
    const QString folder = home.filePath(QStringLiteral("Projects"));
    ASSERT_TRUE(QDir().mkpath(folder));
    RecordingProject project
        = indexedProject(QDir(folder).filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 20, .fps = 10 });
    project.saveManifest();
    app->openFiles({ project.url });
    ASSERT_EQ(app->editors().windows().size(), 1u);
    EditorWindow* editor = app->editors().windows().front();
    ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
    ProjectDocument& document = *editor->document();
    ShownPrompter shown;

    ASSERT_EQ(kWideStem.toUtf8().size(), 248);
    const std::vector<NameCase> saved {
        { "237-byte name", nameOfBytes(237) },
        { "238-byte name", nameOfBytes(238) },
        { "250-byte bundle name", nameOfBytes(243) + QStringLiteral(".tavrin") },
        { "255-byte bundle name", nameOfBytes(248) + QStringLiteral(".tavrin") },
        { "255-byte bundle name of multi-byte characters", kWideStem + QStringLiteral(".tavrin") },
    };
    double end = 1.0;
    for (const NameCase& row : saved) {
        SCOPED_TRACE(row.label);
        end += 0.1;
        document.changeEdits(QStringLiteral("Trim"), [end](EditState& e) { e.cuts.segments[0].end = end; });
        QFileDialog* panel = pressSaveAs(editor);
        ASSERT_TRUE(panel);
        saveUnder(panel, row.name);
        const QString bundle = QDir(folder).filePath(
            row.name.endsWith(QStringLiteral(".tavrin")) ? row.name : row.name + QStringLiteral(".tavrin"));
        ASSERT_TRUE(waitTurningEvents([&] { return document.filePath() == bundle || !shown.alerts.empty(); }));
        ASSERT_TRUE(shown.alerts.empty()) << shown.alerts.front().detail.toStdString();
        EXPECT_FALSE(document.isDirty());
        const RecordingProject reopened = RecordingProject::load(bundle);
        EXPECT_EQ(reopened.edits, document.project().edits);
        EXPECT_DOUBLE_EQ(reopened.edits.cuts.segments[0].end, end);
        EXPECT_EQ(hiddenEntries(folder), QStringList());
    }

    // One byte too many for a bundle: the panel says why and stays open with the name, and nothing is written.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString current = document.filePath();
    QFileDialog* panel = pressSaveAs(editor);
    ASSERT_TRUE(panel);
    saveUnder(panel, nameOfBytes(249));
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(nameField(panel)->text(), nameOfBytes(249));
    EXPECT_EQ(shownReason(panel),
        QStringLiteral("The name is too long: a file\u2019s name can take at most 255 bytes, and this one would take "
                       "256."));
    EXPECT_TRUE(shown.alerts.empty());
    panel->reject();
    EXPECT_EQ(document.filePath(), current);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

// Save As with the real panel, names typed as a person types them: a name the panel cannot take ("/" naming a
// folder that is not there, too long for a bundle) leaves the panel open with the name as typed and the reason in
// plain words under it, and the name corrected and Return save there; every other name is the bundle's name as typed
// (".tavrin" added where it is left out), ":" included.
TEST_F(AppEditorFiles, SaveAsSaysWhyItCannotTakeANameAndKeepsIt)
{
    const QString folder = home.filePath(QStringLiteral("Projects"));
    EditorWindow* editor = openNewProject(folder, QStringLiteral("Demo"));
    ASSERT_TRUE(editor);
    ProjectDocument& document = *editor->document();
    ShownPrompter shown;
    int row = 0;
    for (const TypedName& name : typedNames(QStringLiteral(".tavrin"), QStringLiteral("Projects"))) {
        SCOPED_TRACE(name.label);
        const double end = 1.0 + 0.1 * ++row;
        document.changeEdits(QStringLiteral("Trim"), [end](EditState& e) { e.cuts.segments[0].end = end; });
        QFileDialog* panel = pressSaveAs(editor);
        ASSERT_TRUE(panel);
        typeName(panel, name, QStringLiteral("save-as-refused-%1.png").arg(row));
        const QString bundle = QDir(folder).filePath(name.written);
        ASSERT_TRUE(waitTurningEvents([&] { return document.filePath() == bundle || !shown.alerts.empty(); }));
        ASSERT_TRUE(shown.alerts.empty()) << shown.alerts.front().detail.toStdString();
        EXPECT_FALSE(document.isDirty());
        EXPECT_DOUBLE_EQ(RecordingProject::load(bundle).edits.cuts.segments[0].end, end);
        EXPECT_EQ(hiddenEntries(folder), QStringList());
    }
}

// Duplicate (the title's menu) copies a project of any name length a bundle can have, the copy named "<name> copy"
// with the name cut short where the whole would pass 255 bytes; the copy opens in a new editor with the edit and
// nothing is left beside it.
TEST_F(AppEditorFiles, DuplicateCopiesAProjectOfEveryNameLength)
{
    const std::vector<NameCase> projects {
        { "237-byte bundle name", nameOfBytes(230) },
        { "238-byte bundle name", nameOfBytes(231) },
        { "250-byte bundle name", nameOfBytes(243) },
        { "255-byte bundle name", nameOfBytes(248) },
        { "255-byte bundle name of multi-byte characters", kWideStem },
    };
    int row = 0;
    for (const NameCase& named : projects) {
        SCOPED_TRACE(named.label);
        const QString folder = home.filePath(QStringLiteral("Projects %1").arg(++row));
        const size_t open = app->editors().windows().size();
        EditorWindow* editor = openNewProject(folder, named.name);
        ASSERT_TRUE(editor);
        const double end = 1.0 + 0.1 * row;
        editor->document()->changeEdits(QStringLiteral("Trim"), [end](EditState& e) { e.cuts.segments[0].end = end; });

        QAction* duplicate = nullptr;
        for (QAction* action : editor->titleBar()->title()->menu()->actions())
            if (action->text() == QStringLiteral("Duplicate"))
                duplicate = action;
        ASSERT_TRUE(duplicate);
        duplicate->trigger();
        ASSERT_TRUE(waitTurningEvents([&] { return app->editors().windows().size() == open + 2; }))
            << (prompter.alerts.empty() ? std::string() : prompter.alerts.back().text.toStdString());
        const QString copy = QDir(folder).filePath(FileNames::fitted(named.name, QStringLiteral(" copy.tavrin")));
        EXPECT_EQ(app->editors().windows().back()->document()->filePath(), copy);
        EXPECT_LE(QFileInfo(copy).fileName().toUtf8().size(), 255);
        EXPECT_DOUBLE_EQ(RecordingProject::load(copy).edits.cuts.segments[0].end, end);
        EXPECT_EQ(hiddenEntries(folder), QStringList());
    }
}

// The names a project can take, through the editor's doors: Save As with the real panel (the name typed, or the
// proposal taken with Return), the title menu's Rename… with the real name prompt, and Duplicate. Each bundle
// carries the name as typed: quotes (which Qt's panel would read as a list of names), markup, "%1", a line break,
// 255 bytes. The Save As panel is titled as a window is, and says what it does in its message.
TEST_F(AppEditorFiles, ProjectNamesAreKeptAsTypedAtEveryDoor)
{
    ShownPrompter shown;
    struct Case {
        const char* label;
        QString project; // the name the project has when it opens
        QString saved; // typed into Save As; empty: the proposal taken
        QString renamed;
    };
    const QString longName = QLatin1Char('"') + nameOfBytes(246) + QLatin1Char('"');
    ASSERT_EQ((longName + QStringLiteral(".tavrin")).toUtf8().size(), 255);
    const std::vector<Case> cases {
        { "quotes and markup, proposed", QStringLiteral("A&B <b>x \"q\" \u00e9"), QString(),
            QStringLiteral("Say \"hi\" & more") },
        { "a quoted word typed", QStringLiteral("Demo"), QStringLiteral("Say \"hi\" & more"),
            QStringLiteral("\"quoted\"") },
        { "percent signs and a line break", QStringLiteral("Demo"), QStringLiteral("100% %1 done"),
            QStringLiteral("two\nlines") },
        { "255 bytes with quotes", QStringLiteral("Demo"), longName, QStringLiteral("a\"b") },
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = home.filePath(QStringLiteral("Names %1").arg(++row));
        const size_t open = app->editors().windows().size();
        EditorWindow* editor = openNewProject(folder, c.project);
        ASSERT_TRUE(editor);
        ProjectDocument& document = *editor->document();
        document.changeEdits(QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end = 1.5; });

        QFileDialog* panel = pressSaveAs(editor);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->windowTitle(), QStringLiteral("Save As"));
        auto* message = panel->findChild<QLabel*>(QStringLiteral("panelMessage"));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text(),
            QStringLiteral("Saves a copy of the recording, with your edits, and continues in the copy."));
        EXPECT_EQ(nameField(panel)->text(), c.project);
        if (row == 1)
            keepGrab(panel->grab().toImage(), QStringLiteral("save-as-panel.png"));
        const QString saved = c.saved.isEmpty() ? c.project : c.saved;
        if (c.saved.isEmpty())
            QTest::keyClick(nameField(panel), Qt::Key_Return);
        else
            saveUnder(panel, c.saved);
        const QString bundle = QDir(folder).filePath(saved + QStringLiteral(".tavrin"));
        ASSERT_TRUE(waitTurningEvents([&] { return !document.isDirty() || !shown.alerts.empty(); }));
        ASSERT_TRUE(shown.alerts.empty()) << shown.alerts.front().text.toStdString();
        EXPECT_EQ(document.filePath(), bundle);
        EXPECT_DOUBLE_EQ(RecordingProject::load(bundle).edits.cuts.segments[0].end, 1.5);

        QAction* rename = nullptr;
        QAction* duplicate = nullptr;
        for (QAction* action : editor->titleBar()->title()->menu()->actions()) {
            if (action->text() == QStringLiteral("Rename\u2026"))
                rename = action;
            if (action->text() == QStringLiteral("Duplicate"))
                duplicate = action;
        }
        ASSERT_TRUE(rename && duplicate);
        rename->trigger();
        QInputDialog* prompt = shownOver<QInputDialog>(editor);
        ASSERT_TRUE(prompt);
        auto* field = prompt->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        field->setText(c.renamed);
        QTest::keyClick(field, Qt::Key_Return);
        const QString renamed = QDir(folder).filePath(c.renamed + QStringLiteral(".tavrin"));
        ASSERT_TRUE(waitTurningEvents([&] { return document.filePath() == renamed || !shown.alerts.empty(); }));
        ASSERT_TRUE(shown.alerts.empty()) << shown.alerts.front().text.toStdString();
        EXPECT_TRUE(QFileInfo(renamed).isDir());
        EXPECT_FALSE(QFileInfo::exists(bundle));

        duplicate->trigger();
        ASSERT_TRUE(waitTurningEvents([&] { return app->editors().windows().size() == open + 2; }))
            << (prompter.alerts.empty() ? std::string() : prompter.alerts.back().text.toStdString());
        const QString copy = QDir(folder).filePath(c.renamed + QStringLiteral(" copy.tavrin"));
        EXPECT_EQ(app->editors().windows().back()->document()->filePath(), copy);
        EXPECT_TRUE(QFileInfo(copy).isDir());
    }
}

// Save As onto an existing project: typing its name, or picking it in the panel's list, makes it the target instead
// of opening its folder, and the question whether to replace it comes. Cancel leaves it as it was, to the byte;
// Replace moves it to the Trash (with its Trash record) and puts the editor's project under its name.
TEST_F(AppEditorFiles, SaveAsOntoAnExistingProjectAsksAndReplacesThroughTheTrash)
{
    const QString folder = home.filePath(QStringLiteral("Projects"));
    ASSERT_TRUE(QDir().mkpath(folder));
    RecordingProject old
        = indexedProject(QDir(folder).filePath(QStringLiteral("Old.tavrin")), { .frameCount = 30, .fps = 10 });
    old.edits.cuts.segments[0].end = 0.5;
    old.saveManifest();
    const std::map<QString, QByteArray> oldSums = checksums(old.url);
    RecordingProject demo
        = indexedProject(QDir(folder).filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 20, .fps = 10 });
    demo.saveManifest();
    const std::map<QString, QByteArray> demoMovie = checksums(demo.url);
    app->openFiles({ demo.url });
    ASSERT_EQ(app->editors().windows().size(), 1u);
    EditorWindow* editor = app->editors().windows().front();
    ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
    ProjectDocument& document = *editor->document();
    document.changeEdits(QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end = 1.25; });
    ShownPrompter shown;
    const QString trash = home.filePath(QStringLiteral(".local/share/Trash"));

    // The name typed, as the bundle's, or as the project's (".tavrin" added); or the bundle picked in the list.
    const auto typed = [](const QString& name) { return [name](QFileDialog* panel) { saveUnder(panel, name); }; };
    const auto picked = [&](QFileDialog* panel) {
        pickListed(panel, old.url);
        EXPECT_EQ(nameField(panel)->text(), QStringLiteral("Old.tavrin"));
        auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Save));
        QAbstractButton* save = buttons->button(QDialogButtonBox::Save);
        EXPECT_TRUE(waitTurningEvents([&] { return save->text() == QStringLiteral("&Save"); }))
            << save->text().toStdString();
        keepGrab(panel->grab().toImage(), QStringLiteral("save-as-panel-existing-project.png"));
        save->click();
    };
    struct Answer {
        const char* label;
        std::function<void(QFileDialog*)> choose;
        QString button;
    };
    const std::vector<Answer> answers {
        { "typed, Cancel", typed(QStringLiteral("Old.tavrin")), QStringLiteral("Cancel") },
        { "picked, Cancel", picked, QStringLiteral("Cancel") },
        { "typed without the extension, Replace", typed(QStringLiteral("Old")), QStringLiteral("Replace") },
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.label);
        shown.alerts.clear();
        QFileDialog* panel = pressSaveAs(editor);
        ASSERT_TRUE(panel);
        answer.choose(panel);
        QMessageBox* box = shownOver<QMessageBox>(editor);
        ASSERT_TRUE(box) << "no question";
        ASSERT_EQ(shown.alerts.size(), 1u);
        EXPECT_EQ(
            shown.alerts[0].text, QStringLiteral("\u201cOld.tavrin\u201d already exists. Do you want to replace it?"));
        EXPECT_EQ(shown.alerts[0].buttons, (QStringList { QStringLiteral("Replace"), QStringLiteral("Cancel") }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 20000));
        keepGrab(box->grab().toImage(), QStringLiteral("save-as-replace-question.png"));
        clickButton(box, answer.button);
        if (answer.button == QStringLiteral("Cancel")) {
            EXPECT_EQ(checksums(old.url), oldSums);
            EXPECT_EQ(document.filePath(), demo.url);
            EXPECT_TRUE(document.isDirty());
            EXPECT_FALSE(QFileInfo::exists(trash + QStringLiteral("/files/Old.tavrin")));
        }
    }

    ASSERT_TRUE(waitTurningEvents([&] { return document.filePath() == old.url; }));
    EXPECT_FALSE(document.isDirty());
    EXPECT_EQ(checksums(trash + QStringLiteral("/files/Old.tavrin")), oldSums) << "the replaced project, whole";
    EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/info/Old.tavrin.trashinfo")).isFile());
    const RecordingProject replaced = RecordingProject::load(old.url);
    EXPECT_DOUBLE_EQ(replaced.edits.cuts.segments[0].end, 1.25);
    EXPECT_EQ(checksums(old.url).at(QString::fromLatin1(RecordingProject::captureFile)),
        demoMovie.at(QString::fromLatin1(RecordingProject::captureFile)));
    EXPECT_EQ(hiddenEntries(folder), QStringList());
    EXPECT_TRUE(QFileInfo::exists(demo.url)) << "the project saved from stays";
}

namespace {

// The library pane of the editor's window.
RecordingsSidebar* libraryPane(EditorWindow* editor)
{
    return editor->view()->libraryPane()->findChild<RecordingsSidebar*>();
}

// The names of the rows the pane shows, sorted.
QStringList rowNames(EditorWindow* editor)
{
    QStringList names;
    for (LibraryItem* item : libraryPane(editor)->items())
        names << item->entry().name;
    names.sort();
    return names;
}

// The pane's row of that name, or none.
LibraryItem* rowNamed(EditorWindow* editor, const QString& name)
{
    for (LibraryItem* item : libraryPane(editor)->items())
        if (item->entry().name == name)
            return item;
    return nullptr;
}

QAction* titleMenuAction(EditorWindow* editor, const QString& text)
{
    for (QAction* action : editor->titleBar()->title()->menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

// Two editors, the library shown. Rename… (to a name that reads as markup), Save As, Duplicate and Save As over a
// project (which goes to the Trash) in the second editor: the first editor's library pane lists each project under
// its name as it is on disk at once, each row's thumbnail shows its movie, and the second editor's own pane marks the
// project it now holds. A click on a renamed row opens that project.
TEST_F(AppEditorFiles, EveryLibraryPaneFollowsTheFileCommandsOfAnotherEditor)
{
    preferences.setShowsLibrary(true);
    QSettings(preferences.fileName(), QSettings::IniFormat)
        .setValue(QLatin1String(LibrarySidebarModel::tabKey), QStringLiteral("projects"));
    const QString folder = preferences.recordingsFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Edited projects: the panes list them as projects, by name.
    RecordingProject old
        = indexedProject(QDir(folder).filePath(QStringLiteral("Old.tavrin")), { .frameCount = 30, .fps = 10 });
    old.edits.cuts.segments[0].end = 0.5;
    old.saveManifest();
    EditorWindow* first = openNewProject(folder, QStringLiteral("Other"), 1.5);
    EditorWindow* second = openNewProject(folder, QStringLiteral("Talk"), 1.5);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(libraryPane(first) && libraryPane(second));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first, 20000));
    const QStringList before { QStringLiteral("Old"), QStringLiteral("Other"), QStringLiteral("Talk") };
    ASSERT_TRUE(waitTurningEvents([&] { return rowNames(first) == before; }, 30))
        << rowNames(first).join(QStringLiteral(", ")).toStdString();
    ShownPrompter shown;
    const QString renamed = QStringLiteral("A & <i>take");

    struct Step {
        const char* label;
        std::function<void()> act;
        QStringList listed; // the first pane's rows after the step, sorted
    };
    const std::vector<Step> steps {
        { "Rename…",
            [&] {
                QAction* rename = titleMenuAction(second, QStringLiteral("Rename\u2026"));
                ASSERT_TRUE(rename);
                rename->trigger();
                QInputDialog* prompt = shownOver<QInputDialog>(second);
                ASSERT_TRUE(prompt);
                auto* field = prompt->findChild<QLineEdit*>();
                ASSERT_TRUE(field);
                field->setText(renamed);
                QTest::keyClick(field, Qt::Key_Return);
            },
            { renamed, QStringLiteral("Old"), QStringLiteral("Other") } },
        { "Save As",
            [&] {
                QFileDialog* panel = pressSaveAs(second);
                ASSERT_TRUE(panel);
                saveUnder(panel, QStringLiteral("Talk, saved"));
            },
            { renamed, QStringLiteral("Old"), QStringLiteral("Other"), QStringLiteral("Talk, saved") } },
        { "Duplicate",
            [&] {
                QAction* duplicate = titleMenuAction(second, QStringLiteral("Duplicate"));
                ASSERT_TRUE(duplicate);
                duplicate->trigger();
            },
            { renamed, QStringLiteral("Old"), QStringLiteral("Other"), QStringLiteral("Talk, saved"),
                QStringLiteral("Talk, saved copy") } },
        { "Save As over a project, which goes to the Trash",
            [&] {
                QFileDialog* panel = pressSaveAs(second);
                ASSERT_TRUE(panel);
                saveUnder(panel, QStringLiteral("Old"));
                QMessageBox* box = shownOver<QMessageBox>(second);
                ASSERT_TRUE(box);
                clickButton(box, QStringLiteral("Replace"));
            },
            { renamed, QStringLiteral("Old"), QStringLiteral("Other"), QStringLiteral("Talk, saved"),
                QStringLiteral("Talk, saved copy") } },
    };
    for (size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        SCOPED_TRACE(step.label);
        shown.alerts.clear();
        step.act();
        ASSERT_FALSE(HasFatalFailure());
        for (const Prompter::Alert& alert : shown.alerts)
            EXPECT_EQ(alert.buttons, (QStringList { QStringLiteral("Replace"), QStringLiteral("Cancel") }))
                << alert.text.toStdString() << " " << alert.detail.toStdString();
        // Each row says what is on disk: the name, the edited length (the replaced project's row is the copy's).
        const auto truthful = [&] {
            if (rowNames(first) != step.listed)
                return false;
            for (LibraryItem* item : libraryPane(first)->items()) {
                const std::optional<RecordingLibrary::Entry> onDisk = RecordingLibrary::entry(item->entry().url);
                if (!onDisk || onDisk->name != item->entry().name || onDisk->duration != item->entry().duration)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(waitTurningEvents(truthful, 30)) << rowNames(first).join(QStringLiteral(", ")).toStdString();
        for (LibraryItem* item : libraryPane(first)->items())
            EXPECT_TRUE(waitTurningEvents([&] { return item->thumbnail()->hasFrame(); }, 30))
                << item->entry().name.toStdString();
        // The second editor's own pane marks the project it holds now.
        const auto marksItsOwn = [&] {
            for (LibraryItem* item : libraryPane(second)->items())
                if (item->isCurrent())
                    return BundleFiles::same(item->entry().url, second->document()->filePath());
            return false;
        };
        EXPECT_TRUE(waitTurningEvents(marksItsOwn, 30));
        if (index == 0)
            keepGrab(libraryPane(first)->grab().toImage(), QStringLiteral("library-pane-after-rename.png"));
    }
    EXPECT_DOUBLE_EQ(rowNamed(first, QStringLiteral("Old"))->entry().duration, 1.5) << "the replaced project's row";
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral(".local/share/Trash/files/Old.tavrin"))).isDir());

    // The renamed project is open nowhere now: a click on its row opens it.
    LibraryItem* row = rowNamed(first, renamed);
    ASSERT_TRUE(row);
    const size_t open = app->editors().windows().size();
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitTurningEvents([&] { return app->editors().windows().size() == open + 1; }))
        << (shown.alerts.empty() ? std::string() : shown.alerts.back().detail.toStdString());
    EXPECT_EQ(app->editors().windows().back()->document()->filePath(),
        QDir(folder).filePath(renamed + QStringLiteral(".tavrin")));
    EXPECT_EQ(app->editors().windows().back()->document()->title(), renamed);
}

// A project moved away behind Tavrin's back while a library pane lists it: a click on its row says it is no longer
// where it was (not that it is damaged), and the row leaves the pane. The tray panel's line in red says it while the
// alert is up and leaves with its OK; the project leaves the recent lists, the desktop's as well.
TEST_F(AppEditorFiles, ALibraryRowOfAProjectMovedAwaySaysItIsGone)
{
    preferences.setShowsLibrary(true);
    QSettings(preferences.fileName(), QSettings::IniFormat)
        .setValue(QLatin1String(LibrarySidebarModel::tabKey), QStringLiteral("clips"));
    const QString folder = preferences.recordingsFolder();
    EditorWindow* editor = openNewProject(folder, QStringLiteral("Other"));
    ASSERT_TRUE(editor && libraryPane(editor));
    RecordingProject gone
        = indexedProject(QDir(folder).filePath(QStringLiteral("Gone take.tavrin")), { .frameCount = 20, .fps = 10 });
    gone.saveManifest();
    // Opened once and closed, so the recent lists hold it.
    const QString list = home.filePath(QStringLiteral(".local/share/recently-used.xbel"));
    app->openFiles({ gone.url });
    ASSERT_EQ(app->editors().windows().size(), 2u);
    EditorWindow* opened = app->editors().windows().back();
    ASSERT_TRUE(waitTurningEvents([&] { return !opened->model()->isPreparing(); }, 60));
    opened->close();
    ASSERT_TRUE(waitTurningEvents([&] { return app->editors().windows().size() == 1u; }));
    ASSERT_TRUE(waitTurningEvents([&] { return recentlyUsedFiles(list).contains(gone.url); }, 20));
    ASSERT_TRUE(app->model().recentProjects().contains(gone.url));
    libraryPane(editor)->model().library().reload();
    ASSERT_TRUE(waitTurningEvents([&] { return rowNamed(editor, QStringLiteral("Gone take")); }, 30));

    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Elsewhere"))));
    ASSERT_TRUE(QDir().rename(gone.url, home.filePath(QStringLiteral("Elsewhere/Gone take.tavrin"))));
    ShownPrompter shown;
    QTest::mouseClick(rowNamed(editor, QStringLiteral("Gone take")), Qt::LeftButton);
    QPointer<QMessageBox> box = ShownAlert::showing();
    ASSERT_TRUE(box) << "no alert";
    ASSERT_EQ(shown.alerts.size(), 1u);
    EXPECT_EQ(shown.alerts[0].text, QStringLiteral("\u201cGone take\u201d could not be opened."));
    EXPECT_EQ(shown.alerts[0].detail,
        QStringLiteral("It is no longer in \u201c%1\u201d: it was moved or deleted.").arg(QDir::cleanPath(folder)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 20000));
    keepGrab(box->grab().toImage(), QStringLiteral("library-row-gone-alert.png"));
    EXPECT_TRUE(app->model().errorMessage()) << "the tray panel says it while the alert is up";
    clickButton(box, QStringLiteral("OK"));
    EXPECT_EQ(app->editors().windows().size(), 1u);
    EXPECT_TRUE(waitTurningEvents([&] { return !rowNamed(editor, QStringLiteral("Gone take")); }, 30));
    EXPECT_TRUE(rowNamed(editor, QStringLiteral("Other")));

    MenuBarPanel* panel = openedMenuPanel(editor);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->errorLabel()->isVisible()) << shownText(panel->errorLabel()).toStdString();
    for (const RecentCard* card : panel->cards())
        EXPECT_FALSE(BundleFiles::same(card->item().bundle, gone.url));
    keepGrab(panel->grab().toImage(), QStringLiteral("library-row-gone-tray-panel.png"));
    panel->hide();
    EXPECT_FALSE(app->model().recentProjects().contains(gone.url));
    EXPECT_FALSE(QSettings(preferences.fileName(), QSettings::IniFormat)
                     .value(QLatin1String(RecentProjects::key))
                     .toStringList()
                     .contains(gone.url));
    EXPECT_TRUE(waitTurningEvents([&] { return !recentlyUsedFiles(list).contains(gone.url); }, 20))
        << recentlyUsedFiles(list).join(", ").toStdString();
}

// A project moved away while it is open: File ▸ Save Project says it is no longer where it was, as opening it says,
// and keeps the edits: the document stays unsaved, and once the project is back the same item saves them.
TEST_F(AppEditorFiles, SavingAProjectMovedAwaySaysSoAndKeepsTheEdits)
{
    const QString folder = home.filePath(QStringLiteral("Projects"));
    EditorWindow* editor = openNewProject(folder, QStringLiteral("Moving"));
    ASSERT_TRUE(editor);
    ProjectDocument* document = editor->document();
    const QString bundle = document->filePath();
    document->changeEdits(QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end = 1; });
    ASSERT_TRUE(document->isDirty());
    const QString moved = home.filePath(QStringLiteral("Elsewhere/Moving.tavrin"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).absolutePath()));
    ASSERT_TRUE(QDir().rename(bundle, moved));

    QMenu* file = submenu(editor->menuBar()->actions(), QStringLiteral("&File"));
    ASSERT_TRUE(file);
    const auto saveProject = [&] {
        emit file->aboutToShow();
        for (QAction* action : file->actions())
            if (action->text() == QStringLiteral("Save Project") && action->isEnabled()) {
                action->trigger();
                return true;
            }
        return false;
    };
    const size_t before = prompter.alerts.size();
    ASSERT_TRUE(saveProject());
    ASSERT_EQ(prompter.alerts.size(), before + 1);
    EXPECT_EQ(prompter.alerts.back().text, QStringLiteral("\u201cMoving\u201d could not be saved."));
    EXPECT_EQ(prompter.alerts.back().detail,
        QStringLiteral("It is no longer in \u201c%1\u201d: it was moved or deleted.").arg(QDir::cleanPath(folder)));
    EXPECT_TRUE(document->isDirty());
    EXPECT_FALSE(QFileInfo::exists(bundle)) << "something was made at its old place";

    ASSERT_TRUE(QDir().rename(moved, bundle));
    ASSERT_TRUE(saveProject());
    EXPECT_EQ(prompter.alerts.size(), before + 1);
    EXPECT_FALSE(document->isDirty());
    EXPECT_DOUBLE_EQ(RecordingProject::load(bundle).edits.cuts.segments[0].end, 1);
}

// Names that read as markup, through each door that names a file in an alert: a file handed over that Tavrin cannot
// open, a movie that cannot be imported, a picture the capture bar's import refuses, and Save As onto an existing
// project. Each alert reads the name as it stands (its sentence and its second paragraph) and fits the screen, and
// nothing reads the named pipe a name points a picture at.
TEST_F(AppEditorFiles, AlertsShowNamesThatReadAsMarkupAsTheyStand)
{
    const HostileNames hostile(home.path());
    ShownPrompter shown;
    // Answers the alert showing, once it has read file's name, fits the screen and has been kept as picture.
    const auto answered = [&](const QString& file, const QString& button, const QString& picture) {
        QPointer<QMessageBox> box = ShownAlert::showing();
        ASSERT_TRUE(box) << "no alert";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 20000));
        QString read;
        for (QLabel* label : box->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^qt_msgbox_"))))
            read += shownText(label) + QLatin1Char('\n');
        EXPECT_TRUE(read.contains(file)) << read.toStdString();
        EXPECT_TRUE(box->screen()->geometry().contains(box->frameGeometry())) << box->height();
        keepGrab(box->grab().toImage(), picture);
        clickButton(box, button);
        EXPECT_TRUE(waitTurningEvents([&] { return !box || !box->isVisible(); }));
    };
    int n = 0;
    for (const HostileNames::Name& c : hostile.names()) {
        SCOPED_TRACE(c.label);
        ++n;
        const QString text = home.filePath(c.name + QStringLiteral(".txt"));
        writeFile(text, "a shopping list");
        app->openFiles({ text });
        answered(QFileInfo(text).fileName(), QStringLiteral("OK"), QStringLiteral("markup-name-handed-%1.png").arg(n));

        // A QuickTime movie's first bytes, and no more.
        const QString movie = home.filePath(c.name + QStringLiteral(".mov"));
        writeFile(movie, QByteArray("\0\0\0\x14" "ftypqt  \0\0\0\0qt  ", 20) + QByteArray(64, 'x'));
        app->openFiles({ movie });
        answered(QFileInfo(movie).fileName(), QStringLiteral("OK"), QStringLiteral("markup-name-movie-%1.png").arg(n));

        const QString picture = home.filePath(c.name + QStringLiteral(".png"));
        writeFile(picture, "not a picture");
        app->captureBar().show(CaptureTab::screenshot, true);
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->captureBar().view(), 20000));
        shown.chosen = QStringList { picture };
        QTest::keyClick(app->captureBar().view(), Qt::Key_O, Qt::ControlModifier);
        answered(QFileInfo(picture).fileName(), QStringLiteral("OK"),
            QStringLiteral("markup-name-picture-%1.png").arg(n));
        shown.chosen.reset();
    }

    const QString folder = home.filePath(QStringLiteral("Projects"));
    RecordingProject demo
        = indexedProject(QDir(folder).filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 20, .fps = 10 });
    demo.saveManifest();
    app->openFiles({ demo.url });
    ASSERT_EQ(app->editors().windows().size(), 1u);
    EditorWindow* editor = app->editors().windows().front();
    ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
    n = 0;
    for (const HostileNames::Name& c : hostile.names()) {
        SCOPED_TRACE(c.label);
        const QString existing = QDir(folder).filePath(c.name + QStringLiteral(".tavrin"));
        ASSERT_TRUE(QDir().mkpath(existing));
        QFileDialog* panel = pressSaveAs(editor);
        ASSERT_TRUE(panel);
        pickListed(panel, existing);
        auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Save));
        buttons->button(QDialogButtonBox::Save)->click();
        answered(QFileInfo(existing).fileName(), QStringLiteral("Cancel"),
            QStringLiteral("markup-name-save-as-%1.png").arg(++n));
        EXPECT_EQ(editor->document()->filePath(), demo.url);
    }
    EXPECT_FALSE(hostile.pipeOpened()) << "a picture was read from the named pipe";
}


namespace {

// A menu as a person sees it once it has opened: every entry but the separators, with " (off)" after a disabled one.
QStringList openedEntries(QMenu* menu, const QString& grabName)
{
    menu->popup(QPoint(80, 80));
    if (!QTest::qWaitForWindowExposed(menu, 20000))
        return { QStringLiteral("the menu did not open") };
    QStringList entries;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator() && action->isVisible())
            entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
    keepGrab(menu->grab().toImage(), grabName);
    menu->hide();
    return entries;
}

} // namespace

// The File menu of the screenshots window and of the tray icon lists the document commands as an editor's does:
// disabled while no editor is open, enabled once one is; in the screenshots window Save or Export… and Export… save
// and export its picture, enabled with one on its canvas. Where no tray host runs, each offers the Menu Panel.
TEST_F(AppEditorFiles, EveryFileMenuListsTheDocumentCommandsDisabledUntilAnEditorOpens)
{
    ASSERT_EQ(app->finishLaunching(LaunchRequest {}, {}), std::nullopt);
    ASSERT_TRUE(app->screenshotWindow().openPictures(
        { writePicture(home.filePath(QStringLiteral("shot.png")), Qt::darkCyan) }));
    auto* screenshots = qobject_cast<QMainWindow*>(app->screenshotWindow().window());
    ASSERT_TRUE(screenshots);
    // The tray icon over the application's File menu, as the application makes it where a tray host runs.
    const TrayIcon tray(app->fileMenuHooks());
    auto* trayIcon = tray.findChild<QSystemTrayIcon*>();
    ASSERT_TRUE(trayIcon && trayIcon->contextMenu());
    const auto fileMenus = [&] {
        return std::vector<std::pair<const char*, QMenu*>> {
            { "screenshots-window", submenu(screenshots->menuBar()->actions(), QStringLiteral("&File")) },
            { "tray", submenu(trayIcon->contextMenu()->actions(), QStringLiteral("File")) },
        };
    };
    const QStringList opening
        = { "New Screen Recording", "New Screenshot", "Import…", "Open…", "Open Recent", "Screenshots", "Menu Panel" };
    const QStringList documentCommands
        = { "Rename…", "Show in File Manager", "Save or Export…", "Save Project", "Save As…", "Export…" };
    const auto off = [](QStringList entries) {
        for (QString& entry : entries)
            entry += QStringLiteral(" (off)");
        return entries;
    };
    for (const auto& [place, menu] : fileMenus()) {
        SCOPED_TRACE(place);
        ASSERT_TRUE(menu);
        QStringList expected = opening + off(documentCommands);
        if (QLatin1String(place) == QLatin1String("screenshots-window"))
            expected = opening + off({ "Rename…", "Show in File Manager" }) + QStringList { "Save or Export…" }
                + off({ "Save Project", "Save As…" }) + QStringList { "Export…", "Close Window" };
        EXPECT_EQ(
            openedEntries(menu, QStringLiteral("file-menu-%1-no-editor.png").arg(QLatin1String(place))), expected);
    }

    RecordingProject project
        = indexedProject(home.filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 20, .fps = 10 });
    project.saveManifest();
    app->openFiles({ project.url });
    ASSERT_EQ(app->editors().windows().size(), 1u);
    ASSERT_TRUE(waitTurningEvents([&] { return !app->editors().windows().front()->model()->isPreparing(); }, 60));
    // The editor's own File menu lists the same, ending with its Close Window.
    std::vector<std::pair<const char*, QMenu*>> withEditor = fileMenus();
    withEditor.emplace_back(
        "editor", submenu(app->editors().windows().front()->menuBar()->actions(), QStringLiteral("&File")));
    for (const auto& [place, menu] : withEditor) {
        SCOPED_TRACE(place);
        ASSERT_TRUE(menu);
        QStringList expected = opening + documentCommands;
        if (QLatin1String(place) != QLatin1String("tray"))
            expected << QStringLiteral("Close Window");
        EXPECT_EQ(
            openedEntries(menu, QStringLiteral("file-menu-%1-editor-open.png").arg(QLatin1String(place))), expected);
    }
}

// One saved canvas reads one time wherever it is listed: "Today " and the locale's short time on the capture bar's
// card and on the tray panel's card, and that time alone on its tile in the screenshots window's sidebar, whose grid
// puts it under the day's heading.
TEST_F(AppEditorFiles, OneCanvasReadsOneTimeOnEveryList)
{
    ScreenshotLibrary& library = app->screenshots();
    ScreenshotCanvas canvas;
    canvas.title = QStringLiteral("Bug report");
    canvas.isEdited = true;
    const QDateTime modified(QDate::currentDate(), QTime(14, 59, 26));
    canvas.modified = ReferenceDate::fromDateTime(modified);
    CanvasStore::save(canvas, library.canvasDirectory(canvas.id));
    library.reload();
    ASSERT_EQ(library.canvases().size(), 1u);
    preferences.setShowsLibrary(true);

    // The capture bar's library tab; a click on the card opens the canvas in the screenshots window.
    CaptureBarController& bar = app->captureBar();
    bar.show(CaptureTab::library, true);
    ASSERT_TRUE(bar.view() && QTest::qWaitForWindowActive(bar.view(), 20000));
    int card = -1;
    for (int i = 0; i < bar.view()->model().recents().size(); ++i)
        if (bar.view()->model().recents()[i].canvas == canvas.id)
            card = i;
    ASSERT_GE(card, 0);
    const QString onTheBar = bar.view()->shownCardDate(card);
    keepGrab(bar.view()->grab().toImage(), QStringLiteral("canvas-date-capture-bar.png"));
    QTest::mouseClick(bar.view(), Qt::LeftButton, {},
        bar.view()->partRect({ CaptureBarView::Part::card, card }).center().toPoint());
    auto* window = qobject_cast<QMainWindow*>(app->screenshotWindow().window());
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window, 20000));
    auto* view = window->findChild<ScreenshotEditorView*>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitTurningEvents([&] { return !view->isSlidingLibrary() && view->libraryShownWidth() > 0; }));
    LibrarySidebar* sidebar = view->librarySidebar();
    sidebar->model().setTab(ScreenshotSidebarModel::Tab::exports);
    LibraryGrid* grid = sidebar->grid(ScreenshotSidebarModel::Tab::exports);
    ASSERT_TRUE(grid);
    int tile = -1;
    for (int i = 0; i < grid->tileCount(); ++i)
        if (grid->tileId(i) == canvas.id)
            tile = i;
    ASSERT_GE(tile, 0);
    const QString onTheTile = grid->caption(tile).first;
    QCoreApplication::processEvents();
    keepGrab(window->grab().toImage(), QStringLiteral("canvas-date-screenshots-sidebar.png"));

    MenuBarPanel* panel = openedMenuPanel(window);
    ASSERT_TRUE(panel);
    QString onThePanel;
    for (const RecentCard* recent : panel->cards())
        if (recent->item().canvasID == canvas.id)
            onThePanel = recent->dateLine();
    keepGrab(panel->grab().toImage(), QStringLiteral("canvas-date-tray-panel.png"));

    EXPECT_EQ(onTheTile, LocaleDates::skeleton(modified, "jmm"));
    EXPECT_EQ(onThePanel, QStringLiteral("Today ") + onTheTile);
    EXPECT_EQ(onTheBar, onThePanel);
    panel->hide();
}

// The first launch after the older library switch was carried over shows what it carried: a settings file holding
// only the older switch, on, opens the editor with its library pane shown.
TEST(AppLaunch, TheCarriedOverLibrarySwitchShowsTheLibraryAtOnce)
{
    QTemporaryDir home;
    QTemporaryDir runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    const OwnFolders folders { home };
    const QString settings = home.filePath(QStringLiteral("settings.ini"));
    writeFile(settings, QByteArray("recordings.showsLibrary=true\n"));
    SingleInstance instance { QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance")) };
    ASSERT_EQ(instance.claim({ QStringLiteral("tavrin") }, home.path()), SingleInstance::Role::running);
    // Answers the once-only notice of hot keys another test's application holds on this X server.
    ChoosingPrompter prompter;
    Preferences preferences { settings };
    AppDelegate app(preferences, instance);
    RecordingProject project
        = indexedProject(home.filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 20, .fps = 10 });
    project.saveManifest();
    LaunchRequest request;
    request.projectToOpen = project.url;
    ASSERT_EQ(app.finishLaunching(request, {}), std::nullopt);
    ASSERT_EQ(app.editors().windows().size(), 1u);
    EditorWindow* editor = app.editors().windows().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
    EditorView* view = editor->view();
    EXPECT_TRUE(view->libraryPane()->isVisible());
    EXPECT_EQ(view->libraryShownWidth(), EditorView::kLibraryWidth);
    keepGrab(editor->grab().toImage(), QStringLiteral("editor-library-carried-over.png"));
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value(QStringLiteral("workspace.showsLibrary")).toString(),
        QStringLiteral("true"));
}

// The capture bar's Library tab opens the newest canvas in the screenshots window, its sidebar remembered as shown,
// over the library that once brought the window down (seven pictures, five canvases), with the window at each
// height where the sidebar grid's scroll bar decides its width: the window stays up and the grid is as tall as its
// width asks.
TEST_F(AppEditorFiles, TheCaptureBarOpensACanvasBesideTheLibrary)
{
    ScreenshotLibrary& library = app->screenshots();
    int index = 0;
    for (const QSize size : { QSize(271, 401), QSize(500, 300), QSize(642, 425), QSize(270, 400), QSize(270, 400),
             QSize(270, 400), QSize(270, 400) }) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((index++ * 47) % 360, 160, 200));
        ASSERT_TRUE(library.addRaw(encodedPicture(picture, "png"), QStringLiteral("png"), ImageSource::captured));
    }
    QUuid newest;
    for (int i = 0; i < 5; ++i) {
        ScreenshotCanvas canvas;
        canvas.title = QStringLiteral("Canvas %1").arg(i + 1);
        canvas.isEdited = true;
        CanvasStore::save(canvas, library.canvasDirectory(canvas.id));
        newest = canvas.id;
    }
    library.reload();
    preferences.setShowsLibrary(true);

    CaptureBarController& bar = app->captureBar();
    ScreenshotWindows* windows = ScreenshotWindows::current();
    ASSERT_TRUE(windows);
    // Opens the newest canvas through a click on its card; the window's sidebar then, once it stands.
    const auto openFromTheBar = [&]() -> LibrarySidebar* {
        bar.show(CaptureTab::library, true);
        if (!bar.view() || !QTest::qWaitForWindowActive(bar.view(), 20000))
            return nullptr;
        const QList<RecentStripCard>& cards = bar.view()->model().recents();
        int card = -1;
        for (int i = 0; i < cards.size(); ++i)
            if (cards[i].canvas == newest)
                card = i;
        EXPECT_GE(card, 0);
        QTest::mouseClick(bar.view(), Qt::LeftButton, {},
            bar.view()->partRect({ CaptureBarView::Part::card, card }).center().toPoint());
        QWidget* window = windows->window();
        if (!window || !QTest::qWaitForWindowExposed(window, 20000))
            return nullptr;
        auto* view = window->findChild<ScreenshotEditorView*>();
        if (!view || !waitTurningEvents([&] { return !view->isSlidingLibrary() && view->libraryShownWidth() > 0; }))
            return nullptr;
        QCoreApplication::processEvents();
        return view->librarySidebar();
    };

    LibrarySidebar* sidebar = openFromTheBar();
    ASSERT_TRUE(sidebar);
    EXPECT_EQ(app->screenshotWorkspace().canvas().id, newest);
    QPointer<QWidget> window = windows->window();
    QScrollArea* scroll = sidebar->scrollArea();
    const ScrollBarBand band = ScrollBarBand::of(*scroll);
    ASSERT_LE(band.lowest, band.highest) << "the library makes the bar decide";
    keepGrab(window->grab().toImage(), QStringLiteral("screenshots-window-opened-from-the-capture-bar.png"));
    window->close();

    for (int viewHeight = band.lowest; viewHeight <= band.highest; ++viewHeight) {
        SCOPED_TRACE("a view " + std::to_string(viewHeight) + " high");
        window->move(window->x(), 0);
        window->resize(window->width(), viewHeight + band.besides);
        sidebar = openFromTheBar();
        ASSERT_TRUE(sidebar);
        ASSERT_EQ(windows->window(), window.data());
        ASSERT_TRUE(waitTurningEvents([&] { return window->height() == viewHeight + band.besides; }));
        QCoreApplication::processEvents();
        LibraryGrid* grid = sidebar->grid(sidebar->model().tab());
        EXPECT_EQ(grid->height(), grid->heightForWidth(grid->width()));
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), scroll->widget()->height() > scroll->viewport()->height());
        window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (const std::shared_ptr<Compositor> compositor = RenderEngine::shared())
        compositor->device().run([] { });
}

// File ▸ Import… in an editor with a picture cut short (a still or an animation; inside its first frame, later, or
// only its last byte): the notice names the file and says it is damaged, no clip is added and nothing of it stays in
// the bundle, and the log says what failed. The whole file of each becomes a 3-s clip.
TEST_F(AppEditorFiles, ImportRefusesAPictureCutShort)
{
    RecordingProject project
        = indexedProject(home.filePath(QStringLiteral("Cut.tavrin")), { .frameCount = 20, .fps = 10 });
    project.saveManifest();
    app->openFiles({ project.url });
    ASSERT_EQ(app->editors().windows().size(), 1u);
    EditorWindow* editor = app->editors().windows().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 30));
    QMenu* file = nullptr;
    for (QAction* menu : editor->menuBar()->actions())
        if (menu->text() == QStringLiteral("&File"))
            file = menu->menu();
    ASSERT_TRUE(file);
    // File ▸ Import…, the menu made again as when it opens.
    const auto chooseImport = [&] {
        emit file->aboutToShow();
        for (QAction* action : file->actions())
            if (action->data() == int(FileCommand::importFiles) && action->isEnabled())
                return action->trigger();
        ADD_FAILURE() << "no Import… to choose";
    };
    EditorNotices& notices = editor->model()->notices();
    ProjectDocument& document = *editor->document();
    const auto bundleFiles = [&] {
        QStringList files;
        for (QDirIterator it(project.url, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        return files;
    };
    const QString pictures = home.filePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    const std::vector<CutPicture> cut = writeCutPictures(pictures);
    const QStringList before = bundleFiles();
    const size_t clips = document.project().edits.cuts.segments.size();

    LogRecorder log;
    for (const CutPicture& picture : cut) {
        const QString name = QFileInfo(picture.cut).fileName();
        SCOPED_TRACE(name.toStdString());
        notices.dismiss();
        prompter.chosen = QStringList { picture.cut };
        chooseImport();
        ASSERT_TRUE(waitTurningEvents(
            [&] { return notices.notice() && notices.notice()->style == EditorNotice::Style::error; }, 30));
        EXPECT_EQ(notices.notice()->title, QStringLiteral("Couldn't import \u201c%1\u201d").arg(name));
        EXPECT_EQ(notices.notice()->detail, QStringLiteral("The file is damaged or uses a codec we can't read."));
        EXPECT_EQ(document.project().edits.cuts.segments.size(), clips);
        EXPECT_EQ(bundleFiles(), before);
    }
    const QString why = QStringLiteral("a file could not become a clip: The file is damaged or uses a codec we can't "
                                       "read. (the picture is cut short)");
    EXPECT_EQ(log.lines().filter(why).size(), qsizetype(cut.size()))
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines().filter(QStringLiteral("std::exception")).isEmpty());
    EditorNoticeView* shown = editor->view()->stage()->noticeView();
    ASSERT_TRUE(waitTurningEvents([&] { return shown->presence() == 1; }));
    EXPECT_EQ(shown->accessibleName(), notices.notice()->title);
    keepGrab(editor->grab().toImage(), QStringLiteral("editor-import-cut-picture.png"));

    for (const QString& whole : wholePictures(cut)) {
        SCOPED_TRACE(whole.toStdString());
        notices.dismiss();
        prompter.chosen = QStringList { whole };
        chooseImport();
        const auto added = [&] {
            return std::ranges::find_if(document.project().edits.cuts.segments,
                [&](const ClipSegment& clip) { return clip.label == QFileInfo(whole).fileName(); });
        };
        ASSERT_TRUE(waitTurningEvents([&] { return added() != document.project().edits.cuts.segments.end(); }, 60))
            << log.lines().join(u'\n').toStdString();
        EXPECT_DOUBLE_EQ(added()->end - added()->start, 3);
        EXPECT_FALSE(notices.notice() && notices.notice()->style == EditorNotice::Style::error);
    }
}

namespace {

// The button with that title among the application's windows, a shown one before a hidden one; null when none.
QAbstractButton* buttonTitled(const QString& title)
{
    QAbstractButton* found = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
            if (button->text() == title && (!found || (button->isVisible() && !found->isVisible())))
                found = button;
    return found;
}

} // namespace

// Every file panel has a short title and says what it is for in its sentence above the files, through the real
// doors: the capture bar's Import file… (Ctrl+O), the screenshots window's Add, library import and Export, Settings'
// Save to ▸ Change…, the editor's Export ▸ Save As… (whose type list names the format), its background's Image…,
// the Logo tool's Choose Logo… and the GIF tool's From File….
TEST_F(AppEditorFiles, EveryFilePanelHasAShortTitleAndItsSentence)
{
    ShownPrompter shown;
    EditorWindow* editor = openNewProject(home.filePath(QStringLiteral("Projects")), QStringLiteral("Demo"));
    ASSERT_TRUE(editor);
    const QString picture = writePicture(home.filePath(QStringLiteral("shot.png")), Qt::darkCyan);
    const auto click = [](const QString& title) {
        return [title] {
            QAbstractButton* button = buttonTitled(title);
            ASSERT_TRUE(button) << title.toStdString();
            button->click();
        };
    };
    // A click on the editor's tool of that key.
    const auto tool = [editor](QChar key) {
        return [editor, key] {
            auto* strip = editor->findChild<ToolStrip*>();
            ASSERT_TRUE(strip && strip->button(key));
            strip->button(key)->click();
        };
    };
    const auto inScreenshots = [this, picture](const std::function<void(QMainWindow*)>& act) {
        return [this, picture, act] {
            ASSERT_TRUE(app->screenshotWindow().openPictures({ picture }));
            auto* window = qobject_cast<QMainWindow*>(app->screenshotWindow().window());
            ASSERT_TRUE(window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
            act(window);
        };
    };
    struct Door {
        const char* name;
        std::function<void()> open;
        QString title;
        QString message;
        QStringList filters; // checked when given
    };
    const std::vector<Door> doors {
        { "import-file",
            [this] {
                CaptureBarController& bar = app->captureBar();
                bar.show(CaptureTab::recording, true);
                ASSERT_TRUE(bar.view());
                ASSERT_TRUE(QTest::qWaitForWindowActive(bar.view(), 20000));
                QTest::keyClick(bar.view(), Qt::Key_O, Qt::ControlModifier);
            },
            QStringLiteral("Import File"), QStringLiteral("Choose a Tavrin recording, a video, or images to edit.") },
        { "screenshots-add-images", inScreenshots([](QMainWindow* window) {
             for (QPushButton* button : window->findChildren<QPushButton*>())
                 if (button->toolTip() == QStringLiteral("Add images from files"))
                     return button->click();
             FAIL() << "no Add button";
         }),
            QStringLiteral("Add Images"), QStringLiteral("Choose images to add to the canvas.") },
        { "screenshots-library-import", inScreenshots([](QMainWindow* window) {
             auto* sidebar = window->findChild<LibrarySidebar*>();
             ASSERT_TRUE(sidebar);
             sidebar->importButton()->click();
         }),
            QStringLiteral("Add to Library"), QStringLiteral("Choose images to add to the library.") },
        { "screenshots-export", inScreenshots([](QMainWindow* window) {
             auto* button = window->findChild<QToolButton*>(QStringLiteral("exportButton"));
             ASSERT_TRUE(button);
             button->click();
         }),
            QStringLiteral("Export"), QStringLiteral("Saves the finished image as a PNG or JPEG file."),
            { QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)") } },
        { "settings-save-to",
            [click] {
                SettingsWindowController::shared().show(SettingsPane::recording);
                QWidget* window = SettingsWindowController::shared().window();
                ASSERT_TRUE(window);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
                click(QStringLiteral("Change\u2026"))();
            },
            QStringLiteral("Choose Folder"), QStringLiteral("Choose the folder new recordings are saved in.") },
        { "editor-export",
            [editor, click] {
                editor->titleBar()->exportAction()->trigger();
                click(QStringLiteral("Save As\u2026"))();
            },
            QStringLiteral("Export"), QString(), { QStringLiteral("MP4 video (*.mp4)") } },
        { "background-image", click(QStringLiteral("Image\u2026")), QStringLiteral("Background Image"),
            QStringLiteral("Choose a picture for the background.") },
        { "choose-logo",
            [tool, click] {
                tool(u'l')();
                click(QStringLiteral("Choose Logo\u2026"))();
            },
            QStringLiteral("Choose a Logo"),
            QStringLiteral("Choose a logo. A PNG with a transparent background works best.") },
        { "gif-from-file",
            [tool, click] {
                tool(u'g')();
                click(QStringLiteral("From File\u2026"))();
            },
            QStringLiteral("Choose a GIF"), QStringLiteral("Choose a GIF. Animated PNG and WebP work too.") },
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        door.open();
        if (HasFatalFailure())
            return;
        QFileDialog* panel = shownFilePanel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->windowTitle(), door.title);
        auto* message = panel->findChild<QLabel*>(QStringLiteral("panelMessage"));
        EXPECT_EQ(message ? message->text() : QString(), door.message);
        if (!door.filters.isEmpty())
            EXPECT_EQ(panel->nameFilters(), door.filters);
        // The panel under a strip with the title its window carries (no window manager draws a frame here).
        const QImage grab = panel->grab().toImage();
        QImage titled(grab.width(), grab.height() + 28, QImage::Format_ARGB32);
        titled.fill(QColor(60, 60, 60));
        QPainter painter(&titled);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, titled.width(), 28), Qt::AlignCenter, panel->windowTitle());
        painter.drawImage(0, 28, grab);
        painter.end();
        keepGrab(titled, QStringLiteral("panel-%1.png").arg(QLatin1String(door.name)));
        const QPointer<QFileDialog> closing(panel);
        panel->reject();
        ASSERT_TRUE(waitTurningEvents([&] { return !closing || !closing->isVisible(); }));
    }
}
