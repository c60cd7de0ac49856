#include "Render/RenderEngine.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Render/Compositor.h"
#include "Support/Error.h"

#include <QDebug>

#include <atomic>

namespace tavrin
{

namespace
{

std::shared_ptr<Compositor> createCompositor()
{
    try {
        return std::make_shared<Compositor>(std::make_shared<GpuDevice>());
    } catch (const Error& error) {
        qWarning().noquote() << QStringLiteral("Tavrin: could not create the compositor — ") + error.message();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("Tavrin: could not create the compositor — ")
                + QString::fromLocal8Bit(error.what());
    }
    return nullptr;
}

// Set once the shared compositor exists (or is known not to).
std::atomic<bool> made { false };

} // namespace

std::shared_ptr<Compositor> RenderEngine::shared()
{
    // A function-local static is initialised once, thread-safely; createCompositor() never throws, so a
    // failure is remembered as nullptr rather than retried.
    static const std::shared_ptr<Compositor> compositor = [] {
        std::shared_ptr<Compositor> created = createCompositor();
        made = true;
        return created;
    }();
    return compositor;
}

void RenderEngine::finishQueuedWork()
{
    if (!made)
        return;
    if (const std::shared_ptr<Compositor> compositor = shared())
        compositor->device().run([] { });
}

} // namespace tavrin
