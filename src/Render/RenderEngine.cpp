#include "Render/RenderEngine.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Render/Compositor.h"
#include "Support/Error.h"

#include <QDebug>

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

} // namespace

std::shared_ptr<Compositor> RenderEngine::shared()
{
    // A function-local static is initialised once, thread-safely; createCompositor() never throws, so a
    // failure is remembered as nullptr rather than retried.
    static const std::shared_ptr<Compositor> compositor = createCompositor();
    return compositor;
}

} // namespace tavrin
