/*
 * Runs outside programs through QProcess, waits for them with a time limit and hands back their
 * status or output. The built tavrin gets an environment of its own, made beforehand by
 * userEnvironment, so a run keeps to the test's home folder and display.
 */
#include "CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace tavrin::test {

bool runCommand(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The wait also fails when the program could not start, and the exit code means something just
    // after a normal exit, hence the order.
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

QString commandOutput(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    // The result is not checked: a program that fails to start gives an empty string, one that
    // runs too long what it had written so far.
    process.waitForFinished(timeoutMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QProcessEnvironment userEnvironment(const QString& home, const QString& temporary, const QString& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

TavrinRun runTavrin(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs,
    const QString& workingDirectory)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tavrin"), arguments);
    TavrinRun run;
    // A program that could not start lands here too; the caller then gets the defaults, exit code
    // -1 and no output.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "tavrin " << arguments.join(' ').toStdString() << " did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.printed = QString::fromUtf8(process.readAllStandardOutput());
    run.lines = run.printed.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty piece, which goes; empty output ends as an empty
    // list.
    if (!run.lines.isEmpty() && run.lines.last().isEmpty())
        run.lines.removeLast();
    return run;
}

} // namespace tavrin::test
