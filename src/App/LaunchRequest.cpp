/*
 * Keeps one process-wide launch request, which setCurrent() overwrites whole.
 */
#include "App/LaunchRequest.h"

namespace tavrin {

namespace {
LaunchRequest& storage()
{
    // Made on first use, so current() before setCurrent() finds empty optionals.
    static LaunchRequest request;
    return request;
}
} // namespace

const LaunchRequest& LaunchRequest::current()
{
    return storage();
}

void LaunchRequest::setCurrent(const LaunchRequest& request)
{
    storage() = request;
}

} // namespace tavrin
