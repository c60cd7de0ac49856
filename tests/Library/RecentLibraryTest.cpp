/*
 * Runs RecentLibrary over real bundles, movies and a settings file in a temporary folder. World
 * writes the bundles and builds the model and the library on top; items() then reads them back as
 * a list of recordings mixed with canvases. Imports run while the test turns the event loop and
 * end with importsFinished. What the application would show is caught on the way: opened editors
 * in OpenedStage, alerts and file panels in AnsweringPrompter. The prompter installs itself
 * globally, so a test creates it before the call that may ask something and keeps it until the
 * imports are over.
 */
#include "Library/RecentLibrary.h"
#include "Controls/Toast.h"
#include "Project/RecentProjects.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace tavrin {
namespace {

using namespace tavrin::test;

// The editors the application state opens, in order, and the failures it reports.
struct OpenedStage : AppStage {
    QStringList opened;
    QStringList errors;
    void presentEditor(const RecordingProject& project, bool) override { opened << project.url; }
    void presentError(const QString& message, const QString&, std::function<void()>) override { errors << message; }
};

// Answers every question at once: alerts with their first button, file panels with `files`.
struct AnsweringPrompter : Prompter {
    QList<Alert> alerts;
    QList<FilePanel> panels;
    // Empty until a test sets it, so a file panel is answered as cancelled by default.
    std::optional<QStringList> files;

    // Installation is global: the constructor puts this object in place and the destructor takes
    // it out again, so no pointer to a dead prompter remains. Two of them at once would undo each
    // other.
    AnsweringPrompter() { Prompter::install(this); }
    ~AnsweringPrompter() override { Prompter::install(nullptr); }
    void alert(QWidget*, const Alert& alert, std::function<void(int)> answer) override
    {
        // Noted before answering, because the answer runs the caller's next steps inside this
        // call.
        alerts << alert;
        answer(0);
    }
    void chooseFiles(QWidget*, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer) override
    {
        panels << panel;
        answer(files);
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }
};

QDateTime at(int minutes)
{
    // A fixed moment in UTC, so at(3) is 09:03 on 1 March 2026 on every machine.
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(minutes * 60);
}

// Returns void because ASSERT_EQ can only leave a function that does. A failure ends this function
// alone; the caller runs on with the test already marked as failed.
void touch(const QString& path, int minutes)
{
    const timespec time { at(minutes).toSecsSinceEpoch(), 0 };
    // The first entry is the access time, the second the modification time; both get the same
    // whole second.
    const timespec times[2] = { time, time };
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// An application state over a scratch settings file and recordings folder, and the library over it.
struct World {
    // The order of the members matters. The paths below are built from this folder, and
    // destruction runs in reverse, so the library goes before the model and the preferences it
    // refers to, and the folder is removed last.
    QTemporaryDir scratch;
    QString settingsFile = scratch.filePath(QStringLiteral("Tavrin.conf"));
    QString recordings = scratch.filePath(QStringLiteral("Recordings"));
    Preferences preferences { settingsFile };
    OpenedStage stage;
    // Held by pointer, as is the library, because both are built in the constructor body, after
    // the recordings folder exists and the preferences name it.
    std::unique_ptr<AppModel> model;
    QList<RecentItem> canvases;
    std::unique_ptr<RecentLibrary> library;

    World()
    {
        QDir().mkpath(recordings);
        preferences.setRecordingsDirectory(recordings);
        model = std::make_unique<AppModel>(
            preferences, settingsFile, scratch.filePath(QStringLiteral("Autosave")), &stage);
        RecentLibrary::Hooks hooks;
        // Reads the list at the moment of each call, so a test may fill canvases after the library
        // has been built.
        hooks.canvases = [this] { return canvases; };
        library = std::make_unique<RecentLibrary>(*model, preferences, settingsFile, hooks);
    }

    // A bundle made at `minutes` past nine, captured for `captured` seconds and edited to `kept` source
    // seconds (none: the manifest has no "edits"; 0: an empty cut list).
    QString bundle(const QString& name, int minutes, double captured = 20, std::optional<double> kept = 20)
    {
        RecordingProject project = makeProject(recordings + QLatin1Char('/') + name + QStringLiteral(".tavrin"), captured);
        project.metadata.createdAt = at(minutes);
        // An empty optional must not reach the second branch, and 0 must be told from it: 0 clears
        // the cut list, another value moves the end of the first segment, so 12.25 of 30 captured
        // seconds are kept.
        if (kept && *kept == 0)
            project.edits.cuts.segments.clear();
        else if (kept)
            project.edits.cuts.segments.front().end = *kept;
        project.save();
        // A saved project is turned into one without edits by taking the key out of the JSON on
        // disk, which is why save() has to run first.
        if (!kept) {
            QFile file(project.path(RecordingProject::manifestFile));
            file.open(QIODevice::ReadOnly);
            QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            manifest.remove(QStringLiteral("edits"));
            // Without Truncate the shorter text would leave the tail of the old manifest behind
            // it, and the file would no longer parse.
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(QJsonDocument(manifest).toJson());
        }
        // Comes last, because creating files inside a directory changes its modification time and
        // would overwrite the one set here.
        touch(project.url, minutes);
        return project.url;
    }

    QStringList names(const QList<RecentItem>& items) const
    {
        QStringList names;
        for (const RecentItem& item : items)
            names << item.name;
        return names;
    }
};

TEST(RecentLibrary, WithNoStoredListTheTenNewestBundlesOfTheFolderBecomeRecent)
{
    World world;
    // The number is padded to two digits, "Take 01" to "Take 12", and a higher number means a
    // later bundle.
    for (int i = 1; i <= 12; ++i)
        world.bundle(QStringLiteral("Take %1").arg(i, 2, 10, QLatin1Char('0')), i);

    // This call has to come before the next check: listing is what the test relies on to fill the
    // recent list. Fifty are asked for and ten come back.
    const QList<RecentItem> items = world.library->items(50);
    EXPECT_EQ(world.model->recentProjects().size(), 10);
    QStringList expected;
    // From 12 down to 3 makes ten names; the two oldest, 01 and 02, stay out.
    for (int i = 12; i >= 3; --i)
        expected << QStringLiteral("Take %1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(world.names(items), expected);
    EXPECT_EQ(world.names(world.library->items(1)), QStringList { QStringLiteral("Take 12") });
}

// One table over the stored recent list: durations with and without an edit, a broken manifest, a canvas that
// shares a recording's date, and the limits.
TEST(RecentLibrary, ListsTheStoredRecentProjectsNewestFirst)
{
    World world;
    // With no edits in the manifest the duration is the captured 42.5 seconds.
    const QString plain = world.bundle(QStringLiteral("No edits"), 1, 42.5, std::nullopt);
    // An empty cut list counts as uncut: the expected duration is the captured 30 seconds, not 0.
    const QString emptyCuts = world.bundle(QStringLiteral("Empty cuts"), 2, 30, 0);
    // The name holds characters that a URL would escape; name and id must still come back exactly
    // as written.
    const QString edited = world.bundle(QStringLiteral("Edited #1 100%"), 3, 30, 12.25);
    const QString broken = world.bundle(QStringLiteral("Broken"), 4);
    QFile brokenManifest(QDir(broken).filePath(QStringLiteral("project.json")));
    ASSERT_TRUE(brokenManifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Cut off in the middle of an object, so the manifest exists but cannot be parsed.
    brokenManifest.write("{\"metadata\": ");
    brokenManifest.close();
    // Writes to the same settings file the model was given, so these four form the stored list
    // that items() goes by.
    const RecentProjects recent(world.settingsFile);
    for (const QString& bundle : { plain, emptyCuts, broken, edited })
        recent.add(bundle);

    RecentItem canvas;
    canvas.kind = RecentItem::Kind::screenshot;
    canvas.canvasID = QUuid(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
    canvas.name = QStringLiteral("Canvas");
    // The same moment as the edited recording, to force a tie in the sorting.
    canvas.date = at(3);
    world.canvases = { canvas };

    const QList<RecentItem> items = world.library->items(50);
    EXPECT_EQ(world.names(items),
        (QStringList { QStringLiteral("Edited #1 100%"), QStringLiteral("Canvas"), QStringLiteral("Empty cuts"),
            QStringLiteral("No edits") }))
        << "the recording sharing the canvas's date comes first; the broken bundle is left out";
    EXPECT_TRUE(world.model->recentProjects().contains(broken)) << "a broken bundle stays recent";

    struct Case {
        QString name;
        std::optional<double> duration;
        QString id;
    };
    // In the order of the list checked above, since the loop pairs both by index. The canvas id is
    // expected in capitals and without the braces it was made from.
    const std::vector<Case> cases {
        { QStringLiteral("Edited #1 100%"), 12.25, QStringLiteral("rec:") + edited },
        { QStringLiteral("Canvas"), std::nullopt, QStringLiteral("shot:E621E1F8-C36C-495A-93FC-0C247A3E6E5F") },
        { QStringLiteral("Empty cuts"), 30, QStringLiteral("rec:") + emptyCuts },
        { QStringLiteral("No edits"), 42.5, QStringLiteral("rec:") + plain },
    };
    // Stops here on a mismatch, as the loop would otherwise read past the end of items.
    ASSERT_EQ(items.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(items[i].duration, cases[i].duration) << cases[i].name.toStdString();
        EXPECT_EQ(items[i].id(), cases[i].id) << cases[i].name.toStdString();
    }
    // bundle() gives the manifest's creation date and the folder's modification time the same
    // value, so this does not tell which of them is used.
    EXPECT_EQ(items[0].date, at(3));
    EXPECT_EQ(world.library->items(1).size(), 1);
    // The limit counts recordings and canvases together: three of the four entries.
    EXPECT_EQ(world.library->items(3).size(), 3);
}

TEST(RecentLibrary, ShortDurationsRoundToWholeSeconds)
{
    // Rounding comes before the split into minutes and hours, so a carry goes all the way up: 59.5
    // becomes 60 and then 1:00, 3599.6 becomes 3600 and then 1:00:00. Hours appear only once there
    // is one: 3725 is 3600 + 2 * 60 + 5.
    const std::vector<std::pair<double, QString>> cases {
        { 75.4, QStringLiteral("1:15") },
        { 59.5, QStringLiteral("1:00") },
        { 59.4, QStringLiteral("0:59") },
        { 3599.6, QStringLiteral("1:00:00") },
        { 3725, QStringLiteral("1:02:05") },
        { 0, QStringLiteral("0:00") },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(shortDuration(seconds), text) << seconds;
}

// Three videos, the second a text file named .mp4: the first and third become projects in the recordings folder
// and open in order; one alert names the second.
TEST(RecentLibrary, ImportsVideosOneAfterAnotherAndNamesTheOneThatFails)
{
    World world;
    AnsweringPrompter prompter;
    QTemporaryDir sources;
    const QString first = sources.filePath(QStringLiteral("First.mov"));
    const QString broken = sources.filePath(QStringLiteral("Notes.mp4"));
    const QString third = sources.filePath(QStringLiteral("Third.mov"));
    writeMovie(first, { .frameCount = 6, .fps = 30 });
    writeMovie(third, { .frameCount = 9, .fps = 30 });
    QFile text(broken);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a movie\n");
    text.close();

    // Connected before the import starts, so that the signal cannot be missed.
    QSignalSpy finished(world.library.get(), &RecentLibrary::importsFinished);
    world.library->importVideos({ first, broken, third });
    ASSERT_TRUE(Toast::current());
    // Read before the event loop turns again, so the toast has to be up when importVideos()
    // returns.
    EXPECT_EQ(Toast::current()->accessibleName(), QStringLiteral("Importing 3 videos…"));
    // One signal stands for the whole batch of three, not one for each video.
    ASSERT_TRUE(waitTurningEvents([&] { return finished.count() == 1; }, 60));

    EXPECT_EQ(world.stage.opened,
        (QStringList { world.recordings + QStringLiteral("/First.tavrin"), world.recordings + QStringLiteral("/Third.tavrin") }));
    ASSERT_EQ(prompter.alerts.size(), 1);
    EXPECT_EQ(prompter.alerts[0].text, QStringLiteral("Notes.mp4 could not be imported."));
    EXPECT_FALSE(prompter.alerts[0].detail.isEmpty());
    EXPECT_NE(prompter.alerts[0].detail, QStringLiteral("std::exception")) << "the failure's own sentence";
    // The project imported last heads the recent list. value(0) gives an empty string for an empty
    // list, which fails the comparison without an out-of-range access.
    EXPECT_EQ(RecentProjects(world.settingsFile).urls().value(0), world.recordings + QStringLiteral("/Third.tavrin"));
}

TEST(RecentLibrary, ImportToastNamesOneVideoOrCountsThem)
{
    World world;
    AnsweringPrompter prompter;
    QTemporaryDir sources;
    QStringList files;
    for (const char* name : { "a.mp4", "b.mp4" }) {
        files << sources.filePath(QString::fromLatin1(name));
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Plain text under a video name makes each import fail, and each failure brings one alert.
        file.write("text");
    }
    QSignalSpy finished(world.library.get(), &RecentLibrary::importsFinished);
    const std::vector<std::pair<QStringList, QString>> cases {
        { files, QStringLiteral("Importing 2 videos…") },
        { { files[0] }, QStringLiteral("Importing a.mp4…") },
    };
    // The second import starts without waiting for the first; its toast must take over at once.
    for (const auto& [videos, toast] : cases) {
        world.library->importVideos(videos);
        ASSERT_TRUE(Toast::current());
        EXPECT_EQ(Toast::current()->accessibleName(), toast);
    }
    // One signal for each call, though the first call carried two files.
    ASSERT_TRUE(waitTurningEvents([&] { return finished.count() == 2; }, 30));
    // Two failures from the first call and one from the second.
    EXPECT_EQ(prompter.alerts.size(), 3);

    // Nothing chosen: no toast, no task.
    Toast::current()->close();
    // Waits for the old toast to go, so that a visible one after the next call could only come
    // from that call.
    ASSERT_TRUE(waitTurningEvents([] { return Toast::current() == nullptr || !Toast::current()->isVisible(); }));
    world.library->importVideos({});
    EXPECT_TRUE(Toast::current() == nullptr || !Toast::current()->isVisible());
    // Gives queued events a turn; a task started for the empty list could otherwise go unnoticed.
    QTest::qWait(0);
    EXPECT_EQ(finished.count(), 2);
}

TEST(RecentLibrary, ChosenFilesAreSortedIntoProjectsVideosAndTheRest)
{
    QTemporaryDir folder;
    const auto path = [&](const char* name) { return folder.filePath(QString::fromLatin1(name)); };
    QDir().mkpath(path("A.tavrin"));
    QDir().mkpath(path("B.TAVRIN"));
    writeMovie(path("Clip.mov"), { .frameCount = 3, .fps = 30 });
    // Opening the temporary file for writing creates it, and its destructor closes it within the
    // same statement.
    QFile(path("Notes.txt")).open(QIODevice::WriteOnly);
    const ChosenFiles sorted = ChosenFiles::sort(
        { path("Clip.mov"), path("B.TAVRIN"), path("A.tavrin"), path("Notes.txt"), path("Missing") });
    EXPECT_EQ(sorted.projects, QStringList { path("A.tavrin") });
    EXPECT_EQ(sorted.videos, QStringList { path("Clip.mov") });
    // Images is the remainder: whatever is neither a project nor a video lands here in the given
    // order, even a path that does not exist. The project suffix is matched by case, so the folder
    // B.TAVRIN is here too.
    EXPECT_EQ(sorted.images, (QStringList { path("B.TAVRIN"), path("Notes.txt"), path("Missing") }));
}

// The open panel starts in the recordings folder with its message, takes bundles as items, opens the chosen
// projects in order; a cancel does nothing.
TEST(RecentLibrary, ImportFileOpensTheChosenProjects)
{
    World world;
    AnsweringPrompter prompter;
    const QString older = world.bundle(QStringLiteral("Older"), 1);
    const QString newer = world.bundle(QStringLiteral("Newer"), 2);
    // Newer before older, the reverse of the dates sorted upwards; the editors must open in the
    // order of the choice.
    prompter.files = QStringList { newer, older };
    world.library->importFile();
    ASSERT_EQ(prompter.panels.size(), 1);
    EXPECT_EQ(prompter.panels[0].title, QStringLiteral("Import File"));
    EXPECT_EQ(prompter.panels[0].message, QStringLiteral("Choose a Tavrin recording, a video, or images to edit."));
    EXPECT_EQ(prompter.panels[0].folder, world.recordings);
    EXPECT_TRUE(prompter.panels[0].multiple);
    EXPECT_TRUE(prompter.panels[0].bundlesAsItems);
    EXPECT_EQ(world.stage.opened, (QStringList { newer, older }));

    prompter.files = std::nullopt;
    world.library->importFile();
    // Still the two from before: the cancelled panel opened nothing.
    EXPECT_EQ(world.stage.opened.size(), 2);
}

} // namespace
} // namespace tavrin
