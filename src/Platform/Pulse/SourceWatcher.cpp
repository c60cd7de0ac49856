/*
 * Subscribes to source events on a connection of its own and turns each into a plain call of
 * m_onChange, without saying what changed. The callback is stored before the connection is made.
 */
#include "Platform/Pulse/SourceWatcher.h"

#include "Platform/Pulse/PulseContext.h"

#include <pulse/pulseaudio.h>

namespace tavrin {

SourceWatcher::SourceWatcher(std::function<void()> onChange)
    : m_onChange(std::move(onChange))
    , m_pulse(PulseContext::connect())
{
    const PulseContext::Lock lock(*m_pulse);
    // Set before subscribing, so the first event already finds its handler.
    pa_context_set_subscribe_callback(
        m_pulse->context(),
        [](pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
            static_cast<SourceWatcher*>(self)->m_onChange();
        },
        this);
    m_pulse->wait(pa_context_subscribe(
        m_pulse->context(), PA_SUBSCRIPTION_MASK_SOURCE,
        [](pa_context*, int, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        m_pulse->loop()));
}

// The context goes first, so the callback (which uses m_onChange) never runs during destruction.
SourceWatcher::~SourceWatcher()
{
    m_pulse.reset();
}

} // namespace tavrin
