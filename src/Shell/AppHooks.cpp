/*
 * Hands out references to function-local statics, so assigning through one installs that hook for
 * later callers.
 */
#include "Shell/AppHooks.h"

namespace tavrin {

namespace AppHooks {

std::function<bool(const QUrl&)>& openUrl()
{
    static std::function<bool(const QUrl&)> hook;
    return hook;
}

std::function<void()>& relaunch()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& quit()
{
    // Calling this while still empty throws std::bad_function_call, so test it first.
    static std::function<void()> hook;
    return hook;
}

} // namespace AppHooks

} // namespace tavrin
