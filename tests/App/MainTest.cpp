/*
 * Checks how the program's start-up turns its command line into a mode, paths and an exit status.
 * The decision and decoding tests feed tables of arguments to static functions of Main and compare
 * plain values, so they need no window or file. The waiting tests run a small job while the main
 * thread's event loop keeps turning. The last test starts the built program as a child process
 * with a changed environment and judges it from outside, by its exit and its error output.
 */
#include "App/Main.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

struct DecideCase {
    const char* name;
    QStringList arguments;
    Main::Mode mode;
    std::optional<QString> open;
    std::optional<QString> screenshots;
    std::optional<QString> screenshotModeTour;
};

std::optional<QString> none = std::nullopt;
// The folder here must match the one handed to Main::decide below: a relative "a.tavrin" is
// expected back as "/work/dir/a.tavrin", while an absolute path comes back unchanged.
QString at(const char* path) { return QStringLiteral("/work/dir/") + QLatin1String(path); }

} // namespace

TEST(MainDecide, FollowsTheArgumentRules)
{
    // A value flag takes whatever argument follows it, even one that looks like a flag. With
    // "--open --screenshots shots", the search for --open yields "--screenshots" as the project,
    // and the separate search for --screenshots still finds it and yields "shots". A flag with
    // nothing after it yields no value.
    const DecideCase cases[] = {
        {"no flags", {"tavrin"}, Main::Mode::Application, none, none, none},
        {"selftest wins over uitest", {"tavrin", "--uitest", "--selftest"}, Main::Mode::SelfTest, none, none, none},
        {"uitest wins over capturetest", {"tavrin", "--capturetest", "--uitest"}, Main::Mode::UiTest, none, none,
         none},
        {"capturetest alone", {"tavrin", "--capturetest", "report.txt"}, Main::Mode::CaptureTest, none, none, none},
        {"selftest with screenshots-only", {"tavrin", "--selftest", "--screenshots-only"}, Main::Mode::SelfTest,
         none, none, none},
        {"open as last argument", {"tavrin", "--open"}, Main::Mode::Application, none, none, none},
        {"open twice takes the first", {"tavrin", "--open", "a.tavrin", "--open", "b.tavrin"},
         Main::Mode::Application, at("a.tavrin"), none, none},
        {"each flag is searched on its own", {"tavrin", "--open", "--screenshots", "shots"},
         Main::Mode::Application, at("--screenshots"), at("shots"), none},
        {"capitals do not match", {"tavrin", "--OPEN", "a.tavrin"}, Main::Mode::Application, none, none, none},
        {"equals form does not match", {"tavrin", "--open=a.tavrin"}, Main::Mode::Application, none, none, none},
        {"absolute paths stay", {"tavrin", "--open", "/tmp/x.tavrin"}, Main::Mode::Application,
         QStringLiteral("/tmp/x.tavrin"), none, none},
        {"all three value flags", {"tavrin", "--screenshot-mode-tour", "m", "--screenshots", "s", "--open", "o"},
         Main::Mode::Application, at("o"), at("s"), at("m")},
        {"a value that looks like a flag is taken", {"tavrin", "--screenshots", "-x"}, Main::Mode::Application, none,
         at("-x"), none},
        {"flag prefix does not match", {"tavrin", "--selftests"}, Main::Mode::Application, none, none, none},
    };
    for (const DecideCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Main::Decision decision = Main::decide(c.arguments, QStringLiteral("/work/dir"));
        EXPECT_EQ(decision.mode, c.mode);
        EXPECT_EQ(decision.request.projectToOpen, c.open);
        EXPECT_EQ(decision.request.screenshotsDirectory, c.screenshots);
        EXPECT_EQ(decision.request.screenshotModeDirectory, c.screenshotModeTour);
    }
}

// An argument whose bytes are not valid UTF-8 names no file that can be opened: it is left out (with the value
// flag it belonged to) and listed to be told, never turned into a different name; the rest stays in order.
TEST(MainDecodeArguments, SkipsNamesThatAreNotText)
{
    // In UTF-8 the byte E9 opens a three-byte sequence, and the "." after it cannot continue one,
    // so decoding has to fail here.
    const QByteArray bad = "caf\xe9.tavrin"; // Latin-1, not UTF-8
    struct Case {
        const char* name;
        QList<QByteArray> raw;
        QStringList decoded;
        qsizetype skipped;
    };
    // Dropping a value also drops its flag, or "--open" would take "b.mov" as its project; the
    // skipped count stays 1, as the flag itself is not counted. In "--screenshots --open" plus a
    // bad name, "--open" is already the value of --screenshots, so the bad name stands alone and
    // both flags stay.
    const Case cases[] = {
        { "text is kept", { "tavrin", "Caf\xc3\xa9.tavrin", "--open", "a" },
            { "tavrin", QStringLiteral("Caf\u00e9.tavrin"), "--open", "a" }, 0 },
        { "a file name", { "tavrin", "a.mov", bad, "b.mov" }, { "tavrin", "a.mov", "b.mov" }, 1 },
        { "a flag's value goes with its flag", { "tavrin", "--open", bad, "b.mov" }, { "tavrin", "b.mov" }, 1 },
        { "a flag that is a value is no flag", { "tavrin", "--screenshots", "--open", bad },
            { "tavrin", "--screenshots", "--open" }, 1 },
        { "a cut-off sequence", { "tavrin", "a\xc3" }, { "tavrin" }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Main::Arguments arguments = Main::decodeArguments(c.raw);
        EXPECT_EQ(arguments.decoded, c.decoded);
        EXPECT_EQ(arguments.skipped.size(), c.skipped);
    }
}

TEST(MainSelfTestWait, ExitStatusFollowsTheJob)
{
    EXPECT_EQ(Main::runJobWhileTurningEventLoop([] { return true; }), 0);
    EXPECT_EQ(Main::runJobWhileTurningEventLoop([] { return false; }), 1);
    // An exception must end as status 1 instead of leaving the call. The lambda spells out its
    // bool result because, without a return statement, it would be deduced as void.
    EXPECT_EQ(Main::runJobWhileTurningEventLoop([]() -> bool { throw std::runtime_error("boom"); }), 1);
}

TEST(MainSelfTestWait, MainThreadWorkRunsWhileWaiting)
{
    // The job waits for something only the main thread's event loop can deliver.
    std::atomic<bool> delivered{false};
    // The timer belongs to the main thread, so it fires only if that thread's event loop turns
    // during the call below.
    QTimer::singleShot(50, [&] { delivered = true; });
    int slices = 0;
    const int status = Main::runJobWhileTurningEventLoop(
        [&] {
            // Bounded to 500 naps of 10 ms, about five seconds: if the loop never turns, the job
            // returns false and the test fails with status 1 instead of hanging.
            for (int i = 0; i < 500 && !delivered; ++i)
                QThread::msleep(10);
            return delivered.load();
        },
        &slices);
    EXPECT_EQ(status, 0);
    EXPECT_GT(slices, 0);
}

// The application without an X server to reach (the offscreen platform without DISPLAY, or a DISPLAY with no
// server behind it, on either platform) says so in one line and ends with status 1: it never crashes, never
// aborts in the platform and never stays running without a screen to record.
TEST(MainWithoutDisplay, SaysSoInOneLineAndEnds)
{
    const struct {
        const char* name;
        const char* display; // nullptr: none
        const char* platform;
    } cases[] = {
        { "offscreen, no DISPLAY", nullptr, "offscreen" },
        { "offscreen, DISPLAY without a server", ":987654", "offscreen" },
        { "xcb, DISPLAY without a server", ":987654", "xcb" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each case, so nothing one child writes there reaches the next; declared
        // before the process, it is also removed after it.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.insert(QStringLiteral("TMPDIR"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(c.platform));
        // The environment starts as a copy of the tester's own, so a session's WAYLAND_DISPLAY or
        // DISPLAY would otherwise reach the child.
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), QLatin1String(c.display));
        else
            environment.remove(QStringLiteral("DISPLAY"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tavrin"), QStringList());
        if (!process.waitForFinished(60'000)) {
            process.kill();
            // Waits for the killed child to end before its QProcess is destroyed, then the loop
            // goes on to the next case.
            process.waitForFinished();
            ADD_FAILURE() << "still running without a display";
            continue;
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        // Trimming removes the final newline, which would otherwise count as a second, empty line.
        // Empty output also splits into one line, so the text check below is what catches a silent
        // exit.
        const QStringList lines = QString::fromUtf8(process.readAllStandardError()).trimmed().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("Tavrin cannot reach the X11 display."))) << lines.front().toStdString();
    }
}
