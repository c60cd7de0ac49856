#include "Render/RenderEngine.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

namespace {

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGPIPE:
        return "SIGPIPE";
    }
    return "?";
}

// A test program that dies (also after its last test, while the process ends) says where: the signal and the
// stack, as binary(+offset) frames that addr2line resolves against the build. Then the default action runs, so
// CTest still sees the crash. SIGPIPE counts: an X client (libxcb writes without MSG_NOSIGNAL) dies of it when the
// other end of its connection went away, and the stack says which connection. Only async-signal-safe calls: write(),
// and backtrace(), whose library main() loads before any test runs.
void reportCrash(int signal)
{
    const char* name = signalName(signal);
    const char intro[] = "\n*** test program died of signal: ";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, intro, sizeof intro - 1);
    written = write(STDERR_FILENO, name, strlen(name));
    written = write(STDERR_FILENO, "\n", 1);
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

// Every test executable runs with a QApplication, so tests may paint text, use widgets and run an event loop.
// Widgets draw offscreen unless the environment asks for another platform.
int main(int argc, char** argv)
{
    void* first[1];
    backtrace(first, 1); // loads the unwinder now: loading it inside the handler could allocate
    for (const int signal : { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGPIPE })
        std::signal(signal, reportCrash);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
        // As the application's event loop does when it ends: objects a test left to deferred deletion go now.
        // Tests turn events without that loop, which deletes nothing left for later; a quick export panel
        // dismissed by the last test went on playing its preview on the reader's thread while the program took
        // itself down, and the allocator once found its heap broken there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Also as the application does: what the last test's windows queued on the render thread (a shader
        // still compiling for a preview) is finished before the program takes itself down around it.
        tavrin::RenderEngine::finishQueuedWork();
    }
    // And as the application ends (see its main()): without the libraries' teardown at exit, where Qt
    // Multimedia's PulseAudio engine races its own mainloop thread. The X and sound servers the tests started
    // end with this process; what a test made, it removed in its own teardown.
    std::fflush(nullptr);
    _exit(status);
}
