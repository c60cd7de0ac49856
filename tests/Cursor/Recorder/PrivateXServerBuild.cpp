// The private X server helper of the X11 layer's tests, built into this test program too.
#include "Platform/X11/PrivateXServer.cpp"
