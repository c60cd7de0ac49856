#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace tavrin::test {

// Starts a program a test needs beside it (an X server, a window manager, a sound server) that ends with the test
// program: with it when the program never ends it itself or dies, through the parent-death signal, which comes when
// the calling thread ends, so call it from a thread that lives as long as the program needs it. Its standard input
// and output are /dev/null, its errors go to errorFile (else /dev/null), no descriptor is inherited but keepFd, and
// environment's "NAME=value" entries are set over this program's environment. The child's id, or -1.
pid_t spawnWithTheTest(
    const QStringList& arguments, int keepFd = -1, const QStringList& environment = {}, const QString& errorFile = {});

// Asks it to end (SIGTERM), waits up to 2 s, then kills it, and reaps it; pid is -1 afterwards. Nothing when pid
// is not a child's.
void endChild(pid_t& pid);

} // namespace tavrin::test
