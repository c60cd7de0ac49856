#include "App/Main.h"

int main(int argc, char** argv)
{
    return tavrin::Main::main(argc, argv);
}
