// The UI dump's live checks on their own, in this process, over real objects: the library's drag data, the
// quick-export model, controller and panel, the settings window, a private X server's window list, the open
// document with its autosave slot and Open Recent, the GIF client against a local HTTPS server trusted only
// through the client's certificate authorities, and the wallpaper catalogue over folders of the test's own.
#include "App/UIPreviewLiveChecks.h"
#include "Composition/CutComposition.h"
#include "ExportDialog/QuickExportController.h"
#include "ExportDialog/QuickExportModel.h"
#include "ExportDialog/QuickExportPanel.h"
#include "GifService/GifSearch.h"
#include "Playback/PreviewController.h"
#include "Project/Autosave.h"
#include "Project/OneShotTimer.h"
#include "Project/RecentProjects.h"
#include "Render/RenderEngine.h"
#include "Render/StillRenderer.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestFixture.h"
#include "SelfTest/UIDumpChecks.h"
#include "SelfTest/UIPreviewDump.h"
#include "Settings/SettingsWindow.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/GlobalHotKeys.h"
#include "Shell/Preferences.h"
#include "TestSupport/HttpsTestServer.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The lines a check says, in order.
struct Lines {
    QStringList said;
    UIDumpChecks::Say say()
    {
        return [this](const QString& line) { said.append(line); };
    }
};

// The message of the failure `body` throws; empty when it passes.
QString failureOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const SelfTest::TestFailure& failure) {
        return failure.message();
    }
    return {};
}

// Copies a folder with everything in it.
void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            ASSERT_TRUE(QFile::copy(path, target)) << path.toStdString();
    }
}

// The dump's own fixture, made once (it encodes a movie) and copied into each test's folder.
class LiveCheckTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_made = std::make_unique<QTemporaryDir>();
        s_fixture = SelfTest::makeFixture(s_made->path());
    }

    static void TearDownTestSuite()
    {
        s_fixture = {};
        s_made.reset();
    }

    void SetUp() override
    {
        m_compositor = RenderEngine::shared();
        if (!m_compositor)
            GTEST_SKIP() << "no GPU compositor";
        const QString bundle = QDir(m_scratch.path()).filePath(QFileInfo(s_fixture.url).fileName());
        copyFolder(s_fixture.url, bundle);
        m_project = s_fixture;
        m_project.url = bundle;
    }

    static inline std::unique_ptr<QTemporaryDir> s_made;
    static inline RecordingProject s_fixture;
    QTemporaryDir m_scratch;
    RecordingProject m_project;
    std::shared_ptr<Compositor> m_compositor;
};

} // namespace

// What a drag out of the library must carry: a local file URL, and a type (its own or the file's) that clip
// import takes as video, in either order; the real library row of the fixture carries both.
TEST_F(LiveCheckTest, LibraryDragOffersAFileTheTimelineTakesAsAVideo)
{
    const QString movie = QDir(m_project.url).filePath(QLatin1String(RecordingProject::captureFile));
    const QString notes = m_scratch.filePath(QStringLiteral("notes.txt"));
    writeFile(notes, "not a movie");
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        QStringList expected;
    };
    const Case cases[] = {
        { "file URL, then a video type",
            [&](QMimeData& data) {
                data.setUrls({ QUrl::fromLocalFile(notes) });
                data.setData(QStringLiteral("video/quicktime"), "movie");
            },
            {} },
        { "a video type, then the file URL",
            [&](QMimeData& data) {
                data.setData(QStringLiteral("video/mp4"), "movie");
                data.setUrls({ QUrl::fromLocalFile(notes) });
            },
            {} },
        { "the movie's file URL alone", [&](QMimeData& data) { data.setUrls({ QUrl::fromLocalFile(movie) }); }, {} },
        { "no types", [](QMimeData&) {}, { "no file URL to load", "not offered as a video: []" } },
        { "a file URL alone", [&](QMimeData& data) { data.setUrls({ QUrl::fromLocalFile(notes) }); },
            { "not offered as a video: [\"text/uri-list\"]" } },
        { "a video type without a file",
            [](QMimeData& data) { data.setData(QStringLiteral("video/quicktime"), "movie"); },
            { "no file URL to load" } },
        { "a web URL and a picture",
            [](QMimeData& data) {
                data.setUrls({ QUrl(QStringLiteral("https://example.invalid/capture.mov")) });
                data.setData(QStringLiteral("image/png"), "picture");
            },
            { "no file URL to load", "not offered as a video: [\"text/uri-list\", \"image/png\"]" } },
    };
    for (const Case& c : cases) {
        QMimeData data;
        c.fill(data);
        EXPECT_EQ(UIDumpChecks::dragProblems(data), c.expected) << c.name;
    }

    EXPECT_EQ(UIDumpChecks::checkLibraryDrag(m_project), QStringList());
    // A bundle whose movie is gone gives an empty drag: the dump's message names both problems.
    ASSERT_TRUE(QFile::remove(movie));
    EXPECT_EQ(QStringLiteral("library drag: ") + UIDumpChecks::checkLibraryDrag(m_project).join(QStringLiteral("; ")),
        QStringLiteral("library drag: no file URL to load; not offered as a video: []"));
}

// The live preview: one that comes after a second passes; none, a silent one that is paused and one with sound
// fail with their sentences.
TEST_F(LiveCheckTest, LivePreviewMustComePlayingAndMuted)
{
    Preferences preferences(m_scratch.filePath(QStringLiteral("Tavrin.conf")));
    QuickExportModel model(m_project, m_compositor, preferences);
    QTimer::singleShot(1000, &model, [&] { model.startLivePreview(); });
    Lines late;
    EXPECT_EQ(failureOf([&] { UIPreviewLiveChecks::checkLivePreview([&] { return model.preview(); }, late.say()); }),
        QString());
    EXPECT_EQ(late.said, QStringList { "  ✓ widget preview plays, looping and muted" });

    const auto made = [&](bool muted, bool playing) {
        auto preview = std::make_unique<PreviewController>(
            m_project, m_compositor, CutComposition::makeNow(m_project), std::nullopt, std::nullopt, true, muted);
        if (playing)
            preview->togglePlayback();
        return preview;
    };
    struct Case {
        const char* name;
        std::unique_ptr<PreviewController> preview;
        QString expected;
    };
    Case cases[] = {
        { "none", nullptr, "widget has no live preview controller" },
        { "paused", made(true, false), "widget preview is not playing" },
        { "with sound", made(false, true), "widget preview is not muted" },
    };
    for (Case& c : cases) {
        Lines lines;
        EXPECT_EQ(
            failureOf([&] { UIPreviewLiveChecks::checkLivePreview([&] { return c.preview.get(); }, lines.say()); }),
            c.expected)
            << c.name;
        EXPECT_EQ(lines.said, QStringList()) << c.name;
    }
}

// The settings window the controller shows is found and closed, also when it was open already; another window
// of that title stays open.
TEST_F(LiveCheckTest, SettingsWindowIsFoundAndClosed)
{
    Preferences preferences(m_scratch.filePath(QStringLiteral("Tavrin.conf")));
    QWidget other;
    other.setWindowTitle(QStringLiteral("Tavrin Settings"));
    other.show();
    QWidget unrelated;
    unrelated.setWindowTitle(QStringLiteral("Tavrin Settings copy"));
    unrelated.show();
    for (const bool openBefore : { false, true }) {
        SettingsWindowController controller(preferences, GlobalHotKeys::shared());
        if (openBefore)
            controller.show();
        Lines lines;
        EXPECT_EQ(failureOf([&] { UIPreviewLiveChecks::checkSettingsWindow(controller, lines.say()); }), QString());
        EXPECT_EQ(lines.said, QStringList { "  ✓ settings window opens" });
        EXPECT_TRUE(waitTurningEvents([&] { return controller.window() == nullptr; }, 10)) << openBefore;
        EXPECT_TRUE(other.isVisible());
        EXPECT_TRUE(unrelated.isVisible());
    }
}

// The widget's place: kept over three presentations, a place below the screen brought onto it at the first
// one, a widget that drifts caught with its places; the two keys put back as found after a pass and a miss.
TEST_F(LiveCheckTest, QuickExportPositionStaysPutAndIsRestored)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const int bottom = area.y() + area.height();
    const QString file = m_scratch.filePath(QStringLiteral("Tavrin.conf"));
    Preferences preferences(file);
    QuickExportHooks hooks;
    hooks.compositor = [this] { return m_compositor; };
    QuickExportController controller(preferences, hooks);

    struct Case {
        const char* name;
        bool drifts;
        QVariant origin; // as found; invalid: absent
        QVariant seen;
    };
    const Case cases[] = {
        { "no keys, steady", false, {}, {} },
        { "the user's keys, steady", false, QStringLiteral("{300, 500}"), false },
        { "the user's keys, drifting", true, QStringLiteral("{300, 500}"), true },
        { "no keys, drifting", true, {}, {} },
    };
    for (const Case& c : cases) {
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.clear();
            if (c.origin.isValid())
                settings.setValue(QStringLiteral("quickExportWidgetOrigin"), c.origin);
            if (c.seen.isValid())
                settings.setValue(QStringLiteral("hasSeenQuickExportWidget"), c.seen);
        }
        const QByteArray before = fileBytes(file);
        QList<QPoint> shownAt; // where each panel stood once it had settled
        const auto settle = [&] {
            waitTurningEvents([] { return false; }, 0.7);
            ASSERT_NE(controller.panel(), nullptr);
            shownAt.append(controller.panel()->bottomLeft());
            if (c.drifts) {
                // Moved once it has arrived (a busy machine may still be running its rise); the window system
                // reports the move back through the event loop.
                EXPECT_TRUE(waitTurningEvents([&] { return !controller.risingTo(); }, 10));
                const QPoint target = controller.panel()->bottomLeft() - QPoint(0, 7);
                controller.panel()->moveBottomLeft(target);
                EXPECT_TRUE(waitTurningEvents([&] { return controller.panel()->bottomLeft() == target; }, 10));
            }
        };
        Lines lines;
        const QString failure = failureOf(
            [&] { UIPreviewLiveChecks::checkQuickExportPosition(controller, m_project, file, lines.say(), settle); });
        if (c.drifts) {
            const QString first = QStringLiteral("(%1.0, %2.0)").arg(area.x() + 24).arg(bottom - 24 - 7);
            EXPECT_TRUE(failure.startsWith(QStringLiteral("quick export widget moved: [") + first + ", "))
                << c.name << ": " << failure.toStdString();
            EXPECT_EQ(lines.said, QStringList()) << c.name;
            EXPECT_EQ(shownAt.size(), 3) << c.name;
        } else {
            EXPECT_EQ(failure, QString()) << c.name;
            EXPECT_EQ(lines.said, QStringList { "  ✓ quick export widget stays put and on screen" }) << c.name;
            ASSERT_EQ(shownAt.size(), 6) << c.name;
            // Both passes open at the on-screen place; the one below the screen is corrected at once.
            for (const QPoint& point : shownAt) {
                EXPECT_EQ(point.x(), area.x() + 24) << c.name;
                EXPECT_LE(point.y(), bottom) << c.name;
            }
            EXPECT_EQ(shownAt.mid(3), QList<QPoint>(3, shownAt.at(3))) << c.name;
        }
        EXPECT_EQ(controller.panel(), nullptr) << c.name;
        QSettings after(file, QSettings::IniFormat);
        EXPECT_EQ(after.value(QStringLiteral("quickExportWidgetOrigin")), c.origin) << c.name;
        EXPECT_EQ(after.contains(QStringLiteral("hasSeenQuickExportWidget")), c.seen.isValid()) << c.name;
        if (c.seen.isValid()) {
            EXPECT_EQ(after.value(QStringLiteral("hasSeenQuickExportWidget")).toBool(), c.seen.toBool()) << c.name;
        }
        EXPECT_EQ(fileBytes(file), before) << c.name;
    }
    // The dismissed panels and models go before the test's folder and compositor do.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window list: with a window manager and three windows of the test's own a count of at least three; on a bare
// X server, whose order says nothing, the skip line.
TEST(UiDumpWindowPicker, CountsTheManagedWindowsOrSkips)
{
    for (const bool managed : { true, false }) {
        PrivateXServer server;
        ASSERT_TRUE(server.running());
        if (managed) {
            ASSERT_TRUE(server.startWindowManager());
        }
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(c), 0);
        {
            TestWindow first(c, 40, 40, 200, 120, 0x2060c0, QStringLiteral("One"));
            TestWindow second(c, 300, 40, 200, 120, 0x20c060, QStringLiteral("Two"));
            TestWindow third(c, 560, 40, 200, 120, 0xc06020, QStringLiteral("Three"));
            xcb_flush(c);
            Lines lines;
            if (managed) {
                // openbox lists them once it has managed them.
                QStringList said;
                waitFor([&] {
                    Lines attempt;
                    UIDumpChecks::checkWindowPicker(attempt.say());
                    said = attempt.said;
                    const QRegularExpression count(QStringLiteral("^  ✓ window server lists (\\d+) visible window"));
                    const QRegularExpressionMatch match = count.match(said.value(0));
                    return match.hasMatch() && match.captured(1).toInt() >= 3;
                });
                ASSERT_EQ(said.size(), 1);
                EXPECT_TRUE(said.first().endsWith(QStringLiteral(" visible window(s), front-most first")))
                    << said.first().toStdString();
                const int count = said.first().section(QLatin1Char(' '), 6, 6).toInt();
                EXPECT_GE(count, 3) << said.first().toStdString();
            } else {
                UIDumpChecks::checkWindowPicker(lines.say());
                EXPECT_EQ(
                    lines.said, QStringList { "  – window picker check skipped (the window list cannot be read)" });
            }
        }
        xcb_disconnect(c);
    }
}

namespace {

// A timer that waits two seconds whatever delay it is given: an autosave that comes too late.
class SlowTimer : public OneShotTimer {
public:
    void start(std::chrono::milliseconds, std::function<void()> fire) override
    {
        m_fire = std::move(fire);
        m_timer.setSingleShot(true);
        QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_fire(); });
        m_timer.start(2000);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

// Open Recent's list written straight into its settings file, as a faulty store would keep it.
void storeRecents(const RecentProjects& recents, const QStringList& list)
{
    QSettings settings(recents.settingsFile(), QSettings::IniFormat);
    settings.setValue(QLatin1String(RecentProjects::key), list);
}

QStringList storedRecents(const RecentProjects& recents)
{
    return QSettings(recents.settingsFile(), QSettings::IniFormat)
        .value(QLatin1String(RecentProjects::key))
        .toStringList();
}

} // namespace

// The document's life end to end, and the faults it catches: a late autosave, an Open Recent that keeps every
// path, one that repeats a path saved again. The user's own Open Recent and autosave folder are never touched,
// and the check's own recents file is gone afterwards.
TEST_F(LiveCheckTest, DocumentLifecycleCatchesLateAutosavesAndBadRecents)
{
    // The user's own Open Recent and autosave slot where the application keeps them, under a home of the test's.
    PrivateTrash trash;
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    const QString config = trash.folder(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const auto restoreConfig = qScopeGuard([&] {
        if (configBefore.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configBefore);
    });
    const QString userData = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Tavrin"));
    writeFile(QDir(config).filePath(QStringLiteral("Tavrin/Tavrin.conf")),
        "[General]\nrecentProjects=/home/someone/Mine.tavrin\n");
    writeFile(QDir(userData).filePath(QStringLiteral("Autosave/autosave.json")), "{\"mine\": true}");
    const QStringList userBefore = folderState(config) + folderState(userData);

    struct Case {
        const char* name;
        UIDumpChecks::DocumentCheckSeams seams;
        bool leftoverCopy;
        QString expected;
    };
    UIDumpChecks::DocumentCheckSeams late;
    late.makeTimer = [] { return std::make_unique<SlowTimer>(); };
    UIDumpChecks::DocumentCheckSeams unlimited;
    unlimited.addRecent = [](const RecentProjects& recents, const QString& bundle) {
        QStringList list = storedRecents(recents);
        list.removeAll(bundle);
        list.prepend(bundle);
        storeRecents(recents, list);
    };
    UIDumpChecks::DocumentCheckSeams repeating;
    repeating.addRecent = [](const RecentProjects& recents, const QString& bundle) {
        QStringList list = storedRecents(recents);
        list.prepend(bundle);
        storeRecents(recents, list.mid(0, RecentProjects::limit));
    };
    const Case cases[] = {
        { "real parts", {}, false, {} },
        { "a leftover copy", {}, true, {} },
        { "a late autosave", late, false, "the unsaved edit did not reach the autosave slot" },
        { "no limit", unlimited, false, "Open Recent kept 15 items" },
        { "a repeated path", repeating, false, "Open Recent is not newest-first without duplicates" },
    };
    for (const Case& c : cases) {
        const QString scratch = trash.folder(QStringLiteral("scratch-") + QString::number(&c - cases));
        const QString bundle = QDir(scratch).filePath(QFileInfo(m_project.url).fileName());
        copyFolder(m_project.url, bundle);
        RecordingProject project = m_project;
        project.url = bundle;
        if (c.leftoverCopy)
            writeFile(QDir(scratch).filePath(QStringLiteral("Copy.tavrin/project.json")), "older");
        const QString recentsFile = QDir(config).filePath(QStringLiteral("Tavrin/app.tavrin.uitest.conf"));
        const qsizetype trashedBefore = trash.trashed().size();
        Lines lines;
        const QString failure = failureOf(
            [&] { UIDumpChecks::checkDocumentLifecycle(project, scratch, recentsFile, lines.say(), c.seams); });
        EXPECT_EQ(failure, c.expected) << c.name;
        EXPECT_EQ(lines.said,
            c.expected.isEmpty()
                ? QStringList { "  ✓ projects: unsaved tracking, save, save as, discard, autosave, recovery, recents" }
                : QStringList())
            << c.name;
        EXPECT_FALSE(QFileInfo::exists(recentsFile)) << c.name;
        EXPECT_EQ(folderState(config) + folderState(userData), userBefore) << c.name;
        if (c.expected.isEmpty()) {
            EXPECT_EQ(RecordingProject::load(bundle).edits.annotations.size(), 1u) << c.name;
            EXPECT_EQ(
                RecordingProject::load(QDir(scratch).filePath(QStringLiteral("Copy.tavrin"))).edits.annotations.size(),
                2u)
                << c.name;
        }
        // Only the leftover copy went, to the Trash, never deleted.
        EXPECT_EQ(trash.trashed().size() - trashedBefore, c.leftoverCopy ? 1 : 0) << c.name;
    }
}

namespace {

const char* const kKey = "Zq9-uitest/key?x";

// A page of one entry of the kind whose full rendition is at `full` ("gif" or "webp").
QByteArray pageOf(const QUrl& full, const char* format, int entries)
{
    QByteArray items;
    for (int i = 0; i < entries; ++i) {
        if (i > 0)
            items += ',';
        items += QByteArray(R"({"slug":"e)") + QByteArray::number(i) + R"(","type":"gif","file":{"sm":{"gif":{"url":")"
            + full.toEncoded() + R"("}},"hd":{")" + format + R"(":{"url":")" + full.toEncoded()
            + R"(","width":4,"height":2}}}})";
    }
    return R"({"result":true,"data":{"data":[)" + items + R"(],"has_next":false}})";
}

// An animated WebP of three coloured frames, made by FFmpeg's encoder.
QByteArray animatedWebp(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("sticker.webp"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=10:duration=0.3", "-c:v", "libwebp_anim",
            "-loop", "0", path });
    EXPECT_TRUE(ffmpeg.waitForFinished(60'000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    return readFile(path);
}

} // namespace

// The GIF service check against a local server: both kinds pass with their counts; a still first GIF is a miss
// that ends the check before stickers; a stopped server and a missing key are skips; no line holds the key.
TEST(UiDumpGifService, PassesMissesAndSkipsAgainstALocalServer)
{
    QTemporaryDir folder;
    const TestCertificate certificate = TestCertificate::make(folder.path());
    const QString settingsFile = folder.filePath(QStringLiteral("Tavrin.conf"));
    const QByteArray keyBefore = qgetenv(GifSearch::kKeyVariable);
    const bool hadKey = qEnvironmentVariableIsSet(GifSearch::kKeyVariable);
    const auto restoreKey = qScopeGuard([&] {
        if (hadKey)
            qputenv(GifSearch::kKeyVariable, keyBefore);
        else
            qunsetenv(GifSearch::kKeyVariable);
    });
    const QByteArray gif = animatedGif(QSize(8, 8), { Qt::red, Qt::green, Qt::blue, Qt::yellow });
    const QByteArray still = animatedGif(QSize(8, 8), { Qt::red });
    const QByteArray sticker = animatedWebp(folder.path());

    struct Case {
        const char* name;
        bool key;
        bool stillFirst;
        bool serverUp;
        QStringList expected;
        std::optional<QString> miss;
        bool stickersAsked;
    };
    const Case cases[] = {
        { "both pass", true, false, true,
            { "  ✓ KLIPY gifs: 2 trending, 3 found, first plays 4 frames as .gif",
                "  ✓ KLIPY stickers: 2 trending, 3 found, first plays 3 frames as .webp" },
            std::nullopt, true },
        { "a still first GIF", true, true, true, { "  ❌ KLIPY: a KLIPY GIFs did not decode as an animation" },
            QStringLiteral("KLIPY: a KLIPY GIFs did not decode as an animation"), false },
        { "a stopped server", true, false, false, { "  – KLIPY check skipped (The GIF service could not be reached.)" },
            std::nullopt, false },
        { "no key", false, false, true, { "  – KLIPY check skipped (no key in the environment)" }, std::nullopt,
            false },
    };
    for (const Case& c : cases) {
        HttpsTestServer server(certificate);
        ASSERT_TRUE(server.start());
        server.setHandler([&](const HttpsTestServer::Request& request) -> std::optional<HttpsTestServer::Response> {
            const bool stickers = request.path.contains("/stickers/");
            const char* format = stickers ? "webp" : "gif";
            const QUrl full = server.url(stickers ? "/media/sticker.webp" : "/media/first.gif");
            if (request.path.endsWith("/trending"))
                return HttpsTestServer::Response { 200, pageOf(full, format, 2) };
            if (request.path.endsWith("/search"))
                return HttpsTestServer::Response { 200, pageOf(full, format, 3) };
            if (request.path == "/media/first.gif")
                return HttpsTestServer::Response { 200, c.stillFirst ? still : gif, "image/gif" };
            if (request.path == "/media/sticker.webp")
                return HttpsTestServer::Response { 200, sticker, "image/webp" };
            return HttpsTestServer::Response { 404, "{}" };
        });
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(QLatin1String(GifSearch::kBaseURLSetting), server.url("/api/v1/").toString());
            // A key in the settings file is never used by the check: only the environment's.
            settings.setValue(QLatin1String(GifSearch::kKeySetting), QStringLiteral("from-the-file"));
        }
        if (c.key)
            qputenv(GifSearch::kKeyVariable, kKey);
        else
            qunsetenv(GifSearch::kKeyVariable);
        if (!c.serverUp)
            server.close();
        GifServiceConnection connection;
        connection.settingsFile = settingsFile;
        connection.trustedAuthorities = QList<QSslCertificate> { certificate.certificate };
        connection.transferTimeoutMs = 10'000;
        Lines lines;
        EXPECT_EQ(UIDumpChecks::checkGifService(connection, lines.say()), c.miss) << c.name;
        EXPECT_EQ(lines.said, c.expected) << c.name;
        bool stickersAsked = false;
        for (const HttpsTestServer::Request& request : server.requests())
            stickersAsked = stickersAsked || request.path.contains("/stickers/");
        EXPECT_EQ(stickersAsked, c.stickersAsked) << c.name;
        if (!c.key || !c.serverUp) {
            EXPECT_TRUE(server.requests().empty()) << c.name;
        }
        const QByteArray encoded = QUrl::toPercentEncoding(QString::fromLatin1(kKey));
        for (const QString& line : lines.said)
            EXPECT_FALSE(line.contains(QLatin1String(kKey)) || line.contains(QLatin1String(encoded))) << c.name;
    }
}

// The wallpaper check over a catalogue of the test's own: one picture renders and is written; an undecodable
// later entry is named; no entry skips; a resolver that ignores the background is caught. The project and its
// bundle stay as they were.
TEST_F(LiveCheckTest, SystemWallpapersLoadAndReplaceTheGradient)
{
    const QString catalogue = m_scratch.filePath(QStringLiteral("share"));
    const QString backgrounds = QDir(catalogue).filePath(QStringLiteral("backgrounds"));
    QImage orange(64, 40, QImage::Format_RGB32);
    orange.fill(QColor(250, 140, 20));
    const QString manifest = QDir(m_project.url).filePath(QStringLiteral("project.json"));
    const QByteArray manifestBefore = fileBytes(manifest);
    const RecordingProject projectBefore = m_project;
    const QImage gradient = StillRenderer::renderNow(m_project, m_compositor, 1.0, 540).image();

    struct Case {
        const char* name;
        QStringList files; // written under backgrounds/, "broken" ones hold no picture
        bool ignoresBackground;
        QString expected;
        QStringList lines;
    };
    const Case cases[] = {
        { "one picture", { "Amber.png" }, false, {}, { "  ✓ system wallpapers: Amber — Amber renders" } },
        { "an undecodable second", { "Amber.png", "Broken.png" }, false, "Broken is listed but will not load", {} },
        { "none", {}, false, {}, { "  – system wallpaper check skipped (none on this computer)" } },
        { "a resolver that ignores the background", { "Amber.png" }, true, "Amber did not replace the gradient", {} },
    };
    for (const Case& c : cases) {
        QDir(backgrounds).removeRecursively();
        QDir().mkpath(backgrounds);
        for (const QString& name : c.files) {
            const QString path = QDir(backgrounds).filePath(name);
            if (name.startsWith(QLatin1String("Broken")))
                writeFile(path, "not a picture");
            else
                ASSERT_TRUE(orange.save(path));
        }
        const QString output = m_scratch.filePath(QStringLiteral("out"));
        QDir(output).removeRecursively();
        QDir().mkpath(output);
        UIDumpChecks::WallpaperCheckSeams seams;
        seams.folders = { backgrounds };
        // A resolver that ignores what it is asked for and gives back the project's own look: the wallpapers
        // load, yet the still keeps the gradient.
        if (c.ignoresBackground)
            seams.resolve = [&](const BackgroundStyle&) { return gradient; };
        Lines lines;
        const QString failure = failureOf(
            [&] { UIDumpChecks::checkSystemWallpapers(m_project, m_compositor, output, lines.say(), seams); });
        EXPECT_EQ(failure, c.expected) << c.name;
        EXPECT_EQ(lines.said, c.lines) << c.name;
        const QImage written(QDir(output).filePath(QStringLiteral("background-system.png")));
        EXPECT_EQ(!written.isNull(), c.name == std::string("one picture")) << c.name;
        if (!written.isNull()) {
            EXPECT_EQ(written.height(), 540) << c.name;
            // The wallpaper fills the corner where the gradient was.
            const QColor corner = written.pixelColor(8, 8);
            EXPECT_GT(corner.red(), 200) << c.name;
            EXPECT_LT(corner.blue(), 80) << c.name;
        }
        EXPECT_EQ(fileBytes(manifest), manifestBefore) << c.name;
        EXPECT_EQ(m_project.render, projectBefore.render) << c.name;
    }
}

// A section that leaves a failure lets the later sections run; the run then ends with that failure, not "✅".
TEST(UiDumpRunner, ALeftFailureEndsTheRunAfterTheLaterSections)
{
    if (!RenderEngine::shared())
        GTEST_SKIP() << "no GPU compositor";
    QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("shots"));
    QStringList ran;
    const std::vector<UIPreviewDump::Section> sections {
        { QStringLiteral("service"),
            [&](UIPreviewDump::Context& run) {
                ran.append(QStringLiteral("service"));
                run.failure = QStringLiteral("KLIPY: the service sent nonsense");
            } },
        { QStringLiteral("wallpapers"),
            [&](UIPreviewDump::Context& run) {
                ran.append(QStringLiteral("wallpapers"));
                // A later failure does not replace the first.
                if (run.failure.isEmpty())
                    run.failure = QStringLiteral("later");
            } },
    };
    testing::internal::CaptureStdout();
    const int status = UIPreviewDump::run({ QStringLiteral("tavrin"), QStringLiteral("--uitest"), output }, sections,
        [&](const QString& scratch) { ran.append(QFileInfo(scratch).fileName().left(14)); });
    const QStringList lines
        = QString::fromStdString(testing::internal::GetCapturedStdout()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ran, (QStringList { QLatin1String(UIPreviewDump::scratchPrefix), "service", "wallpapers" }));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("❌ KLIPY: the service sent nonsense"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(QStringLiteral("✅"))) << line.toStdString();
}
