#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tavrin::test {

// Runs a command-line tool (xdotool, pactl, ffmpeg) and waits up to timeoutMs for it; true when it exited
// normally with status 0. Its output is dropped.
bool runCommand(const QString& program, const QStringList& arguments, int timeoutMs = 60000);

// Runs a command-line tool and returns what it wrote to its standard output, trimmed.
QString commandOutput(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

// How a run of the built tavrin ended and what it printed on standard output, whole and as lines (without the
// empty piece after the last newline). exitCode is -1 when it did not end normally.
struct TavrinRun {
    int exitCode = -1;
    QString printed;
    QStringList lines;
};

// The environment of a run of the built tavrin by a user of the test's own: this process's environment with HOME
// (and the configuration and data folders below it), the temporary folder and the X display replaced, Qt on that
// X server.
QProcessEnvironment userEnvironment(const QString& home, const QString& temporary, const QString& display);

// Runs the built tavrin (in the build's src folder) with the arguments and the environment to its end, its errors
// forwarded to the test's; one that does not end within timeoutMs is killed and fails the test.
TavrinRun runTavrin(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs = 300000,
    const QString& workingDirectory = {});

} // namespace tavrin::test
