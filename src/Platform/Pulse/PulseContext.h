#pragma once

// Internal to Platform/Pulse: one connection to the sound server on libpulse's threaded mainloop. Declares
// libpulse's types only by name, so this header stays free of PulseAudio includes.

#include <QLoggingCategory>
#include <memory>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace tavrin {

Q_DECLARE_LOGGING_CATEGORY(pulseLog)

// Owns a threaded mainloop (its thread runs every libpulse callback) and a context connected on it.
class PulseContext {
public:
    // Connects and waits until the context is ready; throws PulseError(ConnectFailed).
    static std::unique_ptr<PulseContext> connect();
    // Disconnects and stops the mainloop thread: no callback runs after it returns.
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    pa_threaded_mainloop* loop() const { return m_loop; }
    pa_context* context() const { return m_context; }

    // The mainloop lock, held for the scope. Every libpulse call outside callbacks happens under it.
    class Lock {
    public:
        explicit Lock(const PulseContext& owner);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

    // With the lock held: waits until the operation is done (its callback signals the loop), then releases
    // it. A null operation (the request could not be made) returns at once.
    void wait(pa_operation* operation) const;

    // libpulse's text for the context's last error.
    QString lastError() const;
    int lastErrorCode() const;

private:
    PulseContext() = default;

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

} // namespace tavrin
