#include "App/Main.h"
#include "Support/HugePageStart.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    tavrin::handOnUsersEnvironment(); // started by the `tavrin` command (launcher.cpp)
    const int status = tavrin::Main::main(argc, argv);
    // Everything Tavrin made is finished and saved by now, and the application object is gone. The process ends
    // without the libraries' teardown at exit: Qt Multimedia's PulseAudio engine (Qt 6.4) disconnects from the
    // sound server there without its mainloop's lock, while the mainloop's thread still runs, and an exit after
    // the microphone meter had run now and then died of it (an assertion in libpulse, or a crash).
    std::fflush(nullptr);
    _exit(status);
}
