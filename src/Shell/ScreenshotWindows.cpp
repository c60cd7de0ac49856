/*
 * Keeps one process-wide pointer, not owned here, which install() replaces and current() returns;
 * it starts null.
 */
#include "Shell/ScreenshotWindows.h"

namespace tavrin {

namespace {
ScreenshotWindows* installed = nullptr;
}

ScreenshotWindows* ScreenshotWindows::current()
{
    return installed;
}

void ScreenshotWindows::install(ScreenshotWindows* windows)
{
    installed = windows;
}

} // namespace tavrin
