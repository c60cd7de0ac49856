// Runs the built `tavrin --selftest` as a child process, as a user would, with its home and temporary
// folders pointed at scratch folders of the test.
#include "SelfTest/SelfTest.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ReportLines.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <map>

using namespace tavrin;
using tavrin::test::reportMismatches;
using tavrin::test::writeFile;

namespace {

// An exit code of -1 stands for a run that crashed or did not finish, so it cannot be taken for
// the 0 or 1 that the program returns itself.
struct Outcome {
    int exitCode = -1;
    QStringList lines;
};

// The lines of the screenshot checks when they pass.
QStringList screenshotReport()
{
    // A line between slashes is a regular expression, so its literal brackets are escaped; the
    // others have to match as they stand. The size 696x376 given here is also the size that
    // canvas.png is checked for.
    return {
        QStringLiteral("  ✓ screenshots: canvas fits its images with 38px padding, fixed shapes contain them"),
        QStringLiteral("  ✓ screenshots: row and column arrangements, spaced and centred"),
        QStringLiteral("  ✓ screenshots: renders at 1× — 696x376, rounded, shadowed"),
        QStringLiteral("  ✓ screenshots: crop narrows the window without moving the picture"),
        QStringLiteral("/  ✓ screenshots: blur flattens what is under it \\(contrast \\d+ → \\d+\\)/"),
        QStringLiteral("  ✓ screenshots: annotations stay put as the canvas grows around them"),
        QStringLiteral("  ✓ screenshots: the canvas grows to hold an arrow past its edge (220 → 639px)"),
        QStringLiteral("  ✓ screenshots: captions render where they are placed, not at an anchor"),
        QStringLiteral("  ✓ screenshots: a drag holds the scale while the canvas grows; letting go refits"),
        QStringLiteral("  ✓ screenshots: Row in the inspector lays the images out side by side"),
        QStringLiteral("  ✓ screenshots: auto-clear takes the oldest raw first, never what is on the canvas"),
        QStringLiteral("  ✓ screenshots: canvases round-trip and are listed once edited; the open one is kept"),
        QStringLiteral("  ✓ annotations: selection is a set — shift-click adds, takes away, and never empties"),
        QStringLiteral("  ✓ annotations: clipboard round-trips through the pasteboard, and a copy is re-minted"),
    };
}

// The report of a run in which every built check passes, after the workspace line and before the artefacts
// line; a line given as a pattern holds measured numbers. A check that gets built replaces its skip line
// here by its pass lines.
QStringList passingReport()
{
    // Keep these lines in the order the run prints them. The failing runs below find their last
    // good line in this list and expect exactly what stands before it, so a line out of place
    // breaks those cases too.
    QStringList lines {
        QStringLiteral("  ✓ synthesising capture.mov"),
        QStringLiteral("  ✓ project bundle round-trips"),
        QStringLiteral("/  ✓ zoom planner: \\d+ segments, peak \\d+\\.\\d\\dx, max step \\d+\\.\\dpx/"),
        QStringLiteral("  ✓ zoom toggle off produces an identity track"),
        QStringLiteral("/  ✓ geometry: \\d+x\\d+, plate at \\(\\d+, \\d+\\), corners rounded/"),
        QStringLiteral("/  ✓ gradient background varies by \\d+ across the frame/"),
        QStringLiteral("/  ✓ shadow darkens the background beside the plate \\(\\d+ -> \\d+\\)/"),
        QStringLiteral("  ✓ cut list: split, delete, and both time mappings"),
        QStringLiteral("  ✓ cut rebasing: annotations trimmed, moved or dropped, and a take split at the cut"),
        QStringLiteral("  ✓ legacy bundle: captions migrate into annotations"),
        QStringLiteral("  ✓ video import: upright video copied into a project"),
        QStringLiteral("  ✓ video import: sideways phone video turned upright"),
        QStringLiteral("  ✓ added clips: sideways video fitted upright mid-recording, zoom and cursor stand down"),
        QStringLiteral("/  ✓ added clips: export runs the whole timeline \\(9\\.\\d s\\)/"),
        QStringLiteral("  ✓ added clips: image clip at the end; deleting the recording takes its annotations"),
        QStringLiteral("  ✓ audio: two capture tracks apart, a clip's sound on its own, an import, mute as a mix and "
                       "delete as a missing track"),
        QStringLiteral("  ✓ subtitles: narration counts as a source, muted and deleted tracks do not, and placed words "
                       "are not mapped through the cuts twice"),
        QStringLiteral("  ✓ new caption: starts 1s early, keeps 3s at the timeline end, top centre on dark"),
        QStringLiteral(
            "/  ✓ captions: \\d+ pixels changed, absent outside range, default lands top centre, dragged ones "
            "land where dropped and stay in frame/"),
        QStringLiteral("  ✓ shapes: box outlines and fills, arrow reaches its target with a wider head"),
        QStringLiteral("  ✓ circle: touches its box's sides but not its corners, outlined and filled"),
        QStringLiteral("  ✓ drawing: the rendered line follows the stroke, and moves with the shape"),
        QStringLiteral("  ✓ title bar: light and dark, traffic lights, sits above the recording and fits"),
        QStringLiteral("  ✓ subtitles: sentence breaks, two balanced lines, no overlaps, cuts and speed mapped"),
        QStringLiteral("  ✓ subtitle style: one change restyles every subtitle; captions keep their shape across aspect "
                       "ratios"),
        QStringLiteral("  ✓ transcription: right track, words on the recording's clock, into subtitles"),
        QStringLiteral("/  ✓ anchoring: box tracks the \\d+\\.\\d\\dx punch-in, floating box stays put, \\d+px apart/"),
        QStringLiteral(
            "/  ✓ image: imported to the bundle, centred where dropped, \\d+\\.\\d\\d:1 proportions kept, moves "
            "without reloading/"),
        QStringLiteral("/  ✓ cut export: 6s -> \\d+\\.\\d\\ds, zoom plan moved with it/"),
        QStringLiteral("/  ✓ cut export with sound: narration follows the picture \\(\\d+\\.\\d\\ds -> "
                       "\\d+\\.\\d\\ds\\)/"),
        QStringLiteral("  ✓ clip speed: mappings scale, splits keep speed, old clips play at 1x"),
        QStringLiteral("  ✓ editor saves write project.json only; cursor.json untouched"),
        QStringLiteral("  ✓ zoom removal: camera stays wide, others kept, survives retiming, restores"),
        QStringLiteral("  ✓ animated GIF: frames on time, zero delay read as 100ms, loops from its start"),
        QStringLiteral("  ✓ KLIPY: GIFs and stickers decode, ads skipped, paging and errors carried"),
        QStringLiteral("/  ✓ branding: logo placed and proportioned, grid/diagonal/centre watermarks stay on the "
                       "recording \\(\\d+% diagonal cover\\)/"),
        QStringLiteral("/  ✓ clip speed export: 0\\.5x \\+ 4x -> \\d+\\.\\d\\ds, camera kept pace/"),
        QStringLiteral("/  ✓ camera PiP: \\d+px circle at \\(\\d+, \\d+\\), mirrored, offset respected/"),
        QStringLiteral("  ✓ padding change reuses the camera and cursor plans"),
        QStringLiteral("/  ✓ zoom style change re-plans the camera \\(\\d+\\.\\d\\dx -> \\d+\\.\\d\\dx\\)/"),
        QStringLiteral("  ✓ cursor smoothing change rebuilds the cursor track"),
        QStringLiteral("/  ✓ heavy cursor smoothing adds no lag \\(\\d+ px halfway through a 1000 px sweep\\)/"),
        QStringLiteral("/  ✓ vertical 9:16: \\d+x\\d+, plate \\d+x\\d+ inset \\d+px/"),
    };
    // The screenshot checks run between the vertical format and the two exports. Their lines are a
    // list of their own because a run with --screenshots-only prints just these.
    lines << screenshotReport();
    lines << QStringList {
        QStringLiteral("/  ✓ mp4: \\d+x720, \\d+\\.\\d\\ds, \\d+KB, rendered in \\d+\\.\\ds/"),
        QStringLiteral("/  ✓ gif: 720x\\d+, \\d+ frames, \\d+(\\.\\d+)?ms delay, \\d+KB, encoded in \\d+\\.\\ds/"),
    };
    return lines;
}

// A home and a temporary folder of the run's own, so that the artefacts land in a desktop folder the test
// owns and a workspace left behind would show.
class SelfTestRun : public ::testing::Test {
protected:
    // Lies below the run's HOME, so the real desktop of whoever runs the tests is not touched.
    QString desktopFolder() const { return m_home.filePath(QStringLiteral("Desktop/tavrin-selftest")); }
    QString temporaryFolder() const { return m_temporary.path(); }

    // Starts tavrin with the arguments; `setting` is one more environment variable and its value.
    void startTavrin(QProcess& process, const QStringList& arguments, const std::pair<QString, QString>& setting = {}) const
    {
        // Starts from this process's environment, so the child keeps the search path, display and
        // the like, and then replaces what would lead it to the user's own folders.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        // Set as well as HOME because an inherited XDG_CONFIG_HOME takes precedence over the
        // .config folder in the home.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("TMPDIR"), m_temporary.path());
        // A value left in the developer's shell would make a passing run fail. It is removed
        // before the extra setting goes in, so that the failing case can still set it.
        environment.remove(QStringLiteral("TAVRIN_SELFTEST_FAIL"));
        if (!setting.first.isEmpty())
            environment.insert(setting.first, setting.second);
        process.setProcessEnvironment(environment);
        // Errors and warnings go to the test's own error output, where they can be read, and stay
        // out of the report lines that are compared.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The program is found relative to the test binary, so the test needs the build tree's
        // layout and works from any current folder.
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tavrin"), arguments);
    }

    // Runs tavrin to its end.
    Outcome runTavrin(const QStringList& arguments, const std::pair<QString, QString>& setting = {}) const
    {
        QProcess process;
        startTavrin(process, arguments, setting);
        Outcome outcome;
        // Five minutes for a whole run. This also returns false when the program could not be
        // started. The killed child is waited for, and the caller gets the exit code -1 and no
        // lines.
        if (!process.waitForFinished(300'000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "tavrin " << arguments.join(' ').toStdString() << " did not finish";
            return outcome;
        }
        // After a crash the exit code means nothing, so it is replaced by -1.
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Output that ends in a line break splits into one empty string too many: "a\n" gives "a"
        // and "". Only that one is removed below, as the blank lines within the report are part of
        // what is compared.
        outcome.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        if (!outcome.lines.isEmpty() && outcome.lines.last().isEmpty())
            outcome.lines.removeLast();
        return outcome;
    }

    // What the temporary folder holds after a run: nothing, when the run cleaned up.
    QStringList leftInTemporary() const
    {
        // Hidden and system entries are listed too, the latter so that broken links and sockets
        // left behind do not go unseen.
        return QDir(m_temporary.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Both folders are new for each test and are deleted with the fixture, so no test sees
    // another's artefacts. They are separate so that the temporary one can be expected to be empty
    // after a run.
    QTemporaryDir m_home;
    QTemporaryDir m_temporary;
};

// Every entry below a folder (links as links, never followed) with its size, time and link target.
std::map<QString, QString> snapshot(const QString& folder)
{
    // Keyed by the path relative to the folder and sorted, so two snapshots compare equal whatever
    // order the file system lists entries in. A folder that does not exist gives an empty map.
    std::map<QString, QString> entries;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The time is taken in milliseconds, so a file that was rewritten with the same bytes
        // still counts as changed.
        entries[QDir(folder).relativeFilePath(info.filePath())]
            = QStringLiteral("%1 %2 %3")
                  .arg(info.size())
                  .arg(info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch())
                  .arg(info.isSymLink() ? info.symLinkTarget() : QString());
    }
    return entries;
}

} // namespace

// One sequence in which each step uses what the last one left: a passing run fills the desktop
// folder, failing runs must not touch it, and another passing run replaces it. The steps cannot be
// reordered or split into tests of their own, because each test starts with an empty home.
TEST_F(SelfTestRun, PassingRunReportsEveryCheckAndAFailingRunKeepsItsArtefacts)
{
    const Outcome passing = runTavrin({ QStringLiteral("--selftest") });
    ASSERT_EQ(passing.exitCode, 0) << passing.lines.join('\n').toStdString();
    ASSERT_FALSE(passing.lines.isEmpty());
    // The workspace's name ends differently each time, so this line is checked by its beginning
    // and left out of the comparison with mid(1).
    EXPECT_TRUE(passing.lines.first().startsWith(
        QStringLiteral("workspace: ") + temporaryFolder() + QStringLiteral("/tavrin-selftest-")));
    QStringList expected = passingReport();
    // After the checks come a blank line, the artefact folder, another blank line and the verdict.
    expected << QString() << QStringLiteral("artefacts: ") + desktopFolder() << QString()
             << QStringLiteral("✅ all self-tests passed");
    // Compared with an empty list rather than by its size, so a failure prints the lines that
    // differ.
    EXPECT_EQ(reportMismatches(passing.lines.mid(1), expected), QStringList());
    EXPECT_EQ(leftInTemporary(), QStringList());

    const QDir artefacts(desktopFolder());
    EXPECT_TRUE(QFileInfo(artefacts.filePath(QLatin1String(SelfTest::artefactMarker))).isFile());
    EXPECT_EQ(QImage(artefacts.filePath(QStringLiteral("frame.png"))).size(), QSize(1728, 1080));
    EXPECT_EQ(QImage(artefacts.filePath(QStringLiteral("canvas.png"))).size(), QSize(696, 376));
    // A lower bound that tells a real movie or GIF from an empty or cut-off file, without fixing
    // the encoder's exact size.
    for (const char* file : { "out.mp4", "out.gif" })
        EXPECT_GT(QFileInfo(artefacts.filePath(QLatin1String(file))).size(), 10'000) << file;
    for (const char* file : { "capture.mov", "camera.mov", "project.json", "cursor.json" })
        EXPECT_GT(QFileInfo(artefacts.filePath(QStringLiteral("Synthetic.tavrin/") + QLatin1String(file))).size(), 0)
            << file;

    // A later failing run stops at the failing step and leaves the passing run's artefacts as they were.
    writeFile(artefacts.filePath(QStringLiteral("notes.txt")), "mine");
    // Placed inside the bundle, while notes.txt lies beside it: the last run has to remove the one
    // and keep the other. Both are written before the snapshot, so the failing runs are held to
    // leaving them alone as well.
    writeFile(artefacts.filePath(QStringLiteral("Synthetic.tavrin/stale.txt")), "from an older run");
    const auto before = snapshot(desktopFolder());
    struct Failure {
        const char* name;
        std::pair<QString, QString> setting;
        QString lastLine; // the last line of the passing report that the failing run prints
        QString message;
    };
    // Each last line is the one just before the step that fails: the shadow line comes right
    // before the cut list line, and the zoom toggle line right before the geometry line.
    const Failure failures[] = {
        { "a failing check", { QStringLiteral("TAVRIN_SELFTEST_FAIL"), QStringLiteral("cut list") },
            QStringLiteral("/  ✓ shadow darkens the background beside the plate \\(\\d+ -> \\d+\\)/"),
            QStringLiteral("injected failure at the cut list check (TAVRIN_SELFTEST_FAIL)") },
        // Without an EGL vendor there is no GPU device: the run ends where it makes its compositor.
        { "no GPU device",
            { QStringLiteral("__EGL_VENDOR_LIBRARY_FILENAMES"), QStringLiteral("/nonexistent/egl-vendor.json") },
            QStringLiteral("  ✓ zoom toggle off produces an identity track"),
            QStringLiteral("No GPU device is available on this computer.") },
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        const Outcome failing = runTavrin({ QStringLiteral("--selftest") }, failure.setting);
        EXPECT_EQ(failing.exitCode, 1);
        const QStringList report = passingReport();
        // Without this a line reworded in the report would not be found, indexOf would give -1,
        // and mid(0, 0) would expect an empty report.
        ASSERT_TRUE(report.contains(failure.lastLine));
        // The + 1 keeps the last good line itself. What follows is a blank line and the failure,
        // with no artefacts line, since a failing run does not save any.
        expected = report.mid(0, report.indexOf(failure.lastLine) + 1);
        expected << QString() << QStringLiteral("❌ ") + failure.message;
        EXPECT_EQ(reportMismatches(failing.lines.mid(1), expected), QStringList());
        // Sizes, times and names all have to be the same, so even a copy that wrote identical
        // files again would fail here.
        EXPECT_EQ(snapshot(desktopFolder()), before);
        EXPECT_EQ(leftInTemporary(), QStringList());
    }

    // The next passing run replaces what runs wrote there, and only that. It finds no speech model, so its
    // transcription check skips, and the run still passes.
    const QString noModels = QDir(temporaryFolder()).filePath(QStringLiteral("no-speech-models"));
    // An existing but empty folder, so the child finds no speech model even on a machine that has
    // one installed.
    ASSERT_TRUE(QDir().mkpath(noModels));
    const Outcome again = runTavrin({ QStringLiteral("--selftest") }, { QStringLiteral("TAVRIN_SPEECH_MODELS"), noModels });
    // Made by the test inside the temporary folder, so it has to go before that folder is checked
    // for leftovers at the end.
    ASSERT_TRUE(QDir(noModels).removeRecursively());
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.lines.contains(
        QStringLiteral("  – transcription check skipped (English speech model not installed)")));
    EXPECT_TRUE(again.lines.contains(QStringLiteral("artefacts: ") + desktopFolder()));
    // Shows that the bundle is replaced as a whole: copying over the old one would have left this
    // file in it.
    EXPECT_FALSE(QFileInfo::exists(artefacts.filePath(QStringLiteral("Synthetic.tavrin/stale.txt"))));
    EXPECT_TRUE(QFileInfo(artefacts.filePath(QStringLiteral("Synthetic.tavrin/project.json"))).isFile());
    EXPECT_TRUE(QFileInfo(artefacts.filePath(QStringLiteral("notes.txt"))).isFile()) << "a file no run wrote went";
    EXPECT_EQ(leftInTemporary(), QStringList());
}

// Run on a desktop whose clipboard holds the user's words: the annotation clipboard check copies through a board of
// its own, and the words are still there afterwards.
TEST_F(SelfTestRun, ScreenshotsOnlyWritesNoFixtureAndNoArtefacts)
{
    // The clipboard belongs to an X server, so the test uses one of its own and leaves the
    // developer's clipboard alone.
    test::PrivateXServer desktop;
    ASSERT_TRUE(desktop.running());
    QProcess owner;
    owner.start(QStringLiteral("xclip"), { QStringLiteral("-selection"), QStringLiteral("clipboard") });
    owner.write("the user words");
    // xclip reads its input to the end before it takes the clipboard, so without closing the
    // channel it would wait for more and the ASSERT below would time out.
    owner.closeWriteChannel();
    ASSERT_TRUE(owner.waitForFinished(10000));
    // Asks the server anew at each call, so the same function serves for waiting until the words
    // are there and for checking them after the run.
    const auto clipboard = [] {
        return test::commandOutput(QStringLiteral("xclip"), { QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard") });
    };
    // xclip hands the words to a copy of itself in the background, which takes the clipboard when it gets to it:
    // on a loaded machine the clipboard was read empty just after the first process ended.
    ASSERT_TRUE(test::waitFor([&] { return clipboard() == QStringLiteral("the user words"); }))
        << clipboard().toStdString();

    // The xcb platform connects the child to an X server, so a check that used the desktop's
    // clipboard would replace the words. Under a platform without that connection they would
    // survive whatever the check did.
    const Outcome outcome = runTavrin({ QStringLiteral("--selftest"), QStringLiteral("--screenshots-only") },
        { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb") });
    EXPECT_EQ(clipboard(), QStringLiteral("the user words"));
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_FALSE(outcome.lines.isEmpty());
    EXPECT_TRUE(outcome.lines[0].startsWith(QStringLiteral("workspace: ")));
    // The report goes from the screenshot lines straight to the verdict; there is no line for the
    // fixture or for the artefacts.
    QStringList expected = screenshotReport();
    expected << QString() << QStringLiteral("✅ all self-tests passed");
    EXPECT_EQ(reportMismatches(outcome.lines.mid(1), expected), QStringList());
    EXPECT_FALSE(QFileInfo::exists(desktopFolder()));
    EXPECT_EQ(leftInTemporary(), QStringList());
}

// The self-test replaces only a folder that it made itself. Here the folder lacks the marker, or
// is a link to one that has it; both runs have to pass, say that nothing was copied, and leave the
// folder and the link's target as they were.
TEST_F(SelfTestRun, ArtefactFolderOfSomeoneElseIsLeftAlone)
{
    struct Case {
        const char* name;
        // Gets the artefact folder's path and a second path outside the desktop, which only the
        // link case uses.
        std::function<void(const QString& folder, const QString& elsewhere)> prepare;
    };
    const QByteArray marker = SelfTest::artefactMarker;
    const Case cases[] = {
        { "a folder of the user's",
            [&](const QString& folder, const QString&) { writeFile(folder + "/notes.txt", "mine"); } },
        { "a link to a folder that holds the marker",
            [&](const QString& folder, const QString& elsewhere) {
                // Looking for the marker through the link would find it and take the target for a
                // folder of the self-test's own. The file in its Synthetic.tavrin would then be
                // lost when the bundle is replaced.
                writeFile(elsewhere + "/" + marker, "made by the self-test");
                writeFile(elsewhere + "/Synthetic.tavrin/keep.txt", "mine");
                // Makes the parent only. The artefact folder itself must not exist yet, or the
                // link could not be created in its place.
                QDir().mkpath(QFileInfo(folder).path());
                ASSERT_TRUE(QFile::link(elsewhere, folder));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = desktopFolder();
        const QString elsewhere = m_home.filePath(QStringLiteral("elsewhere"));
        // Both cases share one home, so what the first left behind is cleared; the link case needs
        // the artefact folder's path to be free.
        QDir(m_home.filePath(QStringLiteral("Desktop"))).removeRecursively();
        QDir(elsewhere).removeRecursively();
        c.prepare(folder, elsewhere);
        // The first snapshot covers the whole desktop folder, so a new folder beside the old one
        // would show, and a link is recorded with its target. The second covers the files behind
        // the link.
        const auto desktopBefore = snapshot(m_home.filePath(QStringLiteral("Desktop")));
        const auto elsewhereBefore = snapshot(elsewhere);

        const Outcome outcome = runTavrin({ QStringLiteral("--selftest") });
        // Not being able to place the artefacts is no failure in this case, unlike a copy that
        // goes wrong.
        EXPECT_EQ(outcome.exitCode, 0);
        // Guards the index below. The report ends in the artefacts line, a blank line and the
        // verdict, so the artefacts line is third from the end.
        ASSERT_GE(outcome.lines.size(), 4);
        EXPECT_EQ(outcome.lines.last(), QStringLiteral("✅ all self-tests passed"));
        EXPECT_EQ(outcome.lines[outcome.lines.size() - 3],
            QStringLiteral("artefacts: not copied; %1 was not made by the self-test, so it is left as it is")
                .arg(folder));
        EXPECT_EQ(snapshot(m_home.filePath(QStringLiteral("Desktop"))), desktopBefore);
        EXPECT_EQ(snapshot(elsewhere), elsewhereBefore);
        EXPECT_EQ(leftInTemporary(), QStringList());
    }
}

// An interrupted run still removes its workspace and ends with 128 + the signal's number.
TEST_F(SelfTestRun, ASignalledRunRemovesItsWorkspace)
{
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal);
        QProcess process;
        startTavrin(process, { QStringLiteral("--selftest") });
        QString workspace;
        // Waiting for the workspace line makes sure that the child has its folder before the
        // signal is sent. The loop also ends when the child exits or prints nothing for 60
        // seconds, and the ASSERT below then reports it.
        while (workspace.isEmpty() && process.waitForReadyRead(60'000)) {
            // Output can arrive in pieces; reading whole lines only keeps a half-printed path from
            // being taken for the workspace.
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                // The prefix "workspace: " is 11 characters long, so mid(11) leaves the path.
                if (line.startsWith(QStringLiteral("workspace: ")))
                    workspace = line.mid(11);
            }
        }
        ASSERT_FALSE(workspace.isEmpty()) << "no workspace line";
        // The folder has to exist now, or its absence at the end would prove nothing.
        ASSERT_TRUE(QFileInfo(workspace).isDir());

        // Sent with kill() because QProcess::terminate can send only SIGTERM, and the test needs
        // SIGINT as well.
        ASSERT_EQ(::kill(pid_t(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(60'000));
        // A process that dies of a signal is reported as a crash, so a normal exit shows that the
        // run handled the signal and ended by itself. The code is 143 for SIGTERM (15) and 130 for
        // SIGINT (2).
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 128 + signal);
        // Holds the output not yet read by the loop above. It is trimmed before the split, as the
        // final line break would otherwise make the last line empty.
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
        EXPECT_EQ(lines.last(), QStringLiteral("❌ interrupted by signal %1").arg(signal));
        EXPECT_FALSE(QFileInfo::exists(workspace));
        EXPECT_EQ(leftInTemporary(), QStringList());
        // An interrupted run saves no artefacts, so the desktop folder must not even have been
        // created.
        EXPECT_FALSE(QFileInfo::exists(desktopFolder()));
    }
}
