// Runs the built `tavrin --capturetest` as a child process, as a user would, on the test environment's X display
// and sound server, with its home and temporary folders pointed at scratch folders of the test.
#include "SelfTest/CaptureTest.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/Printers.h"
#include "TestSupport/ReportLines.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Outcome = TavrinRun;

class CaptureTestRun : public ::testing::Test {
protected:
    QString reportFile() const { return m_home.filePath(QStringLiteral("report.txt")); }

    // Runs tavrin with the arguments in its home folder; `setting` sets (or, without a value, removes) one more
    // environment variable.
    Outcome runCaptureTest(
        const QStringList& arguments, const std::pair<QString, std::optional<QString>>& setting = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("TMPDIR"), m_temporary.path());
        environment.remove(QStringLiteral("TAVRIN_CAPTURETEST_FAIL"));
        if (!setting.first.isEmpty()) {
            if (setting.second)
                environment.insert(setting.first, *setting.second);
            else
                environment.remove(setting.first);
        }
        return runTavrin(arguments, environment, 180'000, m_home.path());
    }

    // The scratch folders a run left in its temporary folder: none, when it cleaned up.
    QStringList leftInTemporary() const { return folderEntries(m_temporary.path()); }

    QTemporaryDir m_home;
    QTemporaryDir m_temporary;
};

const QString kTimerLine = QStringLiteral("/  timer after 2 s of a still area: \\d\\.\\d\\d s \\(\\d+ frames\\)/");
const QString kTakeLine = QStringLiteral("/  3 s take: metadata \\d\\.\\d\\d s, file \\d\\.\\d\\d s/");

// The lines of the four microphone passes on the test environment's virtual microphone, the capture bar at its
// defaults (the default microphone).
QStringList microphoneLines()
{
    QStringList lines { QStringLiteral("/  microphones: .*\\[virtual_mic\\].*/"),
        QStringLiteral("/  default: .* \\[virtual_mic\\]/") };
    for (const QString& label : { QStringLiteral("mic only, no device id"), QStringLiteral("mic only, device id set"),
             QStringLiteral("mic \\+ system audio"),
             QStringLiteral("as the bar is set · system default · system audio (on|off)") }) {
        lines << QStringLiteral("/  \\[%1\\] metadata says system (true|false), mic true; file has [12] track\\(s\\): "
                                "#0 \\d\\.\\d\\ds loudest \\d\\.\\d{4}(, #1 \\d\\.\\d\\ds loudest \\d\\.\\d{4})?/")
                     .arg(label);
        lines << QStringLiteral(
            "/  \\[%1\\] mic buffers \\d+ received / \\d+ written; first mic PTS \\d+\\.\\d{3}, first "
            "video PTS \\d+\\.\\d{3}/")
                     .arg(label);
    }
    return lines;
}

} // namespace

// A passing run says the still take's lines, the microphone passes and the verdict, exits 0, leaves the same text in
// its report file and no scratch folder behind.
TEST_F(CaptureTestRun, PassesAndReportsWhatItPrinted)
{
    const Outcome outcome = runCaptureTest({ QStringLiteral("--capturetest"), QStringLiteral("report.txt") });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.printed.toStdString();
    const QStringList expected = QStringList { kTimerLine, kTakeLine } + microphoneLines()
        + QStringList { QStringLiteral("✅ capture test passed") };
    EXPECT_EQ(reportMismatches(outcome.lines, expected), QStringList());
    EXPECT_EQ(QString::fromUtf8(readFile(reportFile())), outcome.printed);
    EXPECT_EQ(leftInTemporary(), QStringList());
}

// Each way the test fails ends with "❌ " and the failure's sentence as the last line on the console and in the
// report, with exit status 1, after the lines said before it, and leaves no scratch folder.
TEST_F(CaptureTestRun, EachFailureEndsWithItsLineAndStatusOne)
{
    const QString microphoneFailure = QStringLiteral("the sound server delivered no microphone buffers at all");
    // The lines of a run whose four microphone passes each failed with `failure`, said together at the end.
    const auto everyMicrophonePassFails = [](const QString& failure) {
        return QStringList { kTimerLine, kTakeLine } + microphoneLines()
            + QStringList { QStringLiteral("/❌ mic only, no device id: %1; mic only, device id set: %1; mic \\+ "
                                           "system audio: %1; as the bar is set · system default · system audio "
                                           "(on|off): %1/")
                                .arg(failure) };
    };
    const struct {
        const char* name;
        std::pair<QString, std::optional<QString>> setting;
        QStringList lines;
    } cases[] = {
        { "no display", { QStringLiteral("DISPLAY"), std::nullopt },
            { QStringLiteral("❌ no Screen Recording permission") } },
        { "the timer stood still", { QStringLiteral("TAVRIN_CAPTURETEST_FAIL"), QStringLiteral("timer") },
            { kTimerLine, QStringLiteral("/❌ the timer stood still: \\d\\.\\d+ s after 2 s/") } },
        { "the still tail was lost", { QStringLiteral("TAVRIN_CAPTURETEST_FAIL"), QStringLiteral("tail") },
            { kTimerLine, kTakeLine, QStringLiteral("/❌ the still tail was lost: \\d\\.\\d+ s / \\d\\.\\d+ s/") } },
        { "no microphone buffers", { QStringLiteral("TAVRIN_CAPTURETEST_FAIL"), QStringLiteral("microphone") },
            everyMicrophonePassFails(microphoneFailure) },
        // A pass that fails with another library's error does not end the passes after it.
        { "another library's error",
            { QStringLiteral("TAVRIN_CAPTURETEST_FAIL"), QStringLiteral("microphone-exception") },
            everyMicrophonePassFails(QStringLiteral("the sound server's client library failed")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(reportFile());
        const Outcome outcome
            = runCaptureTest({ QStringLiteral("--capturetest"), QStringLiteral("report.txt") }, c.setting);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(reportMismatches(outcome.lines, c.lines), QStringList());
        EXPECT_EQ(QString::fromUtf8(readFile(reportFile())), outcome.printed);
        EXPECT_EQ(leftInTemporary(), QStringList());
    }
}

// A recording that cannot start ends the test with the recording's own sentence; a flag after --capturetest, or
// nothing, means no report file.
TEST_F(CaptureTestRun, ARecordingThatCannotStartEndsItWithItsSentence)
{
    // The scratch folder's parent is a file: no bundle can be made there.
    writeFile(m_temporary.filePath(QStringLiteral("blocked")), "not a folder");
    const Outcome outcome = runCaptureTest({ QStringLiteral("--capturetest"), QStringLiteral("-v") },
        { QStringLiteral("TMPDIR"), m_temporary.filePath(QStringLiteral("blocked")) });
    EXPECT_EQ(outcome.exitCode, 1);
    ASSERT_EQ(outcome.lines.size(), 1) << outcome.printed.toStdString();
    EXPECT_TRUE(outcome.lines[0].startsWith(QStringLiteral("❌ "))) << outcome.lines[0].toStdString();
    EXPECT_FALSE(folderEntries(m_home.path()).contains(QStringLiteral("-v")));
}

TEST(CaptureTest, NamesItsReportFileOnlyAfterItsFlag)
{
    const struct {
        QStringList arguments;
        std::optional<QString> report;
    } cases[] = {
        { { "tavrin", "--capturetest", "report.txt" }, QStringLiteral("/work/report.txt") },
        { { "tavrin", "--capturetest", "../out/r.txt" }, QStringLiteral("/out/r.txt") },
        { { "tavrin", "--capturetest", "/tmp/r.txt" }, QStringLiteral("/tmp/r.txt") },
        { { "tavrin", "--capturetest", "-v" }, std::nullopt },
        { { "tavrin", "--capturetest" }, std::nullopt },
        { { "tavrin", "report.txt" }, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureTest::reportPath(c.arguments, QStringLiteral("/work")), c.report)
            << c.arguments.join(' ').toStdString();
}
