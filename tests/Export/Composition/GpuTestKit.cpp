// The GPU layer's own test kit (one shared device, a textured quad drawn and read back), built into these
// tests as well.
#include "Platform/Gpu/GpuTestKit.cpp"
