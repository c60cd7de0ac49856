#pragma once

#include <QString>
#include <QStringList>

namespace tavrin::test {

// Runs a command-line tool (xdotool, pactl, ffmpeg) and waits up to timeoutMs for it; true when it exited
// normally with status 0. Its output is dropped.
bool runCommand(const QString& program, const QStringList& arguments, int timeoutMs = 60000);

// Runs a command-line tool and returns what it wrote to its standard output, trimmed.
QString commandOutput(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

} // namespace tavrin::test
