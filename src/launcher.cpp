// The `tavrin` command. It starts the program itself, tavrin-app beside it, in this same process (same id, same
// arguments), after asking for the allocator's huge pages (Support/HugePageStart.h). The allocator reads that only
// as a program starts and the program's libraries take a good part of a second to load on some machines, so this
// small command, which loads none of them, asks before they load rather than the program restarting itself.
#include "Support/HugePageStart.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int, char** argv)
{
    std::string program = "tavrin-app";
    char self[PATH_MAX];
    if (const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1); length > 0) {
        const std::string path(self, std::size_t(length));
        program = path.substr(0, path.rfind('/') + 1) + program;
    }
    tavrin::askForHugePages();
    execv(program.c_str(), argv);
    const int error = errno;
    tavrin::handOnUsersEnvironment();
    std::fprintf(stderr, "Tavrin could not start %s: %s.\n", program.c_str(), std::strerror(error));
    return 127;
}
