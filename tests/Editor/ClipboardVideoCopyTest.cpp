#include "EditorTestKit.h"

#include "Editor/ClipboardVideoCopy.h"
#include "Editor/EditorNoticeView.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Editor/ProgressNotice.h"
#include "Controls/Icons.h"
#include "ExportDialog/ExportController.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Waiting.h"
#include "Timeline/TimelineModel.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Every notice the editor showed, as "title | detail", a repeated one once.
struct NoticeLog {
    explicit NoticeLog(EditorNotices& notices)
    {
        QObject::connect(&notices, &EditorNotices::noticeChanged, [this, &notices] {
            const QString line = notices.notice()
                ? notices.notice()->title + QStringLiteral(" | ") + notices.notice()->detail
                : QStringLiteral("(none)");
            if (lines.isEmpty() || lines.back() != line)
                lines << line;
        });
    }
    QStringList lines;
};

void useFormat(Preferences& preferences, ExportFormat format)
{
    ExportSettings settings = preferences.exportSettings();
    settings.format = format;
    preferences.setExportSettings(settings);
}

int percentOf(const QString& line)
{
    const qsizetype at = line.indexOf(QLatin1Char('%'));
    const qsizetype from = line.lastIndexOf(QLatin1Char(' '), at) + 1;
    return line.mid(from, at - from).toInt();
}

} // namespace

TEST(ClipboardVideoCopy, TitlesRoundHalvesAwayAndShowZeroForNoNumber)
{
    const struct {
        double fraction;
        const char* title;
    } cases[] = {
        { 0, "Copying the GIF… 0%" },
        { 0.125, "Copying the GIF… 13%" },
        { 0.994, "Copying the GIF… 99%" },
        { 0.995, "Copying the GIF… 100%" },
        { 1, "Copying the GIF… 100%" },
        { std::numeric_limits<double>::quiet_NaN(), "Copying the GIF… 0%" },
        { std::numeric_limits<double>::infinity(), "Copying the GIF… 0%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardVideoCopy::progressTitle(ExportFormat::gif, c.fraction), QString::fromUtf8(c.title))
            << c.fraction;
    EXPECT_EQ(ClipboardVideoCopy::progressTitle(ExportFormat::video, 0.5), QStringLiteral("Copying the MP4… 50%"));
}

// A real GIF export: progress from 0 % "Preparing" rising in one notice, then the file on the X clipboard as
// another program reads it; a second start meanwhile does nothing, and a change of the export format meanwhile
// leaves the words alone. The file lies in the private clipboard folder under the bundle's name.
TEST(ClipboardVideoCopy, CopiesTheGifToTheClipboard)
{
    EditorWorld world;
    useFormat(*world.preferences, ExportFormat::gif);
    ClipboardVideoCopy copy(world.model.get(), *world.preferences);
    NoticeLog log(world.model->notices());
    int idles = 0;
    QObject::connect(copy.job(), &ExportController::stateChanged,
        [&] { idles += copy.job()->state().kind == ExportController::State::Kind::idle; });

    copy.copyVideo();
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_EQ(log.lines.front(), QStringLiteral("Copying the GIF… 0% | Preparing"));
    const QUuid progress = world.model->notices().notice()->id;
    copy.copyVideo(); // while it runs: nothing
    useFormat(*world.preferences, ExportFormat::video);
    EXPECT_EQ(idles, 0);

    bool oneNotice = true;
    QObject::connect(&world.model->notices(), &EditorNotices::noticeChanged, [&] {
        const auto& notice = world.model->notices().notice();
        if (notice && notice->key == QStringLiteral("clipboard"))
            oneNotice = oneNotice && notice->id == progress;
    });
    ASSERT_TRUE(
        waitTurningEvents([&] { return log.lines.back().startsWith(QStringLiteral("Copied") + QChar(' ')); }, 120))
        << log.lines.join(u'\n').toStdString();
    EXPECT_EQ(log.lines.back(),
        QStringLiteral("Copied the GIF to the clipboard | Paste it into a chat, an email or a document."));
    EXPECT_TRUE(oneNotice);
    EXPECT_EQ(copy.job()->state(), ExportController::State::idle());

    // Percentages never fall and some lie between the first and the last.
    QList<int> percents;
    for (const QString& line : log.lines)
        if (line.startsWith(QStringLiteral("Copying the GIF")))
            percents << percentOf(line);
    ASSERT_GE(percents.size(), 3) << log.lines.join(u'\n').toStdString();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GT(percents.back(), 0);

    const QString file = *ExportController::clipboardDestination(world.model->project(), ExportFormat::gif);
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Demo.gif"));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(
        xclipOutput({ QStringLiteral("-t"), QStringLiteral("text/uri-list") }), QUrl::fromLocalFile(file).toString());
    struct stat folder { };
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// Cancel takes the notice away at once; the clipboard keeps what it held and no file is left.
TEST(ClipboardVideoCopy, CancelLeavesNoFileAndTheClipboardAsItWas)
{
    EditorWorld world;
    useFormat(*world.preferences, ExportFormat::video);
    const QString file = *ExportController::clipboardDestination(world.model->project(), ExportFormat::video);
    QFile::remove(file);
    QGuiApplication::clipboard()->setText(QStringLiteral("what the user copied"));
    ClipboardVideoCopy copy(world.model.get(), *world.preferences);
    NoticeLog log(world.model->notices());

    copy.copyVideo();
    ASSERT_TRUE(world.model->notices().notice());
    EXPECT_EQ(world.model->notices().notice()->title, QStringLiteral("Copying the MP4… 0%"));
    world.model->notices().cancel();
    EXPECT_FALSE(world.model->notices().notice());
    EXPECT_EQ(copy.job()->state(), ExportController::State::idle());

    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.lines.back(), QStringLiteral("(none)"));
    // Neither the movie nor a partial file of it (".Demo.mp4.<hex>.part"); the folder is shared with other copies.
    const QString name = QFileInfo(file).fileName();
    EXPECT_TRUE(QDir(QFileInfo(file).absolutePath())
                    .entryList({ name, QLatin1Char('.') + name + QStringLiteral(".*") }, QDir::Files | QDir::Hidden)
                    .isEmpty());
    EXPECT_EQ(xclipOutput({}), QStringLiteral("what the user copied"));
}

// An editor window of a two-second recording, its preview prepared and the window active; it exports GIFs.
class ClipboardVideoCopyWindow : public testing::Test {
protected:
    void SetUp() override
    {
        Icons::install();
        preferences = std::make_unique<Preferences>(folder.filePath(QStringLiteral("Tavrin.conf")));
        useFormat(*preferences, ExportFormat::gif);
        controller = std::make_unique<EditorWindowController>(EditorServices(*preferences, documentServicesIn(folder)));
        RecordingProject project
            = indexedProject(folder.filePath(QStringLiteral("Keys.tavrin")), { .frameCount = 120, .fps = 10 });
        project.saveManifest();
        ASSERT_TRUE(controller->present(project));
        window = controller->windows().front();
        ASSERT_TRUE(waitTurningEvents([&] { return window->model()->controller() != nullptr; }, 30));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    }

    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<EditorWindowController> controller;
    EditorWindow* window = nullptr;
};

// In the window, Ctrl+C with nothing selected copies the video; pressed again while it runs it does nothing.
TEST_F(ClipboardVideoCopyWindow, CtrlCWithNothingSelectedCopiesTheVideo)
{
    int starts = 0;
    QObject::connect(window->videoCopy()->job(), &ExportController::stateChanged, [&] {
        const ExportController::State& state = window->videoCopy()->job()->state();
        starts += state.kind == ExportController::State::Kind::running && state.stage == QStringLiteral("Preparing");
    });

    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(window->videoCopy()->job()->state().kind, ExportController::State::Kind::running);
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EditorNoticeView* notice = window->view()->stage()->noticeView();
    ASSERT_TRUE(waitTurningEvents([&] { return notice->presence() >= 1; }));
    keepGrab(window->grab().toImage(), QStringLiteral("editor-copying-video.png"));
    ASSERT_TRUE(waitTurningEvents(
        [&] {
            const auto& notice = window->model()->notices().notice();
            return notice && notice->title == QStringLiteral("Copied the GIF to the clipboard");
        },
        120));
    EXPECT_EQ(starts, 1);
}

// A selection of annotations that are no longer in the edit is still a selection of annotations: Ctrl+C copies
// nothing, neither the annotations nor the video, and the clipboard keeps what it held.
TEST_F(ClipboardVideoCopyWindow, CtrlCWithAStaleAnnotationSelectionDoesNothing)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("what the user copied"));
    window->model()->timeline()->setSelection(TimelineSelection::annotation(QUuid::createUuid()));
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->videoCopy()->job()->state(), ExportController::State::idle());
    EXPECT_FALSE(window->model()->notices().notice());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("what the user copied"));
}
