// The export controller over real GIF and MP4 exports of small bundles, drawn by the GL compositor.
#include "ExportDialog/ExportController.h"

#include "ExportDialogTestKit.h"
#include "Project/OpenDocuments.h"
#include "Project/RecordingProject.h"
#include "Render/RenderEngine.h"
#include "Shell/Prompter.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;
using State = ExportController::State;

namespace {

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, so a missing file and an empty one look the
    // same here; where that matters, the tests ask whether the file exists.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Opening for writing empties an existing file, and the bytes are flushed when the QFile goes
    // out of scope. A failed assertion leaves only this helper, not the test.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList entriesOf(const QString& folder)
{
    // Hidden entries are included because temporary files may start with a dot; without them the
    // checks for leftovers would pass unseen. Sorting by name keeps comparisons with a fixed list
    // stable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

ExportSettings settingsFor(ExportFormat format)
{
    // 720p at 30 frames and the small GIF ask for fewer pixels than the defaults, which shortens
    // the real exports these tests run. The other fields keep their defaults.
    ExportSettings settings = ExportSettings::defaultSettings();
    settings.format = format;
    settings.gifQuality = GIFQuality::small;
    settings.videoQuality = VideoQuality::p720;
    settings.videoFrameRate = 30;
    return settings;
}

class ExportControllerTest : public BundleTest {
protected:
    ExportControllerTest()
        : BundleTest(QStringLiteral("Demo"), QColor(220, 40, 40))
    {
    }
    void SetUp() override
    {
        BundleTest::SetUp();
        // A folder of its own, so that a listing shows only what the exports and the test itself
        // put there.
        QDir(m_folder.path()).mkpath(QStringLiteral("out"));
    }

    QString out(const QString& name) const { return QDir(m_folder.filePath(QStringLiteral("out"))).filePath(name); }
    // A JSON file in the bundle whose "format" says what was last exported. The tests treat its
    // absence as proof that no export was completed.
    QString exportedNote() const { return m_project.path(RecordingProject::exportedFile); }
};

} // namespace

TEST_F(ExportControllerTest, AnExportRunsReportsAndFinishesAfterNotingTheFormat)
{
    for (ExportFormat format : { ExportFormat::gif, ExportFormat::video }) {
        SCOPED_TRACE(format == ExportFormat::gif ? "GIF" : "MP4");
        // Both rounds use the same bundle, so the note of the first has to go, or it could stand
        // in for one the second failed to write.
        QFile::remove(exportedNote());
        ExportController controller;
        // Made before the export starts, because the first state is set during the call itself and
        // would otherwise be missed.
        StateLog log(controller);
        const QString path = out(ExportController::defaultFileName(m_project, format));
        QString noteAtFinish;
        // The note is read inside the signal handler, at the moment the finished state is
        // announced. Reading it after the wait would show that it exists, but not that it was
        // written first.
        QObject::connect(&controller, &ExportController::stateChanged, &controller, [&] {
            if (controller.state().kind == State::Kind::finished)
                noteAtFinish = QString::fromUtf8(readAll(exportedNote()));
        });

        controller.exportProject(m_project, settingsFor(format), path, m_compositor);
        // Checked before any events are turned: the running state is set by the call itself, not
        // by the first report of the job.
        EXPECT_EQ(controller.state(), State::running(0, QStringLiteral("Preparing")));
        ASSERT_TRUE(waitTurningEvents([&] { return controller.state().kind != State::Kind::running; }, 120));
        // Gives late reports the chance to arrive before the log is read; one that came after the
        // end would then be the last entry and fail the check below.
        settleExports();

        ASSERT_EQ(controller.state(), State::finished(path)) << controller.state().message.toStdString();
        // Progress came between "Preparing" and the end, and nothing after the end.
        ASSERT_GE(log.states().size(), 3u);
        EXPECT_EQ(log.states().front(), State::running(0, QStringLiteral("Preparing")));
        EXPECT_EQ(log.states()[1].kind, State::Kind::running);
        EXPECT_EQ(log.states().back(), State::finished(path));
        // An empty or broken note parses to an empty object, so the format reads as an empty
        // string and the comparison fails.
        const QJsonObject note = QJsonDocument::fromJson(noteAtFinish.toUtf8()).object();
        EXPECT_EQ(note.value("format").toString(), format == ExportFormat::gif ? "GIF" : "MP4");
        // Both formats are known by their first bytes. A GIF starts with its signature, while an
        // MP4 starts with a four-byte box size followed by the box type, hence the offset of 4.
        const QByteArray bytes = readAll(path);
        if (format == ExportFormat::gif)
            EXPECT_TRUE(bytes.startsWith("GIF89a"));
        else
            EXPECT_EQ(bytes.mid(4, 4), "ftyp");
        EXPECT_TRUE(entriesOf(m_folder.filePath("out")).contains(QFileInfo(path).fileName()));
        for (const QString& name : entriesOf(m_folder.filePath("out")))
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "temporary file left: " << name.toStdString();
    }
}

TEST_F(ExportControllerTest, CancelIsIdleAtOnceAndLeavesTheOldFileAndNoNote)
{
    const QString path = out(QStringLiteral("Demo.mp4"));
    writeFile(path, "the user's earlier export");
    ExportController controller;
    StateLog log(controller);
    controller.exportProject(m_project, settingsFor(ExportFormat::video), path, m_compositor);
    // No events are turned between start and cancel, so nothing the job reports can have reached
    // the controller yet.
    controller.cancel();
    // Idle before the job has stopped: cancelling changes the state at once and does not wait for
    // the worker.
    EXPECT_EQ(controller.state(), State::idle());
    settleExports();

    // Reports and the completion of the cancelled job arrive late and change nothing.
    EXPECT_EQ(log.states(), (std::vector<State> { State::running(0, QStringLiteral("Preparing")), State::idle() }));
    EXPECT_FALSE(QFileInfo::exists(exportedNote()));
    EXPECT_EQ(readAll(path), "the user's earlier export");
    // The listing holds exactly the earlier file, so the cancelled job has also removed whatever
    // it had begun to write.
    EXPECT_EQ(entriesOf(m_folder.filePath("out")), QStringList { QStringLiteral("Demo.mp4") });
}

TEST_F(ExportControllerTest, CancelThenExportAgainToTheSamePathEndsWithTheNewFile)
{
    const QString path = out(QStringLiteral("Demo.gif"));
    writeFile(path, "old");
    ExportController controller;
    // The cancelled job may still be winding down when the second one starts on the same path. Its
    // late completion must neither change the state of the new job nor take the new file away.
    controller.exportProject(m_project, settingsFor(ExportFormat::gif), path, m_compositor);
    controller.cancel();
    controller.exportProject(m_project, settingsFor(ExportFormat::gif), path, m_compositor);
    settleExports();

    EXPECT_EQ(controller.state(), State::finished(path)) << controller.state().message.toStdString();
    EXPECT_TRUE(readAll(path).startsWith("GIF89a"));
    // Can only come from the second job, since a cancelled one writes no note.
    EXPECT_TRUE(QFileInfo::exists(exportedNote()));
    EXPECT_EQ(entriesOf(m_folder.filePath("out")), QStringList { QStringLiteral("Demo.gif") });
}

TEST_F(ExportControllerTest, AFailureShowsTheExportersSentenceAndKeepsTheOldFile)
{
    const QString path = out(QStringLiteral("Demo.gif"));
    writeFile(path, "old");
    ExportController controller;
    // Without a compositor no frame can be drawn.
    controller.exportProject(m_project, settingsFor(ExportFormat::gif), path, nullptr);
    settleExports();

    EXPECT_EQ(controller.state(), State::failed(QStringLiteral("Rendering failed part-way through the export.")));
    // The old bytes are still there, so the destination is not touched until an export has
    // succeeded.
    EXPECT_EQ(readAll(path), "old");
    EXPECT_FALSE(QFileInfo::exists(exportedNote()));
    EXPECT_EQ(entriesOf(m_folder.filePath("out")), QStringList { QStringLiteral("Demo.gif") });
}

// The library's auto-clear skips bundles in use: each job holds its bundle until it has ended, also when its
// controller (an editor window, the quick-export widget) went first, and also when it was cancelled.
TEST_F(ExportControllerTest, AJobHoldsItsBundleInUseUntilItEnds)
{
    // Declared before the controllers, so it outlives them: they are given a pointer to it.
    OpenDocuments registry;
    {
        ExportController controller;
        // Has to come before the export; the last part of this test shows that a job started
        // without a registry holds nothing.
        controller.setInUse(&registry);
        controller.exportProject(m_project, settingsFor(ExportFormat::gif), out(QStringLiteral("a.gif")), m_compositor);
        EXPECT_TRUE(registry.isInUse(m_project.url)) << "while it runs";
        settleExports();
        ASSERT_EQ(controller.state(), State::finished(out(QStringLiteral("a.gif"))));
        EXPECT_FALSE(registry.isInUse(m_project.url)) << "once it has finished";

        controller.exportProject(m_project, settingsFor(ExportFormat::video), out(QStringLiteral("b.mp4")), m_compositor);
        controller.cancel();
        // The state is already idle here, so it cannot be used to decide whether a bundle is free;
        // the registry follows the job itself.
        EXPECT_TRUE(registry.isInUse(m_project.url)) << "a cancelled job may still be reading the recording";
        settleExports();
        EXPECT_FALSE(registry.isInUse(m_project.url)) << "once the cancelled job has stopped";
    }

    // On the heap, so that the controller can be destroyed while its job is still running.
    auto controller = std::make_unique<ExportController>();
    controller->setInUse(&registry);
    controller->exportProject(m_project, settingsFor(ExportFormat::video), out(QStringLiteral("c.mp4")), m_compositor);
    controller.reset();
    EXPECT_TRUE(registry.isInUse(m_project.url)) << "after its controller went";
    settleExports();
    // Losing the controller is not a cancel: the job runs on to its end and the file is written.
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("c.mp4"))));
    EXPECT_FALSE(registry.isInUse(m_project.url));

    ExportController unheld;
    unheld.exportProject(m_project, settingsFor(ExportFormat::gif), out(QStringLiteral("d.gif")), m_compositor);
    EXPECT_FALSE(registry.isInUse(m_project.url)) << "a controller without a registry holds nothing";
    // Waits for this job too, so that it is not still reading the bundle when the test ends.
    settleExports();
}

TEST(ExportControllerPaths, NextFreeNamesCountUpPerFormat)
{
    QTemporaryDir folder;
    RecordingProject project;
    // Only the name in the path matters here; no bundle exists on disk.
    project.url = folder.filePath(QStringLiteral("Base.tavrin"));
    const auto touch = [&](const QString& name) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(ExportController::defaultFileName(project, ExportFormat::video), "Base.mp4");
    EXPECT_EQ(ExportController::nextFreeDestination(folder.path(), project, ExportFormat::video),
        folder.filePath("Base.mp4"));
    // The plain name counts as the first, so numbering starts at 2. With "Base.mp4" and "Base
    // (2).mp4" taken, the next free name is "Base (3).mp4", while the GIF names are still
    // untouched.
    touch("Base.mp4");
    touch("Base (2).mp4");
    EXPECT_EQ(ExportController::nextFreeDestination(folder.path(), project, ExportFormat::video),
        folder.filePath("Base (3).mp4"));
    EXPECT_EQ(
        ExportController::nextFreeDestination(folder.path(), project, ExportFormat::gif), folder.filePath("Base.gif"));
    // A folder at the name counts as taken too.
    QDir(folder.path()).mkdir(QStringLiteral("Base (3).mp4"));
    EXPECT_EQ(ExportController::nextFreeDestination(folder.path(), project, ExportFormat::video),
        folder.filePath("Base (4).mp4"));
}

// The number of a second export goes after the project's name, which is kept as typed: a "%1" in it is not a place
// for the number or the format.
TEST(ExportControllerPaths, ASecondExportKeepsPercentSignsInTheName)
{
    // QString::arg replaces the lowest marker in the whole string, including text that an earlier
    // call inserted. Filling "%1 (%2).%3" step by step with "Take %1" would give "Take %1
    // (%2).%3", and the number would then land in the name: "Take 2 (%2)". "%L1" is here because
    // arg treats it as a marker as well.
    const struct {
        const char* project;
        ExportFormat format;
        const char* second;
    } cases[] = {
        { "Take %1", ExportFormat::video, "Take %1 (2).mp4" },
        { "Demo %3", ExportFormat::video, "Demo %3 (2).mp4" },
        { "Demo %2", ExportFormat::gif, "Demo %2 (2).gif" },
        { "%1%2%3", ExportFormat::gif, "%1%2%3 (2).gif" },
        { "100% %L1 done", ExportFormat::video, "100% %L1 done (2).mp4" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        QTemporaryDir folder;
        RecordingProject project;
        // Joined with + for the same reason: the name must reach the project without passing
        // through arg.
        project.url = folder.filePath(QString::fromUtf8(c.project) + QStringLiteral(".tavrin"));
        const QString first = ExportController::nextFreeDestination(folder.path(), project, c.format);
        EXPECT_EQ(QFileInfo(first).fileName(), ExportController::defaultFileName(project, c.format));
        // Takes the first name, so the next call has to add a number.
        writeFile(first, "the first export");
        EXPECT_EQ(
            QFileInfo(ExportController::nextFreeDestination(folder.path(), project, c.format)).fileName().toStdString(),
            c.second);
    }
}

TEST(ExportControllerPaths, ClipboardCopiesGoToOnePrivateFolderAndARedirectedFolderIsRefused)
{
    RecordingProject project;
    project.url = QStringLiteral("/nowhere/Take.tavrin");
    const auto first = ExportController::clipboardDestination(project, ExportFormat::video);
    const auto second = ExportController::clipboardDestination(project, ExportFormat::video);
    ASSERT_TRUE(first && second);
    // Clipboard copies are not numbered: the same project and format give the same path again.
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(QFileInfo(*first).fileName(), "Take.mp4");
    const QString folder = ExportController::clipboardFolder();
    EXPECT_EQ(QFileInfo(*first).absolutePath(), folder);
    // Not directly in the temporary folder, which is commonly shared by all users of the machine.
    EXPECT_NE(QFileInfo(folder).absolutePath(), QDir::tempPath());
    EXPECT_TRUE(folder.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
    // lstat looks at the name itself, where stat would follow a link and report the folder it
    // points to.
    struct stat info { };
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    // Read, write and search for the owner, nothing for the group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700);

    // Loosened permissions are tightened again.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(ExportController::clipboardDestination(project, ExportFormat::gif));
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700);

    // A symbolic link planted at the folder's name is not followed.
    QTemporaryDir elsewhere;
    // The real folder has to go first, since a link cannot be made at a name that is taken.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    QString error;
    EXPECT_FALSE(ExportController::clipboardDestination(project, ExportFormat::video, &error));
    EXPECT_EQ(error, QStringLiteral("The folder %1 is a link, not a private folder of this user.").arg(folder));
    // Removes the link and not the folder it points to, which frees the name for the cases below.
    QFile::remove(folder);

    // Whatever else is in the folder's way is named as it is; nothing there is changed.
    const struct {
        const char* name;
        std::function<bool()> make;
        QString said;
    } ways[] = {
        { "a file",
            [&] {
                QFile file(folder);
                return file.open(QIODevice::WriteOnly);
            },
            QStringLiteral("The folder %1 is a file, not a folder.") },
        { "another user's folder",
            [&] { return QDir().mkdir(folder) && ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0; },
            QStringLiteral("The folder %1 belongs to another user.") },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Giving a folder to another user takes root rights on Linux, so the second case can only
        // be set up when the tests run with them.
        ASSERT_TRUE(way.make());
        struct stat before { };
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &before), 0);
        error.clear();
        EXPECT_FALSE(ExportController::clipboardDestination(project, ExportFormat::video, &error));
        EXPECT_EQ(error, way.said.arg(folder));
        struct stat after { };
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &after), 0);
        // The mode and the owner are as before, so the refusal comes before any attempt to tighten
        // permissions, unlike for a loosened folder of the user's own.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        // The first call clears the file case and the second the folder case; the name must be
        // free before the next round can set up its own.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }
}

TEST(ExportControllerPaths, TheSavePanelStartsWithTheDefaultNameAndACancelGivesNothing)
{
    struct AnsweringPrompter : Prompter {
        // Empty to begin with, which is how a cancelled panel answers.
        std::optional<QStringList> answer;
        FilePanel asked;
        void alert(QWidget*, const Alert&, std::function<void(int)>) override { }
        void chooseFiles(
            QWidget*, const FilePanel& panel, std::function<void(std::optional<QStringList>)> done) override
        {
            asked = panel;
            // Answers within the call, so the result can be checked as soon as chooseDestination
            // returns, without turning events.
            done(answer);
        }
        void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)>) override { }
    } prompter;
    Prompter::install(&prompter);
    RecordingProject project;
    project.url = QStringLiteral("/nowhere/Take.tavrin");

    // Starts with a value the callback would not deliver, so that a cancel reported as nothing can
    // be told from a callback that never ran.
    std::optional<QString> chosen = QStringLiteral("unset");
    ExportController::chooseDestination(nullptr, project, ExportFormat::gif, [&](auto path) { chosen = path; });
    EXPECT_EQ(chosen, std::nullopt);
    EXPECT_TRUE(prompter.asked.save);
    // The panel's folder field carries the proposed file name too, as the last part of its path.
    EXPECT_EQ(QFileInfo(prompter.asked.folder).fileName(), "Take.gif");

    prompter.answer = QStringList { QStringLiteral("/somewhere/picked.gif") };
    ExportController::chooseDestination(nullptr, project, ExportFormat::gif, [&](auto path) { chosen = path; });
    EXPECT_EQ(chosen, QStringLiteral("/somewhere/picked.gif"));
    // The installed pointer refers to a local object, so it has to be withdrawn before the test
    // returns. The checks above are expectations, which do not return early and skip this line.
    Prompter::install(nullptr);
}
