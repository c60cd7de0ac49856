#pragma once

#include <memory>

namespace tavrin
{

class Compositor;

// The application's one compositor.
class RenderEngine
{
public:
    RenderEngine() = delete;

    // The shared compositor on its own GPU device, made on the first call (other callers wait for it) and
    // kept until the process ends. nullptr on a computer where no GPU device or no shaders can be set up: the
    // first call then writes "Tavrin: could not create the compositor — " and the reason to the console, and
    // later calls return nullptr without writing again. Any thread.
    static std::shared_ptr<Compositor> shared();

    // Waits until the render thread has run every job queued so far; nothing when the shared compositor was
    // never made. The application calls it once its event loop has ended and before its windows go, so no
    // drawing is under way while the program takes itself down. Not on the render thread.
    static void finishQueuedWork();
};

} // namespace tavrin
