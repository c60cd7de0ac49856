/*
 * Connects to the sound server and turns libpulse's callbacks into blocking waits. connect()
 * starts the loop's thread and sleeps until the context is ready; wait() does the same for one
 * operation. Both follow one pattern: the caller holds the lock, a callback on the loop's thread
 * signals, and the sleeper checks the state again.
 */
#include "Platform/Pulse/PulseContext.h"

#include "Platform/Pulse/PulseError.h"

#include <pulse/pulseaudio.h>

namespace tavrin {

Q_LOGGING_CATEGORY(pulseLog, "app.tavrin.recorder.pulse")

namespace {

void signalLoop(pa_context*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

} // namespace

std::unique_ptr<PulseContext> PulseContext::connect()
{
    std::unique_ptr<PulseContext> result(new PulseContext);
    result->m_loop = pa_threaded_mainloop_new();
    if (!result->m_loop)
        throw PulseError(PulseError::Kind::ConnectFailed, QStringLiteral("no mainloop"));
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "app.tavrin");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "app.tavrin");
    result->m_context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(result->m_loop), "Tavrin", properties);
    pa_proplist_free(properties);
    if (!result->m_context)
        throw PulseError(PulseError::Kind::ConnectFailed, QStringLiteral("no context"));
    // Set before connecting, so no state change is missed. It stays installed, so a lost
    // connection also wakes wait().
    pa_context_set_state_callback(result->m_context, signalLoop, result->m_loop);
    if (pa_context_connect(result->m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        throw PulseError(PulseError::Kind::ConnectFailed, result->lastError());
    if (pa_threaded_mainloop_start(result->m_loop) < 0)
        throw PulseError(PulseError::Kind::ConnectFailed, QStringLiteral("mainloop did not start"));
    // Declared after result, so an exception unlocks before the destructor stops the loop.
    Lock lock(*result);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(result->m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            throw PulseError(PulseError::Kind::ConnectFailed, result->lastError());
        // Gives up the lock while asleep, which lets the loop's thread run; a wake-up alone proves
        // nothing, so the state is read again.
        pa_threaded_mainloop_wait(result->m_loop);
    }
    return result;
}

PulseContext::~PulseContext()
{
    if (m_context) {
        {
            Lock lock(*this);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
        }
    }
    // Stopping joins the loop's thread, which may need the lock, so the lock is already released
    // here. The context is released before the loop whose API it uses.
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    if (m_context)
        pa_context_unref(m_context);
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

PulseContext::Lock::Lock(const PulseContext& owner)
    : m_loop(owner.m_loop)
{
    pa_threaded_mainloop_lock(m_loop);
}

PulseContext::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseContext::wait(pa_operation* operation) const
{
    if (!operation)
        return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_loop);
    pa_operation_unref(operation);
}

QString PulseContext::lastError() const
{
    return QString::fromUtf8(pa_strerror(lastErrorCode()));
}

int PulseContext::lastErrorCode() const
{
    return m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN;
}

} // namespace tavrin
